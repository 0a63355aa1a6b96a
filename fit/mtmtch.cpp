// The matching mode: its records, mtinit (fresh state and the position
// structure SMAT/MSUB), MATCH (mtmtch), CELL (mtcell), ENDMATCH (mtend, the
// summary walk, the increments table and the drop of everything the mode
// booked), the progress report mtprnt and the minimisers' start checks.
//
// Books SMAT and MSUB (mtlink word 1) and the BETASPLT working copies
// (words 7, 8, below the BETA0 keyword); reads the BVAR chain.
#include "fit/mt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"

// A base of 0 marks the area as not yet registered with the store. mtinit registers it at the
// first MATCH or CELL and afterwards only clears its words.
LinkArea mtlink;
// The expanded line of each matched sequence as the mode saw it: the walk
// refuses to run on a line that a USE has replaced.
LinkArea mtseql;
// These records carry the mode's state between separate commands, so a value set by one command is
// still there for the next. mtinit has to reset whatever must not leak from one matching mode into
// another.
Minint minint;
Mindbl mindbl;
Minchr minchr;
Minflt minflt;
Mtcflg mtcflg;
Dmatchc dmatchc;
Dmatchi dmatchi;
Dmatchl dmatchl;
Tmptmp tmptmp;
Mtccon mtccon;
Mtcwgt mtcwgt;
Mtcmtx mtcmtx;
Mtcvar mtcvar;
Mtfrgo mtfrgo;
Mtirgo mtirgo;
Mtlrgo mtlrgo;

// The position in this table is the shared index: entry k (from 0) matches weight k in kMtWorig
// and attribute k + 1 of MATCH and BETA0. For example, DMUX is entry 18 and attribute 19. Names
// are blank-filled to four characters, so inserting or reordering one shifts all of these
// together.
const char kMtDict[36][5] = {"BETX", "ALFX", "MUX ", "BETY", "ALFY", "MUY ", "X   ", "PX  ",
                             "Y   ", "PY  ", "T   ", "PT  ", "DX  ", "DPX ", "DY  ", "DPY ",
                             "WX  ", "PHIX", "DMUX", "WY  ", "PHIY", "DMUY", "DDX ", "DDPX",
                             "DDY ", "DDPY", "ENER", "CIRC", "I1  ", "I2  ", "I3  ", "I4  ",
                             "I5  ", "I5I2", "I5I1", "DUMM"};
// Starting weights in the order of kMtDict, copied to mtcwgt by mtinit. From WX (entry 16) on they
// are 0.
const double kMtWorig[36] = {1,  10,  10, 1,   10, 10, 10, 100, 10, 100, 10, 100,
                             10, 100, 10, 100, 0,  0,  0,  0,   0,  0,   0,  0,
                             0,  0,   0,  0,   0,  0,  0,  0,   0,  0,   0,  0};

// Which working-copy phase derivatives came from the MATCH command itself
// (they are in units of 2 pi there, in radians in a BETA0 bank).
bool mt_dmu_from_cmd[2][2];

namespace {

constexpr int kMaxPositions = 64000;  // the store's link limit of one bank

bool blank(const char* s, int n) {
  for (int k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

// Fills the shared range records, which the next call overwrites. The callers therefore copy the
// first and last positions to tmptmp at once, before they go on to another sequence.
void read_range(int32_t lseq) {
  utbeam(lseq, rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm], rngint.w[kRiSuper],
         rngchr.c, rngchr.c + kRcRange);
}

// Both texts are blank-filled to fixed widths, 8 and 16, because mtprnt prints exactly that many
// characters.
void set_status(const char* method, const char* stat) {
  aafill(minchr.method, 8, method);
  aafill(minchr.status, 16, stat);
}

// The name of sequence i, blank-filled (blank: the current sequence).
bool seq_differs(int i) {
  // False for a blank name as well, so mtmtch calls get_active only for a named sequence that is
  // not already the current one.
  return !blank(dmatchc.seq[i], 16) && std::memcmp(dmatchc.seq[i], seqinfc.name[kScCur], 16) != 0;
}

}  // namespace

// Opens a fresh mode. The caller must set dmatchi and the sequence names first, since they decide
// the size of the position banks, and must test status.w[kStErr] afterwards, because a refusal is
// not returned in any other way.
void mtinit() {
  const double a = 0.10000000149011612, b = 0.009999999776482582;
  // The constants a and b are 0.1 and 0.01 rounded to single precision. The loop below reads
  // kMgSlots entries, so gw must hold at least that many.
  const double gw[29] = {10, 10, 1, 1, a, a, b, b, b, 100, 10, 10, 10, 1, a,
                         1,  1,  1, 1, 1, 1, 1, 1, 1, 1,   1,  1,  1,  1};
  for (int k = 0; k < kMgSlots; ++k) mtfrgo.w[kMgWeight + k] = gw[k];
  if (mtlink.base == 0) {
    mtlink = mzlink(0, "/MTLINK/", 3, 13);
    mtseql = mzlink(0, "/MTSEQL/", 0, 2);
  } else {
    // Leftovers of a mode that failed to open go now, not at a later drop.
    if (mtlink[kMlSmat]) mzdrop(0, mtlink[kMlSmat], ".");
    // Entries 4 and 8 are not in this list and keep their values.
    for (int k : {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 12}) mtlink[k] = 0;
  }
  // nl becomes the largest position count of the matched sequences, because both MSUB banks are
  // booked with this one size. Lines of 900 and 1200 positions give two banks of 1200 links.
  int nl = 0;
  if (dmatchi.w[kDmNseq] == 0) {
    nl = lnnpos(refer[kRfLine]);
  } else {
    for (int i = 0; i < dmatchi.w[kDmNseq]; ++i) {
      // A blank name skips the activation, and the current line is measured instead.
      if (!blank(dmatchc.seq[i], 16)) get_active(dmatchc.seq[i], "MTINIT");
      nl = std::max(nl, lnnpos(refer[kRfLine]));
    }
  }
  if (nl > kMaxPositions) {
    aafail("MTINIT", "Matched line has more than 64000 positions --- matching refused.");
    return;
  }
  mzbook(2, mtlink[kMlSmat], mtlink.at(kMlSmat), 1, "SMAT", 2, 2, 0, 0, 0);
  // The two MSUB banks hang from links 1 and 2 of SMAT, so dropping SMAT in mtend or in a later
  // mtinit needs no separate step for them.
  for (int i = 1; i <= 2; ++i) {
    int32_t l = 0;
    mzbook(2, l, mtlink[kMlSmat], -i, "MSUB", nl, nl, 0, 0, 0);
  }
  // This wipes the orbit flag too, which is why mtmtch and mtcell set kMfOrbit only after mtinit
  // has returned.
  std::memset(mtcflg.w, 0, sizeof mtcflg.w);
  std::memcpy(mtcwgt.w, kMtWorig, sizeof mtcwgt.w);
  // At print level 1 mtmig1 reports at its starts and at its end; level 2 adds every tenth
  // iteration and level 3 all of them. The strategy is replaced by mtmigr on each MIGRAD command.
  minint.w[kMiLevel] = minint.w[kMiStrat] = 1;
  for (int k = 6; k < 10; ++k) minint.w[k] = 0;
  // Covariance status 0 makes mtmig1 build V afresh. Without it a matrix from an earlier mode with
  // the same number of variables would pass the size test in mtmigr and be used for a different
  // problem.
  minint.w[kMiLimFlag] = minint.w[kMiCovar] = minint.w[kMiCflag] = 0;
  wstack.top = wstack.reserve = 0;
  mtirgo.w[kMuCount] = mtirgo.w[kMuClear] = 0;
  mtuini();
  timex(minflt.w[kMtTimeStart]);
  // Large placeholders until mt_start_point stores the first real penalty in both words.
  mindbl.w[kMdPen] = 100000.0;
  mindbl.w[kMdTol] = 1.0e-8;
  mindbl.w[kMdUp] = 1.0;
  mindbl.w[kMdEdm] = 100000.0 * mindbl.w[kMdUp];
  std::memset(mt_dmu_from_cmd, 0, sizeof mt_dmu_from_cmd);
}

void mtmtch() {
  int ierr = 0;
  lnchck("MTMTCH", ierr);
  if (ierr) return;
  if (!enready("MTMTCH")) return;
  const int32_t lcmd = refer[kRfCmd];
  std::memset(dmatchc.seq, ' ', sizeof dmatchc.seq);
  std::memset(dmatchc.beta0, ' ', sizeof dmatchc.beta0);
  // Attributes 38 and 39 are the two sequence names. A blank second name means one sequence, and
  // the count is at least 1 even when neither name is given.
  utgnam(lcmd, 38, 39, &dmatchc.seq[0][0]);
  dmatchi.w[kDmNseq] = blank(dmatchc.seq[1], 16) ? 1 : 2;
  mtinit();
  if (status.w[kStErr]) return;
  minint.w[kMiMode] = 2;
  utgnam(refer[kRfCmd], 40, 41, &dmatchc.beta0[0][0]);
  const bool fline = cmgiven(refer[kRfCmd], 37);
  for (int i = 0; i < 2; ++i) {
    // Records whether a BETA0 name was given, while refer[25 + i] holds the bank found for it, or
    // 0. The errors below do not leave the loop, so both names are checked before the status test
    // after it.
    dmatchl.w[i] = !blank(dmatchc.beta0[i], 16);
    refer[25 + i] = 0;
    if (!dmatchl.w[i]) continue;
    const std::string name(aatrim(dmatchc.beta0[i], 16));
    int number = 0;
    int32_t lb = 0;
    difind(kDirBank, name, number, lb);
    refer[25 + i] = lb;
    if (lb == 0) {
      aafail("MTMTCH", "Initial BETA0 bank \"" + name + "\" not found.");
    } else if (IQ(lb + kCmProc) != 13 || IQ(lb + kCmSub) != 2) {
      aafail("MTMTCH", "\"" + name + "\" is not a \"BETA0\" bank.");
    } else if (fline) {
      aafail("MTMTCH", "Conflicting options BETA0 and LINE have been specified.");
    }
  }
  if (status.w[kStErr]) return;
  if (fline) {
    int32_t lseq = 0;
    lnrefe(refer[kRfCmd], 37, lseq, mtlink.at(kMlLine), 1);
    mtlink[kMlLine] = lseq;
    if (lseq == 0) return;
  }
  double deltap = 0.0;
  utgflt(refer[kRfCmd], 42, 42, &deltap);
  bool orbit = false;
  utglog(refer[kRfCmd], 43, 43, &orbit);
  mtcflg.w[kMfOrbit] = orbit;
  int number = 0;
  int32_t lkey = 0;
  difind(kDirKey, "BETA0", number, lkey);
  if (lkey == 0) {
    aafail("MTMTCH", "Keyword \"BETA0\" not defined.");
    return;
  }
  for (int i = 0; i < dmatchi.w[kDmNseq]; ++i) {
    int iln, ipr, isp, m;
    difind(kDirKey, "BETA0", number, lkey);
    kwget(lkey, iln, ipr, isp, m);
    aabook(mtlink[kMlSplt + i], "BETASPLT", ipr, isp, lkey, 1);
    // For each attribute a value on the command wins over the one in the named BETA0 bank; with
    // neither, the booked working copy is left as it is. The loop stops at 36 because the
    // attributes from 37 on are options of MATCH itself.
    for (int k = 1; k <= 36; ++k) {
      if (cmgiven(refer[kRfCmd], k)) {
        aacopy(refer[kRfCmd], k, mtlink[kMlSplt + i]);
        // Attributes 7 to 12 are X to PT. Giving one on the command switches the orbit flag on
        // even when attribute 43 left it off; a value taken from a BETA0 bank does not.
        if (k >= 7 && k <= 12) mtcflg.w[kMfOrbit] = true;
        // Attributes 19 and 22 are DMUX and DMUY; only values from the command are marked, because
        // their unit differs from that in a bank.
        if (k == 19) mt_dmu_from_cmd[i][0] = true;
        if (k == 22) mt_dmu_from_cmd[i][1] = true;
      } else if (refer[25 + i] != 0) {
        aacopy(refer[25 + i], k, mtlink[kMlSplt + i]);
      }
    }
  }
  if (status.w[kStErr]) return;
  const int u = zunit.w[kZuPrint];
  for (int i = 0; i < dmatchi.w[kDmNseq]; ++i) {
    if (seq_differs(i)) get_active(dmatchc.seq[i], "MTMTCH");
    read_range(refer[kRfLine]);
    tmptmp.first[i] = rngint.w[kRiFirst];
    tmptmp.last[i] = rngint.w[kRiLast];
    mtseql[i] = refer[kRfLine];
    if (i == 0) prpage(u);
    fio::write(u,
               "(' Matching beam line \"',a,'\" as an insertion',t84,'Range:',a/"
               "' delta(p)/p = ',f12.6)",
               {aatrim(rngchr.c, 16), std::string_view(rngchr.c + kRcRange, 40), deltap});
    prline(u);
  }
  aainfo("MTMTCH", "Begin insertion matching mode.");
  enfix();
}

// Opens the mode for a periodic cell. No initial values are read, so the BETA0 names and flags are
// cleared to keep those of an earlier MATCH from being taken up.
void mtcell() {
  int ierr = 0;
  lnchck("MTCELL", ierr);
  if (ierr) return;
  if (!enready("MTCELL")) return;
  std::memset(dmatchc.seq, ' ', sizeof dmatchc.seq);
  std::memset(dmatchc.beta0, ' ', sizeof dmatchc.beta0);
  utgnam(refer[kRfCmd], 2, 3, &dmatchc.seq[0][0]);
  dmatchi.w[kDmNseq] = blank(dmatchc.seq[1], 16) ? 1 : 2;
  mtinit();
  if (status.w[kStErr]) return;
  minint.w[kMiMode] = 1;
  dmatchl.w[0] = dmatchl.w[1] = false;
  double deltap = 0.0;
  utgflt(refer[kRfCmd], 1, 1, &deltap);
  bool orbit = false;
  utglog(refer[kRfCmd], 4, 4, &orbit);
  mtcflg.w[kMfOrbit] = orbit;
  // The loop below calls get_active without the blank test that mtinit makes, so an empty first
  // name has to be filled in before it.
  if (blank(dmatchc.seq[0], 16)) std::memcpy(dmatchc.seq[0], seqinfc.name[kScCur], 16);
  const int u = zunit.w[kZuPrint];
  for (int i = 0; i < dmatchi.w[kDmNseq]; ++i) {
    get_active(dmatchc.seq[i], "MTCELL");
    read_range(refer[kRfLine]);
    tmptmp.first[i] = rngint.w[kRiFirst];
    tmptmp.last[i] = rngint.w[kRiLast];
    mtseql[i] = refer[kRfLine];
    prpage(u);
    fio::write(u,
               "(' Matching beam line \"',a,'\" as a cell',t84,'Range:',a/"
               "' delta(p)/p = ',f12.6,t31,'symm = ',l1)",
               {std::string_view(rngchr.c, 16), std::string_view(rngchr.c + kRcRange, 40), deltap,
                rnglog.w[kRlSymm]});
    prline(u);
    aainfo("MTCELL", "Begin cell matching mode.");
    enfix();
    enfreq(deltap);
  }
}

void mtend() {
  char table[16];
  std::memset(table, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, table);
  const int m = minint.w[kMiNcon];
  {
    // At least one element is allocated, so the pointer passed on is usable with no constraints.
    // This last evaluation comes first because the position banks and the constraint chain are
    // dropped right after it.
    std::vector<double> fvec(size_t(std::max(m, 1)));
    int iflag = 0;
    mtcond(true, m, fvec.data(), iflag);
  }
  if (mtlink[kMlSmat]) mzdrop(0, mtlink[kMlSmat], ".");
  mtlink[kMlSmat] = 0;
  for (int i = 0; i < 2; ++i)
    if (mtlink[kMlSplt + i]) {
      // The bank is moved to the scratch link and its own word cleared before the drop, so no
      // working-copy word is left pointing at a dropped bank.
      mtlink[kMlScratch] = mtlink[kMlSplt + i];
      mtlink[kMlSplt + i] = 0;
      aadrop(mtlink[kMlScratch]);
    }
  while (mtlink[kMlCons] != 0) {
    const int32_t lc = mtlink[kMlCons];
    // The constraint's line goes before the constraint, since the only link used to reach it lies
    // in that bank.
    if (LQ(lc - kCsLine)) lndrop(LQ(mtlink[kMlCons] - kCsLine));
    // aadrop bridges the next bank into the head and clears only the scratch link.
    mtlink[kMlScratch] = mtlink[kMlCons];
    aadrop(mtlink[kMlScratch]);
    if (mtlink[kMlScratch] != 0) {
      // A protected bank is kept: unchain it instead.
      mtlink[kMlCons] = LQ(mtlink[kMlScratch]);
      mtlink[kMlScratch] = 0;
    }
  }
  // The table and its row buffer are held in the scratch links 13 and 11.
  if (!blank(table, 16)) {
    int nvar = 0;
    for (int32_t l = mtlink[kMlVar]; l != 0; l = LQ(l)) ++nvar;
    char names[3 * 16];
    std::memset(names, ' ', sizeof names);
    std::memcpy(names, "NAME", 4);
    std::memcpy(names + 16, "ATTRIBUTE", 9);
    std::memcpy(names + 32, "VALUE", 5);
    // The option picks the column format here and the kind of store in the row loop below; the two
    // must agree, or the column would be read back in the wrong width.
    const int32_t formats[3] = {kTbText, kTbText, optlog.w[kOptDouble] ? kTbDouble : kTbReal};
    tbcrea(std::string_view(table, 16), 1, nvar, 3, names, formats, 1, mtlink[kMlScratch]);
    if (mtlink[kMlScratch] != 0) {
      tbpdsc(mtlink[kMlScratch], "TYPE", 5, 0, 0.0, "INCREMENTS");
      int row = 0;
      for (mtlink[kMlCurVar] = mtlink[kMlVar]; mtlink[kMlCurVar] != 0;
           mtlink[kMlCurVar] = LQ(mtlink[kMlCurVar])) {
        // Counted before the test for a missing row buffer, so a skipped variable still uses up
        // its row and later ones keep their places.
        ++row;
        tbset(mtlink[kMlScratch], row, 3, mtlink[kMlBank]);
        if (mtlink[kMlBank] == 0) continue;
        const int32_t lv = mtlink[kMlCurVar];
        // The table's column-position bank gives each column's offset in the row buffer; the 1
        // added to it leads to the first data word. The names are copied as 16 raw bytes.
        const int32_t cpos = LQ(mtlink[kMlScratch] - kTabCpos);
        const int32_t b = mtlink[kMlBank];
        std::memcpy(&IQ(b + IQ(cpos + 1) + 1), &IQ(lv + kBvName), 16);
        std::memcpy(&IQ(b + IQ(cpos + 2) + 1), &IQ(lv + kBvAname), 16);
        double v = 0.0;
        if (LQ(lv - kBvBank) != 0) utgflt(LQ(lv - kBvBank), IQ(lv + kBvAttr), IQ(lv + kBvAttr), &v);
        // The increment is the attribute's present value less the one kept in the variable's bank:
        // 0.52 now against a kept 0.50 gives 0.02.
        const double inc = v - qdget(lv + kBvValue);
        const int32_t w = mtlink[kMlBank] + IQ(LQ(mtlink[kMlScratch] - kTabCpos) + 3) + 1;
        if (optlog.w[kOptDouble])
          QD(w) = inc;
        else
          Q(w) = float(inc);
      }
      mtlink[kMlBank] = 0;
      tbclos(mtlink[kMlScratch]);
      char fname[80];
      std::memset(fname, ' ', 80);
      std::memcpy(fname, table, 16);
      int32_t stream = 0, e = 0;
      flopen(std::string_view(fname, 80), "SWFD", 0, 0, stream, e);
      if (e == 0) {
        // A table that did not write out whole (reported by the writer)
        // is not claimed written.
        const int32_t errors = status.w[kStFail];
        tbwtfs(std::string_view(table, 16), stream);
        const bool written = status.w[kStFail] == errors;
        flname(stream, fname, 80);
        int32_t e2 = 0;
        flclos(stream, e2);
        if (e2 == 0 && written)
          aainfo("MTEND", "Increments written on file: " + std::string(fname, 80));
      }
      char tname[16];
      std::memcpy(tname, table, 16);
      // The table was closed before it was written, so it is opened again to get a link by which
      // it can be dropped.
      tbopen(tname, 1, mtlink[kMlScratch]);
      if (mtlink[kMlScratch] != 0) tbdrop(mtlink[kMlScratch]);
    }
  }
  // This has to wait until the table is filled, because the row loop walks this same chain. One
  // call must take the whole chain, as its head is cleared next.
  if (mtlink[kMlVar]) mzdrop(0, mtlink[kMlVar], "L");
  mtlink[kMlVar] = 0;
  if (mtlink[kMlLine]) lndrop(mtlink[kMlLine]);
  mtuend();
  wstack.top = wstack.reserve = 0;
  mzwork(0, 0, 0, -1);
  if (optlog.w[kOptTrace]) {
    timex(minflt.w[kMtTimeEnd]);
    char text[120];
    std::memset(text, ' ', sizeof text);
    fio::swrite(std::span<char>(text, 120),
                "('End matching mode, time = ',f12.3,', time for matching = ',f12.3,"
                "' seconds')",
                {minflt.w[kMtTimeEnd], minflt.w[kMtTimeEnd] - minflt.w[kMtTimeStart]});
    aainfo("MTEND", 1, text);
  }
}

// Both arguments are ignored: the values come from the element banks. A minimiser must therefore
// store its point with mtputi first, as mtmig1 does, or the report shows an older one.
void mtprnt(int, const double*) {
  const int u = zunit.w[kZuPrint];
  float t = 0.0f;
  timex(t);
  fio::write(u,
             "(' '/' Command: ',a,t31,'Time: ',f12.3,t61,'Calls: ',i8,t91,'Status: ',a/"
             "' Penalty function: ',t35,1p,e14.6,t61,'Estimated distance to minimum: ',e14.6/"
             "' '/' Element',t21,'attribute',t45,'value',t61,'step',t77,'lower',t93,'upper')",
             {std::string_view(minchr.method, 8), t, minint.w[kMiCalls],
              std::string_view(minchr.status, 16), mindbl.w[kMdPen], mindbl.w[kMdEdm]});
  for (int32_t lv = mtlink[kMlVar]; lv != 0; lv = LQ(lv)) {
    const int32_t lb = LQ(lv - kBvBank);
    const int j = IQ(lv + kBvAttr);
    // Prints 0 when the variable has no bank or its attribute number lies beyond the bank's count,
    // instead of reading past its cells.
    const double value = lb != 0 && j <= IQ(lb + kCmNval) ? qdget(lb + kCmCell * j + kCmVal) : 0.0;
    fio::write(u, "(' ',a,t21,a,t41,1p,4e16.6)",
               {std::string_view(textp(lv, kBvName), 16), std::string_view(textp(lv, kBvAname), 16),
                value, qdget(lv + kBvStep), qdget(lv + kBvLower), qdget(lv + kBvUpper)});
  }
}

// Gives other files access to the local set_status. mtmigr.cpp declares it by hand, so a change of
// signature must be made in both places.
void mt_set_status(const char* method, const char* stat) { set_status(method, stat); }

// The default is used when attribute 1 is not given. In mtmig1 the tolerance is scaled: 1e-8 means
// convergence below an estimated distance of 1e-12 after an update.
double mt_tol(double deflt) {
  double tol = deflt;
  utgflt(refer[kRfCmd], 1, 1, &tol);
  mindbl.w[kMdTol] = tol;
  return tol;
}

// The penalty is the sum of squares of fvec, so residuals 3 and 4 give 25. Unstable points also
// count towards the call limit. On false f is left untouched and must not be used; true does not
// promise a finite f.
bool mt_eval(Mtfun fcn, int m, int n, const double* x, double* fvec, double& f) {
  int iflag = 0;
  fcn(m, n, x, fvec, iflag);
  minint.w[kMiCalls] += 1;
  if (iflag != 0) return false;
  f = vdot(m, fvec, fvec);
  return true;
}

bool mt_finite_start(const char* rout, double f) {
  if (std::isfinite(f)) return true;
  aawarn(rout, "Matching stopped -- penalty function is not finite at the start point.");
  return false;
}

bool mt_start_point(const char* rout, Mtfun fcn, int m, int n, const double* x, double* fvec,
                    double& f) {
  if (!mt_eval(fcn, m, n, x, fvec, f)) {
    mtmess('W', rout,
           {"Matching stopped -- start point seems to be unstable,",
            "(Maybe a \"LINE = ...\" condition is unstable)."});
    return false;
  }
  // The line search and the derivatives take kMdPen as the value at the current point, so it must
  // be set before either runs. It is stored even if the finite test then fails.
  mindbl.w[kMdPen] = mindbl.w[kMdEdm] = f;
  return mt_finite_start(rout, f);
}

bool mt_seen(const char* rout, int m, int n) {
  // The two tests are separate so that a user lacking both constraints and variables sees both
  // warnings at once.
  if (m == 0) aawarn(rout, "No constraints seen.");
  if (n == 0) aawarn(rout, "No variables seen.");
  return m != 0 && n != 0;
}

// Lines are cut at 120 characters, and those after the eighth are ignored. The shared buffer is
// blanked first, so short lines carry no remains of an earlier message. The case of kind matters:
// 'W' goes to aawarn and 'w' to rdwarn.
void mtmess(char kind, const char* rout, std::initializer_list<std::string_view> lines) {
  std::memset(message.l, ' ', sizeof message.l);
  int n = 0;
  for (std::string_view t : lines) {
    if (n == 8) break;
    std::memcpy(message.l[n++], t.data(), std::min<size_t>(t.size(), 120));
  }
  switch (kind) {
    case 'E': aafail(rout, n, &message.l[0][0]); break;
    case 'W': aawarn(rout, n, &message.l[0][0]); break;
    case 'w': rdwarn(rout, n, &message.l[0][0]); break;
    default: aainfo(rout, n, &message.l[0][0]); break;
  }
}
