// OPTICS: twoptc (the command), twopgo (the walk over the range) and
// twopsv (the table "OPTICS": creation from the requested column names,
// one row per call at an element's exit or at a fraction of it, closing).
//
// The table hangs at twlink word 5 while it is open, its row buffer at
// word 3; it is written to its TFS file and dropped at the end of the
// command. The file is opened only once the start values and the walk
// succeeded, so a failed command leaves an older file of that name alone.
#include "optics/tw.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/codata.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tmelem.h"
#include "platform/fio.h"
#include "store/kernel.h"

using namespace tmel;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kGrow = 500;  // rows added to the table at a time

// The error of a table too long for one segment.
void too_many_rows() {
  char t[120];
  std::snprintf(t, sizeof t, "Table \"OPTICS\" has more than %d rows per segment.", kTbMaxRows);
  aafail("TWOPTC", t);
}

// Command attributes (1-based values).
constexpr int kOpCentre = 28, kOpLine = 29, kOpBeta0 = 30, kOpSeq = 31, kOpFile = 32, kOpDelta = 33,
              kOpCol = 34, kOpNcol = 50;

// The known columns (ORDER OPTICS-COLUMNS); blank entries can never be chosen.
constexpr int kKnown = 71;
constexpr const char* kColumns[kKnown] = {
    "NAME", "KEYWORD", "CLASS", "TYPE", "BETX",  "ALFX",    "MUX",  "BETY",  "ALFY",
    "MUY",  "X",       "PX",    "Y",    "PY",    "DX",      "DPX",  "DY",    "DPY",
    "WX",   "PHIX",    "DMUX",  "WY",   "PHIY",  "DMUY",    "DDX",  "DDPX",  "DDY",
    "DDPY", "LRAD",    "",      "DP",   "S",     "RADLOSS", "L",    "VOLT",  "LAG",
    "FREQ", "HARMON",  "TILT",  "KS",   "HKICK", "VKICK",   "E1",   "E2",    "H1",
    "H2",   "EFIELD",  "",      "",     "",      "K0L",     "K1L",  "K2L",   "K3L",
    "K4L",  "K5L",     "K6L",   "K7L",  "K8L",   "K9L",     "KS0L", "KS1L",  "KS2L",
    "KS3L", "KS4L",    "KS5L",  "KS6L", "KS7L",  "KS8L",    "KS9L", "ENERGY"};
// Value indices (0-based) of the numeric columns used below.
enum : int {
  cBetx = 4,
  cAlfx,
  cMux,
  cBety,
  cAlfy,
  cMuy,
  cX,
  cPx,
  cY,
  cPy,
  cDx,
  cDpx,
  cDy,
  cDpy,
  cWx,
  cPhix,
  cDmux,
  cWy,
  cPhiy,
  cDmuy,
  cDdx,
  cDdpx,
  cDdy,
  cDdpy,
  cLrad,
  cDp = 30,
  cS,
  cRadloss,
  cL,
  cVolt,
  cLag,
  cFreq,
  cHarmon,
  cTilt,
  cKs,
  cHkick,
  cVkick,
  cE1,
  cE2,
  cH1,
  cH2,
  cEfield,
  cK0l = 50,
  cKs0l = 60,
  cEnergy = 70
};

// Table state between twopsv calls.
struct Columns {
  int n = 0;           // kept columns
  int known[kOpNcol];  // known column index (0-based) of each
  int32_t format[kOpNcol];
  int rows = 0;      // rows written
  int capacity = 0;  // rows the segment holds
};
Columns cols;

char known_table[kKnown * 16];

const char* known_names() {
  if (known_table[0] == 0)
    for (int k = 0; k < kKnown; ++k) aafill(known_table + 16 * k, 16, kColumns[k]);
  return known_table;
}

bool filled(const char* s, int len) {
  return std::string_view(s, len).find_first_not_of(' ') != std::string_view::npos;
}

// "name" (without trailing blanks) in double quotes.
std::string quoted(const char* name, int len) {
  return "\"" + std::string(aatrim(name, len)) + "\"";
}

// The four row names of the current position.
struct RowNames {
  char c[4][16];
  void set(int k, std::string_view s) { aafill(c[k], 16, s); }
};

// Names of an element row: its name, keyword, class and TYPE attribute.
void element_names(const char* name, RowNames& rn) {
  std::memcpy(rn.c[0], name, 16);
  const int32_t le = elem();
  const int32_t lkey = LQ(le + kBkUp);
  diname(kDirKey, IQ(lkey + kKwDir), rn.c[1]);
  const int n = nattr(le);
  int32_t lcls = n + kElClass <= IQ(le + kBkNl) ? LQ(le - (n + kElClass)) : 0;
  if (lcls == 0 || jbit(IQ(le), 4))
    std::memcpy(rn.c[2], name, 16);
  else
    diname(kDirBank, IQ(lcls + kCmDir), rn.c[2]);
  rn.set(3, "~");
  utgnam(le, 1, 1, rn.c[3]);
}

// Normal (fe) and skew (fes) field errors of each order at the position
// (refer word 9); zero where there is none.
void field_errors(double* fe, double* fes) {
  if (const int32_t lf = refer[kRfField]; lf != 0) {
    const int nd = std::min<int>(IQ(lf + kBkNd) / 2, 20);
    for (int k = 0; k < nd; ++k) (k % 2 ? fes : fe)[k / 2] = QD(lf + 2 * k + kEfNorm);
  }
}

// Radiation-loss column of a field k0l2 (squared strength) over length l.
void radloss(double k0l2, double l, double* vals) {
  if (l != 0.0)
    vals[cRadloss] = -(2.0 * arad() * beaflt.w[kBfCharge] * gammas() * gammas() * gammas() * k0l2) /
                     (3.0 * l);
}

// Columns of a bend (codes 2, 3, 26) of length len and, for a partial row
// (built out), its map from the entrance over fraction frac of the body.
void bend_data(int code, bool partial, double frac, double len, const double* fe, const double* fes,
               double* vals, double* ek, double* re, double* te, bool& built) {
  const int32_t le = elem();
  vals[cK0l] = value(le, kBnAngle) + fe[0];
  vals[cK0l + 1] = (fe[1] + value(le, kBnK1) * len) * ordfac(1);
  if (code == kEcGbend) {
    vals[cKs0l + 1] = (fes[1] + value(le, kBnK1s) * len) * ordfac(1);
  } else {
    vals[cK0l + 2] = (fe[2] + value(le, kBnK2) * len) * ordfac(2);
    vals[cK0l + 3] = (fe[3] + value(le, kBnK3) * len) * ordfac(3);
  }
  vals[cE1] = value(le, kBnE1);
  vals[cE2] = value(le, kBnE2);
  vals[cTilt] = value(le, kBnTilt);
  vals[cH1] = value(le, kBnH1);
  vals[cH2] = value(le, kBnH2);
  const double hgap = value(le, kBnHgap), fint = value(le, kBnFint), fintx = value(le, kBnFintx);
  if (logical_value(le, kBnBv)) vals[cK0l] *= sign();
  if (partial && len != 0.0) {
    // A rectangular bend's row shows its arc length and the entrance
    // edge of its sector body.
    if (code == kEcRbend) {
      const double an2 = vals[cK0l] / 2.0;
      if (an2 != 0.0 && optlog.w[kOptRbarc]) len = vals[cL] = len * an2 / std::sin(an2);
      vals[cE1] += an2;
    }
    const double e1 = vals[cE1];
    // The body uses the length and gradients of the full-element map.
    const double body = len * frac;
    const double h = vals[cK0l] / len, dh = fe[0] / len;
    const double k1 = vals[cK0l + 1] / len, k2 = vals[cK0l + 2] / len;
    const double corr = fint * h * 2.0 * hgap;
    if (fintx >= 0.0) aawarn("TWOPSV", "OPTICS command does not handle FINTX attribute correctly");
    double ef[6], rf[36], tf[216];
    tmfrng(true, h, k1, e1, vals[cH1], 1.0, corr, ef, rf, tf);
    if (code == kEcGbend)
      tmgsec(true, body, h, dh, k1, vals[cKs0l + 1] / len, ek, re, te);
    else
      tmsect(true, body, h, dh, k1, k2, ek, re, te);
    tmcat1(true, ek, re, te, ef, rf, tf, ek, re, te);
    if (vals[cTilt] != 0.0) tmtilt(true, vals[cTilt], ek, re, te);
    built = true;
  }
  radloss(vals[cK0l] * vals[cK0l], len, vals);
}

// Columns of a thin multipole: its strengths of each order with the field
// errors, and its radiation length in place of a length.
void multipole_data(const double* fe, const double* fes, double* vals) {
  const int32_t le = elem();
  for (int n = 0; n <= kMultMaxOrder; ++n) {
    const double a = value(le, multkl(n)), t = value(le, multtl(n));
    vals[cK0l + n] = a * std::cos((n + 1) * t) + fe[n];
    vals[cKs0l + n] = a * std::sin((n + 1) * t) + fes[n];
  }
  if (logical_value(le, kMuBv)) {
    vals[cK0l] *= sign();
    vals[cKs0l] *= sign();
  }
  radloss(vals[cK0l] * vals[cK0l] + vals[cKs0l] * vals[cKs0l], value(le, kMuLrad), vals);
  vals[cL] = 0.0;
  vals[cLrad] = value(le, kMuLrad);
}

// Kick columns of an orbit corrector (code 14 horizontal, 16 vertical,
// 15 both): attribute, field error and correction of the position; the
// correction is left in codata.
void corrector_data(int code, const double* fe, const double* fes, double* vals) {
  const int32_t le = elem();
  double x = 0.0, y = 0.0;
  bool bv;
  if (code == kEcHkicker) {
    x = value(le, kKcKick);
    bv = logical_value(le, kKcBv);
  } else if (code == kEcVkicker) {
    y = value(le, kKcKick);
    bv = logical_value(le, kKcBv);
  } else {
    x = value(le, kKcHkick);
    y = value(le, kKcVkick);
    bv = logical_value(le, kKcBvBoth);
  }
  if (const int32_t lc = refer[kRfCorr]; lc != 0) {
    codata.w[kCdX] = QD(lc + kCbX);
    codata.w[kCdY] = QD(lc + kCbY);
  } else {
    codata.w[kCdX] = codata.w[kCdY] = 0.0;
  }
  vals[cHkick] = fe[0] + codata.w[kCdX] + x;
  vals[cVkick] = fes[0] + codata.w[kCdY] + y;
  if (bv) {
    vals[cHkick] *= sign();
    vals[cVkick] *= sign();
  }
}

// Map of a linac cavity over fraction frac. The cavity map sets the
// reference energy to its exit value; a row at a fraction of the cavity
// must not change it for the walk.
void lcavity_part(double frac, double* ek, double* re, double* te) {
  const Beaflt bf = beaflt;
  const Beaaux ba = beaaux;
  const double energy = optic1.w[kOwEnergy];
  double orbit[6] = {};
  bool fmap = false;
  double el = 0.0;
  tmlcav(true, false, frac, orbit, fmap, el, ek, re, te);
  beaflt = bf;
  beaaux = ba;
  optic1.w[kOwEnergy] = energy;
}

// Partial map of the current element over fraction frac of its length,
// and the element columns of the row (vals). built (out) whether a map
// other than the identity was made.
void element_data(int kind, double frac, double* vals, double* ek, double* re, double* te,
                  bool& built) {
  const int32_t le = elem();
  const int code = isp(le);
  double fe[20] = {}, fes[20] = {};
  field_errors(fe, fes);
  const double len = value(le, kAtL);
  vals[cL] = len;
  const bool partial = kind == 3;
  double orbit[6] = {};
  bool fmap = false;
  double el = 0.0;
  built = false;
  switch (code) {
    case kEcRbend:
    case kEcSbend:
    case kEcGbend: bend_data(code, partial, frac, len, fe, fes, vals, ek, re, te, built); break;
    case kEcQuadrupole:
    case kEcSextupole:
    case kEcOctupole: {
      // Quadrupole, sextupole, octupole: a strength of order 1, 2, 3.
      const int n = code - kEcQuadrupole + 1;
      vals[cK0l + n] = (fe[n] + value(le, kPlK) * len) * clsfac(code);
      vals[cTilt] = value(le, kPlTilt);
      if (partial) {
        const auto map = code == kEcQuadrupole ? tmquad : code == kEcSextupole ? tmsext : tmoct;
        map(true, false, frac, orbit, fmap, el, ek, re, te);
        built = true;
      }
      break;
    }
    case kEcMultipole: multipole_data(fe, fes, vals); break;
    case kEcSolenoid:
      vals[cKs] = len * value(le, kSoKs);
      if (partial) tmsol(true, false, frac, orbit, fmap, el, ek, re, te), built = true;
      break;
    case kEcRfcavity:
      vals[cVolt] = value(le, kRcVolt);
      vals[cLag] = value(le, kRcLag);
      vals[cFreq] = value(le, kRcFreq);
      vals[cHarmon] = nattr(le) >= kRcHarmon ? double(IQ(le + kCmCell * kRcHarmon + kCmVal)) : 0.0;
      if (partial) tmdrf(true, false, frac, orbit, fmap, el, ek, re, te), built = true;
      break;
    case kEcElseparator:
      vals[cEfield] = value(le, kSeE);
      vals[cTilt] = value(le, kSeTilt);
      if (partial) tmsep(true, false, frac, orbit, fmap, el, ek, re, te), built = true;
      break;
    case kEcHkicker:
    case kEcKicker:
    case kEcVkicker:
      corrector_data(code, fe, fes, vals);
      if (partial) tmcorr(true, false, frac, orbit, fmap, el, ek, re, te), built = true;
      break;
    case kEcLcavity:
      // The linac cavity's own attributes: DELTAE, LAG, FREQ.
      vals[cVolt] = value(le, kLcDeltae);
      vals[cLag] = value(le, kLcLag);
      vals[cFreq] = value(le, kLcFreq);
      if (partial) lcavity_part(frac, ek, re, te), built = true;
      break;
    default:
      if (code <= kEcDrift || (code >= kEcHmonitor && code <= kEcRcollimator) ||
          code == kEcInstrument || code > kEcUserLast) {
        if (partial) tmdrf(true, false, frac, orbit, fmap, el, ek, re, te), built = true;
      } else {
        vals[cL] = 0.0;
      }
      break;
  }
}

// Lattice functions of one plane through the normalised partial map fr,
// fr' (plane p = 0 horizontal, 1 vertical) into the row values.
void plane_values(int p, const double* fr, const double* frp, bool r12neg, double* vals) {
  const int a = 2 * p + 1, b = a + 1;  // 1-based matrix rows and columns
  auto R = [&](int i, int k) { return fr[r2(i, k)]; };
  auto RP = [&](int i, int k) { return frp[r2(i, k)]; };
  const int o = kOwBetx + 3 * p;  // optic1 BETX/ALFX/MUX or BETY/ALFY/MUY
  const int oc = kOwWx + 3 * p;   // optic1 WX/PHIX/DMUX or WY/PHIY/DMUY
  const int c = p == 0 ? cBetx : cBety;
  const int cc = p == 0 ? cWx : cWy;
  const double beta = optic1.w[o], alfa = optic1.w[o + 1], mu = optic1.w[o + 2];
  const double w = optic1.w[oc], phi = optic1.w[oc + 1], dmu = optic1.w[oc + 2];
  const double tb = R(a, a) * beta - alfa * R(a, b);
  const double ta = R(b, a) * beta - alfa * R(b, b);
  const double t2 = R(a, b) * R(a, b) + tb * tb;
  const double tg = R(a, a) * alfa - R(a, b) * (1.0 + alfa * alfa) / beta;
  // 0 - x: a zero alpha prints without a sign.
  const double alf1 = 0.0 - (tb * ta + R(b, b) * R(a, b)) / beta;
  const double bet1 = t2 / beta;
  vals[c] = bet1;
  vals[c + 1] = alf1;
  vals[c + 2] = (std::atan2(R(a, b), tb) + mu) / kTwoPi + (r12neg ? 1.0 : 0.0);
  const double b1 = w * std::cos(phi), a1 = w * std::sin(phi);
  const double b2 = 2.0 * (RP(a, a) * tb - tg * RP(a, b)) / bet1 +
                    ((tb * tb - R(a, b) * R(a, b)) * b1 - 2.0 * tb * R(a, b) * a1) / t2;
  const double a2 = ((tb * tb - R(a, b) * R(a, b)) * a1 + 2.0 * tb * R(a, b) * b1) / t2 -
                    ((RP(a, a) * alf1 + bet1 * RP(b, a)) * tb -
                     tg * (RP(a, b) * alf1 + bet1 * RP(b, b)) + RP(a, b) * R(a, a) -
                     RP(a, a) * R(a, b)) /
                        bet1;
  const double w2 = std::sqrt(b2 * b2 + a2 * a2);
  vals[cc] = w2;
  if (w2 > 1e-8) {
    const double psi = std::atan2(a2, b2);
    vals[cc + 1] = std::round((phi - psi) / kTwoPi) + psi / kTwoPi;
  }
  vals[cc + 2] = (R(a, b) * (R(a, b) * a1 - b1 * tb) / t2 + dmu +
                  (R(a, a) * RP(a, b) - RP(a, a) * R(a, b)) / bet1) /
                 kTwoPi;
}

// One row of the table for the current position.
void write_row(int kind, const RowNames& rn, double frac) {
  double vals[kKnown] = {};
  double ek[6] = {}, re[36], te[216] = {};
  m66one(re);
  bool built = false;
  if (kind == 2 || kind == 3) element_data(kind, frac, vals, ek, re, te, built);

  double orbit[6];
  std::memcpy(orbit, optic1.w + kOwX, sizeof orbit);
  if (built) tmtrak(ek, re, te, orbit, orbit);
  for (int k = 0; k < 4; ++k) vals[cX + k] = 1000.0 * orbit[k];
  vals[cEnergy] = optic1.w[kOwEnergy];
  vals[cS] = optic1.w[kOwS] + frac * vals[cL];
  vals[cDp] = optic1.w[kOwPt];

  const double* d = optic1.w + kOwDx;
  const double* dd = optic1.w + kOwDdx;
  double rp[36];
  for (int i = 1; i <= 6; ++i) {
    double nd = 0.0, ndd = 0.0;
    for (int k = 1; k <= 6; ++k) {
      nd += re[r2(i, k)] * d[k - 1];
      double temp = 0.0;
      for (int j = 1; j <= 6; ++j) temp += te[t3(i, j, k)] * d[j - 1];
      ndd += re[r2(i, k)] * dd[k - 1] + temp * d[k - 1];
      rp[r2(i, k)] = 2.0 * temp;
    }
    if (i <= 4) {
      vals[cDx + i - 1] = nd;
      vals[cDdx + i - 1] = ndd;
    }
  }
  const double f = 1.0 / std::sqrt(re[r2(5, 5)] * re[r2(6, 6)] - re[r2(6, 5)] * re[r2(5, 6)]);
  double fr[36], frp[36];
  for (int k = 0; k < 36; ++k) {
    fr[k] = f * re[k];
    frp[k] = f * rp[k];
  }
  if (status.w[kStStabX]) plane_values(0, fr, frp, re[r2(1, 2)] < 0.0, vals);
  if (status.w[kStStabY]) plane_values(1, fr, frp, re[r2(3, 4)] < 0.0, vals);

  // Row storage: the segment grows by kGrow rows when full.
  ++cols.rows;
  if (cols.rows > cols.capacity) {
    // A segment holds at most kTbMaxRows rows (one key-bank link each): the
    // table is dropped with an error, no file follows.
    if (cols.capacity + kGrow > kTbMaxRows) {
      too_many_rows();
      tbdrop(twlink[kTwOptics]);
      return;
    }
    int32_t lkey = LQ(twlink[kTwOptics] - kTabBkey);
    mzpush(0, lkey, kGrow, kGrow, "");
    IQ(twlink[kTwOptics] + kTabNrow) += kGrow;
    cols.capacity += kGrow;
  }
  tbset(twlink[kTwOptics], cols.rows, 3, twlink[kTwRow]);
  const int32_t lb = twlink[kTwRow];
  if (lb == 0) return;
  const int32_t lpos = LQ(twlink[kTwOptics] - kTabCpos);
  for (int j = 0; j < cols.n; ++j) {
    int32_t* wp = &IQ(lb + IQ(lpos + 1 + j) + 1);
    const int k = cols.known[j];
    if (k < 4) {
      std::memcpy(wp, rn.c[k], 16);
    } else if (cols.format[j] == kTbDouble) {
      std::memcpy(wp, &vals[k], 8);
    } else {
      *wp = std::bit_cast<int32_t>(float(vals[k]));
    }
  }
}

// Rows of the split points of the current position: those below the
// centre (lower) or the others, in chain order. A row may book banks, so
// the chain is walked again from the line for each split point.
void split_rows(int pos, const char* name, bool lower) {
  for (int k = 0;; ++k) {
    const int32_t ls = LQ(refer[kRfLine] - kSqSplt);
    if (ls == 0 || pos > IQ(ls + kBkNl)) return;
    int32_t l = LQ(ls - pos);
    for (int m = 0; m < k && l != 0; ++m) l = LQ(l);
    if (l == 0) return;
    const double frac = QD(l + kSpFrac);
    if ((frac < 0.5) != lower) continue;
    RowNames rn;
    std::memcpy(rn.c[0], textp(l, kSpName), 16);
    rn.set(1, "SPLIT");
    std::memcpy(rn.c[2], name, 16);
    rn.set(3, "~");
    twopsv(2, 3, &rn.c[0][0], frac);
  }
}

// Misalignment step (entry true: tmali1) of the current position, when it
// has an alignment-error bank.
void misalign(int pos, bool entry) {
  if (refer[kRfAli] == 0) return;
  double* orbit = optic1.w + kOwX;
  std::memset(mapelm.ek, 0, sizeof mapelm.ek);
  if (entry)
    tmali1(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  else
    tmali2(pos, true, orbit, orbit, mapelm.re, mapelm.te);
  twbttk(true);
}

void descriptor(std::string_view name, double v, bool dbl) {
  tbpdsc(twlink[kTwOptics], name, dbl ? kTbDouble : kTbReal, 0, v, "");
}

// Options of an OPTICS command.
struct Options {
  bool centre = false;
  bool line = false;   // start values from the periodic solution of another line
  bool beta0 = false;  // start values from a BETA0 bank
  double deltap = 0.0;
  char fname[kFlName];
  char names[kOpNcol * 16];  // requested columns
};

// Reads the options of the command bank; false after an error.
bool read_options(Options& o) {
  utglog(refer[kRfCmd], kOpCentre, kOpCentre, &o.centre);
  aafill(twchar.c + kTcBeta0, 16, "");
  utgnam(refer[kRfCmd], kOpBeta0, kOpBeta0, twchar.c + kTcBeta0);
  char seq[16];
  aafill(seq, 16, "");
  utgnam(refer[kRfCmd], kOpSeq, kOpSeq, seq);
  if (filled(seq, 16)) get_active(seq, "TWOPTC");
  flnset("optics", o.fname, kFlName);
  utgstr(refer[kRfCmd], kOpFile, kOpFile, o.fname, kFlName);
  aafill(twchar.c + kTcOptics, 16, "OPTICS");

  o.line = cmgiven(refer[kRfCmd], kOpLine) &&
           IQ(refer[kRfCmd] + kCmCell * kOpLine + kCmType) / 10 == 7;
  o.beta0 = filled(twchar.c + kTcBeta0, 16);
  twlink[kTwBeta0] = 0;
  if (o.beta0) {
    int number = 0;
    int32_t lb = 0;
    difind(kDirBank, std::string_view(twchar.c + kTcBeta0, 16), number, lb);
    twlink[kTwBeta0] = lb;
    if (lb == 0) {
      aafail("TWOPTC", "Initial BETA0 bank " + quoted(twchar.c + kTcBeta0, 16) + " not found.");
    } else if (IQ(lb + kCmProc) != 13 || IQ(lb + kCmSub) != 2) {
      aafail("TWOPTC", quoted(twchar.c + kTcBeta0, 16) + " is not a \"BETA0\" bank.");
    } else if (o.line) {
      aafail("TWOPTC", "Conflicting options BETA0 and LINE have been specified.");
    }
  }
  utgflt(refer[kRfCmd], kOpDelta, kOpDelta, &o.deltap);
  twdata.w[kTdNdelta] = 1;
  twdata.w[kTdChrom] = twdata.w[kTdCouple] = 0;
  std::memset(o.names, ' ', sizeof o.names);
  utgnam(refer[kRfCmd], kOpCol, kOpCol + kOpNcol - 1, o.names);
  return status.w[kStErr] == 0;
}

// Rows: one per selected position and one per split point. More than a
// segment holds is refused before the walk (false); the table is made
// that long at once, so that it never has to grow (a grown bank moves, at
// a cost that rises with all the store holds).
bool count_rows() {
  int64_t rows = 0;
  const int32_t ls = refer[kRfLine];
  const int32_t lf = LQ(ls - kSqFlg);
  const int32_t lsplt = LQ(ls - kSqSplt);
  for (int p = IQ(ls + kSqFirst); p <= IQ(ls + kSqLast); ++p) {
    if (IQ(lf + p) & posbit(kBitOptics)) ++rows;
    if (lsplt != 0 && p <= IQ(lsplt + kBkNl))
      for (int32_t l = LQ(lsplt - p); l != 0; l = LQ(l)) ++rows;
  }
  if (rows > kTbMaxRows) {
    too_many_rows();
    return false;
  }
  cols.capacity = int(std::max<int64_t>(rows, 1));
  return true;
}

// Start values of the walk in optic0: the initial values given (command
// attributes, BETA0 bank or the periodic solution of another line) or the
// periodic solution of the working line. true when there are none.
bool start_values(const Options& o) {
  std::memset(optic0.w, 0, kOwS * sizeof(double));
  optic0.w[kOwDt] = 0.0;
  optic0.w[kOwDpt] = 1.0;

  bool failed = false;
  if (status.w[kStInitial]) {
    status.w[kStStabX] = status.w[kStStabY] = 1;
    if (o.line) {
      tmturn(twlink[kTwLine], o.deltap, failed);
      if (!failed) twbtin(twlink[kTwLine], true, failed);
    } else if (o.beta0) {
      twfill(twlink[kTwBeta0]);
    }
    if (!failed) {
      tmscnd(refer[kRfLine]);
      if (anylcav()) enget();
      tmderi(maptrn.tt, optic0.w + kOwDx, maptrn.rtp);
    }
  } else {
    tmturn(refer[kRfLine], o.deltap, failed);
    if (!failed) {
      if (IQ(refer[kRfLine] + kSqSymm)) tmmksm(true);
      twbtin(refer[kRfLine], true, failed);
    }
  }
  return failed;
}

// Drops the closed table "OPTICS".
void drop_table() {
  char tname[16];
  std::memcpy(tname, twchar.c + kTcOptics, 16);
  tbopen(tname, 1, twlink[kTwOptics]);
  if (twlink[kTwOptics]) tbdrop(twlink[kTwOptics]);
}

// Writes the closed table on its TFS file fname, then drops it.
void write_file(const char* fname) {
  int32_t stream = 0, oerr = 0;
  flopen(std::string_view(fname, kFlName), "SWFD", 2048, 0, stream, oerr);
  if (oerr) return;
  tbwtfs(std::string_view(twchar.c + kTcOptics, 16), stream);
  const bool written = status.w[kStErr] == 0;
  char sname[kFlName];
  flname(stream, sname, kFlName);
  int32_t cerr = 0;
  flclos(stream, cerr);
  if (written && cerr == 0)
    aainfo("TWOPTC", "Lattice functions written on file: " + std::string(sname, kFlName));
  drop_table();
}

}  // namespace

void twoptc() {
  int ierr = 0;
  lnchck("OPTICS", ierr);
  if (ierr) return;
  if (!enready("OPTICS")) return;
  twlkin();
  Options o;
  if (!read_options(o)) return;
  if (!count_rows()) return;

  if (o.line) {
    lnrefe(refer[kRfCmd], kOpLine, twlink[kTwLine], 0, 2);
    if (twlink[kTwLine] == 0) return;
  }
  const bool given = cmgiven(refer[kRfCmd], 1) && cmgiven(refer[kRfCmd], 4);
  status.w[kStInitial] = (given || o.beta0 || o.line) ? 1 : 0;

  twopsv(1, 0, o.names, 0.0);
  enfix();
  enfreq(o.deltap);
  if (anylcav()) optic1.w[kOwEnergy] = twener();
  const double energy = beaflt.w[kBfEnergy];
  if (status.w[kStErr]) {
    if (twlink[kTwOptics]) tbdrop(twlink[kTwOptics]);
    if (twlink[kTwLine]) lndrop(twlink[kTwLine]);
    return;
  }

  const bool failed = start_values(o);
  if (!failed) {
    beaflt.w[kBfEnergy] = energy;
    twfill(refer[kRfCmd]);
    twopgo(o.centre, 0);
  }
  if (twlink[kTwLine]) lndrop(twlink[kTwLine]);
  // A table dropped during the walk (too many rows) writes no file.
  const bool dropped = twlink[kTwOptics] == 0;
  twopsv(4, 0, o.names, 0.0);
  if (dropped && !failed) return;

  if (failed) {
    // No start values: the table has no rows to show, and a file written
    // now would replace an older one with nothing.
    char t[120];
    std::snprintf(
        t, sizeof t,
        "No lattice functions for delta(p)/p = %12.6f --- table dropped, no file written.",
        o.deltap);
    aawarn("TWOPTC", t);
    drop_table();
    return;
  }
  write_file(o.fname);
}

void twopgo(bool centre, int) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  std::memcpy(optic1.w, optic0.w, kOwS * sizeof(double));
  optic1.w[kOwS] = 0.0;
  optic1.w[kOwEnergy] = twener();
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast];
  for (int i = first; i <= last; ++i) {
    int32_t flag;
    char name[16];
    int occ, enumb;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    if (refer[kRfElem] == 0) continue;
    const bool selected = (flag & posbit(kBitOptics)) != 0;
    switch (poscode(flag)) {
      case kPosElem: {
        RowNames rn;
        element_names(name, rn);
        misalign(i, true);
        split_rows(i, name, true);
        if (selected && centre) twopsv(2, 3, &rn.c[0][0], 0.5);
        split_rows(i, name, false);
        bool fmap = false;
        double el = 0.0;
        tmmap(true, true, optic1.w + kOwX, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
        if (fmap) {
          optic1.w[kOwS] += el;
          twbttk(true);
        }
        misalign(i, false);
        if (selected && !centre) twopsv(2, 2, &rn.c[0][0], 0.0);
        break;
      }
      case kPosBegin:
      case kPosEnd: {
        RowNames rn;
        std::memcpy(rn.c[0], name, 16);
        rn.set(1, "LINE");
        rn.set(2, "LINE");
        rn.set(3, "~");
        const bool begin = poscode(flag) == kPosBegin;
        if (begin && selected) twopsv(2, 1, &rn.c[0][0], 0.0);
        misalign(i, begin);
        if (!begin && selected) twopsv(2, 1, &rn.c[0][0], 0.0);
        break;
      }
      default: break;
    }
    if (flag & posbit(kBitBeta0)) twsbet(i, false);
  }

  twsumm(rnglog.w[kRlSymm], rngint.w[kRiSuper]);
  if (twlink[kTwOptics]) {
    const bool dbl = optlog.w[kOptDouble];
    descriptor("DELTA", beaaux.w[kBaDeltap], dbl);
    descriptor("CIRCUM", optic0.w[kOwS], true);
    descriptor("QX", beaaux.w[kBaQx], dbl);
    descriptor("QY", beaaux.w[kBaQy], dbl);
    descriptor("XIX", beaaux.w[kBaQxp], dbl);
    descriptor("XIY", beaaux.w[kBaQyp], dbl);
    if (!status.w[kStInitial]) {
      descriptor("ALFA", beaaux.w[kBaAlfa], dbl);
      descriptor("GAMTR", beaaux.w[kBaGamtr], dbl);
    }
  }
  if (stflag.w[kSfCoupled]) {
    const std::string t = fio::sformat(
        "('OPTICS found transverse coupling for delta(p)/p =',f12.6/'results may be wrong.')",
        {beaaux.w[kBaDeltap]});
    char lines[2 * 120];
    aafill(lines, 120, std::string_view(t).substr(0, t.find('\n')));
    aafill(lines + 120, 120, std::string_view(t).substr(t.find('\n') + 1));
    aawarn("TWOPGO", 2, lines, 120);
  }
  if (stflag.w[kSfRfMet] || stflag.w[kSfRadiate]) {
    char lines[2 * 120];
    aafill(lines, 120,
           "OPTICS uses the RF system and synchrotron radiation only to find the closed orbit.");
    aafill(lines + 120, 120, "for optical calculations it ignores both.");
    aawarn("TWOPGO", 2, lines, 120);
  }
}

void twopsv(int mode, int kind, char* names, double fraction) {
  twlkin();
  if (mode == 1) {
    const char* table = known_names();
    cols.n = 0;
    for (int j = 0; j < kOpNcol; ++j) {
      const std::string_view want = aatrim(names + 16 * j, 16);
      if (want == " ") continue;
      int idx = 0;
      utlook(want, table, kKnown, idx);
      if (idx == 0) {
        aawarn("TWOPSV", "Unknown column name \"" + std::string(want) + "\" ignored.");
        continue;
      }
      cols.known[cols.n] = idx - 1;
      cols.format[cols.n] = idx <= 4 ? kTbText : optlog.w[kOptDouble] ? kTbDouble : kTbReal;
      ++cols.n;
    }
    for (int j = 0; j < cols.n; ++j) aafill(names + 16 * j, 16, kColumns[cols.known[j]]);
    // The row count is the capacity that twoptc counted.
    tbcrea(std::string_view(twchar.c + kTcOptics, 16), 1, cols.capacity, cols.n, names, cols.format,
           1, twlink[kTwOptics]);
    tbpdsc(twlink[kTwOptics], "TYPE", kTbText, 0, 0.0, "OPTICS");
    cols.rows = 0;
  } else if (mode == 2) {
    if (twlink[kTwOptics] == 0) return;
    RowNames rn;
    std::memcpy(rn.c, names, sizeof rn.c);
    write_row(kind, rn, fraction);
  } else if (mode == 4) {
    if (twlink[kTwOptics]) tbclos(twlink[kTwOptics]);
  }
}
