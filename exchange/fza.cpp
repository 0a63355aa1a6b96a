// Alphanumeric medium of the exchange files: physical records carried as
// lines of printable text. fzoasc writes one record (fzoapk analyses its
// words, fzoaln writes a line); fziasc reads and decodes one (fzialn reads
// a line); fzipha, the physical reader of the format, lives with the other
// readers in fzx.cpp.
//
// Word (bits 32..1):  m(2) g1(5) g2(5) g3(5) g4(5) g5(5) g6(5)
//   type 0  value 0-9          the digit alone
//   type 1  m=0, g1>0          "A"+t, g1..g(6-t)    t trailing zero groups
//   type 2  m=1                "F"+t, g1..g(6-t)    among g6..g3 (at most 4)
//   type 3  m=2                "K"+t, g1..g(6-t)
//   type 4  m=3 (not type 6)   "P"+t, g1..g(6-t)
//   type 5  m=0, g1=0, >9      "U"+s, g(2+s)..g6    s leading zero groups
//   type 6  m=3, g1=31         "+-*/("[s], g(2+s)..g6  s leading 31 groups
// A group is one of "A".."Z","0".."5" (0-31). "[" and a type character
// open a run in which words of that type character are their groups alone
// ("]", "=", "[" or "<" end it); "=" and a count c stand for c+1 copies of
// the word before; "<" and the two check sums (upper and lower halves of
// every word and count, 32-bit wrap-around) end the record.
// Line: 80 characters; the first ">>" and "0" (fast) or "1" (stamped, its
// four stamp words left out), the others blank in column 1, the last "<".
#include "exchange/fz.h"

#include <cstring>
#include <string>
#include <vector>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

// Characters 0-59 of the store's character table.
constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/()$= ,.#'!:\"_]&@?[><";
constexpr int kRepeat = 43, kRunEnd = 53, kRunStart = 57, kFirst = 58, kEnd = 59;
constexpr int kY = 24;  // type character of one group, type 5

int index_of(char c) {
  const char* p = std::strchr(kChars, c);
  return (p != nullptr && c != '\0') ? int(p - kChars) : 99;
}

inline int group(uint32_t w, int k) { return int((w >> (30 - 5 * k)) & 31u); }  // k = 1..6

// Type and type character of a word (type 0: the digit's index).
struct Kind {
  int type, tc;
};

Kind kind_of(uint32_t w) {
  if (w <= 9) return {0, 26 + int(w)};
  const uint32_t m = w >> 30;
  const int g1 = group(w, 1);
  if (m == 0 && g1 == 0) {
    int s = 0;
    while (s < 4 && group(w, 2 + s) == 0) ++s;
    return {5, 20 + s};
  }
  if (m == 3 && g1 == 31) {
    int s = 0;
    while (s < 4 && group(w, 2 + s) == 31) ++s;
    return {6, 36 + s};
  }
  int t = 0;
  while (t < 4 && group(w, 6 - t) == 0) ++t;
  return {int(m) + 1, 5 * int(m) + t};
}

int type_of_tc(int tc) { return tc < 25 ? tc / 5 + 1 : 6; }
int dropped_of_tc(int tc) { return tc < 25 ? tc % 5 : tc - 36; }

// The groups of w written under type character tc.
void groups_for(uint32_t w, int tc, std::string& out) {
  const int type = type_of_tc(tc), d = dropped_of_tc(tc);
  if (type <= 4) {
    for (int k = 1; k <= 6 - d; ++k) out += kChars[group(w, k)];
  } else {
    for (int k = 2 + d; k <= 6; ++k) out += kChars[group(w, k)];
  }
}

// A word written on its own (outside any run).
void word_alone(uint32_t w, std::string& out) {
  const Kind k = kind_of(w);
  out += kChars[k.tc];
  if (k.type != 0) groups_for(w, k.tc, out);
}

// Analysis of one word of the record: its value, type, type character and
// the copies of it that follow (written as a repeat).
struct Entry {
  uint32_t w;
  Kind k;
  int32_t copies;
};

std::vector<Entry> g_ent;

// Output lines being built.
std::string g_line;
int g_lun = 0;
int g_wstat = 0;

// Input: the line being decoded and its state.
struct LineIn {
  char text[81];
  int pos;       // next column (0-based)
  bool last;     // column 1 "<"
  bool pending;  // a first line read ahead, to be used by the next record
};
LineIn g_in{};

}  // namespace

void fzoapk(const int32_t* words, int n) {
  g_ent.clear();
  for (int i = 0; i < n;) {
    const uint32_t w = uint32_t(words[i]);
    int j = i + 1;
    while (j < n && uint32_t(words[j]) == w) ++j;
    int32_t eq = j - i - 1;
    const Kind k = kind_of(w);
    // A digit is cheaper written again than repeated, up to three times.
    if (k.type == 0 && eq < 3) eq = 0;
    g_ent.push_back({w, k, eq});
    i += 1 + eq;
  }
}

void fzoaln(bool last) {
  if (last) {
    g_line[0] = '<';
    g_line.resize(80, ' ');
  }
  if (g_wstat == 0) g_wstat = fio::write(g_lun, "(A)", {std::string_view(g_line).substr(0, 80)});
}

void fzoasc(int lun, const int32_t* words, int n, int fast) {
  g_lun = lun;
  g_wstat = 0;
  g_line = fast != 0 ? ">>0" : ">>1";
  const int first = fast != 0 ? 0 : 4;
  fzoapk(words + first, n - first);
  uint32_t s1 = 0, s2 = 0;
  int run = -1;
  auto close_run = [&]() {
    if (run >= 0) g_line += kChars[kRunEnd];
    run = -1;
  };
  for (size_t e = 0; e < g_ent.size(); ++e) {
    const Entry& x = g_ent[e];
    const Entry* nx = e + 1 < g_ent.size() ? &g_ent[e + 1] : nullptr;
    const Entry* nx2 = e + 2 < g_ent.size() ? &g_ent[e + 2] : nullptr;
    if (run >= 0 && x.k.tc == run) {
      groups_for(x.w, run, g_line);
    } else if (x.k.type == 0) {
      if (run == kY) {
        g_line += kChars[x.w];
      } else {
        close_run();
        g_line += kChars[x.k.tc];
      }
    } else if (run >= 0 && x.k.type == type_of_tc(run) && nx != nullptr && nx->k.tc == run &&
               (x.k.tc - run == 1 || x.k.tc - run == 2)) {
      groups_for(x.w, run, g_line);
    } else if (nx != nullptr && nx2 != nullptr && nx->k.tc == x.k.tc && nx2->k.tc == x.k.tc) {
      g_line += kChars[kRunStart];
      g_line += kChars[x.k.tc];
      groups_for(x.w, x.k.tc, g_line);
      run = x.k.tc;
    } else {
      close_run();
      word_alone(x.w, g_line);
    }
    s1 += x.w >> 16;
    s2 += x.w & 0xFFFFu;
    if (x.copies > 0) {
      const uint32_t c = uint32_t(x.copies - 1);
      g_line += kChars[kRepeat];
      run = -1;
      word_alone(c, g_line);
      s1 += c >> 16;
      s2 += c & 0xFFFFu;
    }
    while (g_line.size() >= 80) {
      fzoaln(false);
      g_line = " " + g_line.substr(80);
    }
  }
  g_line += kChars[kEnd];
  word_alone(s1, g_line);
  word_alone(s2, g_line);
  if (g_line.size() > 80) {
    fzoaln(false);
    g_line = " " + g_line.substr(80);
  }
  fzoaln(true);
  if (g_wstat != 0) {
    IQUEST(kQuCode) = 19;
    IQUEST(2) = 41;
    IQUEST(3) = g_wstat;
    IQUEST(4) = lun;
    zfatam("FZOASC - write error on the alphanumeric file.");
  }
}

// Read the next line into g_in: 0, < 0 end of file, else the read status.
int fzialn(int lun) {
  if (g_in.pending) {
    g_in.pending = false;
    return 0;
  }
  std::memset(g_in.text, ' ', 80);
  g_in.text[80] = '\0';
  const int st = fio::read(lun, "(A)", {std::span<char>(g_in.text, 80)});
  if (st == fio::kEof) return -1;
  return st;
}

namespace {

// A record read fails: code 7, the fault in IQUEST(12).
void fail_read(int code) {
  IQUEST(kQuCode) = 7;
  IQUEST(12) = code;
}

// The first line of the next record into g_in, passing over the rest of a
// record begun earlier: false, with the status set, at a fault or the end.
bool first_line(int lun) {
  for (;;) {
    const int st = fzialn(lun);
    if (st != 0) {
      IQUEST(kQuCode) = st;
      return false;
    }
    const char c1 = g_in.text[0], c2 = g_in.text[1];
    if (c1 == ' ') {
      // The rest of a record: pass over its lines up to its last one (a
      // record's first line ends the passing over and is taken).
      for (;;) {
        const int s = fzialn(lun);
        if (s != 0) {
          IQUEST(kQuCode) = s;
          return false;
        }
        if (g_in.text[1] == '>') {
          g_in.pending = true;
          break;
        }
        if (g_in.text[0] != ' ') break;
      }
      continue;
    }
    if (c2 == '>') {
      if (c1 != '>' && c1 != '<') {
        fail_read(310);
        return false;
      }
      return true;
    }
    if (c1 == '<') continue;
    fail_read(310);
    return false;
  }
}

// The characters of one record being decoded: the unit and the fault met.
struct Cursor {
  int lun;
  int err;
};

// Next character's index, the record's next line read when one is used
// up; -1 with the fault set (311: the record's lines are used up).
int next_char(Cursor& in) {
  while (g_in.pos >= 80) {
    if (g_in.last) {
      in.err = 311;
      return -1;
    }
    const int st = fzialn(in.lun);
    if (st != 0) {
      in.err = 311;
      return -1;
    }
    if (g_in.text[1] == '>') {
      g_in.pending = true;  // a new record begins: this one is cut short
      in.err = 310;
      return -1;
    }
    if (g_in.text[0] == '<') {
      g_in.last = true;
    } else if (g_in.text[0] != ' ') {
      in.err = 310;
      return -1;
    }
    g_in.pos = 1;
  }
  return index_of(g_in.text[g_in.pos++]);
}

// One word under type character tc, its first group character given or
// read (first < 0).
bool decode(Cursor& in, int tc, int first, uint32_t& w) {
  const int type = type_of_tc(tc), d = dropped_of_tc(tc);
  const int ng = type <= 4 ? 6 - d : 5 - d;
  int at = type <= 4 ? 1 : 2 + d;
  w = 0;
  if (type >= 2 && type <= 4) w = uint32_t(type - 1) << 30;
  if (type == 6) {
    w = 0xC0000000u | (31u << 25);
    for (int k = 2; k < 2 + d; ++k) w |= 31u << (30 - 5 * k);
  }
  for (int k = 0; k < ng; ++k, ++at) {
    const int g = k == 0 && first >= 0 ? first : next_char(in);
    if (g < 0) return false;
    if (g > 31) {
      in.err = 313;
      return false;
    }
    w |= uint32_t(g) << (30 - 5 * at);
  }
  return true;
}

bool is_tc(int c) { return (c >= 0 && c <= 24) || (c >= 36 && c <= 40); }

// A word written on its own, its first character c.
bool decode_alone(Cursor& in, int c, uint32_t& w) {
  if (c >= 26 && c <= 35) {
    w = uint32_t(c - 26);
    return true;
  }
  if (!is_tc(c)) {
    in.err = c == kRepeat ? 320 : 312;
    return false;
  }
  return decode(in, c, -1, w);
}

// The two check sums behind "<" against those of the words read (s1, s2):
// 0, or the fault.
int check_sums(Cursor& in, uint32_t s1, uint32_t s2) {
  uint32_t c1 = 0, c2 = 0;
  int x = next_char(in);
  if (x < 0 || !decode_alone(in, x, c1)) return in.err;
  x = next_char(in);
  if (x < 0 || !decode_alone(in, x, c2)) return in.err;
  if (c1 != s1 || c2 != s2) return 319;
  return 0;
}

}  // namespace

void fziasc(int lun, int32_t* words, int n, int skip) {
  static int last_lun = 0;
  if (lun != last_lun) g_in = LineIn{};
  last_lun = lun;
  IQUEST(92) = 0;
  IQUEST(12) = 0;
  if (!first_line(lun)) return;
  g_in.last = g_in.text[0] == '<';
  g_in.pos = 3;
  const bool fast = g_in.text[2] == '0';
  if (fast) {
    IQUEST(92) = 7;
    if (skip != 0) {
      IQUEST(kQuCode) = 0;
      return;
    }
  }
  Cursor in{lun, 0};
  const int start = fast ? 0 : 4;
  int k = start;
  uint32_t s1 = 0, s2 = 0, prev = 0;
  bool have_prev = false, repeat = false;
  int run = -1;
  for (;;) {
    const int c = next_char(in);
    if (c < 0) return fail_read(in.err);
    uint32_t w = 0;
    if (c == kEnd) {
      if (repeat) return fail_read(320);
      if (k < n) return fail_read(318);
      const int r = check_sums(in, s1, s2);
      if (r != 0) return fail_read(r);
      break;
    }
    if (c == kRepeat) {
      if (!have_prev || repeat) return fail_read(312);
      repeat = true;
      run = -1;
      continue;
    }
    if (c == kRunEnd) {
      run = -1;
      continue;
    }
    if (c == kRunStart) {
      const int t = next_char(in);
      if (t < 0) return fail_read(in.err);
      if (t == kRunStart) return fail_read(317);
      if (!is_tc(t)) return fail_read(312);
      run = t;
      if (!decode(in, run, -1, w)) return fail_read(in.err);
    } else if (run >= 0 && !repeat) {
      if (c > 31) return fail_read(312);
      if (!decode(in, run, c, w)) return fail_read(in.err);
    } else {
      if (c == 25 || c == kFirst || c > kEnd || (c >= 41 && c <= 42) || (c >= 44 && c <= 52) ||
          (c >= 54 && c <= 56))
        return fail_read(312);
      if (!decode_alone(in, c, w)) return fail_read(in.err);
    }
    s1 += w >> 16;
    s2 += w & 0xFFFFu;
    if (repeat) {
      const int32_t cnt = int32_t(w);
      if (cnt < 0) return fail_read(316);
      if (int64_t(k) + cnt + 1 > n) return fail_read(315);
      for (int32_t j = 0; j <= cnt; ++j) words[k++] = int32_t(prev);
      repeat = false;
      continue;
    }
    if (k >= n) return fail_read(314);
    words[k++] = int32_t(w);
    prev = w;
    have_prev = true;
  }
  IQUEST(kQuCode) = 0;
}

void fzarst() { g_in = LineIn{}; }
