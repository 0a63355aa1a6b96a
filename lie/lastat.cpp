// STATIC (lastat): the order-4 one-turn map about the closed orbit, moved
// to its fixed point in pt, normalised linearly and purified in the static
// resonance basis; tunes, chromaticities to second order and normalised
// anharmonicities into largo, with the listing on the PRINT stream.
//
// lamaps (1542 doubles): maps M0 .. M5 (f 209, R 36 each), D1, D2.
#include <algorithm>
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
#include "optics/m66.h"
#include "optics/tm.h"
#include "platform/fio.h"

Largo largo;
Lamaps lamaps;

namespace {

constexpr double kPi = 3.141592653589793;

constexpr int kPtIdx[10] = {33, 38, 42, 45, 53, 57, 60, 67, 70, 76};
constexpr int kPt2Idx[10] = {104, 119, 129, 135, 154, 164, 170, 184, 190, 200};
constexpr int kQuadIdx[10] = {7, 8, 9, 10, 13, 14, 15, 18, 19, 22};

// A matrix row after row with "(1X,6E16.8)".
void rows(const double* m) {
  double t[36];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) t[6 * i + j] = m[j * 6 + i];
  fio::write(zunit.w[kZuPrint], "(1X,6E16.8)", {fio::arr(t, 36)});
}

// Saved results of the detailed analysis.
struct Detail {
  double d[12];   // dx dpx dy dpy, ddx .. ddpy, dddx .. dddpy
  double lat[6];  // betx alfx gamx bety alfy gamy
  double ext[8];  // exh exv epxh epxv eyh eyv epyh epyv
};
Detail det;

// The two matrices of lamaps after its six maps: the first and second
// energy derivatives of the matrix being analysed.
double* lamapd1() { return lamaps.w + 1470; }
double* lamapd2() { return lamaps.w + 1506; }

// The orbit's energy derivatives at the fixed point, from the script T to
// it (map 5), kept for the listing.
void save_fixed_point() {
  const double* ft = lamapf(5);
  const double* rt = lamapr(5);
  for (int i = 0; i < 4; ++i) det.d[i] = rt[5 * 6 + i];
  det.d[4] = -ft[62];
  det.d[5] = ft[47];
  det.d[6] = -ft[78];
  det.d[7] = ft[72];
  det.d[8] = -ft[173];
  det.d[9] = ft[138];
  det.d[10] = -ft[203];
  det.d[11] = ft[193];
}

// Purify the map about the fixed point (map 2) step by step, the scripts
// collected in map 5: tunes, chromaticities and anharmonicities into
// largo, the linear phase advances into wx, wy. False after an error.
bool tunes(int super, double& wx, double& wy) {
  laspu2(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(4), lamapr(4));
  if (status.w[kStErr]) return false;
  lmcat(4, lamapf(4), lamapr(4), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  const double ns = super;
  const double* r2 = lamapr(2);
  wx = std::atan2(r2[6], r2[0]);
  const double q1 = latune(ns, wx);
  wy = std::atan2(r2[20], r2[14]);
  const double q2 = latune(ns, wy);
  largo.w[kLgQ1] = q1;
  largo.w[kLgQ2] = q2;
  laspuc(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  double c[209];
  lasc2r(4, lamapf(2), c);
  largo.w[kLgQ1p] = -ns * c[27] / kPi;
  largo.w[kLgQ2p] = -ns * c[28] / kPi;
  largo.w[kLgQ1pp] = -(2.0 * ns / kPi) * c[83];
  largo.w[kLgQ2pp] = -(2.0 * ns / kPi) * c[84];
  laspug(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  lasc2r(4, lamapf(2), c);
  largo.w[kLgDq1de1] = -(2.0 * ns / kPi) * c[86];
  largo.w[kLgDq2de2] = -(2.0 * ns / kPi) * c[87];
  largo.w[kLgDq1de2] = -(ns / kPi) * c[88];
  return true;
}

// The last purification to the normal form N (map 2, script A in map 5),
// with the listings asked for: its coefficients, its exponent and the
// pseudo Hamiltonian.
void normal_form(const bool* sw, int pr, double wx, double wy) {
  laspu4(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  if (sw[4]) lashow("Normalizing map script A", 5);
  if (sw[5]) lashow("Normal form map script N", 2);
  double c[209];
  lasc2r(4, lamapf(2), c);
  if (sw[6]) {
    latitl("Generating coefficients in static resonance base");
    lmsprt(pr, 4, c);
  }
  double* h = lamapf(2);
  pa6clr(h, -2);
  h[6] = h[12] = -wx / 2.0;
  h[17] = h[21] = -wy / 2.0;
  h[26] = -lamapr(2)[34] / 2.0;
  if (sw[7]) {
    latitl("Exponent for normal form");
    pa6prt(h, 4, pr);
  }
  if (sw[8]) {
    lminv(4, lamapf(5), lamapr(5), lamapf(5), lamapr(5));
    lafxfm(4, lamapf(5), lamapr(5), h, lamapf(3));
    latitl("Pseudo Hamiltonian");
    pa6prt(lamapf(3), 4, pr);
  }
}

// The betatron factor of the map about the fixed point (map 0) and its
// Twiss matrix with the energy derivatives, listed.
void twiss_matrix(const bool* sw, int pr) {
  lmfixp(lamapf(1), lamapr(1), lamapf(2), lamapr(2), lamapf(5), lamapr(5));
  labeta(4, lamapf(2), lamapr(2), lamapf(0), lamapr(0));
  if (sw[9]) lashow("Betatron factor of transfer map", 0);
  lachrm(4, lamapf(0), lamapr(0), lamapd1(), lamapd2());
  latitl("On-energy Twiss matrix");
  m66prt(lamapr(0), pr);
  latitl("First derivative w.r.t. energy error");
  rows(lamapd1());
  latitl("Second derivative w.r.t. energy error");
  rows(lamapd2());
  if (sw[10]) {
    lminv(4, lamapf(0), lamapr(0), lamapf(3), lamapr(3));
    lmcat(4, lamapf(3), lamapr(3), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
    lashow("Non-linear factor about fixed point", 3);
  }
}

// The conjugate factor of the betatron map (map 5): its eigenvectors with
// their energy derivatives, listed, and the beam extents they give.
void eigenvectors(const bool* sw) {
  lmsand(4, lamapf(4), lamapr(4), lamapf(0), lamapr(0), lamapf(2), lamapr(2));
  laspuc(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(4), lamapr(4), lamapf(5), lamapr(5));
  laspu4(4, lamapf(2), lamapr(2), lamapf(2), lamapr(2), lamapf(3), lamapr(3));
  lmcat(4, lamapf(3), lamapr(3), lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  if (sw[11]) lashow("Conjugate factor for betatron map", 5);
  lachrm(4, lamapf(5), lamapr(5), lamapd1(), lamapd2());
  latitl("On energy eigenvectors");
  rows(lamapr(5));
  latitl("First derivatives");
  rows(lamapd1());
  latitl("Second derivatives");
  rows(lamapd2());
  const double* e = lamapr(5);
  auto E = [&](int i, int j) { return e[(j - 1) * 6 + i - 1]; };
  const double ex = beaflt.w[kBfEx], ey = beaflt.w[kBfEy];
  for (int row = 1; row <= 4; ++row) {
    const double eps = row <= 2 ? ex : ey;
    det.ext[2 * (row - 1)] = std::sqrt(eps * (E(row, 1) * E(row, 1) + E(row, 2) * E(row, 2)));
    det.ext[2 * (row - 1) + 1] = std::sqrt(eps * (E(row, 3) * E(row, 3) + E(row, 4) * E(row, 4)));
  }
}

// The invariant polynomials of the two modes, through the inverse of map 5:
// their coefficients are the lattice functions.
void invariants(const bool* sw, int pr) {
  lminv(4, lamapf(5), lamapr(5), lamapf(5), lamapr(5));
  static constexpr int kSq[2][3] = {{7, 8, 13}, {18, 19, 22}};
  static const char* const kTitles[2] = {"Invariant polynomial for mode 1",
                                         "Invariant polynomial for mode 2"};
  for (int k = 0; k < 2; ++k) {
    double* g2 = lamapf(2);
    pa6clr(g2, 2);
    g2[kSq[k][0] - 1] = 1.0;
    g2[kSq[k][2] - 1] = 1.0;
    double* g = lamapf(3);
    pa6xfm(g2, 2, lamapr(5), g);
    det.lat[3 * k + 1] = g[kSq[k][1] - 1] / 2.0;
    det.lat[3 * k] = g[kSq[k][2] - 1];
    det.lat[3 * k + 2] = g[kSq[k][0] - 1];
    if (sw[12]) {
      latitl(kTitles[k]);
      pa6prt(g, 2, pr);
    }
  }
}

// The closed orbit and its energy derivatives at the fixed point.
void print_fixed_point(int pr) {
  double o[4] = {optic0.w[kOwX], optic0.w[kOwPx], optic0.w[kOwY], optic0.w[kOwPy]};
  fio::write(pr,
             "(' '/' Fixed point position:'/' Closed orbit position',t51,4f16.6/"
             "' First derivative w.r.t. energy',t51,4e16.6/"
             "' Second derivative w.r.t. energy',t51,4e16.6/"
             "' Third derivative w.r.t. energy',t51,4e16.6)",
             {fio::arr(o, 4), fio::arr(det.d, 12)});
}

// The summary: tunes and chromaticities, with the detailed analysis the
// lattice functions, emittances and extents; the anharmonicities.
void print_summary(bool detailed, int pr) {
  fio::write(pr,
             "(' '/' Delta(p)/p:',f16.8,t45,'M o d e   1',t75,'M o d e   2'/"
             "' Fractional tunes:',t31,'Q1      =',f16.8,t61,'Q2      =',f16.8/"
             "' First order chromaticity:',t31,'Q1''     =',f16.8,t61,'Q2''     =',f16.8/"
             "' Second order chromaticity:',t31,'Q1''''    =',f16.8,t61,'Q2''''    =',f16.8)",
             {beaaux.w[kBaDeltap], largo.w[kLgQ1], largo.w[kLgQ2], largo.w[kLgQ1p], largo.w[kLgQ2p],
              largo.w[kLgQ1pp], largo.w[kLgQ2pp]});
  if (detailed)
    fio::write(pr,
               "(t31,'Beta_1  =',e16.8,' m',t61,'Beta_2  =',e16.8,' m'/"
               "t31,'Alpha_1 =',e16.8,' m',t61,'Alpha_2 =',e16.8,' m'/"
               "t31,'Gamma_1 =',e16.8,' m',t61,'Gamma_2 =',e16.8,' m'/"
               "' Emittances:',t40,e16.8,' pi*mmm*mrad',t70,e16.8,'pi*mm*mrad'/"
               "' Horizontal extent:',t40,e16.8,' m  ',t70,e16.8,' m'/"
               "' Horizontal divergence:',t40,e16.8,' rad',t70,e16.8,' rad'/"
               "' Vertical extent:',t40,e16.8,' m  ',t70,e16.8,' m'/"
               "' Vertical divergence:',t40,e16.8,' rad',t70,e16.8,' rad')",
               {det.lat[0], det.lat[3], det.lat[1], det.lat[4], det.lat[2], det.lat[5],
                1e6 * beaflt.w[kBfEx], 1e6 * beaflt.w[kBfEy], fio::arr(det.ext, 8)});
  fio::write(pr,
             "(' Normalized anharmonicities:',t31,'dQ1/dE1 =',e16.8/"
             "t31,'dQ1/dE2 =',e16.8,t61,'dQ2/dE2 =',e16.8)",
             {largo.w[kLgDq1de1], largo.w[kLgDq1de2], largo.w[kLgDq2de2]});
}

}  // namespace

void labeta(int n, const double* f, const double* r, double* fb, double* rb) {
  pa6clr(fb, -n);
  std::memcpy(rb, r, 36 * sizeof(double));
  if (n > 2)
    for (int i : kPtIdx) fb[i - 1] = f[i - 1];
  if (n > 3) {
    LmStack keep;
    double* ir = lmscratch(36);
    double* ifb = lmscratch(patop(n));
    lminv(n, fb, rb, ifb, ir);
    lmcat(n, ifb, ir, f, r, ifb, ir);
    for (int i : kPt2Idx) fb[i - 1] = ifb[i - 1];
  }
}

void lachrm(int n, const double* f, const double* r, double* d1, double* d2) {
  double g[209], m1[36], m2[36], s[36];
  std::fill(g, g + 209, 0.0);
  if (n > 2)
    for (int k = 0; k < 10; ++k) g[kQuadIdx[k] - 1] = f[kPtIdx[k] - 1];
  m66mak(g, m1);
  m66mpy(m1, r, d1);
  std::fill(g, g + 209, 0.0);
  if (n > 3)
    for (int k = 0; k < 10; ++k) g[kQuadIdx[k] - 1] = f[kPt2Idx[k] - 1];
  m66mak(g, m2);
  m66mpy(m1, m1, s);
  m66scl(0.5, s, s);
  m66add(m2, s, s);
  m66mpy(s, r, d2);
}

void lastat(double deltap, const bool* sw) {
  if (!laopen("LASTAT", "STATIC")) return;
  const int super = rngint.w[kRiSuper];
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
  laturn(refer[kRfLine], beaaux.w[kBaDeltap], sw[13], 4, lamapf(1), lamapr(1), eflag);
  if (eflag || status.w[kStErr]) return;
  if (sw[0] || sw[1]) lashow("Transfer map about closed orbit", 1);
  if (!lmfixp(lamapf(1), lamapr(1), lamapf(2), lamapr(2), lamapf(5), lamapr(5))) return;
  save_fixed_point();
  if (sw[2]) lashow("Transfer map about fixed point", 2);
  if (sw[3]) lashow("Transformation script T to fixed point", 5);
  double wx = 0.0, wy = 0.0;
  if (!tunes(super, wx, wy)) return;
  if (sw[13]) {
    // The detailed analysis.
    normal_form(sw, pr, wx, wy);
    twiss_matrix(sw, pr);
    eigenvectors(sw);
    invariants(sw, pr);
    print_fixed_point(pr);
  }
  if (sw[14]) print_summary(sw[13], pr);
}
