// RUN (trrun) and the turn loop: trexec runs the turns, trturn makes one
// pass through the range (drifts inline, four rays at a time where the
// processor has AVX2, else two; thin multipoles through ttmult; every other
// element through the method's element routine, the TRANSPORT method's
// quadrupoles and bends called directly), trdsp1 and trdsp2 move all rays
// into and out of a misaligned element's frame.
//
// RUN tracks a copy of the rays in the store's working space (12n words of
// coordinates, then n ray numbers), which garbage collection never moves,
// so the element routines may book banks while the arrays are in use.
// Bank addresses of the used line are re-read at every position.
#include "track/tr.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <string>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/su.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "track/trint.h"

using namespace trel;

namespace {

int32_t npage = 0;

// The exact drift: its length and the beam quantities of this element (an
// accelerating cavity earlier in the walk has changed them).
struct Drift {
  double el, beti, bgi2, pf;
};

// One ray as it is: false when it has no drift (it stays as it entered and
// is marked, number complemented, for the overflow test, which lists it so)
// or is not within 1 m (NaN included).
inline bool drift_one(double* z, int32_t& number, const Drift& d) {
  const double px = z[1], py = z[3], pt = z[5];
  const double r = pz2(px, py, pt, d.beti);
  if (!(r > 0.0)) {
    number = ~number;
    return false;
  }
  const double pz = std::sqrt(r);
  z[0] += d.el * px / pz;
  z[2] += d.el * py / pz;
  z[4] += d.el * drift_dt(px, py, pt, d.beti, d.bgi2, pz) + d.el * pt * d.pf;
  return std::fabs(z[0]) <= 1.0 && std::fabs(z[2]) <= 1.0;
}

// Every lane of r positive; every lane of x and y within 1 m (NaN fails
// every comparison). Pair or Quad, by reference: a Quad is only ever in
// registers inside code compiled for AVX2.
template <class V>
__attribute__((always_inline)) inline bool all_lanes(const V& m) {
  constexpr int L = int(sizeof(V) / sizeof(double));
  long long acc = -1;
  for (int k = 0; k < L; ++k) acc &= m[k];
  return acc != 0;
}
template <class V>
__attribute__((always_inline)) inline bool all_positive(const V& r) {
  return all_lanes(r > 0.0);
}
template <class V>
__attribute__((always_inline)) inline bool all_inside(const V& x, const V& y) {
  return all_lanes((x <= 1.0) & (x >= -1.0) & (y <= 1.0) & (y >= -1.0));
}

// L rays from a (L the lanes of V, Pair or Quad), each lane's operations
// those of one ray; lanes with a ray without drift go one by one. false
// when some ray has no drift or is not within 1 m.
template <class V>
__attribute__((always_inline)) inline bool drift_lanes(double* a, int32_t* numbers,
                                                       const Drift& d) {
  constexpr int L = int(sizeof(V) / sizeof(double));
  const V px = trload<V>(a + 1), py = trload<V>(a + 3), pt = trload<V>(a + 5);
  const V r = pz2(px, py, pt, d.beti);
  if (!all_positive(r)) {
    bool in = true;
    for (int k = 0; k < L; ++k) in &= drift_one(a + 6 * k, numbers[k], d);
    return in;
  }
  V pz;
  for (int k = 0; k < L; ++k) pz[k] = std::sqrt(r[k]);
  const V x = trload<V>(a) + d.el * px / pz;
  const V y = trload<V>(a + 2) + d.el * py / pz;
  const V t = trload<V>(a + 4) +
              (d.el * drift_dt(px, py, pt, d.beti, d.bgi2, pz) + d.el * pt * d.pf);
  trstore(a, x), trstore(a + 2, y), trstore(a + 4, t);
  return all_inside(x, y);
}

// Rays 0..4m-1 of count four at a time where the processor has AVX2.
__attribute__((target("avx2"))) bool drift_quads(double* rays, int32_t* numbers, int count,
                                                 const Drift& d) {
  bool in = true;
  for (int i = 0; i + 4 <= count; i += 4) in &= drift_lanes<Quad>(rays + 6 * i, numbers + i, d);
  return in;
}

// The position's error and corrector banks, as the position walk attaches
// them: refer words 2, 10 and 6.
inline void load_errors(int32_t lseq, int p) {
  refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  if ((stflag.w[kSfAlign] | stflag.w[kSfField] | stflag.w[kSfCorr]) == 0) return;
  int32_t l;
  if (stflag.w[kSfAlign] && (l = LQ(lseq - kSqAli)) != 0 && p <= IQ(l + kBkNl))
    refer[kRfAli] = LQ(l - p);
  if (stflag.w[kSfField] && (l = LQ(lseq - kSqFld)) != 0 && p <= IQ(l + kBkNl))
    refer[kRfField] = LQ(l - p);
  if (stflag.w[kSfCorr] && (l = LQ(lseq - kSqCotb)) != 0 && p <= IQ(l + kBkNl))
    refer[kRfCorr] = LQ(l - p);
}

// Walk positions from..to (step +1 or -1) for one superperiod; false when
// the rays are all gone.
bool walk(TrElement routine, int order, int turn, int super, int from, int to, int step,
          double* rays, int32_t* numbers, int& count, int& last) {
  double& s = optic1.w[kOwS];
  for (int p = from; step > 0 ? p <= to : p >= to; p += step) {
    const int32_t lseq = refer[kRfLine];
    last = p;
    bbcommi.w[kBbCurrent] = p;
    const int32_t flag = IQ(LQ(lseq - kSqFlg) + p);
    // The element bank of the position, as dibank finds it, without the call.
    const int32_t pd = refer[kDirBank + kDiPntr];
    const int num = IQ(LQ(lseq - kSqDir) + p);
    const int32_t l = num > 0 && num <= IQ(pd + kPnCount) ? LQ(pd - num) : 0;
    refer[kRfElem] = l;
    if (l == 0) continue;
    const int ipr = IQ(l + kCmProc);
    if (ipr == 5) {
      const int code = IQ(l + kCmSub);
      if (code == kEcDrift) {
        const double el = value(l, kAtL);
        const double b = betas(), g = gammas();
        const Drift d{el, 1.0 / b, 1.0 / ((b * g) * (b * g)), dtbyds()};
        // Four rays at a time in wide registers, then two in register
        // pairs, then one.
        bool in = true;
        int i = 0;
        if (count >= 4 && trwide()) {
          in &= drift_quads(rays, numbers, count, d);
          i = count & ~3;
        }
        for (; i + 2 <= count; i += 2) in &= drift_lanes<Pair>(rays + 6 * i, numbers + i, d);
        if (i < count) in &= drift_one(rays + 6 * i, numbers[i], d);
        const bool out = !in;
        if (out) {
          trflow(turn, super, p, s, rays, numbers, count);
          if (count == 0) return false;
        }
        s += el;
      } else if (code != kEcMarker) {
        load_errors(lseq, p);
        if (refer[kRfAli] != 0) trdsp1(p, rays, count);
        if (code == kEcMultipole) {
          ttmult(rays, count);
        } else if (routine == ttelem &&
                   (code == kEcQuadrupole ||
                    ((code == kEcRbend || code == kEcSbend) && value(l, kBnCsr) == 0.0))) {
          // Quadrupoles and bends without CSR as ttelem would call them,
          // without its dispatch.
          double el = 0.0;
          if (code == kEcQuadrupole)
            ttquad(el, rays, count);
          else
            ttbend(el, rays, count);
          s += el;
        } else {
          routine(turn, order, super, p, s, rays, numbers, count);
        }
        if (count == 0) return false;
        if (refer[kRfAli] != 0) trdsp2(p, rays, count);
      }
    } else if (ipr == 6) {
      load_errors(lseq, p);
      if (refer[kRfAli] != 0) {
        if (poscode(flag) == kPosBegin)
          trdsp1(p, rays, count);
        else if (poscode(flag) == kPosEnd)
          trdsp2(p, rays, count);
      }
    }
    if (flag & posbit(kBitTrack))
      trpelm(turn, super, p, s, optic1.w[kOwEnergy], rays, numbers, count);
  }
  return true;
}

// RUN's preparation of the observation points: the closed orbit and the
// eigenvectors carried to each point, its table and its reference orbit.
// false when a table could not be made.
bool prepare_points() {
  double* orb = &optic1.w[kOwX];
  std::memcpy(orb, &optic0.w[kOwX], 6 * sizeof(double));
  double m[36];
  std::memcpy(m, troptc.w, sizeof m);
  optic1.w[kOwS] = 0.0;
  int from = rngint.w[kRiFirst];
  const int e = zunit.w[kZuEcho];
  for (trlink[kTlCobs] = trlink[kTlTobs]; trlink[kTlCobs] != 0;
       trlink[kTlCobs] = LQ(trlink[kTlCobs])) {
    const int pos = IQ(trlink[kTlCobs] + kBkIdn);
    for (int p = from; p <= pos; ++p) {
      int32_t flag = 0;
      char name[16];
      int occ = 0, en = 0;
      utelem(refer[kRfLine], p, flag, name, occ, en);
      const int c = poscode(flag);
      if (c != kPosEnd && refer[kRfAli] != 0) {
        tmali1(p, false, orb, orb, mapelm.re, mapelm.te);
        m66mpy(mapelm.re, m, m);
      }
      if (c == kPosElem) {
        bool fmap = false;
        double el = 0.0;
        tmmap(true, true, orb, fmap, el, mapelm.ek, mapelm.re, mapelm.te);
        if (fmap) {
          optic1.w[kOwS] += el;
          m66mpy(mapelm.re, m, m);
        }
      }
      if (c != kPosBegin && refer[kRfAli] != 0) {
        tmali2(p, false, orb, orb, mapelm.re, mapelm.te);
        m66mpy(mapelm.re, m, m);
      }
    }
    from = pos + 1;
    char tname[16], text[40];
    uhtoc(&IQ(trlink[kTlCobs] + kToName), 4, tname, 16);
    uhtoc(&IQ(trlink[kTlCobs] + kToText), 4, text, 40);
    trlink[kTlTable] = 0;
    trtbop(orb, m, tname, turns.n, trkint.w[kTkStarts]);
    if (trlink[kTlTable] == 0 || status.w[kStErr] != 0) {
      if (trlink[kTlTable] != 0) tbdrop(trlink[kTlTable]);
      return false;
    }
    int32_t lv = 0;
    mzbook(2, lv, trlink[kTlCobs], -1, "TVAL", 0, 0, kTvWords, 4, 0);
    for (int k = 0; k < 6; ++k) QD(lv + 2 * k + kTvOrbit) = trkflg.w[kTfNoOrbit] ? 0.0 : orb[k];
    fio::write(e, "(' ',a,t51,a)", {std::string_view(text, 40), std::string_view(tname, 16)});
    LQ(trlink[kTlCobs] - kToTable) = trlink[kTlTable];
    trlink[kTlTable] = 0;
  }
  trlink[kTlTable] = 0;
  return true;
}

// Every table a RUN fills needs a name of its own: a second table of the
// same name would replace the first while its rows are still being saved.
// main: the main table's name (16 characters), or nullptr without one.
// false (with the error) when two of them share a name.
bool distinct_tables(const char* main) {
  std::string seen;  // 16 characters a name
  if (main != nullptr) seen.assign(main, 16);
  for (int32_t l = trlink[kTlTobs]; l != 0; l = LQ(l)) {
    char tname[16];
    uhtoc(&IQ(l + kToName), 4, tname, 16);
    for (size_t k = 0; k < seen.size(); k += 16) {
      if (std::memcmp(seen.data() + k, tname, 16) == 0) {
        aafail("TRRUN", "Table \"" + std::string(aatrim(tname, 16)) +
                            "\" named twice for one RUN --- RUN refused.");
        return false;
      }
    }
    seen.append(tname, 16);
  }
  return true;
}

// The position's misalignment (refer word 2): its six values dx, dy, ds,
// dphi, dtheta, dpsi (e) and their rotation (w, 3x3 by columns).
void ali_frame(double* e, double* w) {
  const int32_t la = refer[kRfAli];
  for (int k = 0; k < 6; ++k) e[k] = QD(la + 2 * k + kEaDx);
  sumtrx(e[4], e[3], e[5], w);
}

}  // namespace

void trrun() {
  const int32_t lcmd = refer[kRfCmd];
  const int n = IQ(lcmd + kCmNval);
  char names[32];
  aafill(names, 16, "TRANSPORT");
  aafill(names + 16, 16, "");
  utgnam(lcmd, 1, n < 2 ? n : 2, names);
  static const char kMethods[] = "TRANSPORT       LIE3            LIE4            ";
  int method = 0;
  utlook(aatrim(names, 16), kMethods, 3, method);
  const std::string_view given = aatrim(names, 16);
  if (method == 0) {
    aawarn("TRRUN", "Unknown method \"" + std::string(given) + "\" --- \"TRANSPORT\" assumed.");
    method = 1;
  }
  {
    const std::string t = "method: " + std::string(given);
    aafill(trkchr.c + 9, 23, t);
  }
  char comment[512];
  aafill(comment, 512, "");
  if (n >= 3) utgstr(lcmd, 3, 3, comment, 512);
  int32_t iv[3] = {1, 0, 0};
  if (n >= 4) utgint(lcmd, 4, n < 6 ? n : 6, iv);
  // A table has turns + 1 segments: the count must stay an integer (beyond
  // what the store holds the run ends as a full store does).
  turns.n = iv[0] < 1 ? 1 : (iv[0] > 2147483646 ? 2147483646 : iv[0]);
  trkint.w[kTkPrint] = iv[1];
  trkint.w[kTkFile] = iv[2];
  if (trkint.w[kTkStarts] <= 0) {
    aawarn("TRRUN", "Cannot RUN --- no particles available.");
    return;
  }
  // A USE inside the mode may have changed the line: walk the range of the
  // line in use, and no observation point beyond it.
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  for (int32_t lt = trlink[kTlTobs]; lt != 0; lt = LQ(lt)) {
    if (IQ(lt + kBkIdn) < rngint.w[kRiFirst] || IQ(lt + kBkIdn) > rngint.w[kRiLast]) {
      aafail("TRRUN", "Observation point outside the range in use.");
      return;
    }
  }
  const int nray = trkint.w[kTkCount];
  wstack.top = wstack.reserve = 0;
  wsneed(13 * nray > 0 ? 13 * nray : 1);
  wstack.top = 13 * nray;
  double* rays = reinterpret_cast<double*>(&IQ(1));
  int32_t* numbers = &IQ(12 * nray + 1);
  if (nray > 0) {
    std::memcpy(rays, &IQ(trlink[kTlTrak] + kTrakZ), size_t(kTrakSlot * nray) * 4);
    std::memcpy(numbers, &IQ(trlink[kTlNum] + 1), size_t(nray) * 4);
  }
  trlink[kTlTable] = 0;
  const bool table = aatrim(names + 16, 16) != " ";
  bool ok = true;
  const int e = zunit.w[kZuEcho];
  if (trlink[kTlTobs] != 0) zsorti(0, trlink[kTlTobs], -5);
  // A table keeps a word per segment (turns + 1) in the store: more than it
  // can ever hold is refused before any ray moves.
  if ((table || trlink[kTlTobs] != 0) && turns.n >= kStoreWords / 2) {
    aafail("TRRUN", "Too many turns for a track table.");
    ok = false;
  }
  if (ok) ok = distinct_tables(table ? names + 16 : nullptr);
  if (ok && (table || trlink[kTlTobs] != 0))
    fio::write(e,
               "(/' The following tables will be generated:'/"
               "' Observation point',t51,'Table name')");
  if (ok && trlink[kTlTobs] != 0) ok = prepare_points();
  if (ok && table) {
    trtbop(&optic0.w[kOwX], troptc.w, names + 16, turns.n, trkint.w[kTkStarts]);
    if (trlink[kTlTable] == 0 || status.w[kStErr] != 0) {
      // A table the store refused is not left behind half made.
      ok = false;
      if (trlink[kTlTable] != 0) tbdrop(trlink[kTlTable]);
    } else {
      fio::write(e, "(' ',a,t51,a)", {"#E", std::string_view(names + 16, 16)});
    }
  }
  if (ok) {
    if (!optlog.w[kOptBbKick]) bbstore();
    if (trkint.w[kTkFile] != 0) {
      trflop(comment, trkint.w[kTkStarts], turns.n);
      if (trkint.w[kTkFile] != 0) trflsv(0, rays, numbers, nray);
    }
    optic1.w[kOwEnergy] = optic0.w[kOwEnergy];
    if (optic1.w[kOwEnergy] == 0.0 || !optlog.w[kOptCavEnergy])
      optic1.w[kOwEnergy] = beaflt.w[kBfEnergy];
    trkflg.w[kTfCheck] = false;
    TrElement routine = ttelem;
    int order = 3;
    if (method >= 2 && trlmel != nullptr) {
      routine = trlmel;
      order = method == 2 ? 3 : 4;
    }
    int count = nray;
    double dummy[2] = {0.0, 0.0};
    trexec(routine, order, turns.n, rays, numbers, count, dummy, dummy + 1);
    trpend();
    if (count > 0) {
      std::memcpy(&IQ(trlink[kTlTrak] + kTrakZ), rays, size_t(kTrakSlot * count) * 4);
      std::memcpy(&IQ(trlink[kTlNum] + 1), numbers, size_t(count) * 4);
    }
    trkint.w[kTkCount] = count;
  }
  if (trkint.w[kTkUnit] != 0) trflcl();
  if (trlink[kTlTable] != 0) trtbcl(trlink[kTlTable]);
  // The points are consumed: their tables closed, the chain dropped.
  for (trlink[kTlCobs] = trlink[kTlTobs]; trlink[kTlCobs] != 0;
       trlink[kTlCobs] = LQ(trlink[kTlCobs]))
    if (LQ(trlink[kTlCobs] - kToTable) != 0) trtbcl(LQ(trlink[kTlCobs] - kToTable));
  if (trlink[kTlTobs] != 0) mzdrop(0, trlink[kTlTobs], "L");
  wstack.top = wstack.reserve = 0;
  mzwork(0, 0, 0, -1);
}

void trexec(TrElement routine, int order, int nturns, double* rays, int32_t* numbers, int& count,
            double* fastune, double* lyapunov) {
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate];
  stflag.w[kSfDamp] = trkflg.w[kTfDamp];
  stflag.w[kSfQuantum] = trkflg.w[kTfQuantum];
  const bool coray = stflag.w[kSfRadiate] != 0 && stflag.w[kSfDamp] == 0;
  const int nt = coray ? 2 : 1;
  if (coray && count > 0) std::memcpy(rays, &optic0.w[kOwX], 6 * sizeof(double));
  auto save_row = [&](int turn) {
    if (trlink[kTlTable] == 0) return;
    if (trkflg.w[kTfDynap] && trldyn.w[kLdLyap])
      trtbsvly(trlink[kTlTable], turn, rays + 6 * (nt - 1));
    else
      trtbsv(trlink[kTlTable], turn, &optic0.w[kOwX], rays, numbers, count);
  };
  if (!trkflg.w[kTfCheck]) save_row(0);
  const int u = zunit.w[kZuPrint];
  const int freq = trkint.w[kTkPrint];
  if (freq > 0) {
    int nline = 0;
    prhead("RUN", std::string_view(trkchr.c, 32), beaaux.w[kBaDeltap], 0, nline, ++npage);
    if (trkflg.w[kTfNoOrbit]) {
      fio::write(u, "(' '/' Positions not normalized.')");
      fio::write(u, "(' '/' Initial particle positions before turn',i8,' at energy: ', 1pg14.5)",
                 {1, optic1.w[kOwEnergy]});
    } else {
      fio::write(u,
                 "(' '/' Positions normalized to EX =',1p,e16.8,'     EY =',e16.8,"
                 "'     ET =',e16.8/' (referred to coupled motion around closed orbit).')",
                 {beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt]});
      fio::write(u, "(' '/' Initial particle positions before turn',i8)", {1});
    }
    trptrn(rays, numbers, count);
  }
  refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  const double frev = beaaux.w[kBaFreq0];
  const double tturn = frev != 0.0 ? 1e-6 / frev : 0.0;
  double ttot = 0.0;
  int done = nturns;
  for (int turn = 1; turn <= nturns; ++turn) {
    if (trlink[kTlNois] != 0) {
      trnset(ttot);
      aapdrp();
      ttot += tturn;
    }
    trturn(routine, order, turn, rays, numbers, count);
    if (count == 0) {
      done = turn - 1;
      break;
    }
    if (!trkflg.w[kTfCheck]) {
      if (trkflg.w[kTfDynap]) {
        double d[6], z[4];
        const double* r = rays + 6 * (nt - 1);
        for (int k = 0; k < 6; ++k) d[k] = r[k] - optic0.w[kOwX + k];
        auto w = [](const double* a, const double* b) {
          return a[0] * b[1] - a[1] * b[0] + a[2] * b[3] - a[3] * b[2] + a[4] * b[5] - a[5] * b[4];
        };
        const double* e = troptc.w;
        z[0] = w(d, e + 6);
        z[1] = w(e, d);
        z[2] = w(d, e + 18);
        z[3] = w(e + 12, d);
        const double wx = z[0] * z[0] + z[1] * z[1], wy = z[2] * z[2] + z[3] * z[3];
        optic1.w[kOwWx] = wx;
        optic1.w[kOwWy] = wy;
        wmaxmin(r);
        if (trldyn.w[kLdFastune])
          for (int k = 0; k < 4; ++k) fastune[k * nturns + turn - 1] = z[k];
        if (trldyn.w[kLdLyap]) {
          double sum = 0.0;
          for (int k = 0; k < 6; ++k) {
            const double q = (r[k] - r[6 + k]) / trfdyn.w[kFdD0];
            sum += q * q;
          }
          lyapunov[turn - 1] = std::sqrt(sum);
        }
      }
      save_row(turn);
      const int ff = trkint.w[kTkFile];
      if (trkint.w[kTkUnit] != 0 && ff > 0 && (turn % ff == 0 || turn == nturns))
        trflsv(turn, rays, numbers, count);
      if (freq > 0 && turn < nturns && turn % freq == 0) {
        fio::write(u, "(' '/' Particle positions after turn',i8)", {turn});
        trptrn(rays, numbers, count);
      }
    }
    if (coray) std::memcpy(rays, &optic0.w[kOwX], 6 * sizeof(double));
  }
  tridyn.w[kIdDone] = done;
  if (freq > 0) {
    if (trkflg.w[kTfNoOrbit])
      fio::write(u, "(' '/' Final particle positions after turn',i8,' at energy: ', 1pg14.5)",
                 {nturns, optic1.w[kOwEnergy]});
    else
      fio::write(u, "(' '/' Final particle positions after turn',i8)", {nturns});
    trptrn(rays, numbers, count);
  }
  if (trlink[kTlNois] != 0) trnres();
}

uint32_t trepoch = 0;

void trturn(TrElement routine, int order, int turn, double* rays, int32_t* numbers, int& count) {
  // A new epoch for this turn, none after it (any return).
  static uint32_t epochs = 0;
  struct Epoch {
    Epoch() { trepoch = ++epochs != 0 ? epochs : ++epochs; }
    ~Epoch() { trepoch = 0; }
  } epoch;
  optic1.w[kOwS] = 0.0;
  refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast], nsup = rngint.w[kRiSuper];
  const bool symm = rnglog.w[kRlSymm];
  int lastpos = first;
  for (int super = 1; super <= nsup; ++super) {
    int from = first;
    if (super == 1 && !trkflg.w[kTfDynap]) {
      // The observation points: after each one's position its rays go
      // into its table, measured from its reference orbit.
      for (trlink[kTlCobs] = trlink[kTlTobs]; trlink[kTlCobs] != 0;
           trlink[kTlCobs] = LQ(trlink[kTlCobs])) {
        const int to = IQ(trlink[kTlCobs] + kBkIdn);
        if (!walk(routine, order, turn, super, from, to, 1, rays, numbers, count, lastpos)) return;
        // Rays gone astray since the last drift leave before the table.
        for (int i = 0; i < count; ++i) {
          if (lost_ray(rays + 6 * i)) {
            trflow(turn, super, lastpos, optic1.w[kOwS], rays, numbers, count);
            break;
          }
        }
        if (count == 0) return;
        const int32_t lv = LQ(trlink[kTlCobs] - kToTval);
        double ref[6];
        for (int k = 0; k < 6; ++k) ref[k] = optic1.w[kOwX + k] = QD(lv + 2 * k + kTvOrbit);
        if (!trkflg.w[kTfCheck])
          trtbsv(LQ(trlink[kTlCobs] - kToTable), turn, ref, rays, numbers, count);
        from = to + 1;
      }
    }
    if (!walk(routine, order, turn, super, from, last, 1, rays, numbers, count, lastpos)) return;
    if (symm && !walk(routine, order, turn, super, last, first, -1, rays, numbers, count, lastpos))
      return;
  }
  // A ray that went astray after the last drift leaves here, before it
  // reaches a table, a file or a print.
  for (int i = 0; i < count; ++i) {
    if (lost_ray(rays + 6 * i)) {
      trflow(turn, nsup, lastpos, optic1.w[kOwS], rays, numbers, count);
      break;
    }
  }
}

void trdsp1(int pos, double* rays, int count) {
  double e[6], w[9];
  ali_frame(e, w);
  auto W = [&w](int i, int j) { return w[(j - 1) * 3 + (i - 1)]; };
  const double beti = 1.0 / betas();
  const double bg = betas() * gammas();
  const double dx = e[0], dy = e[1], ds = e[2];
  const double w33 = W(3, 3);
  const double s2 = (W(1, 3) * dx + W(2, 3) * dy + w33 * ds) / w33;
  const double s2bg = s2 / (bg * bg);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double px = z[1], py = z[3], pt = z[5];
    z[1] = W(1, 1) * px + W(2, 1) * py + (1.0 + beti * pt) * W(3, 1);
    z[3] = W(1, 2) * px + W(2, 2) * py + (1.0 + beti * pt) * W(3, 2);
    const double x1 = z[0] + s2 * px - dx, y1 = z[2] + s2 * py - dy;
    z[0] = (W(2, 2) * x1 - W(1, 2) * y1) / w33;
    z[2] = (W(1, 1) * y1 - W(2, 1) * x1) / w33;
    z[4] = z[4] - pt * s2bg + beti * ((W(1, 3) * x1 + W(2, 3) * y1) / w33 - ds);
  }
}

void trdsp2(int pos, double* rays, int count) {
  double e[6], w[9];
  ali_frame(e, w);
  double el = 0.0, arc = 0.0, v[3], we[9];
  if (IQ(elem() + 4) == 6)
    suline(pos, el, arc, v, we);
  else
    suelem(el, arc, v, we);
  double d[3];
  for (int i = 0; i < 3; ++i) {
    double wv = 0.0;
    for (int k = 0; k < 3; ++k) wv += w[k * 3 + i] * v[k];
    d[i] = e[i] + wv - v[i];
  }
  sutran(w, d, we);
  auto W = [&w](int i, int j) { return w[(j - 1) * 3 + (i - 1)]; };
  const double beti = 1.0 / betas();
  const double bg = betas() * gammas();
  const double w33 = W(3, 3);
  const double s2 = (W(1, 3) * d[0] + W(2, 3) * d[1] + w33 * d[2]) / w33;
  const double s2bg = s2 / (bg * bg);
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double pt = z[5];
    const double px1 = z[1] - (1.0 + beti * pt) * W(3, 1);
    const double py1 = z[3] - (1.0 + beti * pt) * W(3, 2);
    z[1] = (W(2, 2) * px1 - W(2, 1) * py1) / w33;
    z[3] = (W(1, 1) * py1 - W(1, 2) * px1) / w33;
    const double x1 = W(1, 1) * z[0] + W(1, 2) * z[2];
    const double y1 = W(2, 1) * z[0] + W(2, 2) * z[2];
    z[0] = d[0] + x1 - s2 * z[1];
    z[2] = d[1] + y1 - s2 * z[3];
    z[4] = z[4] + pt * s2bg - beti * ((W(1, 3) * x1 + W(2, 3) * y1) / w33 - d[2]);
  }
}
