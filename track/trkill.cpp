// Losses: the collimator aperture test trkill, the overflow test trflow
// after a drift, and trstop for an accelerating cavity that stops the
// beam. Each prints the lost rays on the PRINT stream, compacts the
// ray arrays in place (survivors keep their order and numbers) and lower
// the count; the loss of the closed-orbit ray (number 0) stops tracking;
// in the dynamic-aperture mode the first loss only zeroes the count.
//
// A ray is lost when it is "not within" the limits, so a NaN coordinate is
// a loss too, and so is a ray without a defined drift; the inline drift
// leaves such a ray as it entered and marks it (ray number complemented).
#include "track/tr.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/di.h"
#include "model/ln.h"
#include "platform/fio.h"
#include "track/trint.h"

using namespace trel;

namespace {

void position_name(int pos, char* name, int& occ) {
  const int32_t lseq = refer[kRfLine];
  diname(kDirBank, IQ(LQ(lseq - kSqDir) + pos), name);
  occ = posocc(IQ(LQ(lseq - kSqFlg) + pos));
}

// The loss header: where, and why ("cause" leads the position's name).
void print_loss(int u, int turn, int super, int pos, double s, std::string_view cause) {
  char name[16];
  int occ = 0;
  position_name(pos, name, occ);
  fio::write(u,
             "(' Particle(s) lost during turn ',i8,', superperiod ',i8,"
             "', s = ',f12.6,a,a,'[',i8,']'/"
             "' Number',6x,'x',15x,'px',14x,'y',15x,'py',14x,'t',15x,'pt')",
             {turn, super, s, cause, std::string_view(name, 16), occ});
}

void print_ray(int u, int32_t number, const double* z) {
  fio::write(u, "(' ',i6,4x,1p,6e16.8)", {number, z[0], z[1], z[2], z[3], z[4], z[5]});
}

void orbit_lost(std::string_view rout, int& count) {
  aafail(rout, "Closed orbit has been lost, cannot continue tracking.");
  count = 0;
}

}  // namespace

void trkill(int kind, int turn, int super, int pos, double s, double& el, double* rays,
            int32_t* numbers, int& count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  double ax = value(l, kCoXsize), ay = value(l, kCoYsize);
  if (ax == 0.0) ax = 1.0;
  if (ay == 0.0) ay = 1.0;
  const int passes = el != 0.0 ? 2 : 1;
  bool header = false;
  const int u = zunit.w[kZuPrint];
  for (int pass = 1; pass <= passes; ++pass) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const double* z = rays + 6 * i;
      const double x = z[0] / ax, y = z[2] / ay;
      const bool inside = kind == 1 ? x * x + y * y <= 1.0
                                    : std::fabs(z[0]) <= ax && std::fabs(z[2]) <= ay;
      if (inside) {
        if (kept != i) {
          std::memmove(rays + 6 * kept, z, 6 * sizeof(double));
          numbers[kept] = numbers[i];
        }
        ++kept;
        continue;
      }
      if (trkflg.w[kTfDynap]) {
        count = 0;
        return;
      }
      if (!header) {
        header = true;
        print_loss(u, turn, super, pos, s,
                   kind == 1 ? " in elliptical aperture  " : " in rectangular aperture ");
      }
      print_ray(u, numbers[i], z);
      if (numbers[i] == 0) {
        orbit_lost("TRKILL", count);
        return;
      }
    }
    count = kept;
    if (pass == 1 && passes == 2) {
      double eld = 0.0;
      ttdrf(eld, rays, count);
    }
  }
}

void trflow(int turn, int super, int pos, double s, double* rays, int32_t* numbers, int& count) {
  if (trkflg.w[kTfDynap]) {
    for (int i = 0; i < count; ++i)
      if (numbers[i] < 0) numbers[i] = ~numbers[i];
    count = 0;
    return;
  }
  const int u = zunit.w[kZuPrint];
  print_loss(u, turn, super, pos, s, " by overflow in ");
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const double* z = rays + 6 * i;
    // A ray the drift could not carry comes marked, as it entered.
    const bool marked = numbers[i] < 0;
    if (marked) numbers[i] = ~numbers[i];
    if (!marked && !lost_ray(z)) {
      if (kept != i) {
        std::memmove(rays + 6 * kept, z, 6 * sizeof(double));
        numbers[kept] = numbers[i];
      }
      ++kept;
      continue;
    }
    print_ray(u, numbers[i], z);
    if (numbers[i] == 0) {
      for (int k = i + 1; k < count; ++k)
        if (numbers[k] < 0) numbers[k] = ~numbers[k];
      orbit_lost("TRFLOW", count);
      return;
    }
  }
  count = kept;
}

void trstop(int turn, int super, int pos, double s, double* rays, int32_t* numbers, int& count) {
  if (trkflg.w[kTfDynap]) {
    count = 0;
    return;
  }
  const int u = zunit.w[kZuPrint];
  print_loss(u, turn, super, pos, s, " by deceleration in ");
  for (int i = 0; i < count; ++i) {
    // A ray the drift could not carry comes marked.
    if (numbers[i] < 0) numbers[i] = ~numbers[i];
    print_ray(u, numbers[i], rays + 6 * i);
  }
  for (int i = 0; i < count; ++i) {
    if (numbers[i] == 0) {
      orbit_lost("TTLCAV", count);
      return;
    }
  }
  count = 0;
}
