// The TFS reader tbrtfs: reads a TFS file from an open stream into a new
// table (TAB at tbcomm word 8, newest in the chain), line by line:
// "*" names, "$" formats, "@" descriptors, "!Segment" lines, comments
// ("!", "%", "#") and data rows. A file with segment lines is read through
// row buffers and the paging file; one without keeps every row in store as
// a modified row buffer. A read with errors drops the table.
//
// Lines continued by the writer (after 50 items: names, formats and rows)
// are joined back; lines may be up to kLineMax characters long. Cells are
// read with the statement reader's syntax for integers, reals and quoted
// strings; decoder errors show the file's line number and the line. A
// number beyond the range of its column (a float for "%e", 32 bits for
// an integer) is an error, so no table holds Infinity or a value wrapped
// around. A descriptor line may hold several values of
// one format, each after its format: the DESC bank then holds them all.
#include "io/tb.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/iolang.h"
#include "platform/fio.h"

namespace {

constexpr int kLineMax = 8192;  // longest line read
constexpr int kMaxCols = 100;
constexpr int kItemsPerLine = 50;
// Values of one descriptor after the first: written again, 51 doubles fit
// in a record of the table writer.
constexpr int kMaxDescValues = 50;

int32_t extra_i[kMaxDescValues];
double extra_d[kMaxDescValues];

void setbit(int32_t l, int j) { IQ(l) |= int32_t(1u << (j - 1)); }

// Reverse the linear structure hanging from link word at (an LQ index),
// re-pointing the origin links.
void reverse_chain(int32_t at) {
  int32_t prev = 0, cur = LQ(at);
  while (cur != 0) {
    const int32_t next = LQ(cur);
    LQ(cur) = prev;
    prev = cur;
    cur = next;
  }
  LQ(at) = prev;
  int32_t org = at;
  for (cur = prev; cur != 0; cur = LQ(cur)) {
    LQ(cur + kBkOrig) = org;
    org = cur;
  }
}

struct Reader {
  int stream = 0;
  int lineno = 0;
  bool eof = false;
  bool have_peek = false;
  int len = 0;
  int c = 0;  // cursor, 0-based
  char line[kLineMax + 2];
  char peek[kLineMax + 2];
  int peek_len = 0;
  int peek_status = 0;

  void fail(std::string_view rout, std::string_view text) {
    iofail(rout, text, std::string_view(line, size_t(len)), c + 1, lineno);
  }

  // Read one record into buf; its length without trailing blanks; status
  // as fio (0, kEof, error).
  int raw(char* buf, int& n) {
    static const fio::Format& fa = fio::format("(a)");
    int st = fio::read(stream, fa, {std::span<char>(buf, kLineMax + 1)});
    if (st != 0) {
      n = 0;
      return st;
    }
    // The record comes blank-filled to the buffer's end: find its last
    // non-blank eight bytes at a time.
    n = kLineMax + 1;
    while (n > 0 && buf[n - 1] == ' ' && n % 8 != 0) --n;
    uint64_t w = 0;
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (n >= 8 && (std::memcpy(&w, buf + n - 8, 8), w == kBlanks)) n -= 8;
    while (n > 0 && buf[n - 1] == ' ') --n;
    return 0;
  }

  // The next line into line; false at the end of the file.
  bool next() {
    int st = 0;
    if (have_peek) {
      std::memcpy(line, peek, size_t(peek_len));
      len = peek_len;
      st = peek_status;
      have_peek = false;
    } else {
      st = raw(line, len);
    }
    if (st != 0) {
      if (st != fio::kEof && !eof) {
        len = 0;
        c = 0;
        fail("TBRTFS", "Read error on table file.");
      }
      eof = true;
      return false;
    }
    ++lineno;
    c = 0;
    const bool too_long = len > kLineMax;
    if (too_long) len = kLineMax;
    line[len] = ' ';
    line[len + 1] = '\0';
    if (too_long) fail("TBRTFS", "Line longer than 8192 characters.");
    return true;
  }

  // First character of the line after this one (blank when none).
  char look_ahead() {
    if (!have_peek) {
      peek_status = raw(peek, peek_len);
      have_peek = true;
    }
    return peek_status == 0 && peek_len > 0 ? peek[0] : peek_status == 0 ? ' ' : '\0';
  }

  void skip_blanks() {
    while (c < len && line[c] == ' ') ++c;
  }

  // tbname: the next token (quoted string or up to a blank); out gets cap
  // characters, blank padded.
  void name(char* out, int cap) {
    std::memset(out, ' ', size_t(cap));
    skip_blanks();
    int n = 0;
    if (c < len && line[c] == '"') {
      const char q = line[c++];
      while (c < len) {
        char ch = line[c];
        if (ch == '\\' && c + 1 < len) {
          ch = line[c + 1];
          c += 2;
        } else if (ch == q) {
          if (c + 1 < len && line[c + 1] == q) {
            c += 2;
          } else {
            ++c;
            break;
          }
        } else {
          ++c;
        }
        if (n < cap) out[n] = ch;
        ++n;
      }
      return;
    }
    while (c < len && line[c] != ' ') {
      if (n < cap) out[n] = line[c];
      ++n;
      ++c;
    }
  }

  // tbform: code 0 at the end of the line (ok true) or on an error.
  void form(int32_t& code, int32_t& width, bool& at_end) {
    code = 0;
    width = 0;
    at_end = false;
    skip_blanks();
    if (c >= len) {
      at_end = true;
      return;
    }
    if (line[c] != '%') {
      fail("TBFORM", "Format does not begin with \"%\".");
      return;
    }
    ++c;
    const int digits = c;
    while (c < len && line[c] >= '0' && line[c] <= '9') {
      if (width > 99999999) {
        // Past any field a line can hold (and soon past int32).
        while (c < len && line[c] >= '0' && line[c] <= '9') ++c;
        fail("TBFORM",
             "Field width " + std::string(line + digits, size_t(c - digits)) + " out of range.");
        code = 0;
        return;
      }
      width = width * 10 + (line[c++] - '0');
    }
    bool lng = false;
    if (c < len && (line[c] == 'l' || line[c] == 'h')) lng = line[c++] == 'l';
    const char k = c < len ? line[c] : ' ';
    ++c;
    switch (k) {
      case 'c': code = 11; break;
      case 'd':
      case 'i': code = 2; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g': code = lng ? 4 : 3; break;
      case 'o': code = 12; break;
      case 's': code = 5; break;
      case 'u': code = 1; break;
      case 'x':
      case 'X': code = 13; break;
      default: fail("TBFORM", "Unknown format code."); code = 0;
    }
  }

  bool digit(int k) const { return k < len && line[k] >= '0' && line[k] <= '9'; }
  bool in_set(int k, const char* set) const {
    return k < len && std::strchr(set, line[k]) != nullptr && line[k] != '\0';
  }

  // The error of an integer cell whose digits (from first to the cursor)
  // name a value beyond its 32 bits, in the statement reader's words.
  void out_of_range(int first, bool neg) {
    const int nd = c - first;
    std::string digits(line + first, size_t(nd < 24 ? nd : 24));
    if (nd > 24) digits += "...";
    fail("RDINT", "Integer value " + std::string(neg ? "-" : "") + digits + " out of range.");
  }

  // rdint: a signed decimal integer of 32 bits; beyond them an error, not
  // a value wrapped around.
  int32_t integer() {
    bool neg = false;
    if (c < len && (line[c] == '+' || line[c] == '-')) neg = line[c++] == '-';
    if (!digit(c)) {
      fail("RDINT", "Integer expected.");
      return 0;
    }
    const int first = c;
    int64_t v = 0;  // stops growing once past the 32-bit range
    for (; digit(c); ++c)
      if (v <= int64_t(1) << 32) v = v * 10 + (line[c] - '0');
    if (in_set(c, ".DE")) {
      while (in_set(c, "0123456789.E")) ++c;
      fail("RDINT", "Real value not allowed.");
      return 0;
    }
    if (v > (neg ? int64_t(1) << 31 : (int64_t(1) << 31) - 1)) {
      out_of_range(first, neg);
      return 0;
    }
    return int32_t(neg ? -v : v);
  }

  // rdnumb: a real number, correctly rounded.
  double real() {
    if (!(digit(c) || in_set(c, "+-."))) {
      fail("RDNUMB", "Real value expected.");
      return 0.0;
    }
    const int start = c;
    bool neg = false;
    if (line[c] == '+' || line[c] == '-') neg = line[c++] == '-';
    uint64_t m = 0;
    int sig = 0, dropped = 0, places = 0, ndig = 0;
    bool point = false, bad = false;
    for (;; ++c) {
      if (digit(c)) {
        const int d = line[c] - '0';
        ++ndig;
        if (point) ++places;
        if (sig < 19) {
          if (m != 0 || d != 0) ++sig;
          m = m * 10 + uint64_t(d);
        } else {
          ++dropped;
        }
      } else if (c < len && line[c] == '.') {
        if (point) {
          bad = true;
          break;
        }
        point = true;
      } else {
        break;
      }
    }
    if (ndig == 0) bad = true;
    int ex = 0;
    if (!bad && in_set(c, "DEde")) {
      ++c;
      bool eneg = false;
      if (c < len && (line[c] == '+' || line[c] == '-')) eneg = line[c++] == '-';
      if (!digit(c)) bad = true;
      while (digit(c)) {
        if (ex < 100000) ex = ex * 10 + (line[c] - '0');
        ++c;
      }
      if (eneg) ex = -ex;
      if (!bad && in_set(c, ".DE")) {
        while (in_set(c, "0123456789.DE")) ++c;
        bad = true;
      }
    }
    if (bad) {
      fail("RDNUMB", "Incorrect real value.");
      return 0.0;
    }
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int e10 = ex + dropped - places;
    double v;
    if (m == 0) {
      v = 0.0;
    } else if (m < (uint64_t(1) << 53) && e10 >= -22 && e10 <= 22) {
      v = e10 >= 0 ? double(m) * pow10[e10] : double(m) / pow10[-e10];
    } else {
      char tmp[96];
      int n = 0;
      for (int k = start; k < c && n < 94; ++k) {
        const char ch = line[k];
        tmp[n++] = ch == 'D' || ch == 'd' ? 'E' : ch;
      }
      tmp[n] = '\0';
      v = std::fabs(std::strtod(tmp, nullptr));
    }
    // Beyond the double range the cell would carry Infinity into every
    // value computed from it: refused as the statement reader does.
    if (!std::isfinite(v)) {
      fail("RDNUMB", "Real value out of range.");
      return 0.0;
    }
    return neg ? -v : v;
  }

  // tbdata: the next cell by read code (converted in place: 11 to 5, 12
  // and 13 to 1).
  void data(int32_t& code, int32_t& iv, double& dv, char* text) {
    skip_blanks();
    if (c < len && line[c] == '~') {
      ++c;
      if (code == 11) code = 5;
      if (code == 12 || code == 13) code = 1;
      iv = kTbMissInt;
      dv = kTbNoValue;
      std::memset(text, ' ', 100);
      text[0] = '~';
      return;
    }
    switch (code) {
      case 1:
      case 2: iv = integer(); break;
      case 3:
      case 4:
        dv = real();
        // A single-precision cell has the smaller range of a float.
        if (code == 3 && !std::isfinite(float(dv))) {
          fail("RDNUMB", "Real value out of range.");
          dv = 0.0;
        }
        break;
      case 5: name(text, 100); break;
      case 11:
        code = 5;
        std::memset(text, ' ', 100);
        text[0] = c < len ? line[c] : ' ';
        ++c;
        break;
      case 12:
      case 13: {
        const bool hex = code == 13;
        code = 1;
        // The digits give the 32 bits of the cell; more bits are an error.
        const int first = c;
        uint64_t v = 0;
        for (;; ++c) {
          const char ch = c < len ? line[c] : ' ';
          int d = -1;
          if (ch >= '0' && ch <= (hex ? '9' : '7')) d = ch - '0';
          if (hex && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
          if (hex && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
          if (d < 0) break;
          if (v <= 0xFFFFFFFFu) v = v * (hex ? 16u : 8u) + uint64_t(d);
        }
        if (v > 0xFFFFFFFFu) {
          out_of_range(first, false);
          v = 0;
        }
        iv = int32_t(uint32_t(v));
        break;
      }
      default: break;
    }
  }
};

int kept_format(int code) { return code == 11 ? 5 : code == 12 || code == 13 ? 1 : code; }
int width_of(int format) { return format <= 3 ? 1 : format == 4 ? 2 : 4; }

// What the lines read so far have set up.
struct Layout {
  int nnames = 0, nforms = 0, nrows = 0, width = 0;
  bool data_seen = false, seg_seen = false;
  char text[101] = {};  // the last string cell read
};

// Drop a table of the same name and book the new TAB bank as current.
void book_table(const char* tname) {
  const std::string shown(tname, std::string_view(tname, 16).find_last_not_of(' ') + 1);
  for (int32_t l = tbcomm[kTbTabs]; l != 0; l = LQ(l)) {
    if (std::memcmp(&IQ(l + kTabName), tname, 16) == 0) {
      tbcomm[kTbCur] = l;
      tbdrop(tbcomm[kTbCur]);
      mzgarb(2, 0);  // as tbcrea: the replaced table's banks go at once
      aawarn("TBRTFS",
             "Table buffer already exists \"" + shown + "\" ---- previous version deleted.");
      break;
    }
  }
  mzbook(2, tbcomm[kTbCur], tbcomm.lnk.at(kTbTabs), 1, "TAB ", 9, 8, 10, 7, 0);
  const int32_t l = tbcomm[kTbCur];
  IQ(l + kTabHead) = 66;
  IQ(l + kTabTextCtl) = 69;
  std::memcpy(&IQ(l + kTabName), tname, 16);
  setbit(l, kTabOpen);
}

// The "*" line: column names into tbhedc and the CNAM bank.
void read_names(Reader& rd, Layout& lay) {
  int on_line = 0;
  for (;;) {
    char slot[20];
    rd.name(slot, 20);
    if (std::string_view(slot, 20).find_first_not_of(' ') == std::string_view::npos) {
      // A writer's continuation line follows a full line of names.
      const bool more = on_line == kItemsPerLine &&
                        (lay.nforms == 0 ? rd.look_ahead() == ' ' : lay.nnames < lay.nforms);
      if (more && rd.next()) {
        on_line = 0;
        continue;
      }
      break;
    }
    if (lay.nnames == kMaxCols) {
      rd.fail("TBRTFS", "Number of columns exceeds limit of 100.");
      break;
    }
    std::memcpy(tbhedc.slot[lay.nnames++], slot, 20);
    ++on_line;
  }
  int32_t lb = 0;
  mzbook(2, lb, tbcomm[kTbCur], -kTabCnam, "CNAM", 0, 0, 4 * lay.nnames, 5, 0);
  for (int j = 0; j < lay.nnames; ++j) std::memcpy(&IQ(lb + 1 + 4 * j), tbhedc.slot[j], 16);
  IQ(tbcomm[kTbCur] + kTabNcol) = lay.nnames;
}

// The "$" line: read codes and widths into tbhedf, kept formats into the
// CFRM bank and the word positions of the columns into CPOS.
void read_formats(Reader& rd, Layout& lay) {
  int32_t* codes = tbhedf.w;
  int on_line = 0;
  for (;;) {
    int32_t code = 0, w = 0;
    bool at_end = false;
    rd.form(code, w, at_end);
    if (code == 0) {
      const bool more = at_end && on_line == kItemsPerLine &&
                        (lay.nnames == 0 ? rd.look_ahead() == ' ' : lay.nforms < lay.nnames);
      if (more && rd.next()) {
        on_line = 0;
        continue;
      }
      break;
    }
    if (lay.nforms == kMaxCols) {
      rd.fail("TBRTFS", "Number of formats exceeds limit of 100.");
      break;
    }
    codes[lay.nforms] = code;
    codes[kThFormats + lay.nforms] = w;
    ++lay.nforms;
    ++on_line;
  }
  int32_t lb = 0;
  mzbook(2, lb, tbcomm[kTbCur], -kTabCfrm, "CFRM", 0, 0, lay.nforms, 2, 0);
  for (int j = 0; j < lay.nforms; ++j) IQ(lb + 1 + j) = kept_format(codes[j]);
  mzbook(2, lb, tbcomm[kTbCur], -kTabCpos, "CPOS", 0, 0, lay.nforms + 1, 2, 0);
  lay.width = 0;
  IQ(lb + 1) = 0;
  for (int j = 0; j < lay.nforms; ++j) {
    lay.width += width_of(kept_format(codes[j]));
    IQ(lb + 2 + j) = lay.width;
  }
  IQ(tbcomm[kTbCur] + kTabWidth) = lay.width;
}

// An "@" line: one descriptor with all its values.
void read_descriptor(Reader& rd, char* text) {
  char dname[20];
  rd.name(dname, 20);
  int32_t code = 0, w = 0, iv = 0;
  bool at_end = false;
  double dv = 0.0;
  rd.form(code, w, at_end);
  if (code == 0) return;
  std::memset(text, ' ', 100);
  rd.data(code, iv, dv, text);
  // Further values of the same format may follow, each after its
  // format (SURVEY writes three in one descriptor): all are kept.
  int nmore = 0;
  bool mixed = false;
  while (code >= 1 && code <= 4) {
    rd.skip_blanks();
    if (rd.c >= rd.len || rd.line[rd.c] != '%') break;
    int32_t more = 0, mw = 0;
    bool mend = false;
    rd.form(more, mw, mend);
    if (more == 0) break;
    int32_t mi = 0;
    double md = 0.0;
    rd.data(more, mi, md, text);
    if (more != code || nmore == kMaxDescValues) {
      mixed = true;
      break;
    }
    extra_i[nmore] = mi;
    extra_d[nmore] = md;
    ++nmore;
  }
  rd.skip_blanks();
  if ((mixed || rd.c < rd.len) && status.w[kStErr] == 0) {
    const std::string_view dn(dname, 16);
    aawarn("TBRTFS", "Descriptor \"" + std::string(dn.substr(0, dn.find_last_not_of(' ') + 1)) +
                         "\": text after its values ignored.");
  }
  tbpdsc(tbcomm[kTbCur], std::string_view(dname, 16), code, iv, dv, std::string_view(text, 100));
  if (nmore > 0 && tbcomm[kTbCurDesc] != 0) {
    const int per = code == 4 ? 2 : 1;
    mzpush(0, tbcomm[kTbCurDesc], 0, per * nmore, "");
    const int32_t d = tbcomm[kTbCurDesc];
    IQ(d + kDscCtl) = per * (nmore + 1) * 16 + code;
    for (int k = 0; k < nmore; ++k) {
      const int32_t at = d + kDscValue + per * (k + 1);
      if (code == 4)
        QD(at) = extra_d[k];
      else if (code == 3)
        Q(at) = float(extra_d[k]);
      else
        IQ(at) = extra_i[k];
    }
  }
}

// A "!Segment" line: the first sets up the segmented table, each makes its
// segment current.
void read_segment(Reader& rd, Layout& lay) {
  // "(8X,3I8)": blanks inside a field are ignored.
  int32_t v[3] = {0, 0, 0};
  bool ok = true;
  for (int f = 0; f < 3; ++f) {
    bool neg = false, any = false, sign_ok = true;
    for (int k = 8 + 8 * f; k < 16 + 8 * f && k < rd.len; ++k) {
      const char ch = rd.line[k];
      if (ch == ' ') continue;
      if ((ch == '+' || ch == '-') && !any && sign_ok) {
        neg = ch == '-';
        sign_ok = false;
      } else if (ch >= '0' && ch <= '9') {
        v[f] = v[f] * 10 + (ch - '0');
        any = true;
        sign_ok = false;
      } else {
        ok = false;
      }
    }
    if (neg) v[f] = -v[f];
  }
  rd.c = 8;
  // Counts that no table can have (none, negative, or more segment
  // keys than the store holds) make the line unreadable, not a store
  // request that ends the run.
  if (ok && !lay.seg_seen) {
    mzneed(2, 0, "");
    if (v[1] < 1 || v[2] < 1 || int64_t(v[1]) + 10 > int64_t(IQUEST(11)) / 2) ok = false;
  }
  if (!ok) {
    rd.fail("TBRTFS", "Segment line not readable.");
    return;
  }
  if (!lay.seg_seen) {
    if (lay.data_seen || lay.width == 0) {
      rd.fail("TBRTFS", "Header line out of order.");
      return;
    }
    lay.seg_seen = true;
    int32_t lb = 0;
    mzbook(2, lb, tbcomm[kTbCur], -kTabSkey, "SKEY", 0, 0, std::max(v[1], 0), 2, 0);
    IQ(tbcomm[kTbCur] + kTabNseg) = v[1];
    IQ(tbcomm[kTbCur] + kTabNrow) = v[2];
    tbbuff(v[2]);
  }
  tbseg(tbcomm[kTbCur], v[0], status.w[kStErr]);
  lay.nrows = 0;
}

// A data line: one row into its buffer; false when the rows must stop.
bool read_row(Reader& rd, Layout& lay) {
  if (lay.nnames == 0 || lay.nforms == 0) {
    rd.fail("TBRTFS", "Table header line missing.");
    return true;
  }
  if (lay.nnames != lay.nforms) {
    rd.fail("TBRTFS", "Numbers of names and formats are not the same.");
    return true;
  }
  if (!lay.seg_seen) lay.data_seen = true;
  if (!lay.seg_seen && lay.nrows == kTbMaxRows) {
    // one segment holds at most that many rows: segment lines are needed
    rd.fail("TBRTFS", "More than 64000 rows without segment lines.");
    return false;
  }
  ++lay.nrows;
  int32_t b = 0;
  if (lay.seg_seen) {
    tbset(tbcomm[kTbCur], lay.nrows, 3, b);
    if (b == 0) return true;
  } else {
    mzbook(2, b, tbcomm[kTbCur], -kTabBuff, "BUFF", 0, 0, lay.width, 0, 0);
    IQ(b + kBkIdn) = lay.nrows;
    setbit(b, kTbModified);
  }
  const int32_t* cpos = &IQ(LQ(tbcomm[kTbCur] - kTabCpos) + 1);
  int on_line = 0;
  for (int j = 0; j < lay.nforms; ++j) {
    if (on_line == kItemsPerLine) {
      // the rest of the row is on the writer's continuation line
      if (!rd.next()) break;
      on_line = 0;
    }
    int32_t code = tbhedf.w[j], iv = 0;
    double dv = 0.0;
    rd.data(code, iv, dv, lay.text);
    int32_t* wp = &IQ(b + cpos[j] + 1);
    switch (code) {
      case 1:
      case 2: *wp = iv; break;
      case 3: *wp = std::bit_cast<int32_t>(float(dv)); break;
      case 4: std::memcpy(wp, &dv, 8); break;
      default: std::memcpy(wp, lay.text, 16); break;
    }
    ++on_line;
  }
  return true;
}

// A table read without segment lines: one segment whose rows stay in
// store, keyed in the BKEY bank in the order read.
void key_rows(int nrows) {
  int32_t l = tbcomm[kTbCur];
  int32_t lb = 0;
  mzbook(2, lb, l, -kTabSkey, "SKEY", 0, 0, 1, 2, 0);
  l = tbcomm[kTbCur];
  IQ(l + kTabNseg) = 1;
  IQ(l + kTabNrow) = nrows;
  LQ(l - kTabLast) = LQ(l - kTabBuff);
  reverse_chain(l - kTabBuff);
  int32_t lkey = 0;
  mzbook(2, lkey, l, -kTabBkey, "BKEY", nrows, 0, nrows, 2, 0);
  IQ(lkey + kBkIdn) = 1;
  l = tbcomm[kTbCur];
  for (int32_t b = LQ(l - kTabBuff); b != 0; b = LQ(b)) LQ(lkey - IQ(b + kBkIdn)) = b;
  setbit(l, kTabHasBuf);
}

}  // namespace

void tbrtfs(std::string_view name, int stream) {
  char tname[16];
  std::memset(tname, ' ', 16);
  std::memcpy(tname, name.data(), std::min<size_t>(name.size(), 16));
  book_table(tname);
  const int32_t saved_err = status.w[kStErr];
  status.w[kStErr] = 0;

  static Reader rd;  // two line buffers: kept out of the stack
  rd = Reader();
  rd.stream = stream;
  Layout lay;
  while (rd.next()) {
    const char first = rd.len > 0 ? rd.line[0] : ' ';
    if (first == '*' || first == '$') {
      rd.c = 1;
      if (lay.data_seen || lay.seg_seen) {
        rd.fail("TBRTFS", "Header line out of order.");
      } else if ((first == '*' ? lay.nnames : lay.nforms) > 0) {
        rd.fail("TBRTFS", "Redundant header line.");
      } else if (first == '*') {
        read_names(rd, lay);
      } else {
        read_formats(rd, lay);
      }
    } else if (first == '@') {
      rd.c = 1;
      read_descriptor(rd, lay.text);
    } else if (first == '!' && rd.len >= 8 && std::memcmp(rd.line + 1, "Segment", 7) == 0) {
      read_segment(rd, lay);
    } else if (first == '!' || first == '%' || first == '#') {
      continue;
    } else {
      rd.c = 0;
      if (!read_row(rd, lay)) break;
    }
  }

  const bool failed = status.w[kStErr] != 0;
  status.w[kStErr] = saved_err | (failed ? 1 : 0);
  if (failed) {
    tbdrop(tbcomm[kTbCur]);
    return;
  }
  reverse_chain(tbcomm[kTbCur] - kTabDesc);
  if (!lay.seg_seen) key_rows(lay.nrows);
}
