// Frame changes of element Lie maps: lmtilt turns a map about the beam
// axis; lmdsp1 and lmdsp2 are the entrance and exit maps of a position's
// alignment errors (linear: R and order 1 only).
#include <cmath>

#include "lang/aa.h"
#include "lie/lm.h"
#include "lie/lmint.h"
#include "lie/pa.h"
#include "optics/m66.h"
#include "optics/su.h"
#include "optics/tmelem.h"

using namespace lmi;

// Conjugates the map in place by the rotation T (ftm below): R becomes T^-1 R T and f(z) becomes
// f(T z). Orders 3 and 4 of f are turned only when nord reaches them.
void lmtilt(int nord, double tilt, double* f, double* r) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  for (int i = 1; i <= 6; ++i) {
    // Each new value needs both old ones of its pair, so all four are read before the first write.
    const double a1 = R(r, i, 1), a3 = R(r, i, 3), a2 = R(r, i, 2), a4 = R(r, i, 4);
    R(r, i, 1) = c * a1 - s * a3;
    R(r, i, 3) = c * a3 + s * a1;
    R(r, i, 2) = c * a2 - s * a4;
    R(r, i, 4) = c * a4 + s * a2;
  }
  // Left factor T^-1; the columns already hold R T.
  for (int j = 1; j <= 6; ++j) {
    const double a1 = R(r, 1, j), a3 = R(r, 3, j), a2 = R(r, 2, j), a4 = R(r, 4, j);
    R(r, 1, j) = c * a1 - s * a3;
    R(r, 3, j) = c * a3 + s * a1;
    R(r, 2, j) = c * a2 - s * a4;
    R(r, 4, j) = c * a4 + s * a2;
  }
  // The linear terms follow the same substitution: at tilt pi/2, c = 0 and s = 1 give f[kX] = -fy
  // and f[kY] = fx.
  const double fx = f[kX], fy = f[kY], fpx = f[kPx], fpy = f[kPy];
  f[kX] = c * fx - s * fy;
  f[kY] = s * fx + c * fy;
  f[kPx] = c * fpx - s * fpy;
  f[kPy] = s * fpx + c * fpy;
  if (nord > 2) {
    LmStack keep;
    const int top = nord < 4 ? nord : 4;
    double* t = lmscratch(patop(top));
    double ftm[36];
    m66one(ftm);
    R(ftm, 1, 1) = R(ftm, 2, 2) = R(ftm, 3, 3) = R(ftm, 4, 4) = c;
    R(ftm, 1, 3) = R(ftm, 2, 4) = s;
    R(ftm, 3, 1) = R(ftm, 4, 2) = -s;
    pa6xfm(f, 3, ftm, t);
    pa6cpy(t, 3, f);
    if (nord > 3) {
      pa6xfm(f, 4, ftm, t);
      pa6cpy(t, 4, f);
    }
  }
}

// Entrance map. Tracking subtracts f[kPx] from x, so a pure dx of 0.001 shifts x by -0.001; lmdsp2
// then gives f[kPx] = -0.001 and shifts it back.
void lmdsp1(int, int nord, const double* align, double* f, double* r) {
  double w[9];
  sumtrx(align[4], align[3], align[5], w);
  auto W = [&](int i, int j) { return w[(j - 1) * 3 + i - 1]; };
  const double dx = align[0], dy = align[1], ds = align[2];
  const double b = betas(), g = gammas();
  const double w33 = W(3, 3);
  // Drift length to the displaced plane; without angles W is the identity and s2 = ds.
  const double s2 = (W(1, 3) * dx + W(2, 3) * dy + W(3, 3) * ds) / w33;
  lmone(nord, f, r);
  f[kX] = -W(1, 3) / w33;
  f[kPx] = dx - s2 * W(1, 3) / w33;
  f[kY] = -W(2, 3) / w33;
  f[kPy] = dy - s2 * W(2, 3) / w33;
  f[kT] = 0.0;
  f[kPt] = ds / b;
  R(r, 2, 2) = W(1, 1);
  R(r, 2, 4) = W(2, 1);
  R(r, 2, 6) = W(3, 1) / b;
  R(r, 4, 2) = W(1, 2);
  R(r, 4, 4) = W(2, 2);
  R(r, 4, 6) = W(3, 2) / b;
  R(r, 1, 1) = W(2, 2) / w33;
  // Columns 2 and 4 here are s2 times columns 1 and 3: the drift acts before the rotation.
  R(r, 1, 2) = s2 * W(2, 2) / w33;
  R(r, 1, 3) = -W(1, 2) / w33;
  R(r, 1, 4) = -s2 * W(1, 2) / w33;
  R(r, 3, 1) = -W(2, 1) / w33;
  R(r, 3, 2) = -s2 * W(2, 1) / w33;
  R(r, 3, 3) = W(1, 1) / w33;
  R(r, 3, 4) = s2 * W(1, 1) / w33;
  R(r, 5, 1) = W(1, 3) / (b * w33);
  R(r, 5, 2) = s2 * W(1, 3) / (b * w33);
  R(r, 5, 3) = W(2, 3) / (b * w33);
  R(r, 5, 4) = s2 * W(2, 3) / (b * w33);
  R(r, 5, 6) = -s2 / (b * g * b * g);
}

void lmdsp2(int ipos, int nord, const double* align, double* f, double* r) {
  double w[9];
  sumtrx(align[4], align[3], align[5], w);
  double el = 0.0, arc = 0.0, ve[3], we[9];
  const int32_t l = refer[kRfElem];
  if (l != 0 && IQ(l + kCmProc) == 6)
    suline(ipos, el, arc, ve, we);
  else
    suelem(el, arc, ve, we);
  // rr = align + (W - I) ve, the error at the exit end: ve = (0, 0, 2) and W(1, 3) = 0.001 give
  // rr[0] = dx + 0.002.
  double rr[3];
  for (int i = 0; i < 3; ++i) {
    double wv = 0.0;
    for (int j = 0; j < 3; ++j) wv += w[j * 3 + i] * ve[j];
    rr[i] = align[i] + wv - ve[i];
  }
  // Brings w and rr to the exit axes, so it must precede every read of them below.
  sutran(w, rr, we);
  auto W = [&](int i, int j) { return w[(j - 1) * 3 + i - 1]; };
  const double b = betas(), g = gammas();
  const double w33 = W(3, 3);
  const double s2 = -(W(1, 3) * rr[0] + W(2, 3) * rr[1] + W(3, 3) * rr[2]) / w33;
  lmone(nord, f, r);
  f[kX] = -W(3, 1);
  f[kPx] = -(W(2, 2) * rr[0] - W(1, 2) * rr[1]) / w33;
  f[kY] = -W(3, 2);
  f[kPy] = -(W(1, 1) * rr[1] - W(2, 1) * rr[0]) / w33;
  f[kT] = 0.0;
  f[kPt] = s2 / b;
  R(r, 1, 1) = W(1, 1);
  R(r, 3, 1) = W(2, 1);
  R(r, 5, 1) = W(3, 1) / b;
  R(r, 1, 3) = W(1, 2);
  R(r, 3, 3) = W(2, 2);
  R(r, 5, 3) = W(3, 2) / b;
  R(r, 2, 2) = W(2, 2) / w33;
  // In columns 2, 4 and 6, rows 1 and 3 are s2 times rows 2 and 4: the rotation acts first, then
  // the drift, the reverse of lmdsp1.
  R(r, 1, 2) = s2 * W(2, 2) / w33;
  R(r, 4, 2) = -W(1, 2) / w33;
  R(r, 3, 2) = -s2 * W(1, 2) / w33;
  R(r, 2, 4) = -W(2, 1) / w33;
  R(r, 1, 4) = -s2 * W(2, 1) / w33;
  R(r, 4, 4) = W(1, 1) / w33;
  R(r, 3, 4) = s2 * W(1, 1) / w33;
  R(r, 2, 6) = W(1, 3) / (b * w33);
  R(r, 1, 6) = s2 * W(1, 3) / (b * w33);
  R(r, 4, 6) = W(2, 3) / (b * w33);
  R(r, 3, 6) = s2 * W(2, 3) / (b * w33);
  R(r, 5, 6) = -s2 / (b * g * b * g);
}
