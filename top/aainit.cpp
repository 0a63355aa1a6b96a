// Start of the data structure: aainit creates store 0, the root bank ROOT
// with ACTS, BACT, CMAS, the link areas of the language, the two name
// directories, the built-in keywords KEYWORD and KEYEDIT, EDIR and VDIR.
// Clears the run's shared records and sets the routines of higher folders
// that the language calls (aaexecp, aalinep, aalumpp, lnmakep, and the
// table lookups tbcolp, tbqdscp, tbgdscp of the table expressions).
//
// ROOT (division 2, at LQ(1)): 40 links, 20 structural; 20 data words.
//   -1..-4 keyword directory   -5..-8 bank directory   -9 EDIR   -10 VDIR
//   -11 KEYW   -12 ACTS   -14 BACT   -17 CMAS
#include "top/top.h"

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/extab.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/rn.h"
#include "lie/la.h"
#include "lie/lm.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "track/tr.h"

namespace {

// The maps of the LUMP just defined; the Lie-map warnings start afresh.
void lump_maps() {
  lmreset();
  lmdefl();
}

}  // namespace

void aainit() {
  aaexecp = aaexec;
  aalinep = lnmain;
  aalumpp = lump_maps;
  lnmakep = lnmake;
  tbcolp = tbcol;
  tbqdscp = tbqdsc;
  tbgdscp = tbgdsc;
  for (int k = 0; k <= 12; ++k)
    if (k != 7) status.w[k] = 0;
  seqinfi.w[kSiCount] = seqinfi.w[kSiCur] = 0;
  aafill(seqinfc.name[kScCur], 16, "");
  beaint.w[kBiInten] = beaint.w[kBiCount] = 0;
  bbcommi.w[kBbCount] = bbcommi.w[kBbStore] = 0;
  thrcml.w[kThOn] = thrcml.w[kThFile] = thrcml.w[kThAllowed] = false;
  optlog.w[kOptKeepGuess] = false;

  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 5600009, 56000009);
  mzbook(2, LQ(1), lqindex(LQ(1)), 1, "ROOT", 40, 20, 20, 2, 0);
  int32_t l;
  mzbook(2, l, lroot(), -kRootActs, "ACTS", 100, 100, 0, 2, 0);
  mzbook(2, l, lroot(), -kRootBact, "BACT", 100, 100, 0, 2, 0);
  mzbook(2, l, lroot(), -kRootCmas, "CMAS", 100, 100, 0, 2, 0);
  refer = mzlink(0, "/REFER/", 0, 43);
  aalink = mzlink(0, "/AALINK/", 0, 10);

  for (int k = 0; k < 6; ++k) coesti.orbit[k] = 0.0;
  coesti.tol = 1.0e-6;

  dcinit();
  exinit();
  lninit();
  dimake(1000, kRootKdir, kDirKey);
  dimake(10000, kRootBdir, kDirBank);

  mzbook(2, refer[kRfKey], lroot(), -kRootKeyw, "KEYW", 3, 3, 6, 7, 0);
  didefi(kDirKey, "KEYWORD", refer[kRfKey]);
  int32_t lk = refer[kRfKey];
  IQ(lk + kKwCtl) = 82;
  IQ(lk + kKwDir) = 0;
  IQ(lk + kKwLine) = 0;
  IQ(lk + kKwProc) = 1;
  IQ(lk + kKwSub) = 1;
  IQ(lk + kKwNattr) = 0;
  kwmake("KEYEDIT", 1, 2, 0);

  mzbook(2, l, lroot(), -kRootEdir, "EDIR", 1000, 0, 2, 2, 0);
  mzbook(2, l, lroot(), -kRootVdir, "VDIR", 1000, 0, 1, 2, 0);
  refer[kRfKey] = refer[kRfCmd] = 0;

  painit(6);
  init55(123456789);
  wstack.top = 0;
  wstack.reserve = 0;
  mzwork(0, 8, 8, -1);
}
