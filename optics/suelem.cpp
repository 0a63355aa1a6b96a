// Element and sub-line geometry, composition of pieces, survey angles.
#include "optics/su.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lang/aa.h"
#include "lang/di.h"
#include "model/ln.h"
#include "optics/tmelem.h"
#include "store/kernel.h"

using namespace tmel;

namespace {

// Indices are 1-based: W(w, 1, 3) is w[6], the x component of the local z axis.
inline double& W(double* w, int i, int j) { return w[(j - 1) * 3 + (i - 1)]; }
inline double W(const double* w, int i, int j) { return w[(j - 1) * 3 + (i - 1)]; }

// Integer nearest to x, halves away from zero.
double nearest(double x) { return std::round(x); }

// Turns the local x axis towards y for positive a and leaves the z axis alone.
void rotation_s(double a, double* we) {
  std::memset(we, 0, 9 * sizeof(double));
  W(we, 1, 1) = std::cos(a);
  W(we, 1, 2) = -std::sin(a);
  W(we, 2, 1) = std::sin(a);
  W(we, 2, 2) = std::cos(a);
  W(we, 3, 3) = 1.0;
}

// Turns the local z axis towards negative x for positive a, the same matrix as an untilted bend of
// angle a.
void rotation_y(double a, double* we) {
  std::memset(we, 0, 9 * sizeof(double));
  W(we, 1, 1) = std::cos(a);
  W(we, 1, 3) = -std::sin(a);
  W(we, 2, 2) = 1.0;
  W(we, 3, 1) = std::sin(a);
  W(we, 3, 3) = std::cos(a);
}

// Geometry of one element that is not a LUMP.
void plain_geometry(double& el, double& arc, double* ve, double* we);
// Geometry of the LUMP that is the current element, walking its line.
void lump_geometry(double& el, double& arc, double* ve, double* we);

}  // namespace

void suiden(double* v, double* w) {
  v[0] = v[1] = v[2] = 0.0;
  std::memset(w, 0, 9 * sizeof(double));
  W(w, 1, 1) = W(w, 2, 2) = W(w, 3, 3) = 1.0;
}

void sucopy(const double* v, const double* w, double* vc, double* wc) {
  std::memmove(vc, v, 3 * sizeof(double));
  std::memmove(wc, w, 9 * sizeof(double));
}

void suuser(double&, double&, double*, double*) {}

// For a LUMP this is more than a query: the walk uses the LUMP stack and working space and can
// store a new length in the LUMP. The LUMP is the current element again on return.
void suelem(double& el, double& arc, double* ve, double* we) {
  if (isp(elem()) == kEcLump) {
    lump_geometry(el, arc, ve, we);
    return;
  }
  plain_geometry(el, arc, ve, we);
}

namespace {

// Starts from zero lengths and the identity, so each case sets only what differs. Bends and
// multipoles fill angle, tilt, dx and ds and share the matrix code at the end; the other cases
// return early.
void plain_geometry(double& el, double& arc, double* ve, double* we) {
  el = arc = 0.0;
  suiden(ve, we);
  const int32_t l = elem();
  const int code = isp(l);
  double angle = 0.0, tilt = 0.0, dx = 0.0, ds = 0.0;
  bool bend = false;
  switch (code) {
    case kEcRbend:
    case kEcGbend:
    case kEcSbend: {
      const double len = value(l, kAtL);
      angle = value(l, kBnAngle);
      tilt = value(l, kBnTilt);
      if (logical_value(l, kBnBv)) angle *= sign();
      el = len;
      // Taken apart because both curved formulas divide by a quantity that vanishes with the
      // angle.
      if (angle == 0.0) {
        dx = 0.0;
        ds = len;
        arc = len;
      } else if (code == kEcSbend) {
        // Here the length is measured along the arc. A length of pi/2 with angle pi/2 gives rho =
        // 1, dx = -1 and ds = 1.
        const double rho = len / angle;
        dx = rho * (std::cos(angle) - 1.0);
        ds = rho * std::sin(angle);
        arc = len;
      } else {
        // Here the length is the chord, so arc exceeds el. Length 2 with angle pi/3 gives dx = -1,
        // ds = 1.732 and arc = 2.094, while el stays 2.
        dx = -len * std::sin(angle / 2.0);
        ds = len * std::cos(angle / 2.0);
        arc = len * angle / (2.0 * std::sin(angle / 2.0));
      }
      bend = true;
      break;
    }
    // Only the frame turns: dx, ds and both lengths stay zero, and the components of index 0
    // supply the angle and its tilt.
    case kEcMultipole:
      angle = value(l, multkl(0));
      tilt = value(l, multtl(0));
      if (logical_value(l, kMuBv)) angle *= sign();
      bend = true;
      break;
    case kEcSrot: rotation_s(value(l, kRoAngle), we); return;
    case kEcYrot: rotation_y(value(l, kRoAngle), we); return;
    default:
      if (elclass_user(code)) {
        suuser(el, arc, ve, we);
        return;
      }
      el = arc = value(l, kAtL);
      ve[2] = el;
      return;
  }
  if (bend) {
    // The matrix is rotation_s(tilt) times rotation_y(angle) times rotation_s(-tilt): the bend
    // plane is tilted, but the exit frame is not left rolled by the tilt. With tilt pi/2 the
    // displacement dx falls on y.
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double cp = std::cos(tilt), sp = std::sin(tilt);
    ve[0] = cp * dx;
    ve[1] = sp * dx;
    ve[2] = ds;
    W(we, 1, 1) = ca * cp * cp + sp * sp;
    W(we, 2, 1) = W(we, 1, 2) = (ca - 1.0) * cp * sp;
    W(we, 3, 1) = cp * sa;
    W(we, 2, 2) = ca * sp * sp + cp * cp;
    W(we, 3, 2) = sp * sa;
    W(we, 1, 3) = -cp * sa;
    W(we, 2, 3) = -sp * sa;
    W(we, 3, 3) = ca;
  }
}

constexpr int kFrame = 14;  // sum of arc, sum of el, displacement, orientation

// Cell k (from 1) of the frame that starts at base. Bases count doubles while QD counts words,
// hence the factor 2: base 0 has cell 1 at word 1 and cell 2 at word 3.
QDRef frame(int32_t base, int k) { return QD(2 * (base + k) - 1); }

// Adds a piece to the frame of the top level.
void add_piece(int32_t base, double el, double arc, const double* ve, const double* we) {
  double v[3], w[9];
  for (int k = 0; k < 3; ++k) v[k] = frame(base, 3 + k);
  for (int k = 0; k < 9; ++k) w[k] = frame(base, 6 + k);
  sutrak(v, w, ve, we);
  frame(base, 1) = frame(base, 1) + arc;
  frame(base, 2) = frame(base, 2) + el;
  for (int k = 0; k < 3; ++k) frame(base, 3 + k) = v[k];
  for (int k = 0; k < 9; ++k) frame(base, 6 + k) = w[k];
}

// Nested LUMPs are handled with an explicit stack of LSTK banks instead of recursion. Each pass
// either enters the current LUMP or takes the next step of the innermost open level. A finished
// LUMP sets have, and its geometry is then added to the enclosing level as one piece.
void lump_geometry(double& el, double& arc, double* ve, double* we) {
  // An empty stack is what ends the loop below, so levels left from before must go first.
  if (stack_head() != 0) mzdrop(0, stack_head(), "L");
  bool enter = true;
  for (;;) {
    bool have = false;  // a piece (el, arc, ve, we) is ready for the enclosing level
    if (enter) {
      enter = false;
      const int32_t l = elem();
      el = arc = 0.0;
      suiden(ve, we);
      if (lump_without_line(l)) {
        // Made by MAKELUMP: the geometry of the range it replaced, kept
        // with its map; without that, a straight piece of its length.
        const int32_t lmap = LQ(l + lmap_link(l));
        // The bank size tells whether geometry follows the map: 14 doubles take 28 words, from 517
        // to 544.
        if (lmap != 0 && IQ(lmap + kBkNd) >= kSuLumpWords) {
          const int32_t g = lmap + kSuLumpGeo;
          el = QD(g + kSuGeoEl);
          arc = QD(g + kSuGeoArc);
          for (int i = 0; i < 3; ++i) ve[i] = QD(g + kSuGeoV + 2 * i);
          for (int i = 0; i < 9; ++i) we[i] = QD(g + kSuGeoW + 2 * i);
        } else {
          el = arc = ve[2] = value(l, kAtL);
        }
        // The bit is still set only while the LUMP's own level is open, so meeting it here means
        // the LUMP contains itself. The identity set above is used as its piece, which ends the
        // descent.
        have = true;
      } else if (jbit(IQ(l), kLumpBuilding)) {
        char name[16];
        diname(kDirBank, IQ(l + kCmDir), name);
        const std::string_view nm = aatrim(name, 16);
        char text[2][121];
        std::memset(text, ' ', sizeof text);
        std::snprintf(text[0], 121, "LUMP \"%.*s\" has a recursive definition,", int(nm.size()),
                      nm.data());
        // The message lines are blank-padded to 120 characters, so the terminator left by snprintf
        // is replaced by a blank.
        text[0][std::strlen(text[0])] = ' ';
        aafill(text[1], 120, "identity transformation used.");
        char lines[240];
        std::memcpy(lines, text[0], 120);
        std::memcpy(lines + 120, text[1], 120);
        aawarn("SUELEM", 2, lines, 120);
        have = true;
      } else {
        // Must be cleared on each way out of the level, or the next use of this LUMP would be
        // reported as recursive.
        sbit1(IQ(l), kLumpBuilding);
        mzbook(2, stack_head(), lqindex(stack_head()), 1, "LSTK", 2, 1, 4, 2, 0);
        LQ(stack_head() - kLsLump) = elem();
        int32_t lseq = 0;
        // Saved and zeroed so that the test below sees only errors from lnrefe. The old value
        // comes back on success; a failure leaves the flag at 1.
        const int32_t err = status.w[kStErr];
        status.w[kStErr] = 0;
        lnrefe(elem(), kLuLine, lseq, stack_head(), -1);
        const int32_t lstk = stack_head();
        if (status.w[kStErr] != 0 || LQ(lstk - kLsLine) == 0) {
          // No member line: the LUMP contributes no geometry.
          refer[kRfElem] = LQ(lstk - kLsLump);
          sbit0(IQ(elem()), kLumpBuilding);
          if (LQ(lstk - kLsLine)) lndrop(LQ(lstk - kLsLine));
          mzdrop(0, stack_head(), ".");
          status.w[kStErr] = 1;
          have = true;
        } else {
          status.w[kStErr] = err;
          // Each open level owns 14 doubles from its base. If the outer level starts at 0, a LUMP
          // opened inside it starts at 14.
          const int32_t base = wstack.top;
          lump_level(lstk, base);
          wsneed(base + kFrame);
          wstack.top = base + kFrame;
          double v[3], w[9];
          suiden(v, w);
          frame(base, 1) = 0.0;
          frame(base, 2) = 0.0;
          for (int k = 0; k < 3; ++k) frame(base, 3 + k) = v[k];
          for (int k = 0; k < 9; ++k) frame(base, 6 + k) = w[k];
        }
      }
    } else {
      const int32_t lstk = stack_head();
      // An Inner step goes back to the entry branch with the inner LUMP as current element; a
      // Member is added to the sums at once.
      const LumpStep step = lump_next(lstk);
      if (step == LumpStep::Marker) continue;
      if (step == LumpStep::Inner) {
        enter = true;
        continue;
      }
      if (step == LumpStep::Member) {
        plain_geometry(el, arc, ve, we);
        add_piece(IQ(lstk + kLsBase), el, arc, ve, we);
        continue;
      }
      // End of the level: its sums become the LUMP's geometry.
      refer[kRfElem] = LQ(lstk - kLsLump);
      sbit0(IQ(elem()), kLumpBuilding);
      const int32_t base = IQ(lstk + kLsBase);
      arc = frame(base, 1);
      el = frame(base, 2);
      for (int k = 0; k < 3; ++k) ve[k] = frame(base, 3 + k);
      for (int k = 0; k < 9; ++k) we[k] = frame(base, 6 + k);
      // The summed length of the members replaces the LUMP's own length attribute.
      QD(elem() + kCmCell * kAtL + kCmVal) = el;
      wstack.top = base;
      // The line is dropped before the stack bank, because it is found through a link of that
      // bank.
      lndrop(LQ(stack_head() - kLsLine));
      mzdrop(0, stack_head(), ".");
      have = true;
    }
    if (have) {
      // With no enclosing level the outermost LUMP is done, and el, arc, ve and we already hold
      // the result.
      if (stack_head() == 0) return;
      add_piece(IQ(stack_head() + kLsBase), el, arc, ve, we);
      refer[kRfElem] = LQ(stack_head() - kLsLump);
    }
  }
}

}  // namespace

// Walks backwards from the end marker, so each element found lies upstream of the sum so far and
// is prepended. For a quarter-circle bend of radius 1 followed by a straight of length 2, the
// straight gives ve = (0, 0, 2), then the bend makes it (-1, 0, 1) + 2 (-1, 0, 0) = (-3, 0, 1).
void suline(int ipos, double& el, double& arc, double* ve, double* we) {
  el = arc = 0.0;
  suiden(ve, we);
  // Directory index of each position: the SDIR list at link 1 of the working line.
  auto dirindex = [](int j) { return IQ(LQ(refer[kRfLine] - kSqDir) + j); };
  auto defining = [](int32_t jd) { return LQ(refer[kDirBank + kDiPntr] - jd); };
  const int32_t idir = dirindex(ipos);
  for (int j = ipos - 1; j >= 1; --j) {
    const int32_t jd = dirindex(j);
    // The nearest earlier position with the same directory index is taken as the begin marker.
    // Elements of lines nested in between are counted too.
    if (jd == idir) break;
    const int32_t lbank = defining(jd);
    if (lbank == 0 || IQ(lbank + kCmProc) != 5) continue;  // elements only (process code 5)
    refer[kRfElem] = lbank;
    double el1, arc1, ve1[3], we1[9];
    suelem(el1, arc1, ve1, we1);
    // Prepend the piece: ve = ve1 + we1 ve, we = we1 we.
    double v[3], w[9];
    for (int i = 1; i <= 3; ++i)
      v[i - 1] = ve1[i - 1] + W(we1, i, 1) * ve[0] + W(we1, i, 2) * ve[1] + W(we1, i, 3) * ve[2];
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k)
        W(w, i, k) = W(we1, i, 1) * W(we, 1, k) + W(we1, i, 2) * W(we, 2, k) +
                     W(we1, i, 3) * W(we, 3, k);
    std::memcpy(ve, v, sizeof v);
    std::memcpy(we, w, sizeof w);
    el += el1;
    arc += arc1;
  }
  // The line's own bank becomes the current element, whatever was current before the call.
  refer[kRfElem] = defining(idir);
}

// Appends a piece at the exit end. v is updated first because ve is given in the frame of the old
// w.
void sutrak(double* v, double* w, const double* ve, const double* we) {
  for (int i = 1; i <= 3; ++i)
    v[i - 1] = v[i - 1] + W(w, i, 1) * ve[0] + W(w, i, 2) * ve[1] + W(w, i, 3) * ve[2];
  double t[9];
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k)
      W(t, i, k) = W(w, i, 1) * W(we, 1, k) + W(w, i, 2) * W(we, 2, k) + W(w, i, 3) * W(we, 3, k);
  std::memcpy(w, t, sizeof t);
}

// Expresses a displacement and a rotation in the axes of we. The transpose serves as the inverse,
// so we must be orthonormal.
void sutran(double* w, double* v, const double* we) {
  double vt[3];
  for (int i = 1; i <= 3; ++i)
    vt[i - 1] = W(we, 1, i) * v[0] + W(we, 2, i) * v[1] + W(we, 3, i) * v[2];
  std::memcpy(v, vt, sizeof vt);
  double a[9], b[9];
  for (int i = 1; i <= 3; ++i)  // a = transpose(we) w
    for (int k = 1; k <= 3; ++k)
      W(a, i, k) = W(we, 1, i) * W(w, 1, k) + W(we, 2, i) * W(w, 2, k) + W(we, 3, i) * W(w, 3, k);
  for (int i = 1; i <= 3; ++i)  // b = a we
    for (int k = 1; k <= 3; ++k)
      W(b, i, k) = W(a, i, 1) * W(we, 1, k) + W(a, i, 2) * W(we, 2, k) + W(a, i, 3) * W(we, 3, k);
  std::memcpy(w, b, sizeof b);
}

// Column 3, the direction of the local z axis, is (st cf, sf, ct cf): theta turns it towards x and
// phi lifts it towards y. A positive untilted bend therefore lowers theta.
void sumtrx(double theta, double phi, double psi, double* w) {
  const double ct = std::cos(theta), st = std::sin(theta);
  const double cf = std::cos(phi), sf = std::sin(phi);
  const double cs = std::cos(psi), ss = std::sin(psi);
  W(w, 1, 1) = ct * cs - st * sf * ss;
  W(w, 1, 2) = -ct * ss - st * sf * cs;
  W(w, 1, 3) = st * cf;
  W(w, 2, 1) = cf * ss;
  W(w, 2, 2) = cf * cs;
  W(w, 2, 3) = sf;
  W(w, 3, 1) = -st * cs - ct * sf * ss;
  W(w, 3, 2) = st * ss - ct * sf * cs;
  W(w, 3, 3) = ct * cf;
}

void suangl(const double* w, double& theta, double& phi, double& psi) {
  const double twopi = 2.0 * M_PI;
  const double r = std::sqrt(W(w, 2, 1) * W(w, 2, 1) + W(w, 2, 2) * W(w, 2, 2));
  phi = std::atan2(W(w, 2, 3), r);
  double p;
  // r is the cosine of phi. When it vanishes, W(1,3) and W(3,3) vanish too and define no angle, so
  // theta keeps its incoming value.
  if (r > 1e-20) {
    const double t = std::atan2(W(w, 1, 3), W(w, 3, 3));
    theta = t + twopi * nearest((theta - t) / twopi);
    p = std::atan2(W(w, 2, 1), W(w, 2, 2));
  } else {
    p = std::atan2(-W(w, 1, 2), W(w, 1, 1)) - theta;
  }
  psi = p + twopi * nearest((psi - p) / twopi);
}
