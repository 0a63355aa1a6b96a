// Lie map of a line: lalump concatenates the element and misalignment maps
// of a range, each moved to the orbit on which the particle arrives; lmlump
// builds a LUMP element's Lie-map bank from its line on first use.
//
// Link area lmlink ("/LMLINK/"): word 0 structural, the chain of LMSV
// banks (one per LUMP whose map is being built, newest first); words 1-19
// reference, the line of each nested lalump call.
// LMSV (8 links, the first structural): 1 the expanded member line, 2 the
// LUMP, 3-5 the caller's alignment-error, field-error and corrector banks,
// 6-8 the caller's error lists (refer words 35, 38, 36).
// LMAP (Lie map of a LUMP, link -(nattr + 2)): R, then f of top(order)
// doubles, 72 + 2 top(order) words.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr int kBitLieBuild = 9;  // element status bit: its Lie map is being built
constexpr int kMaxDepth = 19;

LinkArea lmlink;
int depth = 0;

void reg() {
  if (lmlink.base == 0) lmlink = mzlink(0, "/LMLINK/", 1, 20);
}

// A message line "LUMP "<name>"<tail>" for the element at l.
std::string lump_text(int32_t l, const char* tail) {
  char name[16];
  diname(kDirBank, IQ(l + kCmDir), name);
  return "LUMP \"" + std::string(aatrim(name, 16)) + "\"" + tail;
}

// LMSV links.
constexpr int kSvLine = 1;  // the expanded member line
constexpr int kSvElem = 2;  // the LUMP (the caller's current element)
constexpr int kSvAli = 3;   // the caller's alignment-error bank
constexpr int kSvFld = 4;   // field-error bank
constexpr int kSvCor = 5;   // corrector bank
constexpr int kSvWAli = 6;  // the caller's error lists
constexpr int kSvWFld = 7;
constexpr int kSvWCotb = 8;

// Book an LMSV bank at the head of the lmlink chain with the caller's
// current banks, and with lists its error lists too.
void save_banks(bool lists) {
  mzbook(2, lmlink[0], lmlink.at(0), 1, "LMSV", 8, 1, 0, 2, 0);
  int32_t lsv = lmlink[0];
  LQ(lsv - kSvElem) = refer[kRfElem];
  LQ(lsv - kSvAli) = refer[kRfAli];
  LQ(lsv - kSvFld) = refer[kRfField];
  LQ(lsv - kSvCor) = refer[kRfCorr];
  if (!lists) return;
  LQ(lsv - kSvWAli) = refer[kRfWAli];
  LQ(lsv - kSvWFld) = refer[kRfWFld];
  LQ(lsv - kSvWCotb) = refer[kRfWCotb];
}

// Give the caller back the banks save_banks kept.
void restore_banks(bool lists) {
  int32_t lsv = lmlink[0];
  refer[kRfElem] = LQ(lsv - kSvElem);
  refer[kRfAli] = LQ(lsv - kSvAli);
  refer[kRfField] = LQ(lsv - kSvFld);
  refer[kRfCorr] = LQ(lsv - kSvCor);
  if (!lists) return;
  refer[kRfWAli] = LQ(lsv - kSvWAli);
  refer[kRfWFld] = LQ(lsv - kSvWFld);
  refer[kRfWCotb] = LQ(lsv - kSvWCotb);
}

// Drop the newest LMSV bank with its expanded line.
void drop_save() {
  if (LQ(lmlink[0] - kSvLine)) lndrop(LQ(lmlink[0] - kSvLine));
  mzdrop(0, lmlink[0], ".");
}

}  // namespace

void lalump(int n, int32_t lseq, double* f, double* r) {
  reg();
  LmStack keep;
  double* re = lmscratch(36);
  double* fe = lmscratch(923);
  double* rm = lmscratch(36);
  double* fm = lmscratch(patop(n));
  if (depth >= kMaxDepth) {
    lmone(n, f, r);
    return;
  }
  const int slot = 1 + depth++;
  lmlink[slot] = lseq;
  const int echo = zunit.w[kZuEcho];
  for (int i = kOwX; i < kOwDx; ++i) optic1.w[i] = optic0.w[i];
  double* orbit = &optic1.w[kOwX];
  lmone(n, f, r);
  int32_t line = lmlink[slot];
  refer[kRfWAli] = LQ(line - kSqAli);
  refer[kRfWFld] = LQ(line - kSqFld);
  refer[kRfWCotb] = LQ(line - kSqCotb);
  refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
  const int first = IQ(line + kSqFirst), last = IQ(line + kSqLast);
  for (int p = first; p <= last; ++p) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(lmlink[slot], p, flag, name, occ, enumb);
    line = lmlink[slot];
    const int code = poscode(flag);
    auto attach = [&](int link) -> int32_t {
      const int32_t ll = LQ(line - link);
      return ll != 0 && p <= IQ(ll + kBkNl) ? LQ(ll - p) : 0;
    };
    if (LQ(line - kSqAli)) refer[kRfAli] = attach(kSqAli);
    if (LQ(line - kSqFld)) refer[kRfField] = attach(kSqFld);
    if (LQ(line - kSqCotb)) refer[kRfCorr] = attach(kSqCotb);
    const bool trace = (flag & posbit(kBitLie)) != 0;
    if (trace)
      fio::write(echo, "(' '/' LALUMP.  Entering object: ',a)", {std::string_view(name, 16)});
    auto step = [&](const char* what) {
      lamove(n, fe, re, orbit, fm, rm);
      if (trace) {
        fio::write(echo, "(' Transfer map for ',a,':')", {std::string_view(what)});
        lmprnt(echo, n, fm, rm);
      }
      lmcat(n, f, r, fm, rm, f, r);
    };
    double align[6];
    auto read_align = [&]() {
      for (int k = 0; k < 6; ++k) align[k] = QD(refer[kRfAli] + 1 + 2 * k);
    };
    if (code != kPosEnd && refer[kRfAli] != 0) {
      read_align();
      lmdsp1(p, n, align, fe, re);
      step("misalignment at entrance");
    }
    if (code == kPosElem) {
      double el = 0.0;
      lmmap(n, el, fe, re, orbit);
      step("element");
    }
    if (code != kPosBegin && refer[kRfAli] != 0) {
      read_align();
      lmdsp2(p, n, align, fe, re);
      step("misalignment at exit");
    }
  }
  lmlink[slot] = 0;
  --depth;
}

bool lmlump(int32_t lelem) {
  reg();
  if (jbit(IQ(lelem), kBitLieBuild)) {
    char lines[2][120];
    aafill(lines[0], 120, lump_text(lelem, " has a recursive definition,"));
    aafill(lines[1], 120, "Identity transformation used for inner map.");
    aafail("LMMAP", 2, lines[0], 120);
    return false;
  }
  sbit1(IQ(lelem), kBitLieBuild);
  save_banks(true);
  int32_t lsv = lmlink[0];
  const int32_t err = status.w[kStErr];
  status.w[kStErr] = 0;
  int32_t lseq = 0;
  lnrefe(LQ(lsv - kSvElem), kLuLine, lseq, lsv, -1);
  lsv = lmlink[0];
  const bool failed = status.w[kStErr] != 0 || LQ(lsv - kSvLine) == 0;
  status.w[kStErr] = failed ? 1 : err;
  bool ok = false;
  if (!failed) {
    const int32_t le = LQ(lsv - kSvElem);
    const int iord = lmlump_order(le);
    LmStack keep;
    double* r = lmscratch(36);
    double* f = lmscratch(patop(iord));
    double save0[6], save1[6];
    for (int i = 0; i < 6; ++i) {
      save0[i] = optic0.w[kOwX + i];
      save1[i] = optic1.w[kOwX + i];
      optic0.w[kOwX + i] = 0.0;
    }
    lalump(iord, LQ(lmlink[0] - kSvLine), f, r);
    for (int i = 0; i < 6; ++i) {
      optic0.w[kOwX + i] = save0[i];
      optic1.w[kOwX + i] = save1[i];
    }
    lsv = lmlink[0];
    int32_t l = LQ(lsv - kSvElem);
    const int na = IQ(l + kCmNval);
    if (LQ(l - (na + kElLmap)) == 0) {
      int32_t lm = 0;
      mzbook(2, lm, l, -(na + 2), "LMAP", 0, 0, kLfHead + 2 * patop(iord), 4, 0);
      for (int k = 0; k < 36; ++k) QD(lm + kLfR + 2 * k) = r[k];
      for (int k = 0; k < patop(iord); ++k) QD(lm + kLfF + 2 * k) = f[k];
    }
    ok = true;
  }
  restore_banks(true);
  sbit0(IQ(refer[kRfElem]), kBitLieBuild);
  drop_save();
  return ok;
}

namespace {

// Length of the current element (refer word 7) as the line maps count it.
double member_length() {
  const int32_t l = refer[kRfElem];
  const int isub = IQ(l + kCmSub);
  if (IQ(l + kCmNval) < kAtL) return 0.0;
  if (isub == kEcLump)
    return QD(l + kCmCell * kAtL + kCmVal);  // a LUMP's own length, set at its definition
  if (isub == kEcMultipole || isub == kEcSrot || isub == kEcYrot || isub == kEcBeambeam ||
      isub == kEcMarker || isub >= kEcIdent1)
    return 0.0;
  double el = 0.0;
  utgflt(l, kAtL, kAtL, &el);
  if (isub == kEcRbend && optlog.w[kOptRbarc]) {
    double an = 0.0;
    utgflt(refer[kRfElem], kBnAngle, kBnAngle, &an);
    const double an2 = an / 2.0;
    if (an2 != 0.0) el = el * an2 / std::sin(an2);
  }
  return el;
}

}  // namespace

void lmdefl() {
  reg();
  int32_t l = refer[kRfCmd];
  const int na = IQ(l + kCmNval);
  // A redefinition in place: the maps of the old definition are stale.
  if (LQ(l - (na + kElTmap))) mzdrop(0, LQ(refer[kRfCmd] - (na + kElTmap)), ".");
  if (LQ(refer[kRfCmd] - (na + kElLmap))) mzdrop(0, LQ(refer[kRfCmd] - (na + kElLmap)), ".");
  save_banks(false);
  int32_t lsv = lmlink[0];
  // The line may not be complete yet (members defined later, a LUMP inside
  // its own line): try the expansion quietly; when it fails, length and
  // maps come on first use, where the failure is reported.
  const int echo = zunit.w[kZuEcho];
  const int32_t saved[3] = {status.w[kStErr], status.w[kStFail], status.w[kStWarn]};
  zunit.w[kZuEcho] = -1;
  status.w[kStErr] = 0;
  int32_t lseq = 0;
  lnrefe(refer[kRfCmd], kLuLine, lseq, lmlink[0], -1);
  zunit.w[kZuEcho] = echo;
  lsv = lmlink[0];
  const bool expanded = status.w[kStErr] == 0 && LQ(lsv - kSvLine) != 0;
  if (!expanded) {
    status.w[kStErr] = saved[0];
    status.w[kStFail] = saved[1];
    status.w[kStWarn] = saved[2];
  } else {
    status.w[kStErr] = saved[0];
  }
  const bool beam = beaflt.w[kBfEnergy] > 0.0 && beaaux.w[kBaBetaDp] > 0.0 &&
                    beaaux.w[kBaGammaDp] > 0.0;
  double length = 0.0;
  if (expanded && beam) {
    // Both maps now, about the reference orbit; tmlump also sums the length.
    lndrop(LQ(lmlink[0] - kSvLine));
    refer[kRfElem] = refer[kRfCmd];
    refer[kRfAli] = refer[kRfField] = refer[kRfCorr] = 0;
    double orbit[6] = {0, 0, 0, 0, 0, 0}, ek[6], re[36], te[216];
    bool fmap = false;
    double el = 0.0;
    tmlump(true, false, orbit, fmap, el, ek, re, te);
    length = QD(refer[kRfCmd] + kCmCell * kAtL + kCmVal);
    if (!status.w[kStErr] && LQ(refer[kRfCmd] - (na + kElTmap))) lmlump(refer[kRfCmd]);
  } else if (expanded) {
    // No beam yet: only the length; the maps come on first use.
    lsv = lmlink[0];
    const int first = IQ(LQ(lsv - kSvLine) + kSqFirst), last = IQ(LQ(lsv - kSvLine) + kSqLast);
    for (int p = first; p <= last; ++p) {
      int32_t flag = 0;
      char name[16];
      int occ = 0, enumb = 0;
      utelem(LQ(lmlink[0] - kSvLine), p, flag, name, occ, enumb);
      if (poscode(flag) == kPosElem && refer[kRfElem] != 0) length += member_length();
    }
  }
  if (expanded && !status.w[kStErr]) utpflt(refer[kRfCmd], 2, 2, &length);
  restore_banks(false);
  drop_save();
}
