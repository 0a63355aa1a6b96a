// Attribute decoders: dcinit, dcattr (repeat prefixes, runs
// "start:end:step", copies of a repeated value), dcrept, dcname, dcstrg,
// dcbeam (with anonymous lists named "*LIN.nn*"), dcrang, dccons, dcvref,
// dcindx.
#include "lang/dc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "platform/fio.h"
#include "store/kernel.h"

// Turns the value text of one attribute phrase into typed cells of a command bank. dcattr puts the
// bank into dclink[kDlCmd], takes a repeat prefix through dcrept, then either evaluates a real
// expression for its cells or has one decoder fill the first cell and copy_cell repeat it. The
// cell's type word records the outcome: its tens give the attribute type, deferred values sharing
// the thirties, and a last digit 0 marks a value that was not read. Banks can move when another is
// booked, so they are reached through the link words of dclink and refer, and dcinit must run
// before the decoders.
LinkArea dclink;

namespace {

int nanon = 0;  // anonymous lists made in this run

int32_t bank() { return dclink[kDlCmd]; }
// Looks the bank up on each use. The reference returned goes stale once a later call moves the
// bank, so use it at once and do not keep it across a booking.
int32_t& cell(int j, int w) { return IQ(dclink[kDlCmd] + kCmCell * j + w); }

// Pass over a value that has no room left (a default beyond the attribute).
void skip_value() {
  // A value in parentheses or brackets is passed as a whole first; otherwise rdfind would stop at
  // a comma inside it.
  if (rdchar() == '(' || rdchar() == '[') {
    int o, c, e;
    rdform(o, c, e);
  }
  rdfind(",;)");
}

// Repeats cell j in cell to. The words are copied as they stand, a sub-bank already at the target
// is dropped, and the one at link -j is duplicated, so the two cells do not share it. An anonymous
// list (type 73) has no sub-bank here: its copies carry the same directory number and name the
// same list.
void copy_cell(int j, int to) {
  int32_t l = bank();
  for (int w = 0; w < kCmCell; ++w) IQ(l + kCmCell * to + w) = IQ(l + kCmCell * j + w);
  if (LQ(l - to)) aadrop(LQ(dclink[kDlCmd] - to));
  if (LQ(dclink[kDlCmd] - j) == 0) return;
  int32_t lc = mzcopy(2, LQ(dclink[kDlCmd] - j), 2, dclink[kDlCmd], -to, "Z");
  int tc = IQ(dclink[kDlCmd] + kCmCell * to + kCmType);
  // exlkex and exlkvr take their bank from refer, not as an argument, so each duplicate is put
  // there first and the word is cleared afterwards. Types 91 to 94 are the constraint kinds, 101
  // and 102 the forms of a variable reference. Real values do not come this way, since dcattr
  // calls exmake for each of their cells.
  if (tc >= 91 && tc <= 94) {
    for (int k = 1; k <= 2; ++k) {
      refer[kRfExpr] = LQ(LQ(dclink[kDlCmd] - to) - k);
      exlkex();
    }
    refer[kRfExpr] = 0;
  } else if (tc == 101 || tc == 102) {
    refer[kRfVref] = lc ? LQ(dclink[kDlCmd] - to) : 0;
    exlkvr();
    refer[kRfVref] = 0;
  }
}

// The next generated list name: "*LIN.nn*", wider past 99, skipping names
// that already carry a bank.
void next_anon(char* name) {
  for (;;) {
    // The counter is not set back when the list then fails to decode, so the numbers can have
    // gaps.
    ++nanon;
    char t[32];
    std::snprintf(t, sizeof t, "*LIN.%02d*", nanon);
    aafill(name, 16, t);
    int num;
    int32_t lb;
    difind(kDirBank, std::string_view(name, 16), num, lb);
    if (lb == 0) return;
  }
}

// A term of a run must be a constant, kind 1. Kind 0 means exread got no value and fails without a
// further message here.
bool run_const(int kind) {
  if (kind == 0) return false;
  if (kind != 1) {
    rdfail("DCATTR", "\"start:end:step\" must not contain variable expression.");
    return false;
  }
  return true;
}

// A list in parentheses decoded into a new LINE bank at dclink[kDlLine];
// false, with the bank dropped, when it does not decode.
bool read_list() {
  // On success the caller takes over the bank in dclink[kDlLine]: it has to attach it and clear
  // the word, as dcbeam does. lnmakep starts as a null pointer and must be set before a list is
  // read.
  int num;
  int32_t lkey;
  difind(kDirKey, "LINE", num, lkey);
  dclink[kDlLineKey] = lkey;
  lnmakep(dclink[kDlLine], dclink[kDlLineKey]);
  int e;
  dclist(dclink[kDlLine], e);
  if (e) {
    aadrop(dclink[kDlLine]);
    return false;
  }
  return true;
}

// The term after a ":" of "start:end:step" into v; false after an error.
bool run_term(double& v) {
  rdnext();
  int kind;
  exread(2, v, kind);
  return run_const(kind);
}

// The rest of "start:end:step" after start (of the given kind, for an
// attribute of type 3 or 4): the values into the command bank from pos on,
// up to last, pos moved past them; false after an error.
bool read_run(int type, double start, int kind, int& pos, int last) {
  if (!run_const(kind)) return false;
  if (type == 4) {
    rdfail("DCATTR", "\"start:end:step\" not allowed for deferred data.");
    return false;
  }
  double end, step;
  if (!run_term(end)) return false;
  int e;
  rdtest(":", e);
  if (e) return false;
  if (!run_term(step)) return false;
  if (step == 0.0) {
    rdfail("DCATTR", "\"start:end:step\": \"step\" must not be zero.");
    return false;
  }
  // The number of steps is rounded, not cut, so a small division error does not lose the last
  // value. The run can therefore pass its end: 0:1:0.4 gives 2.5, rounded to 3, and the values 0,
  // 0.4, 0.8 and 1.2.
  double md = std::round((end - start) / step);
  // Compared as doubles before the conversion to int, which a huge quotient would overflow. With
  // pos 3 and last 6, 1:2:0.25 has md 4 and is refused, as 3 + 4 exceeds 6.
  if (md >= 0.0 && double(pos) + md > double(last)) {
    rdfail("DCATTR", "\"start:end:step\" causes array overflow.");
    return false;
  }
  // A step leading away from the end, as in 1:5:-1 with md -4, is an empty run: nothing is stored,
  // pos stays, and it is no error.
  if (md < 0.0) return true;
  int m = int(md);
  for (int k = 0; k <= m; ++k) {
    int j = pos + k;
    // Each value is computed from start, not from the one before, so rounding errors do not add
    // up.
    exmake(dclink[kDlCmd], j, kCmCell * j + kCmVal, start + k * step, 1);
    cell(j, kCmType) = 31;
  }
  pos += m + 1;
  return true;
}

}  // namespace

// The 5 covers the kDl words 0 to 4 and must grow with them.
void dcinit() { lkreg(dclink, "/DCLINK/", 5); }

// Reads a repeat prefix: digits followed by "~" or by a backslash and "*". Without such a mark the
// cursor stays before the digits, which are then read as the value itself, and count is 1. "3~0.5"
// gives 3 and leaves the cursor at "0.5".
void dcrept(int& count) {
  count = 1;
  int p = stbufi.cursor;
  int32_t v = 0;
  int nd = 0;
  while (p <= stbufi.len && rddigit(stbufc.c[p - 1])) {
    // Further digits are passed over once v has reached 100000000, so v stays at or below
    // 999999999 and fits 32 bits.
    if (v < 100000000) v = v * 10 + chtype.t[uint8_t(stbufc.c[p - 1])];
    ++nd;
    ++p;
  }
  if (nd == 0) return;
  if (rdchar_at(p) == '\\' && rdchar_at(p + 1) == '*') {
    count = v;
    stbufi.cursor = p + 2;
  } else if (rdchar_at(p) == '~') {
    count = v;
    stbufi.cursor = p + 1;
  }
}

void dcattr(int type, int32_t lbank, int& pos, int last, int& ierr) {
  ierr = 0;
  dclink[kDlCmd] = lbank;
  int n;
  dcrept(n);
  // With no room left the count falls to 0 or less: pos 4 and last 3 give n = 0.
  if (pos + n - 1 > last) {
    rdwarn("DCATTR", "Repeat count too large --- reset to dimension limit.");
    n = last - pos + 1;
  }
  if (type == 3 || type == 4) {
    double v;
    int kind;
    exread(type == 3 ? 2 : 3, v, kind);
    // The colon shows only after the first expression is read, which becomes the start of the run.
    // A repeat count is not applied to a run.
    if (rdchar() == ':') {
      if (!read_run(type, v, kind, pos, last)) ierr = 1;
      return;
    }
    // With n at 0 the expression has been read, so the cursor is past it, but nothing is stored
    // and pos stays.
    for (int k = 0; k < n; ++k) {
      int j = pos + k;
      exmake(dclink[kDlCmd], j, kCmCell * j + kCmVal, v, kind);
      cell(j, kCmType) = 30 + kind;
    }
    if (n > 0) pos += n;
    return;
  }
  if (type < 1 || type > 10) return;
  if (n <= 0 && pos > last) {
    skip_value();
    return;
  }
  const int j = pos;
  switch (type) {
    case 1: dcname(j, ierr); break;
    case 2: {
      int32_t v;
      int e;
      rdint(v, e);
      cell(j, kCmType) = e ? 20 : 21;
      cell(j, kCmVal) = e ? 0 : v;
      if (e) ierr = 1;
      break;
    }
    case 5: {
      int32_t v = 0;
      int e;
      rdlogc(v, e);
      cell(j, kCmType) = e ? 50 : 51;
      cell(j, kCmVal) = v ? 1 : 0;
      if (e) ierr = 1;
      break;
    }
    case 6: dcstrg(j, ierr); break;
    case 7: dcbeam(j, ierr); break;
    case 8: dcrang(j, ierr); break;
    case 9: dccons(j, ierr); break;
    case 10: dcvref(j, ierr); break;
  }
  // Runs after a failed decode too, so the repeated cells get the same unset type, such as 20, and
  // pos moves past them.
  for (int k = 1; k < n; ++k) copy_cell(j, j + k);
  pos += n > 1 ? n : 1;
}

void dcname(int j, int& ierr) {
  char name[16];
  int len;
  rdword(name, len, 16);
  if (len == 0) {
    rdfail("DCNAME", "Name expected.");
    ierr = 1;
    cell(j, kCmType) = 10;
    std::memset(textp(dclink[kDlCmd], kCmCell * j + kCmVal), ' ', 16);
    return;
  }
  cell(j, kCmType) = 11;
  std::memcpy(textp(dclink[kDlCmd], kCmCell * j + kCmVal), name, 16);
}

void dcstrg(int j, int& ierr) {
  // A string keeps 512 characters; a longer one is marked by the length
  // 513 in its cell (readers take at most 512), so that a command for which
  // the cut text would do harm (the shell command) can refuse it.
  static char text[513];
  int len;
  rdword(text, len, 513);
  if (LQ(dclink[kDlCmd] - j)) aadrop(LQ(dclink[kDlCmd] - j));
  cell(j, kCmType) = 60;
  if (len == 0) return;
  const int kept = len < 512 ? len : 512;
  // The text takes whole words of 4 characters, padded with blanks: 5 characters need 2 words, 9
  // need 3.
  mzbook(2, dclink[kDlSub], dclink[kDlCmd], -j, "STRG", 0, 0, (kept - 1) / 4 + 1, 5, 0);
  int nw = (kept - 1) / 4 + 1;
  char* t = textp(dclink[kDlSub], 1);
  std::memset(t, ' ', 4 * nw);
  std::memcpy(t, text, kept);
  dclink[kDlSub] = 0;
  cell(j, kCmType) = 61;
  cell(j, kCmVal) = len;
}

// Stores the directory number of the line, not a bank address. Type 71 is a plain name, 72 a name
// whose argument list hangs at link -j, and 73 an anonymous list entered in the bank directory
// under a generated name.
void dcbeam(int j, int& ierr) {
  if (LQ(dclink[kDlCmd] - j)) aadrop(LQ(dclink[kDlCmd] - j));
  cell(j, kCmType) = 70;
  int num;
  if (rdchar() == '(') {
    char name[16];
    next_anon(name);
    if (!read_list()) {
      ierr = 1;
      return;
    }
    direfe(kDirBank, std::string_view(name, 16), num);
    if (num == 0) {
      aadrop(dclink[kDlLine]);
      ierr = 1;
      return;
    }
    disetb(kDirBank, num, dclink[kDlLine]);
    dclink[kDlLine] = 0;
    cell(j, kCmType) = 73;
    cell(j, kCmVal) = num;
    return;
  }
  char name[16];
  int len;
  rdword(name, len, 16);
  if (len == 0) {
    rdfail("DCBEAM", "Beam line or list expected.");
    ierr = 1;
    return;
  }
  direfe(kDirBank, std::string_view(name, 16), num);
  if (num == 0) {
    ierr = 1;
    return;
  }
  cell(j, kCmVal) = num;
  cell(j, kCmType) = 71;
  if (rdchar() == '(') {
    if (!read_list()) {
      ierr = 1;
      return;
    }
    // The list moves from the working word to link -j of the command bank; clearing the word
    // leaves that link as its holder.
    zshunt(0, dclink[kDlLine], dclink[kDlCmd], -j, 0);
    dclink[kDlLine] = 0;
    cell(j, kCmType) = 72;
  }
}

namespace {

// One place of a range: "#S", "#E", "#F", "#L", "#n", n, or a name with
// "[n]" or (first place only) "[n/m]".
bool read_place(bool first, bool hash_first, int& code, int& num, int& idx, int& idx2, bool& pair) {
  pair = false;
  idx2 = 0;
  int e;
  char c = rdchar();
  if (c == '#') {
    char d = rdchar_at(stbufi.cursor + 1);
    static const std::string_view kCodes = "SEFL";
    size_t k = kCodes.find(d);
    // The position in "SEFL" gives the place codes 1 to 4. Code 5 is a numbered position and 6 a
    // name.
    if (k != std::string_view::npos) {
      code = int(k) + 1;
      num = 0;
      idx = 0;
      stbufi.cursor += 2;
      return true;
    }
    rdnext();
  }
  // "#n" or n: position n.
  if (c == '#' || rddigit(c)) {
    int32_t v;
    rdint(v, e);
    if (e) return false;
    code = 5;
    num = 0;
    idx = v;
    return true;
  }
  char name[16];
  int len;
  rdword(name, len, 16);
  if (len == 0) {
    rdfail("DCRANG", "\"#\" or name expected.");
    return false;
  }
  // After a first place with "#", the second may leave it out: in "#S/E" the E is code 2. An
  // element called E can still be meant by "#S/E[1]", and in "A/E" the E is a name.
  if (!first && hash_first && len == 1 && rdchar() != '[') {
    static const std::string_view kCodes = "SEFL";
    size_t k = kCodes.find(name[0]);
    if (k != std::string_view::npos) {
      code = int(k) + 1;
      num = 0;
      idx = 0;
      return true;
    }
  }
  code = 6;
  int pos;
  dilook(kDirBank, std::string_view(name, len), pos, num);
  if (num == 0) direfe(kDirBank, std::string_view(name, len), num);
  if (num == 0) return false;
  idx = 0;
  if (rdchar() == '[') {
    rdnext();
    int32_t n1;
    rdint(n1, e);
    if (e) return false;
    idx = n1;
    idx2 = n1;
    if (first && rdchar() == '/') {
      rdnext();
      int32_t m1;
      rdint(m1, e);
      if (e) return false;
      if (m1 < n1) {
        char line[120];
        std::memset(line, ' ', sizeof line);
        fio::swrite(std::span<char>(line, sizeof line), "('Bad index order ',i8,'/',i8)", {n1, m1});
        rdfail("DCRANG", 1, line);
        return false;
      }
      idx2 = m1;
      pair = true;
    }
    if (rdchar() != ']') {
      rdfail("DCRANG", "Missing closing bracket \"]\".");
      return false;
    }
    rdnext();
  }
  return true;
}

}  // namespace

// Fills w[1..3] with the begin place and w[4..6] with the end place, and books the RANG bank only
// when both are read, so a failure leaves type 80 and no bank. "#S/#E" gives 1,0,0 and 2,0,0.
void dcrang(int j, int& ierr) {
  if (LQ(dclink[kDlCmd] - j)) aadrop(LQ(dclink[kDlCmd] - j));
  cell(j, kCmType) = 80;
  int w[7] = {};
  bool hash = rdchar() == '#';
  int m1, idx2;
  bool pair;
  if (!read_place(true, false, w[1], w[2], w[3], m1, pair)) {
    ierr = 1;
    return;
  }
  if (rdchar() == '/') {
    if (pair) {
      rdfail("DCRANG", "\"/\" not allowed here.");
      ierr = 1;
      return;
    }
    rdnext();
    bool p2;
    if (!read_place(false, hash, w[4], w[5], w[6], idx2, p2)) {
      ierr = 1;
      return;
    }
  } else if (w[1] == 6) {
    // A single name becomes code 7 at both ends, with the occurrence indexes as limits: "Q[2/5]"
    // gives indexes 2 and 5, "Q[3]" gives 3 and 3, and plain "Q" gives 0 and 0.
    w[1] = w[4] = 7;
    w[5] = w[2];
    w[6] = m1;
  } else {
    w[4] = w[1];
    w[5] = w[2];
    w[6] = w[3];
  }
  mzbook(2, dclink[kDlSub], dclink[kDlCmd], -j, "RANG", 0, 0, 6, 2, 0);
  for (int k = 1; k <= 6; ++k) IQ(dclink[kDlSub] + k) = w[k];
  dclink[kDlSub] = 0;
  cell(j, kCmType) = 81;
}

void dccons(int j, int& ierr) {
  // An existing CONS bank is kept, so a later phrase can add the missing limit to it.
  if (LQ(dclink[kDlCmd] - j) == 0) {
    mzbook(2, dclink[kDlSub], dclink[kDlCmd], -j, "CONS", 2, 2, 16, 7, 0);
    int32_t lc = dclink[kDlSub];
    IQ(lc + kCnsCtl) = 18;
    IQ(lc + kCnsCell1 + kCmCellCtl) = 18;
    IQ(lc + kCnsCell1 + kCmValCtl) = 68;
    IQ(lc + kCnsCell2 + kCmCellCtl) = 18;
    IQ(lc + kCnsCell2 + kCmValCtl) = 68;
    dclink[kDlSub] = 0;
  }
  int k = IQ(LQ(dclink[kDlCmd] - j) + kCnsKind);
  bool bad = false;
  // The caller has already passed the first relational sign, so it is taken from just before the
  // cursor.
  char rel = rdchar_at(stbufi.cursor - 1);
  for (;;) {
    int c = 0;
    if (rel == '=') {
      if (k == 0) k = 4, c = 1;
    } else if (rel == '>') {
      // The kinds add up: ">" is 1, "<" is 2, both are 3. ">1<5" goes from 0 to 1 to 3 and ends as
      // type 93. A repeated sign, or "=" together with another, leaves c at 0 and is inconsistent.
      if (k == 0 || k == 2) k += 1, c = 1;
    } else if (rel == '<') {
      if (k == 0 || k == 1) k += 2, c = 2;
    } else {
      rdfail("DCCONS", "Constraint relational \"=\", \"<\", or \">\" expected.");
      bad = true;
      break;
    }
    if (c == 0) {
      rdfail("DCCONS", "Inconsistent constraint.");
      bad = true;
    }
    // The expression is read even after an inconsistency, to bring the cursor past it.
    double v;
    int kind;
    exread(2, v, kind);
    if (kind == 0) {
      bad = true;
    } else if (c != 0 && !bad) {
      int32_t lc = LQ(dclink[kDlCmd] - j);
      exmake(lc, c, c == 1 ? 6 : 13, v, kind);
      lc = LQ(dclink[kDlCmd] - j);
      // Words 4 and 11 are the type words of the cells starting at 3 and 10; their values are at 6
      // and 13. lc is fetched again because exmake may have moved the bank.
      IQ(lc + (c == 1 ? 4 : 11)) = 30 + kind;
    }
    char n = rdchar();
    if (n != '=' && n != '>' && n != '<') break;
    rel = n;
    rdnext();
  }
  if (bad) k = 0;
  if (k != 0) {
    IQ(LQ(dclink[kDlCmd] - j) + kCnsKind) = k;
    cell(j, kCmType) = 90 + k;
  } else {
    // One bad relation discards the whole constraint, including a limit set by an earlier phrase.
    aadrop(LQ(dclink[kDlCmd] - j));
    cell(j, kCmType) = 90;
  }
}

void dcvref(int j, int& ierr) {
  if (LQ(dclink[kDlCmd] - j)) aadrop(LQ(dclink[kDlCmd] - j));
  cell(j, kCmType) = 100;
  char name[16], attr[16];
  std::memset(attr, ' ', 16);
  int len;
  rdword(name, len, 16);
  if (len == 0) {
    rdfail("DCVREF", "Variable name expected.");
    ierr = 1;
    return;
  }
  int kind = 1;
  int32_t i1 = 0, i2 = 0, i3 = 0;
  if (rdchar() == '[') {
    rdnext();
    rdword(attr, len, 16);
    if (len == 0) {
      rdfail("DCVREF", "Attribute name expected.");
      ierr = 1;
      return;
    }
    int e;
    dcindx(i1, i2, i3, e);
    if (e) {
      ierr = 1;
      return;
    }
    if (rdchar() != ']') {
      rdfail("DCVREF", "Closing bracket \"]\" missing.");
      ierr = 1;
      return;
    }
    rdnext();
    kind = 2;
  }
  // Booked only after the whole reference has parsed, so a syntax error leaves no VREF bank
  // behind. A plain name is kind 1 with indexes 0; a name with a bracketed attribute is kind 2,
  // its indexes coming from dcindx.
  mzbook(2, refer[kRfVref], dclink[kDlCmd], -j, "VREF", 1, 0, 15, 7, 0);
  int32_t lv = refer[kRfVref];
  IQ(lv + kVrCtl) = 133;
  std::memcpy(textp(lv, kVrBank), name, 16);
  std::memcpy(textp(lv, kVrAttr), attr, 16);
  IQ(lv + kVrIntCtl) = 98;
  IQ(lv + kVrKind) = kind;
  IQ(lv + kVrIdx) = i1;
  IQ(lv + kVrIdx + 1) = i2;
  IQ(lv + kVrIdx + 2) = i3;
  // Position 0 means not resolved yet; aaset refuses a position below 1.
  IQ(lv + kVrPos) = 0;
  exlkvr();
  refer[kRfVref] = 0;
  cell(j, kCmType) = 100 + kind;
}

void dcindx(int32_t& i1, int32_t& i2, int32_t& i3, int& ierr) {
  ierr = 0;
  // Indexes not given stay 1: "(2,3)" yields 2, 3, 1, and no parenthesis yields 1, 1, 1.
  i1 = i2 = i3 = 1;
  if (rdchar() != '(') return;
  int32_t* out[3] = {&i1, &i2, &i3};
  for (int k = 0;; ++k) {
    // Passes the "(" in the first round and the "," in later ones.
    rdnext();
    rdint(*out[k], ierr);
    if (ierr) return;
    char c = rdchar();
    if (c == ')') {
      rdnext();
      return;
    }
    if (c == ',') {
      if (k == 2) {
        rdfail("DCINDX", "At most 3 dimensions allowed.");
        ierr = 1;
        return;
      }
      continue;
    }
    rdfail("DCINDX", "\",\" or \")\" expected.");
    ierr = 1;
    return;
  }
}
