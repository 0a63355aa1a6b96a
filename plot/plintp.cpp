// Interpolation inside elements: plelma (the first-order map of the part
// of an element traversed so far), the lattice functions carried through
// it, and plintp, which inserts equally spaced points into a picture of a
// TWISS table against S (lattice functions by the maps, other variables by
// a spline through the table's points).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "beam/bm.h"
#include "graphics/gx.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "plot/pl.h"

namespace {
// Five functions per plane, horizontal first. pladvance relies on this order through its offset of
// 5 per plane, and the interpolation codes 1 to 10 count along it.
constexpr const char* kSpv[10] = {"BETX", "ALFX", "MUX", "DX", "DPX",
                                  "BETY", "ALFY", "MUY", "DY", "DPY"};
// Turns a row and column counted from 1 into the offset in a 6x6 matrix stored by columns: (3,4)
// gives 2 + 18 = 20.
inline int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
}  // namespace

// R starts as the unit matrix, and only the two transverse blocks and their column 6 terms are
// filled in. Kind 1 is a bend, 2 a quadrupole and 0 a drift; p holds length, angle and gradient in
// words 0 to 2 and the tilt in word 4.
void plelma(int kind, const double* p, double ds, double* R) {
  m66one(R);
  double tilt = p[4];
  // A tilted element is carried as a drift, except a bend tilted by a quarter turn to within 1e-5,
  // whose planes stay uncoupled.
  bool drift = kind == 0 ||
               (tilt != 0 && !(kind == 1 && std::fabs(M_PI / 2 - std::fabs(tilt)) <= 1e-5));
  if (drift) {
    R[r2(1, 2)] = ds;
    R[r2(3, 4)] = ds;
    return;
  }
  double L = p[0], a = p[1], k1 = p[2];
  // The sign selects the bending plane. Untilted, plane 0 has sg = 1 and gets the curvature a/L,
  // while plane 1 has sg = -1 and gets none; a quarter-turn tilt exchanges them. With L = 2 and a
  // = 0.1 the curvature is 0.05, so K is k1 + 0.0025 in the bending plane and -k1 in the other.
  double sigma = tilt != 0 ? -1.0 : 1.0;
  for (int plane = 0; plane < 2; ++plane) {
    double sg = plane == 0 ? sigma : -sigma;
    double rho = ((sg + 1) / 2) * (L != 0 ? a / L : 0.0);
    double K = sg * k1 + rho * rho;
    double c, s, d, f;
    tmfoc(ds, K, c, s, d, f);
    int i = plane == 0 ? 1 : 3;
    R[r2(i, i)] = c;
    R[r2(i + 1, i + 1)] = c;
    R[r2(i, i + 1)] = s;
    R[r2(i + 1, i)] = -K * s;
    R[r2(i, 6)] = d * rho;
    R[r2(i + 1, 6)] = rho * s;
  }
}

// Kind, parameters and entrance edge map of the element at used-line
// position pos; false when the position holds no element.
bool plelem(int pos, int& kind, double* par, double* E, bool& bend) {
  int32_t flag;
  char nm[16];
  int occ, en;
  int npos = lnnpos(refer[kRfLine]);
  // These outputs are set before the first return. plintp ignores the result, so a position
  // without an element is carried as a drift without an edge.
  bend = false;
  kind = 0;
  std::fill(par, par + 9, 0.0);
  if (pos < 1 || pos > npos) return false;
  utelem(refer[kRfLine], pos, flag, nm, occ, en);
  // The element is read from refer after utelem has looked up the position, so the order of these
  // two steps matters.
  int32_t le = refer[kRfElem];
  if (le == 0) return false;
  bmgelm(le, par);
  int isp = IQ(le + kCmSub);
  kind = (isp == kEcRbend || isp == kEcSbend) ? 1 : isp == kEcQuadrupole ? 2 : 0;
  if (kind == 1) {
    // An attribute beyond the count stored in the bank reads as 0.
    auto at = [&](int j) {
      return j <= IQ(le + kCmNval) ? double(QD(le + kCmCell * j + kCmVal)) : 0.0;
    };
    double a = at(3), k1 = at(4), e1 = at(5), hg = at(11), fi = at(12);
    // Stretches a length given along the chord to the arc. With a = 0.2 and length 1 the factor is
    // 0.1/sin(0.1), about 1.00167; the test for a zero angle avoids dividing by zero.
    if (isp == 2 && a / 2 != 0 && optlog.w[kOptRbarc]) par[0] = par[0] * (a / 2) / std::sin(a / 2);
    if (isp == 2) e1 += a / 2;
    // Uses the length after the arc correction, so h times the length gives back the bend angle.
    double h = par[0] != 0 ? a / par[0] : 0.0;
    double corr = fi * 2 * h * hg;
    double ek[6], te[216];
    tmfrng(false, h, k1, e1, 0.0, 1.0, corr, ek, E, te);
    // For a tilted bend the edge focusing changes planes, in step with the sign change in plelma.
    if (par[4] != 0) std::swap(E[r2(2, 1)], E[r2(4, 3)]);
    bend = true;
  }
  return true;
}

// The ten lattice functions v carried over ds of an element.
void pladvance(int kind, const double* par, const double* E, bool bend, double ds, const double* v,
               double* w) {
  double R[36];
  plelma(kind, par, ds, R);
  // plelem fills E for bends only, so it must not be read for other kinds. Only the entrance edge
  // is included, since the point lies inside the element.
  if (bend) m66mpy(R, E, R);
  for (int pl = 0; pl < 2; ++pl) {
    const double* u = v + 5 * pl;
    double* o = w + 5 * pl;
    int i = pl == 0 ? 1 : 3;
    double r11 = R[r2(i, i)], r12 = R[r2(i, i + 1)], r21 = R[r2(i + 1, i)],
           r22 = R[r2(i + 1, i + 1)];
    double r16 = R[r2(i, 6)], r26 = R[r2(i + 1, 6)];
    double bet = u[0], alf = u[1];
    // Guards the division when beta is zero.
    double gam = bet != 0 ? (1 + alf * alf) / bet : 0.0;
    // Carries beta through the plane's 2x2 block. In a drift of 1 with beta 10 and alpha -1, gamma
    // is 0.2 and the result is 0.2 + 10 + 2 = 12.2.
    o[0] = gam * r12 * r12 + r11 * r11 * bet - 2 * alf * r11 * r12;
    o[1] = (r11 * r22 + r21 * r12) * alf - bet * r11 * r21 - gam * r12 * r22;
    double dmu = std::atan2(r12, r11 * bet - alf * r12);
    // atan2 gives -pi to pi; adding a full turn to a negative result keeps the phase from falling.
    // The advance is then added in units of 2 pi, so one carry can represent less than one full
    // turn.
    if (dmu < 0) dmu += 2 * M_PI;
    o[2] = u[2] + dmu / (2 * M_PI);
    o[3] = r16 + r11 * u[3] + r12 * u[4];
    o[4] = r26 + r21 * u[3] + r22 * u[4];
  }
}

// The ten functions of a table row; false when a column is missing.
bool plrow10(int32_t ltab, int row, double* v) {
  int32_t lb;
  tbset(ltab, row, 1, lb);
  if (lb == 0) return false;
  for (int i = 0; i < 10; ++i) {
    int32_t form, pos;
    tbcol(ltab, kSpv[i], form, pos);
    // A text column has no number to carry and counts as missing.
    if (form == 0 || form == kTbText) return false;
    int32_t k = lb + pos + 1;
    v[i] = form == kTbReal     ? double(float(Q(k)))
           : form == kTbDouble ? double(QD(k))
                               : double(IQ(k));
  }
  return true;
}

// True when the table's line description is the used line's.
bool plsame_line(int32_t ltab) {
  int32_t lr = LQ(ltab - kTabRange), lu = refer[kRfLine];
  if (lr == 0 || lu == 0) return false;
  int f1, l1, s1, f2, l2, s2;
  bool y1, y2;
  char n1[16], n2[16], g1[40], g2[40];
  utbeam(lr, f1, l1, y1, s1, n1, g1);
  utbeam(lu, f2, l2, y2, s2, n2, g2);
  // The table's row numbers serve as positions in the used line, so its range must match and must
  // not run past the line's end. Symmetry and superperiod are read but not compared.
  return f1 == f2 && l1 == l2 && std::memcmp(n1, n2, 16) == 0 && l2 <= lnnpos(lu);
}

// Returns 0 when done, 1 when the points exceed capacity, 2 when the spline has fewer than three
// distinct points, and 3 when the line differs or a needed row or column is missing. The picture
// and extremes are written only after all these checks, so a failure leaves them as they were. p
// must hold at least one point, and interp must match its axes and curves.
int plintp(PlPicture& p, int32_t ltab, const std::vector<int32_t>& rows, int capacity, float step,
           const std::vector<std::vector<int>>& interp, float* vmin, float* vmax) {
  int n = int(p.hval.size());
  // Codes of 1 and above use the maps, the others the spline; one picture can need both.
  bool lattice = false, spline = false;
  for (const auto& ax : interp)
    for (int c : ax) (c >= 1 ? lattice : spline) = true;
  if (!plsame_line(ltab)) return 3;
  std::vector<float> snew;
  std::vector<std::array<float, 10>> fnew;
  if (lattice) {
    double v[10], w[10];
    if (!plrow10(ltab, rows[0], v)) return 3;
    snew.push_back(p.hval[0]);
    std::array<float, 10> fv;
    for (int i = 0; i < 10; ++i) fv[i] = float(v[i]);
    fnew.push_back(fv);
    for (int pt = 1; pt < n; ++pt) {
      float s0 = snew.back();
      float diff = p.hval[pt] - s0;
      // A point not beyond the last one kept is dropped, so S rises strictly.
      if (diff <= 0) continue;
      if (!plrow10(ltab, rows[pt], w)) return 3;
      // nst is the number of points put inside the interval, which is cut into nst + 1 equal
      // parts. With diff = 1 and step = 0.3, nst is 3 and the points lie 0.25 apart.
      int nst = int(diff / step);
      if (nst > 0) {
        int kind;
        double par[9], E[36];
        bool bend;
        // The element of row pt fills the interval from the last kept point to this one, so v
        // holds the functions at its entrance.
        plelem(rows[pt], kind, par, E, bend);
        double d = double(diff / float(nst + 1));
        for (int j = 1; j <= nst; ++j) {
          if (int(snew.size()) >= capacity) return 1;
          // Each inner point is carried from the entrance, not from the inner point before it, so
          // the edge acts once per carry and rounding does not build up.
          double ds = d * j;
          double o[10];
          pladvance(kind, par, E, bend, ds, v, o);
          snew.push_back(float(s0 + ds));
          for (int i = 0; i < 10; ++i) fv[i] = float(o[i]);
          fnew.push_back(fv);
        }
      }
      if (int(snew.size()) >= capacity) return 1;
      snew.push_back(p.hval[pt]);
      // The next interval starts from the table's own values, so errors of the maps do not pass
      // from one element to the next.
      std::copy(w, w + 10, v);
      for (int i = 0; i < 10; ++i) fv[i] = float(w[i]);
      fnew.push_back(fv);
    }
  }
  // sup holds the indices of the kept table points and sup_s their S values; snew2 adds the
  // inserted points by the same step rule as above.
  std::vector<float> sup_s, snew2;
  std::vector<int> sup;
  if (spline) {
    sup.push_back(0);
    sup_s.push_back(p.hval[0]);
    snew2.push_back(p.hval[0]);
    for (int pt = 1; pt < n; ++pt) {
      float s0 = snew2.back();
      float diff = p.hval[pt] - s0;
      if (diff <= 0) continue;
      sup.push_back(pt);
      sup_s.push_back(p.hval[pt]);
      int nst = int(diff / step);
      float d = diff / float(nst + 1);
      for (int j = 1; j <= nst; ++j) {
        if (int(snew2.size()) >= capacity) return 1;
        snew2.push_back(s0 + d * float(j));
      }
      if (int(snew2.size()) >= capacity) return 1;
      snew2.push_back(p.hval[pt]);
    }
    if (sup.size() < 3) return 2;
  }
  // Both phases succeeded: write the values.
  const std::vector<float>& snew_all = lattice ? snew : snew2;
  // Both phases drop and insert by the same rule and so give the same number of points; when both
  // ran, the spline is evaluated at the positions of the map phase.
  int m = int(snew_all.size());
  for (size_t a = 0; a < p.axes.size(); ++a) {
    for (size_t k = 0; k < p.axes[a].curves.size(); ++k) {
      int c = interp[a][k];
      std::vector<float>& vc = p.axes[a].curves[k].v;
      std::vector<float> out(m);
      // The code modulo 100 is the column in kSpv counted from 1, and codes above 100 ask for the
      // square root: 106 gives the root of BETY.
      if (c % 100 > 0) {
        for (int j = 0; j < m; ++j) {
          float x = fnew[j][c % 100 - 1];
          out[j] = c > 100 ? std::sqrt(x) : x;
        }
      } else {
        int ns = int(sup.size());
        std::vector<float> y(ns), d1(ns), d2(ns);
        // Reads the old values through the indices of the kept points; vc is replaced only after
        // the spline has been evaluated.
        for (int i = 0; i < ns; ++i) y[i] = vc[sup[i]];
        int err;
        gxcubi(ns, sup_s.data(), y.data(), d1.data(), d2.data(), err);
        for (int j = 0; j < m; ++j)
          out[j] = gxcubv(snew_all[j], ns, sup_s.data(), y.data(), d1.data(), d2.data());
      }
      // Inserted values can lie outside the table's, so the extremes are widened here before
      // set_ranges takes the axis limits from them.
      for (float x : out) {
        vmin[a] = std::min(vmin[a], x);
        vmax[a] = std::max(vmax[a], x);
      }
      vc = out;
    }
  }
  p.hval = snew_all;
  return 0;
}
