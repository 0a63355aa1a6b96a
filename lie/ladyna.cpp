// DYNAMIC (ladyna): the order-4 one-turn map about the closed orbit brought
// to normal form in the dynamic resonance basis (three modes); the tunes,
// the six normalised anharmonicities, the lattice functions of the three
// modes and the beam extents, with the listing on the PRINT stream.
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
#include "optics/enfix.h"
#include "optics/tm.h"
#include "platform/fio.h"

// Reduces a one-turn map to normal form in three successive steps and reads the beam dynamics off
// the result. The intermediate maps live in shared lamaps slots: 1 the turn map, 2 the normal
// form, 5 the accumulated normalizing map, 3 a work area. Slots 2, 3 and 5 are overwritten along
// the way, so each result must be taken before its slot is reused. The numbers go to largo, beaaux
// and ladyres, from which the closing summary is printed.
Ladyres ladyres;

namespace {

constexpr double kPi = 3.141592653589793;

void summary(const bool* sw) {
  const int pr = zunit.w[kZuPrint];
  const Ladyres& d = ladyres;
  fio::write(
      pr,
      "(' '/' Delta(p)/p:',f16.8,t45,'M o d e   1',t75,'M o d e   2',t105,'M o d e   3'/"
      "' Fractional tunes:',t31,'Q1      =',f16.8,t61,'Q2      =',f16.8,t91,'Q3      =',f16.8)",
      {beaaux.w[kBaDeltap], beaaux.w[kBaQx], beaaux.w[kBaQy], beaaux.w[kBaQs]});
  // ladyna fills the lattice functions only under this same switch. Emittances are scaled by 1e6,
  // from m rad to mm mrad, so 2e-8 becomes 0.02.
  if (sw[8]) {
    fio::write(pr,
               "(t31,'Beta_1  =',e16.8,' m',t61,'Beta_2  =',e16.8,' m',t91,'Beta_3  =',e16.8,' m'/"
               "t31,'Alpha_1 =',e16.8,' m',t61,'Alpha_2 =',e16.8,' m',t91,'Alpha_3 =',e16.8,' m'/"
               "t31,'Gamma_1 =',e16.8,' m',t61,'Gamma_2 =',e16.8,' m',t91,'Gamma_3 =',e16.8,' m'/"
               "' Emittances:',t40,e16.8,'pi*mm*mrad',t70,e16.8,'pi*mm*mrad',t100,e16.8,"
               "'pi*mm*mrad'/"
               "' Horizontal extent:',t40,e16.8,' m  ',t70,e16.8,' m  ',t100,e16.8,' m  '/"
               "' Horizontal divergence:',t40,e16.8,' rad',t70,e16.8,' rad',t100,e16.8,' rad'/"
               "' Vertical extent:',t40,e16.8,' m  ',t70,e16.8,' m  ',t100,e16.8,' m  '/"
               "' Vertical divergence:',t40,e16.8,' rad',t70,e16.8,' rad',t100,e16.8,' rad'/"
               "' Longitudinal extent:',t40,e16.8,' m  ',t70,e16.8,' m  ',t100,e16.8,' m  '/"
               "' Longitudinal divergence:',t40,e16.8,' rad',t70,e16.8,' rad',t100,e16.8,' rad')",
               {d.lat[0], d.lat[1], d.lat[2], d.lat[3], d.lat[4], d.lat[5], d.lat[6], d.lat[7],
                d.lat[8], 1e6 * beaflt.w[kBfEx], 1e6 * beaflt.w[kBfEy], 1e6 * beaflt.w[kBfEt],
                fio::arr(d.ext, 18)});
  }
  fio::write(pr,
             "(' Normalized anharmonicities:',t31,'dQ1/dE1 =',e16.8/"
             "t31,'dQ1/dE2 =',e16.8,t61,'dQ2/dE2 =',e16.8/"
             "t31,'dQ1/dE3 =',e16.8,t61,'dQ2/dE3 =',e16.8,t91,'dQ3/dE3 =',e16.8)",
             {largo.w[kLgDq1de1], largo.w[kLgDq1de2], largo.w[kLgDq2de2], d.dq1de3, d.dq2de3,
              d.dq3de3});
}

}  // namespace

void ladyna(double deltap, const bool* sw) {
  if (!laopen("LADYNA", "DYNAMIC")) return;
  const int super = rngint.w[kRiSuper];
  painit(6);
  aapdrp();
  enfix();
  const int pr = zunit.w[kZuPrint];
  if (status.w[kStErr]) {
    if (sw[9]) summary(sw);
    return;
  }
  enfreq(deltap);
  if (sw[9]) {
    int nline = 0;
    prhead("DYNAMIC", "Dynamic analysis.", deltap, 4, nline, 1);
    enprgl();
    enprem();
    enprrf();
  }
  int eflag = 0;
  laturn(refer[kRfLine], beaaux.w[kBaDeltap], sw[8], 4, lamapf(1), lamapr(1), eflag);
  if (eflag || status.w[kStErr]) return;
  if (sw[0] || sw[1]) lashow("Transfer map about closed orbit", 1);
  // N in map 2, T in map 3, A in map 5.
  ladpu2(4, lamapf(1), lamapr(1), lamapf(2), lamapr(2), lamapf(5), lamapr(5));
  if (status.w[kStErr]) return;
  // ladpu3 and ladpu4 each rework N in place and leave a new T in map 3. That T must be joined
  // into A by lmcat before the next call overwrites map 3.
  ladpu3(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  ladpu4(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  if (sw[2]) lashow("Normalizing map script A", 5);
  if (sw[3]) lashow("Normal form map script N", 2);
  const double ns = super;
  const double* n2 = lamapr(2);
  // R is stored by columns, so n2[6] is row 1, column 2 and n2[0] is row 1, column 1: the sine and
  // cosine terms of the mode's rotation block. atan2 keeps the quadrant.
  const double wx = std::atan2(n2[6], n2[0]);
  const double wy = std::atan2(n2[20], n2[14]);
  const double ws = std::atan2(n2[34], n2[28]);
  const double q1 = latune(ns, wx);
  const double q2 = latune(ns, wy);
  // The phase of mode 3 may have either sign and only its size counts: ws = -0.02 pi with ns = 4
  // gives 4 * 0.02 / 2 = 0.04.
  const double q3 = ns * std::fabs(ws) / 6.283185307179586;
  beaaux.w[kBaQx] = largo.w[kLgQ1] = q1;
  beaaux.w[kBaQy] = largo.w[kLgQ2] = q2;
  beaaux.w[kBaQs] = largo.w[kLgQ3] = q3;
  {
    const double* e = lamapr(5);
    const double eps[6] = {beaflt.w[kBfEx], beaflt.w[kBfEx], beaflt.w[kBfEy],
                           beaflt.w[kBfEy], beaflt.w[kBfEt], beaflt.w[kBfEt]};
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 3; ++k) {
        // Counting from 0, i is the coordinate and k the mode, the order in which summary prints
        // them: i = 1, k = 2 fills ext[5] from columns 4 and 5 of A. This must run before map 5 is
        // inverted below.
        const double a = e[(2 * k) * 6 + i], b = e[(2 * k + 1) * 6 + i];
        ladyres.ext[3 * i + k] = std::sqrt(eps[i] * (a * a + b * b));
      }
  }
  double* c = lamapf(3);
  ladc2r(4, lamapf(2), c);
  if (sw[4]) {
    latitl("Generating coefficients in dynamic resonance base");
    lmdprt(pr, 4, c);
  }
  // c[83] to c[88] are the first six order-4 coefficients, behind 6 + 21 + 56 = 83 of lower order.
  // Differentiating a square twice gives a factor 2, a product of two different actions only 1,
  // hence the halved factor in the mixed terms.
  largo.w[kLgDq1de1] = -(2.0 * ns / kPi) * c[83];
  largo.w[kLgDq2de2] = -(2.0 * ns / kPi) * c[84];
  ladyres.dq3de3 = -(2.0 * ns / kPi) * c[85];
  largo.w[kLgDq1de2] = -(ns / kPi) * c[86];
  ladyres.dq1de3 = -(ns / kPi) * c[87];
  ladyres.dq2de3 = -(ns / kPi) * c[88];
  if (sw[8]) {
    // From here on map 5 holds the inverse of A, which the prints and invariants below use.
    // Switches 5, 6 and 7 are tested only inside this block, so they have no effect without sw[8].
    lminv(4, lamapf(5), lamapr(5), lamapf(5), lamapr(5));
    double* h = lamapf(2);
    // h reuses map 2, so the phases and resonance coefficients must already have been taken from
    // N. The quadratic part becomes -w/2 (q*q + p*p) for each mode, the generator of a rotation by
    // w.
    pa6clr(h, 2);
    h[6] = h[12] = -wx / 2.0;
    h[17] = h[21] = -wy / 2.0;
    h[24] = h[26] = -ws / 2.0;
    if (sw[5]) {
      latitl("Exponent for normal form");
      pa6prt(h, 4, pr);
    }
    if (sw[6]) {
      lafxfm(4, lamapf(5), lamapr(5), h, lamapf(3));
      latitl("Pseudo Hamiltonian");
      pa6prt(lamapf(3), 4, pr);
    }
    latitl("Eigenvectors");
    double rows[36];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) rows[6 * i + j] = lamapr(5)[j * 6 + i];
    fio::write(pr, "(1X,6E16.8)", {fio::arr(rows, 36)});
    static const char* const kTitles[3] = {"Invariant polynomial for mode 1",
                                           "Invariant polynomial for mode 2",
                                           "Invariant polynomial for mode 3"};
    // One-based places of q*q, q*p and p*p for each mode, behind the six linear terms; the code
    // subtracts 1 to index.
    static constexpr int kSq[3][3] = {{7, 8, 13}, {18, 19, 22}, {25, 26, 27}};
    for (int k = 0; k < 3; ++k) {
      pa6clr(h, 2);
      h[kSq[k][0] - 1] = 1.0;
      h[kSq[k][2] - 1] = 1.0;
      double* inv = lamapf(3);
      pa6xfm(h, 2, lamapr(5), inv);
      // The circle q*q + p*p, carried through the inverse of A, reads gamma q*q + 2 alpha q*p +
      // beta p*p, so the middle coefficient is halved. Coefficients 1, 2, 2 give gamma 1, alpha 1,
      // beta 2.
      ladyres.lat[6 + k] = inv[kSq[k][0] - 1];
      ladyres.lat[3 + k] = inv[kSq[k][1] - 1] / 2.0;
      ladyres.lat[k] = inv[kSq[k][2] - 1];
      if (sw[7]) {
        latitl(kTitles[k]);
        pa6prt(inv, 2, pr);
      }
    }
  }
  if (sw[9]) summary(sw);
}
