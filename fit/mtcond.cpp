// The matching penalty: mtfcn (the residual routine of the minimisers),
// mtcond (the walk over every matched sequence that evaluates the
// constraints attached to its positions, and with its print switch the
// "Matching summary." listing of ENDMATCH) and mtpsdf.
//
// The walk books nothing: it works in optic1, maptrn, mapelm, synch,
// mtccon and mtcmtx and keeps the start values of COUPLE, RMATRIX and
// TMATRIX ranges in their own banks. At each position: entrance
// misalignment, element map, exit misalignment, then the CCM chain newest
// first, so a constraint sees the optics after its position's map.
#include "fit/mt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tm.h"
#include "optics/tmelem.h"
#include "optics/tw.h"
#include "platform/fio.h"

extern LinkArea mtseql;
void mt_set_status(const char* method, const char* stat);

namespace {

constexpr double kInvTwoPi = 0.15915494309189535;

int npage = 0;

// Current values v(1..36) of the constraint functions into mtccon.
void set_values(int last) {
  const double* o = optic1.w;
  double* v = mtccon.value;
  v[0] = o[kOwBetx];
  v[1] = o[kOwAlfx];
  v[2] = o[kOwMux] * kInvTwoPi;
  v[3] = o[kOwBety];
  v[4] = o[kOwAlfy];
  v[5] = o[kOwMuy] * kInvTwoPi;
  for (int k = kOwX; k < kOwDt; ++k) v[k] = o[k];
  if (last == 26) {
    v[16] = o[kOwWx];
    v[17] = o[kOwPhix];
    v[18] = o[kOwDmux] * kInvTwoPi;
    v[19] = o[kOwWy];
    v[20] = o[kOwPhiy];
    v[21] = o[kOwDmuy] * kInvTwoPi;
    for (int k = 0; k < 4; ++k) v[22 + k] = o[kOwDdx + k];
  }
  v[26] = o[kOwEnergy];
  v[27] = o[kOwS];
  for (int k = 0; k < 5; ++k) v[28 + k] = synch.w[kSyI1 + k];
  v[33] = synch.w[kSyI5] / std::max(synch.w[kSyI2], 1.0e-8);
  v[34] = synch.w[kSyI5] / std::max(synch.w[kSyI1], 1.0e-8);
  v[35] = 0.0;
}

// Bank words <-> work record: 36 doubles from data word w on.
void load36(int32_t l, int w, double* a) { std::memcpy(a, &IQ(l + w), 36 * sizeof(double)); }
void store36(int32_t l, int w, const double* a) { std::memcpy(&IQ(l + w), a, 36 * sizeof(double)); }

void propagate(bool element) {
  if (mtcflg.w[kMfChrom])
    twbttk(true, element);
  else
    mtbttk(element);
}

void accumulate(bool fsec) {
  if (mtcflg.w[kMfRmat] || mtcflg.w[kMfTmat])
    tmcat(fsec && mtcflg.w[kMfTmat], mapelm.re, mapelm.te, maptrn.rt, maptrn.tt, maptrn.rt,
          maptrn.tt);
}

void value_line(int u, int f) {
  fio::write(u, "(t45,a4,3x,16x,1p,e16.6)",
             {std::string_view(kMtDict[f - 1], 4), mtccon.value[f - 1]});
}

// Value lines of a start or end line.
void value_lines(int u, int last) {
  for (int f = 1; f <= last; ++f) {
    if (!mtcflg.w[kMfOrbit] && f >= 7 && f <= 12) continue;
    value_line(u, f);
  }
  for (int f = 27; f <= 36; ++f) value_line(u, f);
}

void position_line(int u, int enumb, const char* name, int occ, double s, const char* label) {
  fio::write(u, "(' ',i5,' ',a8,i4,f10.3,2x,a)", {enumb, std::string_view(name, 8), occ, s, label});
}

// The line and the variables' banks still exist as the mode saw them.
bool machine_ok(int i) {
  const int32_t ls = refer[kRfLine];
  if (ls == 0 || ls != mtseql[i] || mzbdropped(ls) || tmptmp.last[i] > lnnpos(ls)) {
    aafail("MTCOND", "Matched beam line has changed --- evaluation stopped.");
    return false;
  }
  for (int32_t lv = mtlink[kMlVar]; lv != 0; lv = LQ(lv)) {
    const int32_t lb = LQ(lv - kBvBank);
    if (lb == 0 || mzbdropped(lb) || IQ(lv + kBvAttr) > IQ(lb + kCmNval)) {
      aafail("MTCOND", "A varied bank no longer exists --- evaluation stopped.");
      return false;
    }
  }
  return true;
}

// One evaluation: print switch, print unit, last constraint function, and
// the residuals with their sum of squares so far.
struct Eval {
  bool fprint;
  int u, last;
  double* fvec;
  int icon;
  double fsum;
};

// A walk position as its listing line names it.
struct Where {
  int enumb;
  const char* name;
  int occ;
  double s;
};

void position_line(int u, const Where& at, const char* label) {
  position_line(u, at.enumb, at.name, at.occ, at.s, label);
}

// Sequence i made current, checked and given its start optics; false (iflag
// set) when the evaluation stops.
bool begin_sequence(int i, bool fmat, int& iflag) {
  dmatchi.w[kDmSeq] = i;
  mtlink[kMlStart] = mtlink[kMlSplt + i - 1];
  const char* seq = dmatchc.seq[i - 1];
  if (dmatchi.w[kDmNseq] != 0 &&
      std::string_view(seq, 16) != std::string_view("                ", 16) &&
      std::memcmp(seq, seqinfc.name[kScCur], 16) != 0)
    get_active(seq, "MTCOND");
  if (!machine_ok(i - 1)) {
    iflag = 1;
    return false;
  }
  mtpini(iflag);
  if (iflag != 0) return false;
  if (fmat) {
    m66one(maptrn.rt);
    if (mtcflg.w[kMfTmat]) std::memset(maptrn.tt, 0, sizeof maptrn.tt);
  }
  optic1.w[kOwS] = 0.0;
  return true;
}

// Summary page head and the start values of the matching range.
void print_head(int u, bool orbit, int last) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  int nline = 0;
  ++npage;
  prhead("ENDMATCH", "Matching summary.", beaaux.w[kBaDeltap], 0, nline, npage);
  fio::write(u, "(' Matched with respect to the ',a,' orbit.')",
             {std::string_view(orbit ? "ACTUAL" : "IDEAL")});
  prline(u);
  fio::write(u,
             "(' Pos.  element occ.     dist.  condition    quantity','   weight',10x,"
             "'actual',10x,'minimum',9x,'maximum',9x,'penalty'/"
             "' no.   name    no.       m     type',9x,'name',23x,3('value',11x),"
             "'contribution')");
  prline(u);
  position_line(u, 0, "        ", 0, 0.0, "begin matching range");
  double* o = optic1.w;
  o[kOwEnergy] = optic0.w[kOwEnergy] == 0.0 || !optlog.w[kOptCavEnergy] ? beaflt.w[kBfEnergy]
                                                                        : optic0.w[kOwEnergy];
  set_values(last);
  value_lines(u, last);
}

// The maps of position p: entrance misalignment, element, exit
// misalignment, each carried into optic1 and the accumulated matrices.
void track_position(int p, int code, bool fsec, bool orbit) {
  synch.w[kSyLength] = 0.0;
  synchb.tan1 = synchb.tan2 = 0.0;
  double* orb = &optic1.w[kOwX];
  if (code != kPosEnd && orbit && refer[kRfAli] != 0) {
    tmali1(p, fsec, orb, orb, mapelm.re, mapelm.te);
    propagate(false);
    accumulate(fsec);
  }
  if (code == kPosElem) {
    bool fmap = false;
    double el = 0.0;
    tmmap(fsec, orbit, orb, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
    if (fmap) {
      propagate(true);
      optic1.w[kOwS] += el;
      accumulate(fsec);
    }
  }
  if (code != kPosBegin && orbit && refer[kRfAli] != 0) {
    synch.w[kSyLength] = 0.0;
    synchb.tan1 = synchb.tan2 = 0.0;
    tmali2(p, fsec, orb, orb, mapelm.re, mapelm.te);
    propagate(false);
    accumulate(fsec);
  }
}

// COUPLE start: the coupled functions' start values become their minima
// and are saved in bank lw.
void couple_start(int32_t lw, Eval& e, const Where& at) {
  const int last = e.last;
  load36(lw, kCsMin, mtccon.vmin);
  load36(lw, kCsWeight, mtccon.weight);
  set_values(last);
  double* mn = mtccon.vmin;
  const double* v = mtccon.value;
  mn[0] = v[0];
  mn[1] = v[1];
  mn[3] = v[3];
  mn[4] = v[4];
  for (int k = 6; k < 16; ++k) mn[k] = v[k];
  // Chromatic and integral functions are coupled to their start values.
  for (int k = 16; k < 36; ++k)
    if (k >= 26 || last == 26) mn[k] = v[k];
  store36(lw, kCsMin, mtccon.vmin);
  store36(lw, kCsSaved, mtccon.value);
  if (!e.fprint) return;
  position_line(e.u, at, "begin COUPLE range");
  for (int f = 1; f <= last; ++f) {
    if (mtccon.weight[f - 1] == 0.0) continue;
    const double start = f == 3 || f == 6 ? 0.0 : mtccon.vmin[f - 1];
    fio::write(e.u, "(t45,a4,3x,1p,5e16.6)",
               {std::string_view(kMtDict[f - 1], 4), mtccon.weight[f - 1], start});
  }
  for (int f = 27; f <= 36; ++f) value_line(e.u, f);
}

// CONSTRAINT (ccode 1) or COUPLE end (3, phases relative to the start): one
// residual for each constrained function of bank lw.
void constraint_residuals(int32_t lw, int ccode, Eval& e, const Where& at) {
  const int u = e.u;
  std::memcpy(mtccon.kind, &IQ(lw + kCsKind), 36 * sizeof(int32_t));
  load36(lw, kCsMin, mtccon.vmin);
  load36(lw, kCsMax, mtccon.vmax);
  load36(lw, kCsWeight, mtccon.weight);
  double saved[36];
  load36(lw, kCsSaved, saved);
  set_values(e.last);
  if (ccode == 3) {
    mtccon.value[2] -= saved[2];
    mtccon.value[5] -= saved[5];
  }
  if (e.fprint) position_line(u, at, ccode == 1 ? "CONSTRAINT" : "end   COUPLE range");
  for (int f = 1; f <= 36; ++f) {
    if (f > e.last && f < 27) continue;
    const int kind = mtccon.kind[f - 1];
    if (kind == 0) continue;
    const double w = mtccon.weight[f - 1], v = mtccon.value[f - 1];
    const double lo = mtccon.vmin[f - 1], hi = mtccon.vmax[f - 1];
    double r = 0.0;
    switch (kind) {
      case 1: r = w * std::max(lo - v, 0.0); break;
      case 2: r = w * std::max(v - hi, 0.0); break;
      case 3: r = w * std::max(v - hi, 0.0) + w * std::max(lo - v, 0.0); break;
      default: r = w * (v - lo); break;
    }
    e.fvec[e.icon++] = r;
    e.fsum += r * r;
    if (!e.fprint) continue;
    const std::string_view nm(kMtDict[f - 1], 4);
    switch (kind) {
      case 1: fio::write(u, "(t45,a4,3x,1p,3e16.6,16x,e16.6)", {nm, w, v, lo, r * r}); break;
      case 2: fio::write(u, "(t45,a4,3x,1p,2e16.6,16x,2e16.6)", {nm, w, v, hi, r * r}); break;
      case 3: fio::write(u, "(t45,a4,3x,1p,5e16.6)", {nm, w, v, lo, hi, r * r}); break;
      default: fio::write(u, "(t45,a4,3x,1p,5e16.6)", {nm, w, v, lo, lo, r * r}); break;
    }
  }
}

// RMATRIX (ccode 4) or TMATRIX (6) start: the inverse of the map so far
// into bank lw.
void matrix_start(int32_t lw, int ccode, const Eval& e, const Where& at) {
  if (ccode == 4) {
    double inv[36];
    m66inv(maptrn.rt, inv);
    store36(lw, kRxInv, inv);
    if (e.fprint) position_line(e.u, at, "begin RMATRIX range");
  } else {
    double ri[36], ti[216];
    tminv(maptrn.rt, maptrn.tt, ri, ti);
    store36(lw, kTxInvR, ri);
    std::memcpy(&IQ(lw + kTxInvT), ti, sizeof ti);
    if (e.fprint) position_line(e.u, at, "begin TMATRIX range");
  }
}

// Listing of the range map of an RMATRIX or TMATRIX end.
void print_range_map(int u, bool rm) {
  if (rm) {
    for (int r = 0; r < 6; ++r) {
      double row[6];
      for (int c = 0; c < 6; ++c) row[c] = mtcmtx.r[r + 6 * c];
      fio::write(u, "(2x,6f16.6)", {fio::arr(row, 6)});
    }
  } else {
    for (int r = 0; r < 6; ++r) {
      double vals[36];
      for (int j = 0; j < 6; ++j)
        for (int l = 0; l < 6; ++l) vals[6 * j + l] = mtcmtx.t[r + 6 * j + 36 * l];
      fio::write(u, "(1x,i1,6e16.6/(2x,6e16.6))", {r + 1, fio::arr(vals, 36)});
    }
  }
}

// RMATRIX (ccode 5) or TMATRIX (7) end: the map of the range against the
// targets of bank lw, one residual for each weighted element.
void matrix_end(int32_t lw, int ccode, Eval& e, const Where& at) {
  const bool rm = ccode == 5;
  double ri[36];
  load36(lw, kRxInv, ri);
  int n;
  if (rm) {
    m66mpy(maptrn.rt, ri, mtcmtx.r);
    std::memcpy(mtcmtx.target, &IQ(lw + kRxTarget), 36 * sizeof(double));
    std::memcpy(mtcmtx.weight, &IQ(lw + kRxWeight), 36 * sizeof(double));
    n = 36;
  } else {
    static double ti[216];
    std::memcpy(ti, &IQ(lw + kTxInvT), sizeof ti);
    tmcat(true, maptrn.rt, maptrn.tt, ri, ti, mtcmtx.r, mtcmtx.t);
    std::memcpy(mtcmtx.target, &IQ(lw + kTxTarget), 216 * sizeof(double));
    std::memcpy(mtcmtx.weight, &IQ(lw + kTxWeight), 216 * sizeof(double));
    n = 216;
  }
  const double* val = rm ? mtcmtx.r : mtcmtx.t;
  double contrib = 0.0;
  for (int k = 0; k < n; ++k) {
    if (mtcmtx.weight[k] == 0.0) continue;
    const double r = (val[k] - mtcmtx.target[k]) * mtcmtx.weight[k];
    e.fvec[e.icon++] = r;
    contrib += r * r;
  }
  e.fsum += contrib;
  if (!e.fprint) return;
  position_line(e.u, at, rm ? "end   RMATRIX range" : "end   TMATRIX range");
  print_range_map(e.u, rm);
  fio::write(e.u, "(t45,'Contribution of this constraint:',t116,1p,e16.6)", {contrib});
}

// The CCM chain of position p in sequence i, newest first.
void position_constraints(int i, int p, Eval& e, const Where& at) {
  const int32_t lmsub = LQ(mtlink[kMlSmat] - i);
  for (int32_t lccm = LQ(lmsub - p); lccm != 0; lccm = LQ(lccm)) {
    const int32_t lw = LQ(lccm - kCmCons);
    mtlink[kMlCurCons] = lw;
    const int ccode = IQ(lccm + kCmCode);
    if (ccode == 2)
      couple_start(lw, e, at);
    else if (ccode == 1 || ccode == 3)
      constraint_residuals(lw, ccode, e, at);
    else if (ccode == 4 || ccode == 6)
      matrix_start(lw, ccode, e, at);
    else if (ccode == 5 || ccode == 7)
      matrix_end(lw, ccode, e, at);
  }
  mtlink[kMlCurCons] = 0;
}

// Total penalty, final values and the closing information.
void print_tail(int u, double fsum) {
  mindbl.w[kMdPen] = fsum;
  if (!std::isfinite(fsum)) aawarn("MTCOND", "Penalty function is not finite.");
  fio::write(u, "(' '/t45,'Total penalty function:',t116,1p,e16.6)", {fsum});
  if (minint.w[kMiLevel] >= 0) {
    mt_set_status("ENDMATCH", "final values");
    mtprnt(minint.w[kMiNvar], nullptr);
  }
  char text[120];
  std::memset(text, ' ', sizeof text);
  fio::swrite(std::span<char>(text, 120), "('Last value of the penalty function:',1p,e14.6)",
              {fsum});
  aainfo("MTCOND", 1, text);
}

}  // namespace

void mtfcn(int m, int n, const double* x, double* fvec, int& iflag) {
  mtputi(n, x);
  mtcond(false, m, fvec, iflag);
}

void mtcond(bool fprint, int, double* fvec, int& iflag) {
  iflag = 0;
  Eval e{fprint, zunit.w[kZuPrint], mtcflg.w[kMfChrom] ? 26 : 16, fvec, 0, 0.0};
  mtufun(false, 1, e.icon, fvec, e.fsum);
  const bool orbit = mtcflg.w[kMfOrbit];
  const bool fsec = orbit || mtcflg.w[kMfTmat] || mtcflg.w[kMfChrom];
  const bool fmat = mtcflg.w[kMfRmat] || mtcflg.w[kMfTmat];
  const int nseq = std::max(dmatchi.w[kDmNseq], 1);
  for (int i = 1; i <= nseq; ++i) {
    if (!begin_sequence(i, fmat, iflag)) return;
    if (fprint) print_head(e.u, orbit, e.last);
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    for (int p = tmptmp.first[i - 1]; p <= tmptmp.last[i - 1]; ++p) {
      utelem(refer[kRfLine], p, flag, name, occ, enumb);
      const int code = poscode(flag);
      track_position(p, code, fsec, orbit);
      if (code == kPosElem) mtufun(fprint, 2, e.icon, fvec, e.fsum);
      position_constraints(i, p, e, {enumb, name, occ, optic1.w[kOwS]});
    }
    mtufun(fprint, 3, e.icon, fvec, e.fsum);
    if (fprint) {
      position_line(e.u, enumb, name, occ, optic1.w[kOwS], "end   matching range");
      set_values(e.last);
      value_lines(e.u, e.last);
    }
  }
  if (fprint) print_tail(e.u, e.fsum);
}

void mtpsdf(double* v, int n) {
  const size_t nn = size_t(n);
  std::vector<double> a(nn * nn), e(nn);
  std::memcpy(a.data(), v, a.size() * sizeof(double));
  int32_t nval = 0;
  symeig(a.data(), n, n, e.data(), nval);
  double pmin = e[0], pmax = e[0];
  for (int k = 1; k < n; ++k) {
    pmin = std::min(pmin, e[k]);
    pmax = std::max(pmax, e[k]);
  }
  pmax = std::max(std::fabs(pmax), 1.0);
  if (pmin <= 1.0e-16 * pmax) {
    for (int k = 0; k < n; ++k) v[k + n * k] += 0.001 * pmax - pmin;
    aafill(minchr.status, 16, "not posdef");
  }
}
