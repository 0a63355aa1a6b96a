// fldump and flload: the store dump and load commands. The whole structure
// below the root goes to one exchange file (default "pooldump") and comes
// back in a later run; the load checks the file completely before it
// replaces anything, so a failed load leaves the definitions as they were,
// and the dump reads its file back through the same checks before it
// reports it written. A write the system refuses (a full device, a pipe
// without reader) is an error with the system's reason; the run goes on.
#include "io/fl.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "exchange/fz.h"
#include "io/iolang.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"

Coesti coesti;

namespace {

// The file name of the current command (attribute 1, default "pooldump").
void file_name(char* file) {
  flnset("pooldump", file, kFlName);
  utgstr(refer[kRfCmd], 1, 1, file, kFlName);
}

std::string stored_name(int stream) {
  char name[kFlName];
  flname(stream, name, kFlName);
  return std::string(name, kFlName);
}

void two_lines(char (*lines)[120], const std::string& a, const std::string& b) {
  std::memset(lines, ' ', 2 * 120);
  std::memcpy(lines[0], a.data(), a.size() < 120 ? a.size() : 120);
  std::memcpy(lines[1], b.data(), b.size() < 120 ? b.size() : 120);
}

std::string_view version() { return std::string_view(&header.c[96], 8); }

// ------------------------------------------------------------ load checks
// A loaded structure is taken only when the banks the language reads
// counts and numbers from are consistent: the two directories, the
// keywords' attribute tables, the value cells of every command bank and
// the position banks of the used lines. A damaged word there is refused
// here, so that no later command books, indexes or multiplies with it.

constexpr int kMaxAttrs = 100;
// Process codes of the modes a load refuses: tracking, the sequence editor
// opened by SEQEDIT, and the one opened by EDIT.
constexpr int kTrackProcess = 18, kEditProcess = 6, kEditorProcess = 23;

bool is_id(int32_t l, const char* id) { return IQ(l + kBkId) == ztext(id); }
int nd(int32_t l) { return IQ(l + kBkNd); }
int nl(int32_t l) { return IQ(l + kBkNl); }
bool blst_ok(int32_t b, int nbank);

// The directory of root links -p .. -(p+3); its name count in n.
bool directory_ok(int32_t root, int p, int& n) {
  const int32_t li = LQ(root - p - kDiIndx), lnm = LQ(root - p - kDiName),
                lp = LQ(root - p - kDiPntr), lo = LQ(root - p - kDiOcc);
  if (li == 0 || lnm == 0 || lp == 0 || lo == 0) return false;
  if (!is_id(li, "INDX") || !is_id(lnm, "NAME") || !is_id(lp, "PNTR") || !is_id(lo, "OCC "))
    return false;
  const int cap = nd(li);
  if (nd(lnm) < 4 * int64_t(cap) || nl(lp) < cap || nd(lp) < 3 || nd(lo) < cap) return false;
  n = IQ(lp + kPnCount);
  const int grow = IQ(lp + kPnStep), mark = IQ(lp + kPnMark);
  if (n < 0 || n > cap || grow < 1 || grow > kMzMaxLinks || mark < 0 || mark > n) return false;
  // INDX: the names in collating order, each number once.
  std::vector<unsigned char> seen(size_t(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const int k = IQ(li + i);
    if (k < 1 || k > n || seen[size_t(k)]) return false;
    seen[size_t(k)] = 1;
    if (i > 1 && std::memcmp(textp(lnm, 4 * IQ(li + i - 1) - 3), textp(lnm, 4 * k - 3), 16) >= 0)
      return false;
  }
  return true;
}

// A keyword bank: at most 100 attributes of known types and dimensions
// whose values fit one command bank.
bool keyword_ok(int32_t l, int nkey) {
  if (nd(l) < 6 || IQ(l + kKwCtl) != 82 || IQ(l + kKwDir) < 0 || IQ(l + kKwDir) > nkey)
    return false;
  const int m = IQ(l + kKwNattr);
  if (m < 0 || m > kMaxAttrs || nd(l) < kKwAttr + kKwAttrLen * m) return false;
  int64_t n = 0;
  for (int k = 0; k < m; ++k) {
    const int32_t w = l + kKwAttr + kKwAttrLen * k;
    const int t = IQ(w + kKwType);
    if (t < 1 || t > 10) return false;
    int64_t cnt = 1;
    for (int d = kKwDim; d <= kKwDim + 2; ++d) {
      if (IQ(w + d) < 1 || IQ(w + d) > kMzMaxLinks) return false;
      cnt *= IQ(w + d);
      if (cnt > kMzMaxLinks) return false;
    }
    n += cnt;
  }
  return n + 3 <= kMzMaxLinks;
}

// A bank in the command-bank form: value cells that its links and data
// hold, of known type codes and control words.
bool command_ok(int32_t l, int nbank) {
  const int n = IQ(l + kCmNval);
  if (IQ(l + kCmDir) < 0 || IQ(l + kCmDir) > nbank) return false;
  if (n < 0 || n > nl(l) || kCmCell * int64_t(n) + kCmNval > nd(l)) return false;
  for (int j = 1; j <= n; ++j) {
    const int32_t w = l + kCmCell * j;
    const int t = IQ(w + kCmType);
    if (IQ(w + kCmCellCtl) != 18 || t < 0 || t > 109) return false;
    const int c = IQ(w + kCmValCtl);
    if (c != 66 && c != 68 && c != 69) return false;
    // A string value: its length within its text bank.
    if (t == 61 && j <= nl(l) && LQ(l - j) != 0 &&
        (IQ(w + kCmVal) < 0 || IQ(w + kCmVal) > 4 * int64_t(nd(LQ(l - j)))))
      return false;
    // A line with actual arguments: the line bank of its actuals, which
    // the expansion walks.
    if (t == 72 && j <= nl(l) && LQ(l - j) != 0 &&
        (!is_id(LQ(l - j), "BLST") || nd(LQ(l - j)) < 10 || !blst_ok(LQ(l - j), nbank)))
      return false;
  }
  return true;
}

// The banks below a keyword whose cells every new command copies: its
// DEFAULTS bank (link -2) and an element keyword's prototype (link -3).
// (Its command chain, link -1, holds the named objects, checked through
// the bank directory.) Their directory words are not checked: the
// directory lookups bound a number themselves.
bool below_keyword_ok(int32_t lkey) {
  constexpr int kAnyNumber = 2147483647;
  for (int k = 2; k <= 3 && k <= IQ(lkey + kBkNs); ++k) {
    const int32_t l = LQ(lkey - k);
    if (l == 0 || (is_id(l, "BLST") && nd(l) >= 10 && IQ(l + kLbCtl) == 2)) continue;
    if (nd(l) < 6 || IQ(l + kCmCtl) != 82 || !command_ok(l, kAnyNumber)) return false;
  }
  return true;
}

// A used line: its range inside its positions, the position banks as long
// as the line, every position's name a number of the bank directory.
bool line_ok(int32_t l, int nbank) {
  if (nd(l) < 21 || nl(l) < 11) return false;
  const int32_t ldir = LQ(l - kSqDir), lflg = LQ(l - kSqFlg);
  if (ldir == 0 || lflg == 0) return false;
  const int npos = nd(ldir);
  if (nd(lflg) < npos) return false;
  const int first = IQ(l + kSqFirst), last = IQ(l + kSqLast);
  if (first < 1 || last > npos || first > last + 1) return false;
  for (int p = 1; p <= npos; ++p)
    if (IQ(ldir + p) < 0 || IQ(ldir + p) > nbank) return false;
  const int32_t lnum = LQ(l - kSqNum);
  if (lnum != 0 && nd(lnum) < npos) return false;
  for (int k : {kSqAli, kSqFld, kSqSplt})
    if (LQ(l - k) != 0 && nl(LQ(l - k)) < npos) return false;
  return true;
}

// A line or list bank, in the forms the line decoder and the expansion
// leave it: rings of 6-word cells, each ring with a head cell (type 1 the
// main ring and actual-argument rings, 2 a sub-list or a formal argument,
// 3 such a ring bound as an actual), so that every walk turns back; the
// main ring headed by a type-1 cell; a sub-list or formal reference (type
// 4) naming a head of this bank; every name a number of the bank
// directory. A LINE with formal arguments holds them as pairs of cells
// (head, bound slot) from word 9 to word 10, one FORM name each; a slot
// keeps the words of the actual it was last bound to, offsets into the
// bank the line was entered from, and is bound again before every walk.
bool blst_ok(int32_t b, int nbank) {
  const int n = nd(b);
  auto cell = [&](int c) {
    return c >= kLbCells && c + kLcWords <= n && (c - kLbCells) % kLcWords == 0;
  };
  auto type = [&](int c) { return IQ(b + c + kLcType); };
  auto head_cell = [&](int c) { return cell(c) && type(c) >= 1 && type(c) <= 3; };
  const int head = IQ(b + kLbHead);
  if (nl(b) < 3 || IQ(b + kCmDir) < 0 || IQ(b + kCmDir) > nbank || !cell(head) || type(head) != 1)
    return false;
  const bool line = IQ(b + kCmSub) == 1;
  const int f0 = line ? IQ(b + kLbFcell) : 0, f1 = line ? IQ(b + kLbFend) : 0;
  if (line && f0 != 0) {
    const int64_t words = int64_t(f1) - f0 + 1;
    const int32_t lf = LQ(b - kLbForm);
    if (!cell(f0) || words < 12 || words % 12 != 0 || !cell(f1 - 5) || lf == 0 ||
        nd(lf) < 4 * (words / 12))
      return false;
  } else if (!line && IQ(b + kLbFcell) != 0 && !cell(IQ(b + kLbFcell))) {
    return false;  // a list's member selected
  }
  auto slot = [&](int c) { return f0 != 0 && c > f0 && c <= f1 && (c - f0) % 12 == 6; };
  for (int c = kLbCells; c + kLcWords <= n; c += kLcWords) {
    const int t = type(c), prev = IQ(b + c + kLcPrev), next = IQ(b + c + kLcNext);
    if (t < 0 || t > 7) return false;
    if (t == 0 && prev == 0 && next == 0) continue;  // a cell not in use
    if (!cell(prev) || !cell(next)) return false;
    if (line && f0 != 0 && c >= f0 && c <= f1 && !slot(c) && !head_cell(c)) return false;
    const int r = IQ(b + c + kLcRef), a = IQ(b + c + kLcArgs);
    if ((t == 6 || t == 7) && (r < 0 || r > nbank)) return false;
    if (slot(c) && t >= 5) continue;
    if (t == 4 && !head_cell(r)) return false;
    if (t == 5) return false;  // bound actuals live in formal slots only
    if ((t == 6 || t == 7) && a != 0 && !cell(a)) return false;
  }
  // Rings: each cell in use is its next one's previous, and its ring holds
  // one head within as many steps as the bank has cells.
  std::vector<int> ring_of(size_t(n / 6) + 1, 0);  // head of each cell's ring
  for (int c = kLbCells; c + kLcWords <= n; c += kLcWords) {
    if (type(c) == 0 && IQ(b + c + kLcPrev) == 0 && IQ(b + c + kLcNext) == 0) continue;
    if (IQ(b + IQ(b + c + kLcNext) + kLcPrev) != c) return false;
    int h = c;
    for (int k = 0; !head_cell(h); ++k) {
      if (k > n / 6) return false;
      h = IQ(b + h + kLcNext);
    }
    ring_of[size_t((c - 10) / 6)] = h;
    if (h != c) continue;
    int k = 0;
    for (int m = IQ(b + h + kLcNext); m != h; m = IQ(b + m + kLcNext))
      if (head_cell(m) || ++k > n / 6) return false;
  }
  // Sub-lists nest: no ring is entered again from inside itself (a walk
  // through such a cycle of sub-list heads would never end). The sub-list
  // cells of each ring are chained, then walked depth first.
  const size_t ncell = ring_of.size();
  auto index = [](int c) { return size_t((c - 10) / 6); };
  std::vector<int> first(ncell, 0), chain(ncell, 0);
  for (int c = kLbCells; c + kLcWords <= n; c += kLcWords)
    if (type(c) == 4 && !slot(c)) {
      const size_t h = index(ring_of[index(c)]);
      chain[index(c)] = first[h];
      first[h] = c;
    }
  std::vector<unsigned char> state(ncell, 0);  // 1 on the path, 2 done
  std::vector<std::pair<int, int>> path;       // ring head, next sub-list cell
  for (int c = kLbCells; c + kLcWords <= n; c += kLcWords) {
    if (!head_cell(c) || state[index(c)] != 0) continue;
    state[index(c)] = 1;
    path.assign(1, {c, first[index(c)]});
    while (!path.empty()) {
      const int h = path.back().first, at = path.back().second;
      if (at == 0) {
        state[index(h)] = 2;
        path.pop_back();
        continue;
      }
      path.back().second = chain[index(at)];
      const int sub = IQ(b + at + kLcRef);
      if (state[index(sub)] == 1) return false;
      if (state[index(sub)] == 0) {
        state[index(sub)] = 1;
        path.emplace_back(sub, first[index(sub)]);
      }
    }
  }
  int c = head;
  for (int k = 0; k <= n / 6; ++k) {
    c = IQ(b + c + kLcNext);
    if (c == head) return true;
  }
  return false;
}

// An expression list (EDIR or VDIR): its chain of banks of its name, each
// but the last full, its counts within their links, and each entry an
// expression (postfix code of NL operations and its close) or a variable
// reference of a known kind.
bool list_ok(int32_t ld, bool expr) {
  if (ld == 0 || nd(ld) < (expr ? 2 : 1)) return false;
  const int n = IQ(ld + kEdCount);
  int64_t room = nl(ld);
  for (int32_t b = ld; LQ(b) != 0; b = LQ(b)) {
    // (A chain turning back on itself ends at the bound.)
    if (nl(b) != kMzMaxLinks || room > INT32_MAX || IQ(LQ(b) + kBkId) != IQ(ld + kBkId))
      return false;
    room += nl(LQ(b));
  }
  if (n < 0 || n > room || (expr && (IQ(ld + kEdOrdered) < 0 || IQ(ld + kEdOrdered) > n)))
    return false;
  for (int k = 1; k <= n; ++k) {
    const int32_t l = exentry(ld, k);
    if (l == 0) continue;
    if (expr) {
      const int ops = nl(l);
      if (ops > kMaxOps || nd(l) < kExOpLen * ops + kExClose) return false;
      for (int j = 1; j <= ops; ++j)
        if (IQ(l + kExOpLen * j + kExOpCtl) != 18 || IQ(l + kExOpLen * j + kExValCtl) != 36)
          return false;
      if (IQ(l + kExOpLen * ops + kExCloseCtl) != 18 ||
          IQ(l + kExOpLen * ops + kExCloseValCtl) != 34)
        return false;
    } else {
      if (nl(l) < 1 || nd(l) < kVrPos || IQ(l + kVrCtl) != 133 || IQ(l + kVrIntCtl) != 98)
        return false;
      if (IQ(l + kVrKind) != 1 && IQ(l + kVrKind) != 2) return false;
      for (int w = kVrIdx; w <= kVrPos; ++w)
        if (IQ(l + w) < 0 || IQ(l + w) > kMzMaxLinks) return false;
    }
  }
  return true;
}

// A sequence: its member list as long as its last index says, the member
// positions inside the bank, every member a number of the bank directory.
bool sequence_ok(int32_t l, int nbank) {
  const int32_t lm = LQ(l - kSbList);
  if (lm == 0) return true;
  const int last = IQ(lm + kSmLast);
  if (nd(lm) < 1 || last < 1 || last > nd(lm) || 2 * int64_t(last) + 12 > nd(l)) return false;
  for (int k = 2; k <= last; ++k)
    if (IQ(lm + k) < 0 || IQ(lm + k) > nbank) return false;
  return true;
}

// The names the dictionary of this run defined (numbers 1 to the mark of
// the directory whose banks start at refer word dir, and at root link -p
// of the loaded root) are the same in the loaded directory; for keywords
// their tables too (process codes, attributes), since the code reaches
// commands and looks up keywords through them.
bool same_dictionary(int32_t root, int p, int dir, bool keywords) {
  const int32_t nm = LQ(root - p - kDiName), lp = LQ(root - p - kDiPntr);
  const int32_t cur_nm = refer[dir + kDiName], cur_lp = refer[dir + kDiPntr];
  if (cur_nm == 0 || cur_lp == 0) return true;  // nothing to compare with
  const int mark = IQ(cur_lp + kPnMark);
  if (IQ(lp + kPnMark) != mark) return false;
  for (int k = 1; k <= mark; ++k) {
    if (std::memcmp(textp(nm, kDiNameLen * k - (kDiNameLen - 1)),
                    textp(cur_nm, kDiNameLen * k - (kDiNameLen - 1)), 16) != 0)
      return false;
    if (!keywords) continue;
    const int32_t a = LQ(lp - k), b = LQ(cur_lp - k);
    if ((a == 0) != (b == 0)) return false;
    if (a == 0) continue;
    const int words = kKwAttr + kKwAttrLen * IQ(b + kKwNattr);
    if (nd(a) < words) return false;
    for (int w = kKwProc; w <= words; ++w)
      if (IQ(a + w) != IQ(b + w)) return false;
  }
  return true;
}

bool sound(int32_t root) {
  if (nl(root) < kRootCmas || IQ(root + kBkNs) < kRootActs) return false;
  // The root's lists are what they should be.
  const std::pair<int, const char*> lists[] = {{kRootEdir, "EDIR"}, {kRootVdir, "VDIR"},
                                               {kRootKeyw, "KEYW"}, {kRootActs, "ACTS"},
                                               {kRootBact, "BACT"}, {kRootCmas, "CMAS"}};
  for (const auto& [k, id] : lists)
    if (LQ(root - k) == 0 || !is_id(LQ(root - k), id)) return false;
  int nkey = 0, nbank = 0;
  if (!directory_ok(root, 1, nkey) || !directory_ok(root, 5, nbank)) return false;
  if (!same_dictionary(root, kRootKdir, kDirKey, true) ||
      !same_dictionary(root, kRootBdir, kDirBank, false))
    return false;
  if (!list_ok(LQ(root - kRootEdir), true) || !list_ok(LQ(root - kRootVdir), false)) return false;
  const int32_t lpk = LQ(root - (kRootKdir + kDiPntr)), lpb = LQ(root - (kRootBdir + kDiPntr));
  for (int k = 1; k <= nkey; ++k)
    if (LQ(lpk - k) != 0 && (!keyword_ok(LQ(lpk - k), nkey) || !below_keyword_ok(LQ(lpk - k))))
      return false;
  // Every defined object: a command bank below a keyword.
  for (int k = 1; k <= nbank; ++k) {
    const int32_t b = LQ(lpb - k);
    if (b == 0) continue;
    if (is_id(b, "BLST") && nd(b) >= 10 && IQ(b + kLbCtl) == 2) {
      if (!blst_ok(b, nbank)) return false;
      continue;
    }
    if (nd(b) < 6 || IQ(b + kCmCtl) != 82 || !command_ok(b, nbank)) return false;
    if (IQ(b + kCmProc) == 6 && IQ(b + kCmSub) == 2 && !sequence_ok(b, nbank)) return false;
  }
  // The used lines.
  const int32_t acts = LQ(root - kRootActs);
  for (int k = 1; k <= IQ(acts + kBkNs); ++k)
    for (int32_t l = LQ(acts - k); l != 0; l = LQ(l))
      if (!is_id(l, "SEQ ") || !line_ok(l, nbank)) return false;
  return true;
}

// The number after the highest generated drift name "[nnnnnn]" of the
// bank directory, so that the names a load brings in are not made again.
int32_t next_drift() {
  int32_t next = 0;
  const int n = dicount(kDirBank);
  for (int k = 1; k <= n; ++k) {
    char name[16];
    diname(kDirBank, k, name);
    if (name[0] != '[') continue;
    int64_t v = 0;
    int d = 1;
    while (d < 16 && name[d] >= '0' && name[d] <= '9' && v < INT32_MAX)
      v = 10 * v + (name[d++] - '0');
    if (d > 1 && d < 16 && name[d] == ']' && v < INT32_MAX && v + 1 > next) next = int32_t(v + 1);
  }
  return next;
}

}  // namespace

void fldump() {
  char file[kFlName];
  file_name(file);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SWUD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  const std::string given(file, kFlName), stored = stored_name(stream);
  char lines[3][120];
  // What the buffer still holds goes out before the dump counts as written.
  if (fzdump(stream, version(), coesti.orbit) != 0 || fio::flush(stream) != 0) {
    // A full device or a pipe without reader: the file is cut, and the
    // system's reason is the third line. The stream is closed (its close
    // fails the same way) so that the name is free for a later command.
    two_lines(lines, "Unable to write stream: " + given, "File name: " + stored);
    const std::string why = fio::reason(stream);
    int n = 2;
    if (!why.empty()) {
      const std::string third = "Reason: " + why;
      std::memset(lines[2], ' ', 120);
      std::memcpy(lines[2], third.data(), third.size() < 120 ? third.size() : 120);
      n = 3;
    }
    aafail("FLDUMP", n, &lines[0][0], 120);
    fio::close(stream);
    fltclo(stream);
    return;
  }
  // A dump on a regular file is read back and judged as a load would judge
  // it: a dump that would not load is not reported written. (What went to
  // a pipe or a device cannot be read again.)
  const bool again = fio::is_regular(stream);
  int32_t bad = 0;
  flclos(stream, bad);
  if (bad != 0) return;
  int code = 0;
  if (again) {
    flopen(std::string_view(file, kFlName), "SRUD", 0, 0, stream, status.w[kStErr]);
    if (status.w[kStErr] != 0) return;
    code = fzcheck(stream, sound);
    flclos(stream, bad);
  }
  if (code != 0) {
    two_lines(lines, "Memory dump does not read back on stream: " + given, "File name: " + stored);
    aafail("FLDUMP", 2, &lines[0][0], 120);
    return;
  }
  two_lines(lines, "Memory dump written on stream: " + given, "File name: " + stored);
  aainfo("FLDUMP", 2, &lines[0][0], 120);
}

void flload() {
  // The tracking mode keeps its rays, observation points and noise, the
  // sequence editors the sequence and the positions they edit, in banks
  // of the structure a load replaces: a load there would leave RUN nothing
  // to track and the editor commands banks that are gone.
  const int mode = status.w[kStMode];
  if (mode == kTrackProcess || mode == kEditProcess || mode == kEditorProcess) {
    char lines[2][120];
    if (mode == kTrackProcess)
      two_lines(lines, "Cannot load a memory dump inside tracking process,",
                "ENDTRACK command required first.");
    else
      two_lines(lines, "Cannot load a memory dump inside sequence editor,",
                mode == kEditProcess ? "ENDEDIT command required first."
                                     : "EENDEDIT command required first.");
    aafail("FLLOAD", 2, &lines[0][0], 120);
    return;
  }
  char file[kFlName];
  file_name(file);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SRUD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  const std::string given(file, kFlName), stored = stored_name(stream);
  char lines[2][120];
  double coest[7];
  int check = 0;
  char filever[8];
  if (fzload(stream, version(), coest, check, filever, sound) != 0) {
    // The structure in the store is the one that was there before.
    two_lines(lines, "Unable to read stream: " + given, "File name: " + stored);
    aafail("FLLOAD", 2, &lines[0][0], 120);
    int32_t bad = 0;
    flclos(stream, bad);
    return;
  }
  int32_t bad = 0;
  flclos(stream, bad);
  status.w[kStErr] = 0;
  const std::string fv(filever, 8), pv(version());
  auto pad34 = [](std::string s) {
    s.resize(34, ' ');
    return s;
  };
  if (check == 1) {
    aafail("FLLOAD", "pooldump file has wrong floating point format");
  } else if (check == 2) {
    two_lines(lines, pad34("pooldump from version") + fv,
              "incompatible with current version " + pv);
    aafail("FLLOAD", 2, &lines[0][0], 120);
  } else if (check == 3) {
    two_lines(lines, pad34("pooldump from version") + fv,
              pad34("being read with current version") + pv);
    aawarn("FLLOAD", 2, &lines[0][0], 120);
  }
  for (int k = 0; k < 6; ++k) coesti.orbit[k] = coest[k];
  coesti.tol = coest[6];
  tbinit(0);
  const int32_t root = LQ(1);
  for (int k = 0; k < 4; ++k) refer[kDirKey + k] = LQ(root - kRootKdir - k);
  for (int k = 0; k < 4; ++k) refer[kDirBank + k] = LQ(root - kRootBdir - k);
  const int32_t acts = LQ(root - kRootActs);
  refer[kRfLine] = acts != 0 ? LQ(acts - 1) : 0;
  const int32_t drift = next_drift();
  if (lndrft.count < drift) lndrft.count = drift;
  if (status.w[kStErr] == 0) {
    two_lines(lines, "Memory dump read on stream: " + given, "File name: " + stored);
    aainfo("FLLOAD", 2, &lines[0][0], 120);
  }
}
