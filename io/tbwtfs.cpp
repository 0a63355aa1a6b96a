// The TFS writer tbwtfs: the names line, the formats line, one line per
// descriptor, "!Segment" lines and one line per row, with missing values
// as "~". Opens the table into tbcomm word 6 with one row buffer and
// closes it at the end. Lines of more than 50 items continue on lines that
// start with one blank, as the reader expects.
//
// Every file written reads back to the same table: a quote or backslash in
// a string is doubled and a string column is widened (with its "%nns"
// format) when a cell needs more than 18 characters; exponents of three
// digits keep their "E"; an integer wider than its I8 field is written in
// full; text descriptor widths take as many digits as they need; a
// segment whose row 1 was never written still gets its "!Segment" line;
// a descriptor read with several values writes them all.
//
// The number editing here is Fortran's G and I editing, done inline for
// speed (the row loop is the hot path: one snprintf per real cell).
#include "io/tb.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/iolang.h"
#include "platform/fio.h"

namespace {

constexpr int kMaxCols = 100;
constexpr int kItemsPerLine = 50;

// Fortran Iw editing of v into out (no terminator); returns its length,
// w, or more when the value needs more room (written in full).
int edit_i(char* out, int w, int32_t v) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d", int(v));
  if (n >= w) {
    std::memcpy(out, buf, size_t(n));
    return n;
  }
  std::memset(out, ' ', size_t(w - n));
  std::memcpy(out + w - n, buf, size_t(n));
  return w;
}

// Right-justify s in a field of w characters; asterisks when it does not
// fit. A leading "0" before the point is dropped first when that makes it
// fit, as Fortran does.
void justify(char* out, int w, const char* s, int n) {
  if (n > w) {
    const char* z = s;
    if (*z == '-') ++z;
    if (z[0] == '0' && z[1] == '.') {
      char t[64];
      int m = 0;
      for (int i = 0; i < n; ++i)
        if (s + i != z) t[m++] = s[i];
      if (m <= w) {
        justify(out, w, t, m);
        return;
      }
    }
    std::memset(out, '*', size_t(w));
    return;
  }
  std::memset(out, ' ', size_t(w - n));
  std::memcpy(out + w - n, s, size_t(n));
}

// Fortran Gw.d editing of x into out[0..w). single: x is a single-precision
// value, whose test against 10**d is made in single precision (so the float
// nearest 1E12 counts as reaching it).
void edit_g(char* out, int w, int d, double x, bool single = false) {
  char s[64];
  int n = 0;
  if (std::isnan(x) || std::isinf(x)) {
    const char* t = std::isnan(x) ? "NaN" : x < 0 ? "-Infinity" : "Infinity";
    justify(out, w, t, int(std::strlen(t)));
    return;
  }
  const bool neg = std::signbit(x);
  char e[40];
  int k = 1;
  if (x == 0.0) {
    std::memset(e, '0', size_t(d));
  } else {
    // d significant digits, correctly rounded: e = "D.DDDDE+pp"
    std::snprintf(e, sizeof e, "%.*E", d - 1, std::fabs(x));
    char digits[40];
    digits[0] = e[0];
    std::memcpy(digits + 1, e + 2, size_t(d - 1));
    const char* ep = std::strchr(e, 'E');
    k = std::atoi(ep + 1) + 1;
    std::memcpy(e, digits, size_t(d));
  }
  if (neg) s[n++] = '-';
  const float ten_d = d == 12 ? 1e12f : d == 6 ? 1e6f : float(std::pow(10.0, d));
  const bool top = single && float(std::fabs(x)) >= ten_d;
  if (x == 0.0 || (k >= 0 && k <= d && !top)) {
    // fixed form: F(w-4).(d-k), then four blanks
    const int kk = x == 0.0 ? 1 : k;
    if (kk == 0) {
      s[n++] = '0';
    } else {
      std::memcpy(s + n, e, size_t(kk));
      n += kk;
    }
    s[n++] = '.';
    std::memcpy(s + n, e + kk, size_t(d - kk));
    n += d - kk;
    justify(out, w - 4, s, n);
    std::memset(out + w - 4, ' ', 4);
    return;
  }
  // exponent form: 0.DDDD E+kk, three-digit exponents keep their E
  s[n++] = '0';
  s[n++] = '.';
  std::memcpy(s + n, e, size_t(d));
  n += d;
  n += std::snprintf(s + n, sizeof s - size_t(n), "E%c%02d", k < 0 ? '-' : '+', std::abs(k));
  justify(out, w, s, n);
}

// Quoted string cell: a quote or backslash doubled.
int quote(char* out, const char* text, int len) {
  while (len > 0 && text[len - 1] == ' ') --len;
  int n = 0;
  out[n++] = '"';
  for (int i = 0; i < len; ++i) {
    if (text[i] == '"' || text[i] == '\\') out[n++] = text[i];
    out[n++] = text[i];
  }
  out[n++] = '"';
  return n;
}

// One output line with its continuation after every 50 items.
struct Line {
  std::string buf;
  int items = 0;
  int stream = 0;
  void start(char lead) {
    buf.clear();
    buf.push_back(lead);
    items = 0;
  }
  // Append one item of width w (text longer than w is kept whole).
  void item(const char* text, int n, int w) {
    if (items == kItemsPerLine) {
      emit();
      buf.clear();
      items = 0;
    }
    buf.push_back(' ');
    buf.append(text, size_t(n));
    if (n < w) buf.append(size_t(w - n), ' ');
    ++items;
  }
  // A failed write is remembered; the writer stops at the next row.
  bool failed = false;
  void emit() {
    static const fio::Format& fa = fio::format("(a)");
    if (fio::write(stream, fa, {std::string_view(buf)}) != 0) failed = true;
  }
};

// The columns as written: kept format, word position and field width.
struct Columns {
  int ncol = 0;
  bool dbl = false;  // reals in double precision (OPTION, DOUBLE)
  bool has_text = false;
  int fmt[kMaxCols], pos[kMaxCols], wid[kMaxCols];
};

// Formats, positions and widths of the columns of table l, with the names
// and formats in tbhedc and tbhedf.
void lay_out(int32_t l, Columns& cols) {
  const char* cnam = reinterpret_cast<const char*>(&IQ(LQ(l - kTabCnam) + 1));
  for (int j = 0; j < cols.ncol; ++j) {
    cols.fmt[j] = IQ(LQ(l - kTabCfrm) + 1 + j);
    cols.pos[j] = IQ(LQ(l - kTabCpos) + 1 + j);
    int len = 16;
    while (len > 0 && cnam[16 * j + len - 1] == ' ') --len;
    const int f = cols.fmt[j];
    cols.wid[j] = f <= 2   ? std::max(len, 8)
                  : f == 3 ? std::max(len, cols.dbl ? 20 : 14)
                  : f == 4 ? std::max(len, 20)
                           : 18;
    if (f == kTbText) cols.has_text = true;
    tbhedf.w[j] = f;
    tbhedf.w[kThFormats + j] = cols.wid[j];
    std::memset(tbhedc.slot[j], ' ', 20);
    std::memcpy(tbhedc.slot[j], cnam + 16 * j, 16);
  }
}

// Widen string columns whose cells need it (quotes and backslashes); false
// when a segment or row does not read back.
bool widen_text(int32_t l, int nseg, int nrow, int32_t errors0, Columns& cols) {
  char cell[64];
  for (int s = 1; s <= nseg; ++s) {
    int32_t bad = 0;
    tbseg(l, s, bad);
    if (status.w[kStFail] != errors0) return false;
    if (bad) continue;
    for (int r = 1; r <= nrow; ++r) {
      int32_t b = 0;
      tbset(l, r, 1, b);
      if (status.w[kStFail] != errors0) return false;
      if (b == 0) continue;
      for (int j = 0; j < cols.ncol; ++j)
        if (cols.fmt[j] == kTbText) {
          const char* t = reinterpret_cast<const char*>(&IQ(b + cols.pos[j] + 1));
          if (std::memchr(t, '"', 16) || std::memchr(t, '\\', 16))
            cols.wid[j] = std::max(cols.wid[j], quote(cell, t, 16));
        }
    }
  }
  return true;
}

// The "*" names line and the "$" formats line (formats kept in tbhedc).
void write_header(Line& out, const Columns& cols) {
  out.start('*');
  for (int j = 0; j < cols.ncol; ++j)
    out.item(tbhedc.slot[j], std::min(cols.wid[j], 20), cols.wid[j]);
  out.emit();
  out.start('$');
  for (int j = 0; j < cols.ncol; ++j) {
    char f[20];
    int n = 0;
    if (cols.fmt[j] <= 2)
      n = std::snprintf(f, sizeof f, "%%hd");
    else if (cols.fmt[j] == 3)
      n = std::snprintf(f, sizeof f, cols.dbl ? "%%le" : "%%e");
    else if (cols.fmt[j] == 4)
      n = std::snprintf(f, sizeof f, "%%le");
    else
      n = std::snprintf(f, sizeof f, "%%%02ds", cols.wid[j] - 2);
    std::memset(tbhedc.slot[kThFormats + j], ' ', 20);
    std::memcpy(tbhedc.slot[kThFormats + j], f, size_t(n));
    out.item(f, std::min(n, cols.wid[j]), cols.wid[j]);
  }
  out.emit();
}

// One "@" line for the DESC bank d.
void write_descriptor(Line& out, int32_t d, bool dbl) {
  std::string t = "@ ";
  t.append(reinterpret_cast<const char*>(&IQ(d + kDscName)), 16);
  const int32_t cw = IQ(d + kDscCtl);
  const int type = cw % 16;
  char v[32];
  // A numeric descriptor may hold several values (a file that had
  // them); each is written with its format.
  const int per = type == 4 ? 2 : 1;
  const int nval = type >= 1 && type <= 4 ? std::max(1, (cw / 16) / per) : 0;
  for (int k = 0; k < nval; ++k) {
    const int32_t at = d + kDscValue + per * k;
    if (type == 1 || type == 2) {
      const int32_t iv = IQ(at);
      if (iv == kTbMissInt) {
        t += " %hd  ~";
      } else {
        t += " %hd  ";
        t.append(v, size_t(edit_i(v, 8, iv)));
      }
    } else if (type == 3) {
      const double x = float(Q(at));
      if (x > kTbMissReal) {
        t += " %e   ~";
      } else if (dbl) {
        t += " %le  ";
        edit_g(v, 20, 12, x, true);
        t.append(v, 20);
      } else {
        t += " %e   ";
        edit_g(v, 12, 6, x, true);
        t.append(v, 12);
      }
    } else {
      const double x = QD(at);
      if (x > kTbMissReal) {
        t += " %le  ~";
      } else {
        t += " %le  ";
        edit_g(v, 20, 12, x);
        t.append(v, 20);
      }
    }
  }
  if (nval == 0) {
    const int chars = 4 * (cw / 16);
    const char* txt = reinterpret_cast<const char*>(&IQ(d + kDscValue));
    int len = chars;
    while (len > 0 && txt[len - 1] == ' ') --len;
    std::snprintf(v, sizeof v, " %%%02ds ", chars);
    t += v;
    if (len == 1 && txt[0] == '~') {
      t += "~";
    } else {
      char q[2 * 100 + 2];
      t.append(q, size_t(quote(q, txt, len)));
    }
  }
  out.buf = t;
  out.emit();
}

// One cell of kept format f at wp into cell; returns its length.
int edit_cell(char* cell, int f, const int32_t* wp, bool dbl) {
  int n = 0;
  switch (f) {
    case 1:
    case 2:
      if (*wp == kTbMissInt) {
        std::memcpy(cell, "       ~", 8);
        n = 8;
      } else {
        n = edit_i(cell, 8, *wp);
      }
      break;
    case 3: {
      const double x = std::bit_cast<float>(*wp);
      if (x > kTbMissReal) {
        std::memcpy(cell, "   ~", 4);
        n = 4;
      } else {
        n = dbl ? 20 : 14;
        edit_g(cell, n, dbl ? 12 : 6, x, true);
      }
      break;
    }
    case 4: {
      double x;
      std::memcpy(&x, wp, 8);
      if (x > kTbMissReal) {
        std::memcpy(cell, "   ~", 4);
        n = 4;
      } else {
        n = 20;
        edit_g(cell, 20, 12, x);
      }
      break;
    }
    default: n = quote(cell, reinterpret_cast<const char*>(wp), 16); break;
  }
  return n;
}

// The rows, segment by segment; they stop where a segment or row does not
// read back or a line could not be written.
void write_rows(Line& out, int32_t l, int nseg, int nrow, int32_t errors0, const Columns& cols) {
  char cell[64];
  for (int s = 1; s <= nseg; ++s) {
    int32_t bad = 0;
    tbseg(l, s, bad);
    if (status.w[kStFail] != errors0) return;
    if (bad) continue;
    bool headed = false;
    for (int r = 1; r <= nrow; ++r) {
      int32_t b = 0;
      tbset(l, r, 1, b);
      if (status.w[kStFail] != errors0 || out.failed) return;
      if (b == 0) continue;
      // The segment line stands before the segment's first row, also when
      // that is not row 1, so that its rows are read back into it.
      if (!headed && nseg > 1) {
        headed = true;
        char seg[64];
        std::snprintf(seg, sizeof seg, "!Segment%8d%8d%8d", s, nseg, nrow);
        out.buf = seg;
        out.emit();
      }
      out.start(' ');
      for (int j = 0; j < cols.ncol; ++j) {
        int n = edit_cell(cell, cols.fmt[j], &IQ(b + cols.pos[j] + 1), cols.dbl);
        // The cell is cut to the column's width: only trailing blanks of
        // the real fields fall away there.
        if (n > cols.wid[j]) {
          int m = n;
          while (m > cols.wid[j] && cell[m - 1] == ' ') --m;
          n = m;
        }
        out.item(cell, n, cols.wid[j]);
      }
      out.emit();
    }
  }
}

}  // namespace

void tbwtfs(std::string_view name, int stream) {
  char tname[16];
  std::memset(tname, ' ', 16);
  std::memcpy(tname, name.data(), std::min<size_t>(name.size(), 16));
  // A row or key bank that does not read back from the paging file (an
  // error of the table store) ends the write: the file would lose rows.
  const int32_t errors0 = status.w[kStFail];
  tbopen(tname, 1, tbcomm[kTbWrite]);
  if (tbcomm[kTbWrite] == 0) return;
  if (status.w[kStFail] != errors0) return tbclos(tbcomm[kTbWrite]);
  const int32_t l = tbcomm[kTbWrite];
  Columns cols;
  cols.ncol = IQ(l + kTabNcol);
  if (cols.ncol > kMaxCols) {
    char line[120];
    std::snprintf(line, sizeof line, "Table \"%.*s\" has %d columns, at most %d can be written.",
                  int(std::string_view(tname, 16).find_last_not_of(' ') + 1), tname, cols.ncol,
                  kMaxCols);
    aafail("TBWTFS", line);
    tbclos(tbcomm[kTbWrite]);
    return;
  }
  cols.dbl = optlog.w[kOptDouble];
  const int nseg = IQ(l + kTabNseg), nrow = IQ(l + kTabNrow);
  lay_out(l, cols);
  if (cols.has_text && !widen_text(l, nseg, nrow, errors0, cols)) return tbclos(tbcomm[kTbWrite]);
  Line out;
  out.stream = stream;
  write_header(out, cols);
  // Descriptors from the head of the chain.
  for (int32_t d = LQ(l - kTabDesc); d != 0; d = LQ(d)) write_descriptor(out, d, cols.dbl);
  write_rows(out, l, nseg, nrow, errors0, cols);
  tbclos(tbcomm[kTbWrite]);
}
