// Ray prints: trptrn lists the rays relative to the closed orbit with
// their normalised amplitudes and phases; trpelm lists them at a position
// with the TRACK flag, or writes them to "trackdump" while the beam-beam
// switch is on. The closed-orbit ray (number 0) is never listed.
#include "track/tr.h"

#include <cmath>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "platform/fio.h"

namespace {

// The "trackdump" stream, kept from its first use (0 until then, -1 when it
// could not be opened).
int32_t dump_stream = 0;

// True while the dump stream is still the open "trackdump" file. Another
// command that names "trackdump" is handed the open stream and closes it
// at its end; the records would then go nowhere, or into the next file
// opened on that stream.
bool dump_held() { return flheld(dump_stream, "trackdump"); }

// A ray gone non-finite inside the turn is left to the end-of-turn loss
// test, which lists it: no NaN in the dump or the position listing.
bool finite_ray(const double* z) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(z[k])) return false;
  return true;
}

double wprod(const double* a, const double* b) {
  return a[0] * b[1] - a[1] * b[0] + a[2] * b[3] - a[3] * b[2] + a[4] * b[5] - a[5] * b[4];
}

}  // namespace

void trptrn(const double* rays, const int32_t* numbers, int count) {
  const int u = zunit.w[kZuPrint];
  fio::write(u, "(' Number',11x,'q',15x,'p',17x,'qn',12x,'pn',14x,'W',11x,'phi')");
  const fio::Format& f = fio::format(
      "(1x,i5,5x,'x',2f16.8,2f14.8,f16.8,f12.8/"
      "11x,'y',2f16.8,2f14.8,f16.8,f12.8/"
      "11x,'t',2f16.8,2f14.8,f16.8,f12.8)");
  const double eps[3] = {beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt]};
  const double* e = troptc.w;
  for (int i = 0; i < count; ++i) {
    if (numbers[i] == 0) continue;
    double d[6];
    for (int k = 0; k < 6; ++k) d[k] = rays[6 * i + k] - optic0.w[kOwX + k];
    double qn[3], pn[3], w[3], phi[3];
    for (int j = 0; j < 3; ++j) {
      // A mode without a positive emittance has no normalised
      // coordinates: all 0.
      if (!(eps[j] > 0.0)) {
        qn[j] = pn[j] = w[j] = phi[j] = 0.0;
        continue;
      }
      const double se = std::sqrt(eps[j]);
      qn[j] = wprod(d, e + 6 * (2 * j + 1)) / se;
      pn[j] = wprod(e + 6 * (2 * j), d) / se;
      w[j] = qn[j] * qn[j] + pn[j] * pn[j];
      if (!(w[j] > 5e-18)) {
        phi[j] = 0.0;
      } else {
        phi[j] = -std::atan2(pn[j], qn[j]) / 6.283185307179586;
        // In [0, 1), a negative zero printed as 0.
        phi[j] = phi[j] < 0.0 ? phi[j] + 1.0 : phi[j] + 0.0;
      }
    }
    fio::write(u, f,
               {numbers[i], d[0], d[1], qn[0], pn[0], w[0], phi[0], d[2], d[3], qn[1], pn[1], w[1],
                phi[1], d[4], d[5], qn[2], pn[2], w[2], phi[2]});
  }
}

void trpelm(int turn, int super, int pos, double s, double energy, const double* rays,
            const int32_t* numbers, int count) {
  if (optlog.w[kOptBbKick]) {
    if (dump_stream == 0) {
      int32_t ierr = 0, stream = 0;
      flopen("trackdump", "SWFD", 0, 0, stream, ierr);
      // A dump that cannot be opened is not written (flopen has reported it).
      dump_stream = ierr ? -1 : stream;
    }
    if (dump_stream < 0) return;
    if (!dump_held()) {
      aafail("TRPELM",
             "File \"trackdump\" was closed by another command --- no further records dumped.");
      dump_stream = -1;
      return;
    }
    const fio::Format& f = fio::format("(i5, 1p, 7e14.6)");
    for (int i = 0; i < count; ++i) {
      if (numbers[i] == 0 || !finite_ray(rays + 6 * i)) continue;
      const double* z = rays + 6 * i;
      fio::write(dump_stream, f, {numbers[i], s, z[0], z[1], z[2], z[3], z[4], z[5]});
    }
    return;
  }
  const int32_t lseq = refer[kRfLine];
  char name[16];
  diname(kDirBank, IQ(LQ(lseq - kSqDir) + pos), name);
  const int occ = posocc(IQ(LQ(lseq - kSqFlg) + pos));
  const int u = zunit.w[kZuPrint];
  const char* head =
      "(' '/' Positions w.r.t. beam line axis, turn = ',i8,', superperiod = ',i5,"
      "', s = ',f12.6,', element ',a,'[',i6,']'/"
      "' number',7x,'x',15x,'px',14x,'y',15x,'py',14x,'t',15x,'pt')";
  const char* head_e =
      "(' '/' Positions w.r.t. beam line axis, turn = ',i8,', superperiod = ',i5,"
      "', s = ',f12.6,', element ',a,'[',i6,']'/"
      "' number',7x,'x',15x,'px',14x,'y',15x,'py',14x,'t',15x,'pt',18x,'energy')";
  const bool with_e = energy != 0.0;
  fio::write(u, with_e ? head_e : head, {turn, super, s, std::string_view(name, 16), occ});
  for (int i = 0; i < count; ++i) {
    if (numbers[i] == 0 || !finite_ray(rays + 6 * i)) continue;
    const double* z = rays + 6 * i;
    if (with_e)
      fio::write(u, "(1x,i5,6x,1p,6e16.8,6x,1p,g10.3)",
                 {numbers[i], z[0], z[1], z[2], z[3], z[4], z[5], energy});
    else
      fio::write(u, "(1x,i5,6x,1p,6e16.8)", {numbers[i], z[0], z[1], z[2], z[3], z[4], z[5]});
  }
}

void trpend() {
  if (dump_stream <= 0 || !dump_held() || fio::flush(dump_stream) == 0) return;
  int32_t ierr = 0;
  flclos(dump_stream, ierr);
  dump_stream = -1;
}
