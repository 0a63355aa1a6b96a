// The sequence editor's mode and selection: lnedit (process code 23),
// lnedsx (the process-6 editor statements), lnebgn (open a sequence),
// lnesel (SELECT, FLAG=SEQEDIT), lnepos (a range place among the members),
// the member table the edits share (lnegetm, lneputm, lnelink) and the work
// bank in which they build new positions from the old ones (lnework,
// lneset, lnetake, lnedrop).
#include "model/ln.h"

#include <cstring>
#include <string>
#include <vector>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/extab.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/en.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// Runs the sequence editor: it opens a sequence, marks selected members and rewrites the member
// table, with commands arriving through one of two dispatchers. The open sequence sits in lnlink,
// and the mode word tells which dispatcher opened it, so commands of the other one are refused. An
// edit reads the members into a vector, builds new positions in a work bank from the old ones,
// takes them over into the vector and writes it back. The work bank must exist before positions
// are set and is dropped after they are taken.
void fail2(const char* rout, const char* a, const char* b) {
  char buf[2][120];
  aafill(buf[0], 120, a);
  aafill(buf[1], 120, b);
  aafail(rout, 2, &buf[0][0]);
}

// The current command is read from refer at each use, so no stale address is kept when banks move.
int32_t cmd() { return refer[kRfCmd]; }

}  // namespace

bool lnegiven(int j) { return cmgiven(cmd(), j); }

std::string lnename(int j) {
  char n[16];
  std::memset(n, ' ', 16);
  utgnam(cmd(), j, j, n);
  std::string s(aatrim(n, 16));
  // A blank name can come back from the trim as one space, which is turned into the empty string
  // callers test for.
  return s == " " ? std::string() : s;
}

void lnegetm(std::vector<LnMember>& m, int32_t seq) {
  m.clear();
  if (seq == 0) seq = lnlink[kLlOpen];
  int32_t ml = LQ(seq - kSbList), sel = LQ(ml - kSbSel);
  int kl = IQ(ml + kSmLast);
  // Word 1 of the member list holds the last index, so members start at 2 and member k becomes m[k
  // - 2].
  for (int k = 2; k <= kl; ++k) {
    LnMember x;
    x.name = IQ(ml + k);
    x.pos = QD(seq + 2 * k + kSbPos);
    x.sel = sel ? IQ(sel + k) : 0;
    // The expression is still linked to the sequence here; the vector merely holds its address
    // until lneputm relinks it.
    x.expr = LQ(seq - k);
    m.push_back(x);
  }
}

void lnelink(int32_t e, int32_t seq, int k) {
  // Whatever bank hung at link -k is overwritten without being dropped, so the caller must already
  // hold it if it is still needed.
  LQ(seq - k) = e;
  if (e == 0) return;
  LQ(e) = 0;
  LQ(e + kBkUp) = seq;
  LQ(e + kBkOrig) = seq - k;
  // The expression stores its result in the member's position word.
  IQ(e + 5 * IQ(e + kBkNl) + 4) = 2 * k + kSbPos;
}

void lneputm(const std::vector<LnMember>& m, int32_t seq) {
  if (seq == 0) seq = lnlink[kLlOpen];
  int32_t ml = LQ(seq - kSbList), sel = LQ(ml - kSbSel);
  // Three members give kl = 4, filling indices 2 to 4. The banks are not enlarged here, so they
  // must already have room for index kl.
  int old = IQ(ml + kSmLast), kl = int(m.size()) + 1;
  for (int k = 2; k <= kl; ++k) {
    const LnMember& x = m[k - 2];
    IQ(ml + k) = x.name;
    QD(seq + 2 * k + kSbPos) = x.pos;
    if (sel) IQ(sel + k) = x.sel;
    lnelink(x.expr, seq, k);
  }
  // Clears the tail after the table shrinks: with old = 6 and four members, kl is 5 and index 6 is
  // wiped. Links are zeroed, not dropped, because the expression may now belong to a member at a
  // lower index.
  for (int k = kl + 1; k <= old; ++k) {
    LQ(seq - k) = 0;
    IQ(ml + k) = 0;
    QD(seq + 2 * k + kSbPos) = 0.0;
    if (sel) IQ(sel + k) = 0;
  }
  IQ(ml + kSmLast) = kl;
}

void lnework(int n) { mzbook(2, lnlink[kLlTmp4], 0, 2, "SEQU", n, n, 2 * n, 4, 0); }

// A first pass sums the value and the code length; the second pass generates code, and runs just
// when some operand has an expression and the result fits.
void lneset(const char* rout, int iname, int j, std::initializer_list<LnTerm> terms) {
  auto bank = [](const LnTerm& t) { return t.cmd ? refer[kRfCmd] : lnlink[kLlOpen]; };
  auto word = [](const LnTerm& t) { return t.cmd ? kCmCell * t.k + kCmVal : 2 * t.k + 11; };
  // The operands' code length and the value, to know beforehand whether
  // the result fits the code buffer.
  int ops = 0;
  bool expr = false;
  double v = 0;
  for (const LnTerm& t : terms) {
    int32_t b = bank(t), e = LQ(b - t.k);
    double x = QD(b + word(t));
    // Operands combine from the left: 5 with op 0, 2 with op 1 and 1 with op 2 give 5 + 2 - 1 = 6.
    v = t.op == 1 ? v + x : t.op == 2 ? v - x : x;
    expr = expr || e != 0;
    // A constant counts as one operation and a join as one more, so an expression of length 3 plus
    // a constant needs 3 + 1 + 1 = 5.
    ops += (e ? IQ(e + kBkNl) : 1) + (t.op ? 1 : 0);
  }
  if (expr && ops > kMaxOps) {
    char name[16];
    diname(kDirBank, iname, name);
    aawarn(rout, "Position of \"" + std::string(aatrim(name, 16)) +
                     "\" too long an expression --- its value is kept.");
    expr = false;
  }
  if (!expr) {
    int32_t w = lnlink[kLlTmp4];
    // An expression left from an earlier setting of position j must go, or it would still be
    // attached to what is now a constant.
    if (LQ(w - j)) aadrop(LQ(w - j));
    QD(lnlink[kLlTmp4] + 2 * j - 1) = v;
    return;
  }
  // Code buffer and evaluation stack start empty, so that the result ends up at stack level 1,
  // where exmake's arguments are read. Both are emptied again afterwards.
  exprsa.n = 0;
  exstki.lev = 0;
  for (const LnTerm& t : terms) {
    excopy(bank(t), t.k, word(t));
    if (t.op) exbin(t.op);
  }
  exmake(lnlink[kLlTmp4], j, 2 * j - 1, exstkr.val[1], exstki.kind[1] == 0 ? 1 : 2);
  exprsa.n = 0;
  exstki.lev = 0;
}

void lnetake(int j, LnMember& x) {
  int32_t w = lnlink[kLlTmp4];
  x.pos = QD(w + 2 * j - 1);
  x.expr = LQ(w - j);
  // Unlinking hands the expression to x; otherwise lnedrop would drop it together with the work
  // bank.
  LQ(w - j) = 0;
}

void lnedrop() {
  if (lnlink[kLlTmp4]) aadrop(lnlink[kLlTmp4]);
  lnlink[kLlTmp4] = 0;
}

void lnemark() {
  int32_t seq = lnlink[kLlOpen];
  // The sequence's own bit is set first, because lnpmod spreads the mark upward from banks that
  // already carry it.
  sbit1(IQ(seq), kBitModified);
  lnpmod(seq);
}

bool lnesame(int32_t iname, int member) {
  // Comparing the numbers first lets a name match itself without a walk through its class chain.
  return member == iname || lnisa(dibank(kDirBank, member), iname);
}

int lneelem(const char* rout, std::string_view nm) {
  int n;
  int32_t lb;
  difind(kDirBank, nm, n, lb);
  // Process code 5 marks an element, so a line or sequence of that name is refused like an unknown
  // one.
  if (lb == 0 || IQ(lb + kCmProc) != 5) {
    aafail(rout, "Element \"" + std::string(nm) + "\" is unknown.");
    return 0;
  }
  return n;
}

void lnepos(int32_t lrang, int32_t ml, int place, int& index, int& ierr) {
  ierr = 0;
  // The place, 0 or 3, shifts all three reads to the first or second end of the range.
  int code = IQ(lrang + place + kRgCode), iname = IQ(lrang + place + kRgName),
      n = IQ(lrang + place + kRgIndex);
  int kl = IQ(ml + kSmLast);
  if (code == 1) {
    index = 2;
  } else if (code == 2) {
    // The last member is kept out of ranges: with kl = 6, #E gives 5, and the name search below
    // also stops at 5.
    index = kl - 1;
  } else if (code >= 3 && code <= 5) {
    // Here index keeps the value the caller preset and ierr stays 0, so that end of the range
    // falls back to the caller's default.
    aawarn("LNEPOS", "Codes #F, #L, or #n not defined in SEQEDIT.");
  } else {
    // Without an occurrence number the first match is taken. Members derived from the named class
    // count too, so n = 2 finds the second member that is or derives from it.
    int count = 0, want = n == 0 ? 1 : n;
    for (int k = 2; k < kl; ++k) {
      if (lnesame(iname, IQ(ml + k)) && ++count == want) {
        index = k;
        return;
      }
    }
    char name[16];
    diname(kDirBank, iname, name);
    if (n != 0)
      aafail("LNEPOS", fio::sformat("('Element \"',a,'[',i6,']\" not found in sequence.')",
                                    {aatrim(name, 16), n}));
    else
      aafail("LNEPOS",
             fio::sformat("('Element \"',a,'\" not found in sequence.')", {aatrim(name, 16)}));
    ierr = 1;
  }
}

void lnebgn() {
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(cmd(), 1, 1, name);
  std::string nm(aatrim(name, 16));
  if (nm.empty() || nm == " ") {
    aafail("LNEBGN", "Sequence name missing.");
    return;
  }
  int n;
  int32_t lb;
  difind(kDirBank, nm, n, lb);
  lnlink[kLlOpen] = lb;
  if (lb == 0) {
    aafail("LNEBGN", "Sequence \"" + nm + "\" not found.");
    return;
  }
  if (IQ(lb + kCmProc) != 6 || IQ(lb + kCmSub) != 2) {
    aafail("LNEBGN", "\"" + nm + "\" is not a sequence.");
    lnlink[kLlOpen] = 0;
    return;
  }
  char sname[16];
  // The name is taken from the directory in its full 16 characters, as the comparison with the
  // used line's name below needs the padded form.
  diname(kDirBank, IQ(lb + kCmDir), sname);
  if (refer[kRfLine]) {
    utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
           rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
    if (std::memcmp(rngchr.c, sname, 16) == 0) {
      aawarn("LNEBGN", "Sequence name occurs in main beam line; USE deleted.");
      // Its generated drifts stay defined.
      mzdrop(0, refer[kRfLine], "");
      // The used line was expanded from the sequence before editing; clearing the word makes
      // processes ask for a new USE.
      refer[kRfLine] = 0;
    }
  }
}

void lnesel() {
  int32_t seq = lnlink[kLlOpen];
  lnlink[kLlMembers] = LQ(seq - kSbList);
  int kl = IQ(lnlink[kLlMembers] + kSmLast);
  if (LQ(lnlink[kLlMembers] - kSbSel) == 0) {
    int32_t s;
    // The selection bank gets as many data words as the member list, so word k is the mark of
    // member k in both.
    mzbook(2, s, lnlink[kLlMembers], -kSbSel, "SFLG", 0, 0, IQ(lnlink[kLlMembers] + kBkNd), 2, 0);
  }
  // Booking may have moved the member list, so its address is fetched again from the open
  // sequence.
  int32_t ml = LQ(lnlink[kLlOpen] - kSbList);
  lnlink[kLlMembers] = 0;
  int32_t sel = LQ(ml - kSbSel);
  bool full = false, clear = false;
  utglog(cmd(), 5, 5, &full);
  utglog(cmd(), 6, 6, &clear);
  // FULL is tested before CLEAR and wins when both are given; it ignores range, class and pattern.
  if (full) {
    for (int k = 2; k < kl; ++k) IQ(sel + k) = 1;
    return;
  }
  if (clear) {
    // Dropping the whole bank clears the marks; the next SELECT books a new one.
    mzdrop(0, sel, "");
    if (lnegiven(2) || lnegiven(3) || lnegiven(4))
      aawarn("SELECT", "No selection can be made with \"CLEAR\" option.");
    return;
  }
  // These defaults cover the members a range can reach and stand when no range is given.
  int first = 2, last = kl - 1, ierr = 0;
  if (lnegiven(2) && IQ(cmd() + kCmCell * 2 + kCmType) == 81) {
    int32_t lr = LQ(cmd() - 2);
    lnepos(lr, ml, kRgBegin, first, ierr);
    if (!ierr) lnepos(lr, ml, kRgEnd, last, ierr);
    if (ierr) return;
    if (first > last) {
      aafail("UTGRNG", "Begin and end of range inverted.");
      return;
    }
  }
  int32_t lcls = 0;
  if (lnegiven(3)) {
    char cls[16];
    std::memset(cls, ' ', 16);
    utgnam(cmd(), 3, 3, cls);
    int n;
    difind(kDirBank, std::string_view(cls, 16), n, lcls);
    if (lcls == 0) {
      aafail("ENSRNG", "Unknown class name \"" + std::string(aatrim(cls, 16)) + "\".");
      return;
    }
  }
  // The pattern bank is held through the link area rather than a local copy, so its address stays
  // valid if banks move.
  int32_t& head = lnlink[kLlTmp1];
  head = 0;
  std::string pat;
  if (lnegiven(4)) {
    char buf[512];
    std::memset(buf, ' ', 512);
    utgstr(cmd(), 4, 4, buf, 512);
    pat = std::string(aatrim(buf, 512));
  }
  // The pattern .* matches any name, so it is treated like no pattern and needs no bank.
  bool haspat = !pat.empty() && pat != " " && pat != ".*";
  if (haspat) utpatt(pat, head);
  // Also catches errors raised while reading the options, and drops a partly built pattern before
  // leaving.
  if (status.w[kStErr]) {
    if (head) mzdrop(0, head, "L");
    head = 0;
    return;
  }
  int count = 0;
  for (int k = first; k <= last; ++k) {
    ml = LQ(lnlink[kLlOpen] - kSbList);
    int iname = IQ(ml + k);
    if (lcls && !lnesame(IQ(lcls + kCmDir), iname)) continue;
    if (haspat) {
      char name[16];
      diname(kDirBank, iname, name);
      int match = 0;
      utmtpt(head, aatrim(name, 16), match);
      if (!match) continue;
    }
    // Marks are added to those of earlier SELECT commands; count covers the matches of this one,
    // including members already marked.
    IQ(LQ(ml - kSbSel) + k) = 1;
    ++count;
  }
  if (head) mzdrop(0, head, "L");
  head = 0;
  if (count == 0)
    aawarn("ENSRNG", "No elements found in range which fulfill the conditions.");
  else
    aainfo("ENSRNG", fio::sformat("('You have selected ',i6,' elements in this range.')", {count}));
}

void lnedit(int ipr, int isp) {
  if (isp == 1) {
    if (status.w[kStMode] != 0) {
      fail2("LNEDIT", "Cannot initiate editor while previous process not complete,",
            "Enter proper ENDxxxx command first.");
      return;
    }
    lnebgn();
    // Mode 23 is entered just when lnebgn left a sequence open, so the subcommands below can rely
    // on kLlOpen.
    if (!status.w[kStErr] && lnlink[kLlOpen]) status.w[kStMode] = 23;
    return;
  }
  if (status.w[kStMode] != 23) {
    fail2("LNEDIT", "Cannot run editor subcommand outside sequence editor,",
          "SEQEDIT command required first.");
    return;
  }
  switch (isp) {
    case 2: lneins(); break;
    case 3: lnemov(); break;
    case 4: lnerem(); break;
    case 5:
      lnlink[kLlOpen] = 0;
      status.w[kStMode] = 0;
      break;
    default:
      if (isp < 1) usercm(ipr, isp);
      break;
  }
}

void lnedsx(const char* label, int isp) {
  // While scanning, nothing is booked or carried out.
  if (status.w[kStScan]) return;
  int iln, ipr, ispk, nkat;
  kwget(refer[kRfKey], iln, ipr, ispk, nkat);
  int32_t l;
  aabook(l, std::string_view(label, 16), ipr, ispk, refer[kRfKey], 1);
  refer[kRfCmd] = l;
  if (rdchar() != ';') {
    int e;
    aaattr(LQ(refer[kRfKey] - kKwDefaults), refer[kRfCmd], isp == 12 ? -nkat : nkat, e);
  }
  if (status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  // Expressions are completed, ordered and evaluated before the edit reads the command's values;
  // an error at one step skips those after it.
  exfill();
  if (!status.w[kStErr]) exordr();
  if (!status.w[kStErr]) exupdt();
  if (isp == 11) {
    if (status.w[kStMode] != 0) {
      fail2("LNMAIN", "Cannot initiate sequence editor while previous process is not complete,",
            "Enter proper ENDxxxx command first.");
    } else {
      lnebgn();
      // Mode 6 keeps this editor apart from the mode 23 one, so each dispatcher accepts
      // subcommands just for a sequence it opened itself.
      if (!status.w[kStErr] && lnlink[kLlOpen]) status.w[kStMode] = 6;
    }
  } else if (status.w[kStMode] != 6) {
    fail2("LNEDIT", "Cannot run editor subcommand outside sequence editor,",
          "SEQEDIT command required first.");
  } else {
    switch (isp) {
      case 12: lneins(); break;
      case 13: lnemov(); break;
      case 14: lnerem(); break;
      case 15: lnecyc(); break;
      case 16: lneref(); break;
      case 18: lnerep(); break;
      case 17: {
        int32_t ml = LQ(lnlink[kLlOpen] - kSbList);
        // The selection hangs below the open sequence, so it is dropped while kLlOpen still leads
        // to it.
        if (LQ(ml - kSbSel)) mzdrop(0, LQ(ml - kSbSel), "");
        lnlink[kLlOpen] = 0;
        status.w[kStMode] = 0;
        int lev = optint.w[kDumpLine];
        if (!status.w[kStErr] && (lev == 2 || lev == 3))
          dzshow("seqedit", 0, refer[kRfCmd], "V", 0, 0, 0, 0);
        break;
      }
      default: userdf(ipr, isp); break;
    }
  }
  // The command bank serves this one statement; it is dropped last, since the edits and the dump
  // read it through refer.
  aadrop(refer[kRfCmd]);
}
