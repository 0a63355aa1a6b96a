// Entrance and exit misalignment maps: first-order change of frame of an
// element or sub-line with alignment errors, with the orbit moved into the
// new frame.
#include "optics/tm.h"

#include <cstring>

#include "lang/aa.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/su.h"
#include "optics/tmelem.h"

using namespace tmel;

namespace {

// Builds the linear maps that take coordinates into the frame of a displaced element and, at its
// exit, back out. Both maps begin by reading the errors at the current position into a shift d and
// a rotation W. The entrance map applies its matrix to the orbit and then subtracts the shift; the
// exit map refers d and W to the exit end, adds the shift and applies the matrix last.
inline double Wm(const double* w, int i, int j) { return w[(j - 1) * 3 + (i - 1)]; }

// The six alignment errors of the current position (refer word 1).
void errors(double* d, double* w) {
  const int32_t la = refer[kRfAli];
  double e[6] = {0};
  // An error takes two words of the store, hence the step 2 * k.
  for (int k = 0; k < 6; ++k) e[k] = QD(la + 2 * k + kEaDx);
  d[0] = e[0];
  d[1] = e[1];
  d[2] = e[2];
  sumtrx(e[4], e[3], e[5], w);  // theta = DTHETA, phi = DPHI, psi = DPSI
}

}  // namespace

void tmali1(int /*ipos*/, bool fsec, const double* orbin, double* orbout, double* re, double* te) {
  double d[3], w[9];
  errors(d, w);
  const double beta = betas(), gamma = gammas();
  const double w33 = Wm(w, 3, 3);
  // Drift length to the displaced plane, just d[2] without rotation. W(3,3) must not be zero, here
  // and below.
  const double s2 = (Wm(w, 1, 3) * d[0] + Wm(w, 2, 3) * d[1] + w33 * d[2]) / w33;
  m66one(re);
  re[r2(1, 1)] = Wm(w, 2, 2) / w33;
  // The drift comes before the turn: column 2 is s2 times column 1, which has to be filled first.
  re[r2(1, 2)] = s2 * re[r2(1, 1)];
  re[r2(1, 3)] = -Wm(w, 1, 2) / w33;
  re[r2(1, 4)] = s2 * re[r2(1, 3)];
  re[r2(2, 2)] = Wm(w, 1, 1);
  re[r2(2, 4)] = Wm(w, 2, 1);
  re[r2(2, 6)] = Wm(w, 3, 1) / beta;
  re[r2(3, 1)] = -Wm(w, 2, 1) / w33;
  re[r2(3, 2)] = s2 * re[r2(3, 1)];
  re[r2(3, 3)] = Wm(w, 1, 1) / w33;
  re[r2(3, 4)] = s2 * re[r2(3, 3)];
  re[r2(4, 2)] = Wm(w, 1, 2);
  re[r2(4, 4)] = Wm(w, 2, 2);
  re[r2(4, 6)] = Wm(w, 3, 2) / beta;
  re[r2(5, 1)] = Wm(w, 1, 3) / (beta * w33);
  re[r2(5, 2)] = s2 * re[r2(5, 1)];
  re[r2(5, 3)] = Wm(w, 2, 3) / (beta * w33);
  re[r2(5, 4)] = s2 * re[r2(5, 3)];
  re[r2(5, 6)] = -s2 / ((beta * gamma) * (beta * gamma));
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  double o[6];
  m66byv(re, orbin, o);
  // orbin is no longer needed here, so orbout may be the same array.
  orbout[0] = o[0] - (Wm(w, 2, 2) * d[0] - Wm(w, 1, 2) * d[1]) / w33;
  orbout[1] = o[1] + Wm(w, 3, 1);
  orbout[2] = o[2] - (Wm(w, 1, 1) * d[1] - Wm(w, 2, 1) * d[0]) / w33;
  orbout[3] = o[3] + Wm(w, 3, 2);
  orbout[4] = o[4] - s2 / beta;
  orbout[5] = o[5];
}

void tmali2(int ipos, bool fsec, const double* orbin, double* orbout, double* re, double* te) {
  double d[3], w[9];
  errors(d, w);
  const double beta = betas(), gamma = gammas();
  // Geometry of what is being left: a sub-line at its end marker, else the element.
  double el, arc, ve[3], we[9];
  const int32_t lcur = elem();
  if (IQ(lcur + kCmProc) == 6)
    suline(ipos, el, arc, ve, we);
  else
    suelem(el, arc, ve, we);
  double v[3];
  // Shift of the exit point: its displaced place less its design place ve, zero without errors.
  for (int i = 1; i <= 3; ++i)
    v[i - 1] = Wm(w, i, 1) * ve[0] + Wm(w, i, 2) * ve[1] + Wm(w, i, 3) * ve[2] + d[i - 1] -
               ve[i - 1];
  sutran(w, v, we);
  const double w33 = Wm(w, 3, 3);
  // Sign opposite to the entrance: a purely longitudinal shift of 0.002 gives -0.002 here and
  // cancels the entrance drift.
  const double s2 = -(Wm(w, 1, 3) * v[0] + Wm(w, 2, 3) * v[1] + w33 * v[2]) / w33;
  m66one(re);
  re[r2(2, 2)] = Wm(w, 2, 2) / w33;
  re[r2(2, 4)] = -Wm(w, 2, 1) / w33;
  re[r2(2, 6)] = Wm(w, 1, 3) / (beta * w33);
  re[r2(4, 2)] = -Wm(w, 1, 2) / w33;
  re[r2(4, 4)] = Wm(w, 1, 1) / w33;
  re[r2(4, 6)] = Wm(w, 2, 3) / (beta * w33);
  re[r2(1, 1)] = Wm(w, 1, 1);
  re[r2(1, 3)] = Wm(w, 1, 2);
  // Here the drift follows the turn, so row 1 is s2 times row 2, already set above.
  re[r2(1, 2)] = s2 * re[r2(2, 2)];
  re[r2(1, 4)] = s2 * re[r2(2, 4)];
  re[r2(1, 6)] = s2 * re[r2(2, 6)];
  re[r2(3, 1)] = Wm(w, 2, 1);
  re[r2(3, 3)] = Wm(w, 2, 2);
  re[r2(3, 2)] = s2 * re[r2(4, 2)];
  re[r2(3, 4)] = s2 * re[r2(4, 4)];
  re[r2(3, 6)] = s2 * re[r2(4, 6)];
  re[r2(5, 1)] = Wm(w, 3, 1) / beta;
  re[r2(5, 3)] = Wm(w, 3, 2) / beta;
  re[r2(5, 6)] = -s2 / ((beta * gamma) * (beta * gamma));
  if (fsec) std::memset(te, 0, 216 * sizeof(double));
  double o[6];
  o[0] = orbin[0] + (Wm(w, 2, 2) * v[0] - Wm(w, 1, 2) * v[1]) / w33;
  o[1] = orbin[1] - Wm(w, 3, 1);
  o[2] = orbin[2] + (Wm(w, 1, 1) * v[1] - Wm(w, 2, 1) * v[0]) / w33;
  o[3] = orbin[3] - Wm(w, 3, 2);
  o[4] = orbin[4] - s2 / beta;
  o[5] = orbin[5];
  m66byv(re, o, orbout);
}
