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
  if (nat(l) >= kLuOrder) utgint(l, kLuOrder, kLuOrder, &iord);
  return std::clamp<int>(iord, 2, 6);
}

void lmreset_elements() { lcav_reported = false; }

// ORDER ELEMENT-CLASSES: kElClassInfo's Lie column (lang/aa.h) names the
// routines of this dispatch.
void lmmap(int nord, double& el, double* f, double* r, const double* orbit) {
  double field[8];
  field_errors(field);
  el = 0.0;
  const int32_t l = cur();
  const int isub = IQ(l + kCmSub);
  const double dp1 = 1.0 + deltap();
  switch (isub) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend: lmbend(6, el, f, r); break;
    case kEcMatrix: {
      // Not known as a Lie map either: say so rather than lose it quietly.
      warn_unknown("arbitrary matrix");
      lmarb(6, f, r);
      break;
    }
    case kEcQuadrupole:
    case kEcSextupole:
    case kEcOctupole: {
      el = attr(kAtL);
      if (el == 0.0) {
        // A thin lens of zero length has no defined map here: the identity,
        // as in the optics and tracking maps.
        lmone(6, f, r);
        break;
      }
      const double k = (field[2 * (isub - kEcQuadrupole) + 2] / el + attr(kPlK)) / dp1 *
                       clsfac(isub);
      const double tilt = attr(kPlTilt);
      if (isub == kEcQuadrupole) lmquad(6, el, k, tilt, f, r);
      if (isub == kEcSextupole) lmsext(6, el, k, tilt, f, r);
      if (isub == kEcOctupole) lmoct(6, el, k, tilt, f, r);
      break;
    }
    case kEcMultipole: lmmult(3, f, r); break;
    case kEcSolenoid:
      el = attr(kAtL);
      lmsol(6, el, attr(kSoKs) / dp1 * clsfac(kEcSolenoid), f, r);
      break;
    case kEcRfcavity:
      el = attr(kAtL);
      lmrf(6, el, attr(kRcVolt), attr(kRcLag), attr(kRcFreq), f, r,
           orbit != nullptr ? orbit[4] : 0.0);
      break;
    case kEcElseparator:
      el = attr(kAtL);
      lmsep(6, el, attr(kSeE), attr(kSeTilt), f, r);
      break;
    case kEcSrot: lmsrot(6, attr(kRoAngle), f, r); break;
    case kEcYrot: lmyrot(6, attr(kRoAngle), f, r); break;
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker: {
      el = attr(kAtL);
      const double xkick = isub != kEcVkicker ? attr(kKcKick) : 0.0;
      const double ykick = isub == kEcVkicker  ? attr(kKcKick)
                           : isub == kEcKicker ? attr(kKcVkick)
                                               : 0.0;
      const bool flag = attr_log(isub == kEcKicker ? kKcBvBoth : kKcBv);
      double cx = 0.0, cy = 0.0;
      const int32_t lc = refer[kRfCorr];
      if (lc != 0 && IQ(lc + kBkNd) >= 4) {
        cx = QD(lc + kCbX);
        cy = QD(lc + kCbY);
      }
      double xcm = field[0] + (cx + xkick), ycm = field[1] + (cy + ykick);
      if (flag) {
        xcm *= sign();
        ycm *= sign();
      }
      lmcorr(6, el, xcm, ycm, f, r);
      break;
    }
    case kEcBeambeam:
      warn_unknown("beam-beam");
      lmone(6, f, r);
      break;
    case kEcLump: {
      const int iord = lmlump_order(l);
      el = IQ(l + kCmNval) >= kAtL ? double(QD(l + kCmCell * kAtL + kCmVal)) : 0.0;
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
    case kEcMarker:
    case kEcIdent1:
    case kEcIdent2:
    case kEcIdent3: lmone(6, f, r); break;
    case kEcLcavity:
      el = attr(kAtL);
      lmlcav(6, el, attr(kLcE0), attr(kLcDeltae), attr(kLcLag), f, r);
      break;
    default:
      if (elclass_user(isub)) {
        lmuser(6, isub, attr(kAtL), f, r);
      } else {
        el = attr(kAtL);
        lmdrf(6, el, f, r);
      }
      break;
  }
  (void)nord;
}

void lmmult(int n, double* f, double* r) {
  const int nordl = std::max(n, 3);
  const double elrad = attr(kMuLrad);
  double data[8];
  for (int k = 0; k < 8; ++k) data[k] = attr(multkl(0) + k);  // K0L, T0 .. K3L, T3
  const bool flag = attr_log(kMuBv);
  double field[8];
  field_errors(field);
  // The order factors scale strengths and their errors; the tilt enters as
  // the angle -(m + 1) T, as in the optics and tracking kicks.
  for (int m = 1; m <= 3; ++m) {
    data[2 * m] *= ordfac(m);
    field[2 * m] *= ordfac(m);
    field[2 * m + 1] *= ordfac(m);
  }
  const double dp1 = 1.0 + deltap();
  double dipr = data[0] * std::cos(-data[1]) / dp1;
  double dipi = data[0] * std::sin(-data[1]) / dp1;
  if (flag) {
    dipr *= sign();
    dipi *= sign();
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
  const double b = betas();
  R(r, 2, 1) = -field[2];
  R(r, 2, 3) = field[3];
  R(r, 4, 1) = field[3];
  R(r, 4, 3) = field[2];
  R(r, 2, 6) = dipr / b;
  R(r, 4, 6) = -dipi / b;
  R(r, 5, 1) = -R(r, 2, 6);
  R(r, 5, 3) = -R(r, 4, 6);
  f[kX] = deltap() * dipr - dbr;
  f[kY] = dbi - deltap() * dipi;
  if (radiate() && elrad != 0.0) {
    const double dpx = dipr + dbr, dpy = dipi + dbi;
    const double g = gammas();
    const double dpt = -(2.0 * arad() * charge() * g * g * g * (dpx * dpx + dpy * dpy)) /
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
