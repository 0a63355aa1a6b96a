// STATIC (lastat): the order-4 one-turn map about the closed orbit, moved
// to its fixed point in pt, normalised linearly and purified in the static
// resonance basis; tunes, chromaticities to second order and normalised
// anharmonicities into largo, with the listing on the PRINT stream.
//
// lamaps (1542 doubles): maps M0 .. M5 (f 209, R 36 each), D1, D2.
#include <cmath>
#include <cstring>
#include <string_view>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lie/la.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "platform/fio.h"

Largo largo;
Lamaps lamaps;

namespace {

constexpr double kPi = 3.141592653589793;

double* mf(int k) { return lamaps.w + 245 * k; }
double* mr(int k) { return lamaps.w + 245 * k + 209; }

void titled(const char* title) {
  fio::write(zunit.w[kZuPrint], "(' '/' ',a,':'/' ')", {std::string_view(title)});
}

}  // namespace

void lastat(double deltap, const bool* sw) {
  int ierr = 0;
  lnchck("LASTAT", ierr);
  if (ierr) return;
  if (!enready("LASTAT")) return;
  int first = 0, last = 0, super = 1;
  bool symm = false;
  char lname[16], range[40];
  utbeam(refer[kRfLine], first, last, symm, super, lname, range);
  rngint.w[0] = first;
  rngint.w[1] = last;
  rngint.w[2] = super;
  rnglog.w[0] = symm;
  std::memcpy(rngchr.c, lname, 16);
  std::memcpy(rngchr.c + 16, range, 40);
  if (symm) {
    aafail("LASTAT", "\"SYMM\" cannot be set for \"STATIC\" command.");
    return;
  }
  painit(6);
  const int pr = zunit.w[kZuPrint];
  if (sw[14]) {
    int nline = 0;
    prhead("STATIC", "Static analysis.", deltap, 4, nline, 1);
  }
  aapdrp();
  enfix();
  enfreq(deltap);
  int eflag = 0;
  laturn(refer[kRfLine], beaaux.w[kBaDeltap], sw[13], 4, mf(1), mr(1), eflag);
  if (eflag || status.w[kStErr]) return;
  if (sw[0] || sw[1]) {
    titled("Transfer map about closed orbit");
    lmprnt(pr, 4, mf(1), mr(1));
  }
  if (!lmfixp(mf(1), mr(1), mf(2), mr(2), mf(5), mr(5))) return;
  if (sw[2]) {
    titled("Transfer map about fixed point");
    lmprnt(pr, 4, mf(2), mr(2));
  }
  if (sw[3]) {
    titled("Transformation script T to fixed point");
    lmprnt(pr, 4, mf(5), mr(5));
  }
  laspu2(4, mf(2), mr(2), mf(2), mr(2), mf(4), mr(4));
  if (status.w[kStErr]) return;
  lmcat(4, mf(4), mr(4), mf(5), mr(5), mf(5), mr(5));
  const double ns = super;
  const double* r2 = mr(2);
  const double wx = std::atan2(r2[6], r2[0]);
  double q1 = ns * wx / (2.0 * kPi);
  if (q1 < 0.0) q1 += ns;
  const double wy = std::atan2(r2[20], r2[14]);
  double q2 = ns * wy / (2.0 * kPi);
  if (q2 < 0.0) q2 += ns;
  largo.w[0] = q1;
  largo.w[1] = q2;
  laspuc(4, mf(2), mr(2), mf(2), mr(2), mf(3), mr(3));
  lmcat(4, mf(3), mr(3), mf(5), mr(5), mf(5), mr(5));
  double c[209];
  lasc2r(4, mf(2), c);
  largo.w[3] = -ns * c[27] / kPi;
  largo.w[4] = -ns * c[28] / kPi;
  largo.w[6] = -(2.0 * ns / kPi) * c[83];
  largo.w[7] = -(2.0 * ns / kPi) * c[84];
  laspug(4, mf(2), mr(2), mf(2), mr(2), mf(3), mr(3));
  lmcat(4, mf(3), mr(3), mf(5), mr(5), mf(5), mr(5));
  lasc2r(4, mf(2), c);
  largo.w[9] = -(2.0 * ns / kPi) * c[86];
  largo.w[11] = -(2.0 * ns / kPi) * c[87];
  largo.w[10] = -(ns / kPi) * c[88];
  if (sw[14]) {
    fio::write(pr,
               "(' '/' Delta(p)/p:',f16.8,t45,'M o d e   1',t75,'M o d e   2'/"
               "' Fractional tunes:',t31,'Q1      =',f16.8,t61,'Q2      =',f16.8/"
               "' First order chromaticity:',t31,'Q1''     =',f16.8,t61,'Q2''     =',f16.8/"
               "' Second order chromaticity:',t31,'Q1''''    =',f16.8,t61,'Q2''''    =',f16.8)",
               {beaaux.w[kBaDeltap], largo.w[0], largo.w[1], largo.w[3], largo.w[4], largo.w[6],
                largo.w[7]});
    fio::write(pr,
               "(' Normalized anharmonicities:',t31,'dQ1/dE1 =',e16.8/"
               "t31,'dQ1/dE2 =',e16.8,t61,'dQ2/dE2 =',e16.8)",
               {largo.w[9], largo.w[10], largo.w[11]});
  }
}
