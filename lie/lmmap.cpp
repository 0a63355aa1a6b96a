// Element Lie-map dispatcher lmmap (field errors, corrector settings and
// beam factors applied here), the thin multipole lmmult and the refusal
// lmlcav.
//
// Reads the current element (refer word 7), its field-error bank (word 9)
// and corrector bank (word 5). A LUMP's Lie map is its LMAP bank at link
// -(nattr + 2), built from its line on first use (lmlump).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "lie/lmint.h"
#include "optics/codata.h"
#include "optics/tm.h"

using namespace lmi;

namespace {

bool lcav_reported = false;

int32_t cur() { return refer[kRfElem]; }
int nat(int32_t l) { return IQ(l + kCmNval); }

// Attribute k as stored (the value words, whatever the type code: a
// dictionary default has none), 0 beyond the element's values; the same
// reading as the optics and tracking maps.
double attr(int k) {
  const int32_t l = cur();
  return k <= nat(l) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
}
bool attr_log(int k) {
  const int32_t l = cur();
  return k <= nat(l) && IQ(l + kCmCell * k + kCmVal) != 0;
}

// field(1..8) from the position's field-error bank, zero without one.
void field_errors(double* field) {
  for (int i = 0; i < 8; ++i) field[i] = 0.0;
  const int32_t lf = refer[kRfField];
  if (lf == 0) return;
  const int nw = std::min<int>(IQ(lf + kBkNd), 16);
  for (int w = 0; w + 2 <= nw; w += 2) field[w / 2] = QD(lf + w + 1);
}

// The element's name, trimmed, for messages.
std::string elem_name() {
  char name[16];
  diname(kDirBank, IQ(cur() + kCmDir), name);
  return std::string(aatrim(name, 16));
}

// Warn that no Lie map is known for this kind of element: the identity
// stands in for it.
void warn_unknown(std::string_view kind) {
  const std::string name = elem_name();
  char lines[2][120];
  aafill(lines[0], 120, "Lie-algebraic map for " + std::string(kind) + " element is not known,");
  aafill(lines[1], 120, "identity used for \"" + name + "\".");
  aawarn("LMMAP", 2, lines[0], 120);
}

}  // namespace

int lmlump_order(int32_t l) {
  int32_t iord = 4;
  if (nat(l) >= 3) utgint(l, 3, 3, &iord);
  return std::clamp<int>(iord, 2, 6);
}

void lmreset_elements() { lcav_reported = false; }

void lmmap(int nord, double& el, double* f, double* r, const double* orbit) {
  double field[8];
  field_errors(field);
  el = 0.0;
  const int32_t l = cur();
  const int isub = IQ(l + kCmSub);
  const double dp1 = 1.0 + delta();
  switch (isub) {
    case 2:
    case 3:
    case 26: lmbend(6, el, f, r); break;
    case 4: {
      // Not known as a Lie map either: say so rather than lose it quietly.
      warn_unknown("arbitrary matrix");
      lmarb(6, f, r);
      break;
    }
    case 5:
    case 6:
    case 7: {
      el = attr(2);
      if (el == 0.0) {
        // A thin lens of zero length has no defined map here: the identity,
        // as in the optics and tracking maps.
        lmone(6, f, r);
        break;
      }
      const double k = (field[2 * (isub - 5) + 2] / el + attr(3)) / dp1 * kfac(isub);
      const double tilt = attr(4);
      if (isub == 5) lmquad(6, el, k, tilt, f, r);
      if (isub == 6) lmsext(6, el, k, tilt, f, r);
      if (isub == 7) lmoct(6, el, k, tilt, f, r);
      break;
    }
    case 8: lmmult(3, f, r); break;
    case 9:
      el = attr(2);
      lmsol(6, el, attr(3) / dp1 * kfac(9), f, r);
      break;
    case 10:
      el = attr(2);
      lmrf(6, el, attr(3), attr(4), attr(5), f, r, orbit != nullptr ? orbit[4] : 0.0);
      break;
    case 11:
      el = attr(2);
      lmsep(6, el, attr(3), attr(4), f, r);
      break;
    case 12: lmsrot(6, attr(3), f, r); break;
    case 13: lmyrot(6, attr(3), f, r); break;
    case 14:
    case 15:
    case 16: {
      el = attr(2);
      const double xkick = isub != 16 ? attr(3) : 0.0;
      const double ykick = isub == 16 ? attr(3) : isub == 15 ? attr(4) : 0.0;
      const bool flag = attr_log(isub == 15 ? 5 : 4);
      double cx = 0.0, cy = 0.0;
      const int32_t lc = refer[kRfCorr];
      if (lc != 0 && IQ(lc + kBkNd) >= 4) {
        cx = QD(lc + kCbX);
        cy = QD(lc + kCbY);
      }
      double xcm = field[0] + (cx + xkick), ycm = field[1] + (cy + ykick);
      if (flag) {
        xcm *= sigma();
        ycm *= sigma();
      }
      lmcorr(6, el, xcm, ycm, f, r);
      break;
    }
    case 22:
      warn_unknown("beam-beam");
      lmone(6, f, r);
      break;
    case 23: {
      const int iord = lmlump_order(l);
      el = IQ(l + kCmNval) >= 2 ? double(QD(l + kCmCell * 2 + kCmVal)) : 0.0;
      if (LQ(cur() - (nat(cur()) + kElLmap)) == 0 && !lmlump(cur())) {
        lmone(6, f, r);
        break;
      }
      const int32_t lm = LQ(cur() - (nat(cur()) + kElLmap));
      // The bank's length tells the order it holds.
      const int held = (IQ(lm + kBkNd) - kLfHead) / 2;
      const int ncopy = std::min(patop(iord), held);
      for (int k = 0; k < 36; ++k) r[k] = QD(lm + kLfR + 2 * k);
      for (int k = 0; k < ncopy; ++k) f[k] = QD(lm + kLfF + 2 * k);
      for (int k = ncopy; k < patop(6); ++k) f[k] = 0.0;
      break;
    }
    case 25:
    case 28:
    case 29:
    case 30: lmone(6, f, r); break;
    case 27:
      el = attr(2);
      lmlcav(6, el, attr(3), attr(4), attr(5), f, r);
      break;
    default:
      if (isub >= 31 && isub <= 40) {
        lmuser(6, isub, attr(2), f, r);
      } else {
        el = attr(2);
        lmdrf(6, el, f, r);
      }
      break;
  }
  (void)nord;
}

void lmmult(int n, double* f, double* r) {
  const int nordl = std::max(n, 3);
  const double elrad = attr(2);
  double data[8];
  for (int k = 0; k < 8; ++k) data[k] = attr(3 + k);
  const bool flag = attr_log(24);
  double field[8];
  field_errors(field);
  // The order factors scale strengths and their errors; the tilt enters as
  // the angle -(m + 1) T, as in the optics and tracking kicks.
  for (int m = 1; m <= 3; ++m) {
    data[2 * m] *= mfac(m);
    field[2 * m] *= mfac(m);
    field[2 * m + 1] *= mfac(m);
  }
  const double dp1 = 1.0 + delta();
  double dipr = data[0] * std::cos(-data[1]) / dp1;
  double dipi = data[0] * std::sin(-data[1]) / dp1;
  if (flag) {
    dipr *= sigma();
    dipi *= sigma();
  }
  const double dbr = field[0] / dp1, dbi = field[1] / dp1;
  for (int m = 1; m <= 3; ++m) {
    const double ang = -(m + 1) * data[2 * m + 1];
    field[2 * m] = (data[2 * m] * std::cos(ang) + field[2 * m]) / dp1;
    field[2 * m + 1] = (data[2 * m] * std::sin(ang) + field[2 * m + 1]) / dp1;
  }
  field[4] *= tmcomm.sextscale;
  field[5] *= tmcomm.sextscale;
  lmone(2 * nordl, f, r);
  const double b = bet();
  R(r, 2, 1) = -field[2];
  R(r, 2, 3) = field[3];
  R(r, 4, 1) = field[3];
  R(r, 4, 3) = field[2];
  R(r, 2, 6) = dipr / b;
  R(r, 4, 6) = -dipi / b;
  R(r, 5, 1) = -R(r, 2, 6);
  R(r, 5, 3) = -R(r, 4, 6);
  f[kX] = delta() * dipr - dbr;
  f[kY] = dbi - delta() * dipi;
  if (radiate() && elrad != 0.0) {
    const double dpx = dipr + dbr, dpy = dipi + dbi;
    const double g = gam();
    const double dpt = -(2.0 * rc() * charge() * g * g * g * (dpx * dpx + dpy * dpy)) /
                       (3.0 * elrad);
    f[kX] += 0.5 * dpt * R(r, 2, 6);
    f[kY] += 0.5 * dpt * R(r, 4, 6);
    f[kT] = dpt;
  }
  if (2 * n > 2) {
    f[M(3, 0, 0, 0, 0, 0)] = -field[4] / 6.0;
    f[M(2, 0, 1, 0, 0, 0)] = field[5] / 2.0;
    f[M(1, 0, 2, 0, 0, 0)] = field[4] / 2.0;
    f[M(0, 0, 3, 0, 0, 0)] = -field[5] / 6.0;
  }
  if (2 * n > 3) {
    f[M(4, 0, 0, 0, 0, 0)] = -field[6] / 24.0;
    f[M(3, 0, 1, 0, 0, 0)] = field[7] / 6.0;
    f[M(2, 0, 2, 0, 0, 0)] = field[6] / 4.0;
    f[M(1, 0, 3, 0, 0, 0)] = -field[7] / 6.0;
    f[M(0, 0, 4, 0, 0, 0)] = -field[6] / 24.0;
  }
}

void lmlcav(int nord, double, double, double, double, double* f, double* r) {
  // No Lie map: the identity after the error, reported once per command.
  if (!lcav_reported) {
    lcav_reported = true;
    aafail("lmlcav", "Cannot use LM routines (LIE) with LCAVITY");
  }
  lmone(nord, f, r);
}
