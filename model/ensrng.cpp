// Position selection commands: ensrng (positions of a range by class and
// name pattern, with a callback), enflag, SELECT (endump), PRINT (enprnt),
// the BETA0 and SIGMA0 points (ensbet, enssig), SPLIT (ensplt, enspca).
// They write selection bits of the SFLG words, numeric IDs of BETA0 and
// SIGMA0 banks and the SPLT list of the working line.
#include "model/en.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"

namespace {

// Decodes the current command and marks positions of the working line. SELECT and PRINT change one
// bit of the flag words, either over the whole USE range or by handing enflag to ensrng, which
// walks a range and calls back for positions that pass the class and pattern tests. SPLIT uses the
// same walk with enspca, which adds banks to the line's SPLT list. Command, line and element are
// reached through refer words, and some bank addresses needed across a booking wait in enlink
// words, because booking can relocate banks and leave local copies stale.
constexpr char kFlags[9][17] = {"FIRST           ", "LIE             ", "REFER           ",
                                "SECOND          ", "TWISS           ", "OPTICS          ",
                                "TRACK           ", "ERROR           ", "SEQEDIT         "};
// Runs parallel to kFlags, so both tables must keep the same order. The 0 of SEQEDIT is not a bit
// but the sign by which endump treats the command as the sequence editor's.
constexpr int kFlagBit[9] = {kBitFirst,  kBitLie,   kBitRefer, kBitSecond, kBitTwiss,
                             kBitOptics, kBitTrack, kBitError, 0};

int32_t cmd() { return refer[kRfCmd]; }
// Gives 0 for an attribute beyond the command's own count, so optional trailing attributes can be
// tested without reading past the last cell.
int tcode(int j) { return j <= IQ(cmd() + kCmNval) ? IQ(cmd() + kCmCell * j + kCmType) : 0; }
bool given(int j) { return cmgiven(cmd(), j); }
bool logv(int j) {
  bool v = false;
  utglog(cmd(), j, j, &v);
  return v;
}
// A result of 0 makes ensrng fall back to the USE range.
int32_t rangelink(int j) { return tcode(j) == 81 ? LQ(cmd() - j) : 0; }

void name16(int j, char* out) {
  std::memset(out, ' ', 16);
  utgnam(cmd(), j, j, out);
}

std::string pattern(int j) {
  char buf[512];
  std::memset(buf, ' ', 512);
  utgstr(cmd(), j, j, buf, 512);
  return std::string(aatrim(buf, 512));
}

// Bit over the USE range of the working line: set or clear.
void whole(int bit, bool set) {
  int32_t ls = refer[kRfLine];
  int32_t lflg = LQ(ls - kSqFlg);
  for (int i = IQ(ls + kSqFirst); i <= IQ(ls + kSqLast); ++i) {
    if (set)
      IQ(lflg + i) |= posbit(bit);
    else
      IQ(lflg + i) &= ~posbit(bit);
  }
}

// Common body of SELECT step 4 and PRINT: attributes from jr on (range,
// class, pattern, whole-range switch, CLEAR).
void select(int bit, int jr, bool warn_clear) {
  // The whole-range switch wins over CLEAR, and both win over range, class and pattern. For SELECT
  // jr is 2, which puts range, class and pattern at attributes 2 to 4 and the switches at 5 and 6;
  // for PRINT everything sits one lower.
  if (logv(jr + 3)) {
    whole(bit, true);
  } else if (logv(jr + 4)) {
    whole(bit, false);
    if (warn_clear && (given(jr) || given(jr + 1) || given(jr + 2)))
      aawarn("ENDUMP", "No selection can be made with \"CLEAR\" option.");
  } else {
    char cls[16];
    name16(jr + 1, cls);
    std::string pat = pattern(jr + 2);
    int a1 = bit;
    bool done;
    ensrng(rangelink(jr), cls, pat, enflag, a1, 0, done);
  }
}

// BETA0 / SIGMA0 point; beta selects the BETA0 form.
void point(bool beta) {
  const char* tag = beta ? "ENSBET" : "ENSSIG";
  int ierr;
  lnchck(tag, ierr);
  if (ierr) return;
  int pos = 1;
  if (tcode(2) == 81) {
    int p = 0;
    utgpos(LQ(cmd() - 2), refer[kRfLine], kRgBegin, p, ierr);
    if (ierr) return;
    if (p != 0) pos = p;
  }
  const char* key = beta ? "BETA0" : "SIGMA0";
  int n;
  int32_t lkey;
  difind(kDirKey, key, n, lkey);
  if (lkey == 0) {
    aafail(tag, std::string("Keyword ") + key + " not defined.");
    return;
  }
  // Parked in the link area because aabook below may move the keyword bank; lkey is read back from
  // here before its next use. The exits that follow clear the word again.
  enlink[kElKey] = lkey;
  int32_t lseq = refer[kRfLine];
  if (beta) {
    char seq[16];
    name16(3, seq);
    int i = given(3) ? sequ_number(seq) : 0;
    if (i) lseq = LQ(LQ(lroot() - kRootActs) - i);
  }
  // A position decoded in the working line must exist in the target line.
  if (lseq == 0 || pos > lnnpos(lseq)) {
    aafail(tag, "Position lies beyond the end of the chosen beam line.");
    enlink[kElKey] = 0;
    return;
  }
  char name[16];
  aafill(name, 16, key);
  utgnam(cmd(), 1, 1, name);
  int32_t lb;
  difind(kDirBank, aatrim(name, 16), n, lb);
  lkey = enlink[kElKey];
  // A bank of this name is reused only when both its codes agree with the keyword's; otherwise a
  // new one is booked and entered under the name.
  if (lb == 0 || IQ(lb + kCmProc) != IQ(lkey + kKwProc) || IQ(lb + kCmSub) != IQ(lkey + kKwSub)) {
    int iln, ipr, isp, m;
    kwget(lkey, iln, ipr, isp, m);
    aabook(enlink[kElElem], beta ? "BETA" : "SIGM", ipr, isp, enlink[kElKey], 1);
    if (!didefi(kDirBank, std::string_view(name, 16), enlink[kElElem])) {
      // Refused (a full directory has dropped the bank, a change of
      // category leaves it): nothing is marked.
      if (!mzbdropped(enlink[kElElem])) aadrop(enlink[kElElem]);
      enlink[kElElem] = enlink[kElKey] = 0;
      return;
    }
    lb = enlink[kElElem];
    enlink[kElElem] = 0;
  }
  enlink[kElKey] = 0;
  // The target line is looked up a second time, since a booking may have moved the banks found
  // before.
  lseq = refer[kRfLine];
  if (beta) {
    char seq[16];
    name16(3, seq);
    int i = given(3) ? sequ_number(seq) : 0;
    if (i) lseq = LQ(LQ(lroot() - kRootActs) - i);
  }
  IQ(LQ(lseq - kSqFlg) + pos) |= posbit(kBitBeta0);
  IQ(lb + kBkIdn) = pos;
}

}  // namespace

// Calls fn in ascending order for the positions that pass both filters. a1 goes by reference, so a
// callback can count in it, as enspca does, or just read it, as enflag does. With the error flag
// set, the method returns before the walk and leaves done unwritten.
void ensrng(int32_t lrang, const char* cls, std::string_view pat, Ensfn fn, int& a1, int a2,
            bool& done) {
  int32_t ls = refer[kRfLine];
  int first = IQ(ls + kSqFirst), last = IQ(ls + kSqLast);
  if (lrang) {
    int ierr;
    utgrng(lrang, refer[kRfLine], first, last, ierr);
  }
  int icls = 0;
  std::string_view cn = aatrim(cls, 16);
  if (!cn.empty() && cn != " ") {
    int32_t lb;
    difind(kDirBank, cn, icls, lb);
    if (lb == 0) {
      aafail("ENSRNG", "Unknown class name \"" + std::string(cn) + "\".");
    } else {
      icls = IQ(lb + kCmDir);
      enlink[kElTmp] = lb;
    }
  }
  int32_t& head = enlink[kElActs];
  head = 0;
  // A blank pattern or ".*" would accept any name, so no pattern structure is built and the name
  // test is skipped.
  bool haspat = !pat.empty() && pat != " " && pat != ".*";
  if (haspat) utpatt(pat, head);
  if (status.w[kStErr]) {
    if (head) mzdrop(0, head, "L");
    head = 0;
    enlink[kElTmp] = 0;
    return;
  }
  done = false;
  for (int p = first; p <= last; ++p) {
    ls = refer[kRfLine];
    int iname = IQ(LQ(ls - kSqDir) + p);
    int32_t lb = dibank(kDirBank, iname);
    refer[kRfElem] = lb;
    if (enlink[kElTmp]) {
      bool ok = false;
      // Climbs the class links until the wanted bank turns up, so indirect membership counts, and
      // so does the class itself. If A has class B and B has class C, asking for C succeeds for A
      // at the third comparison. The cap on g ends a chain that loops.
      for (int32_t l = lb, g = 0; l != 0 && g < 10000; ++g) {
        if (l == enlink[kElTmp]) {
          ok = true;
          break;
        }
        if (IQ(l + kCmProc) != 5) break;
        int n = IQ(l + kCmNval);
        // The class link lies behind the n attribute links; a bank with too few links to hold it
        // ends the climb.
        if (n + 3 > IQ(l + kBkNl)) break;
        l = LQ(l - (n + kElClass));
      }
      if (!ok) continue;
    }
    if (haspat) {
      char name[16];
      diname(kDirBank, iname, name);
      int match = 0;
      utmtpt(head, aatrim(name, 16), match);
      if (!match) continue;
    }
    int err = 0;
    fn(p, a1, a2, err);
    // A failing callback raises the error flag but does not stop the walk; later positions are
    // still visited.
    if (err) status.w[kStErr] = 1;
    done = true;
  }
  if (head) mzdrop(0, head, "L");
  head = 0;
  enlink[kElTmp] = 0;
  if (!status.w[kStErr] && !done)
    aawarn("ENSRNG", "No elements found in range which fulfill the conditions.");
}

void enflag(int p, int& bit, int, int& ierr) {
  ierr = 0;
  int32_t ls = refer[kRfLine];
  if (ls == 0) return;
  int32_t lflg = LQ(ls - kSqFlg);
  // The upper bound is the data length of the flag bank, so a position outside it is ignored
  // without an error.
  if (p >= 1 && p <= IQ(lflg + kBkNd)) IQ(lflg + p) |= posbit(bit);
}

void endump() {
  char flag[16];
  aafill(flag, 16, "OPTICS");
  utgnam(cmd(), 1, 1, flag);
  char table[9 * 16];
  // utlook gets the names packed 16 apart, whereas a row of kFlags is 17 wide because of its
  // closing null, so the names have to be repacked.
  for (int k = 0; k < 9; ++k) std::memcpy(table + 16 * k, kFlags[k], 16);
  int k;
  utlook(std::string_view(flag, 16), table, 9, k);
  if (k == 0) {
    aawarn("ENDUMP", "Unknown selection flag \"" + std::string(flag, 16) + "\" ignored.");
    return;
  }
  if (kFlagBit[k - 1] == 0 && status.w[kStMode] == 6 && lnlink[kLlOpen] != 0) {
    lnesel();
    return;
  }
  if (kFlagBit[k - 1] == 0) {
    // The sequence editor's own selection: not available outside it.
    const char lines[2][120] = {"Cannot run editor subcommand outside sequence editor,",
                                "SEQEDIT command required first."};
    char buf[2][120];
    for (int i = 0; i < 2; ++i) aafill(buf[i], 120, lines[i]);
    aafail("LNESEL", 2, &buf[0][0]);
    return;
  }
  int ierr;
  lnchck("SELECT", ierr);
  if (ierr) return;
  select(kFlagBit[k - 1], 2, true);
}

void enprnt() {
  int ierr;
  lnchck("PRINT ", ierr);
  if (ierr) return;
  // PRINT amounts to SELECT with the TWISS flag, except that CLEAR combined with a range, class or
  // pattern draws no warning.
  select(kBitTwiss, 1, false);
}

void ensbet() { point(true); }
void enssig() { point(false); }

// Adds one split to the current element, which it takes from refer[kRfElem], so that word has to
// be set before the call. counter rises only when a bank was added; element types listed in kNo
// are passed over silently.
void enspca(int p, int& counter, int, int& ierr) {
  ierr = 0;
  int32_t le = refer[kRfElem];
  if (le == 0 || IQ(le + kCmProc) != 5) return;
  int isp = IQ(le + kCmSub);
  static const int kNo[] = {kEcMatrix, kEcMultipole, kEcSrot,   kEcYrot,   kEcBeambeam,
                            kEcLump,   kEcMarker,    kEcIdent1, kEcIdent2, kEcIdent3};
  if (isp < kEcDrift || isp > kEcIdent3) return;
  for (int c : kNo)
    if (isp == c) return;
  double frac = 0;
  utgflt(cmd(), 2, 2, &frac);
  char name[16];
  name16(1, name);
  int32_t lsplt = LQ(refer[kRfLine] - kSqSplt);
  int32_t prev = 0;
  // Keeps the chain in ascending order of fraction. With 0.25 and 0.75 present, 0.5 stops with
  // prev at 0.25 and is booked behind it; a second 0.25 leaves prev at 0 and goes to the head, so
  // equal fractions are stored twice.
  for (int32_t l = LQ(lsplt - p); l != 0 && double(QD(l + kSpFrac)) < frac; l = LQ(l)) prev = l;
  int32_t lnew;
  if (prev == 0)
    mzbook(2, lnew, lsplt, -p, "SPLT", 0, 0, 8, 0, 0);
  else
    mzbook(2, lnew, prev, 0, "SPLT", 0, 0, 8, 0, 0);
  IQ(lnew + kSpHead) = 69;
  std::memcpy(textp(lnew, kSpName), name, 16);
  IQ(lnew + kSpCtl) = 35;
  QD(lnew + kSpFrac) = frac;
  ++counter;
}

void ensplt() {
  int ierr;
  lnchck("SPLIT", ierr);
  if (ierr) return;
  double frac = 0;
  utgflt(cmd(), 2, 2, &frac);
  // Tested before anything is cleared or booked, so a bad fraction leaves earlier splits as they
  // were. The limits 0 and 1 themselves pass.
  if (frac < 0 || frac > 1) {
    aawarn("ENSPLT", "SPLIT fraction should lie in the range (0..1) SPLIT ignored.");
    return;
  }
  int32_t ls = refer[kRfLine];
  if (logv(7) && LQ(ls - kSqSplt) != 0) {
    mzdrop(0, LQ(ls - kSqSplt), "V");
    aainfo("ENSPLT", "SPLIT positions cleared.");
    return;
  }
  if (LQ(ls - kSqSplt) == 0) {
    if (!lnfits("ENSPLT", ls)) return;
    int n = lnnpos(ls);
    int32_t l;
    // The list gets one link per position, so that enspca can hang the chain of position p at link
    // -p.
    mzbook(2, l, ls, -kSqSplt, "SPLT", n, n, 0, 2, 0);
  }
  int counter = 0;
  if (logv(6)) {
    ls = refer[kRfLine];
    for (int p = IQ(ls + kSqFirst); p <= IQ(refer[kRfLine] + kSqLast); ++p) {
      int32_t f;
      char nm[16];
      int occ, en;
      // enspca reads refer[kRfElem], which ensrng sets on the other path. Here neither class nor
      // pattern is tested, and the values returned in f, nm, occ and en go unread.
      utelem(refer[kRfLine], p, f, nm, occ, en);
      enspca(p, counter, 0, ierr);
    }
  } else {
    char cls[16];
    name16(4, cls);
    std::string pat = pattern(5);
    bool done;
    ensrng(rangelink(3), cls, pat, enspca, counter, 0, done);
  }
  // Counts splits added, not positions matched: ten matches of which four are markers report at
  // most 6.
  if (counter > 0) {
    char t[60];
    std::snprintf(t, sizeof t, "Split positions added to %6d elements.", counter);
    aainfo("ENSPLT", t);
  }
}
