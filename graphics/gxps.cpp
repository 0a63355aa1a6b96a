// PostScript and EPS writer: gxwpep (opening and closing part), gxwclr
// (page break), gxwpl (path), gxwpm (markers), gxwtx (text), mydtime.
//
// Coordinates are integers in quarter points: the setup scales by 0.25 and
// the stored GKS window fills the BoundingBox (in landscape the window's x
// runs up the page). Records are written without trailing blanks unless
// noted; no record is longer than 72 characters.
#include "graphics/gx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/fio.h"

namespace {

int last_type = 0;    // type given to the last opening part
std::string pending;  // page record written before the next path or text

// How the next text joins the last one (gxwjoin).
struct Join {
  bool from_last = false, more = false;
  float x = 0, y = 0;
};
Join join;

int unit() { return std::abs(gxcomi.iopt[kGxImetun]); }

void rec(std::string_view s, bool keep_blanks = false) {
  if (!keep_blanks)
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  static const fio::Format& fa = fio::format("(a)");
  fio::write(unit(), fa, {s});
}

// Append v right-justified in w columns (w at least the digits).
inline int put_int(char* p, int w, int32_t v) {
  char d[16];
  int n = 0;
  uint32_t u = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
  do d[n++] = char('0' + u % 10), u /= 10;
  while (u);
  if (v < 0) d[n++] = '-';
  int pad = std::max(0, w - n);
  for (int i = 0; i < pad; ++i) p[i] = ' ';
  for (int i = 0; i < n; ++i) p[pad + i] = d[n - 1 - i];
  return pad + n;
}

void flush_pending() {
  if (pending.empty()) return;
  rec(pending);
  pending.clear();
}

// The current colour's name, without trailing blanks (no copy: paths are
// written per marker).
std::string_view colname() {
  int k = std::clamp(vi11i.icol, 1, 6);
  std::string_view s(vi11c.colnam[k - 1], 16);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool landscape() { return gxcomi.orient == 2; }

// Width factor of the device font along the text's baseline. The stroke
// font advances with the page length that the window spans along the
// baseline, so on a page that is not square its vertical text is narrower
// or wider than its horizontal text. The device font's sizes fit the stroke
// font for horizontal text; other directions are widened or narrowed by
// the ratio of those page lengths, so that pieces placed at stroke-font
// positions (an index after its letter) neither overlap nor gape.
float widening() {
  const int32_t* b = gxcomi.bbox;
  float across = float(b[2] - b[0]), up = float(b[3] - b[1]);
  float lx = landscape() ? up : across, ly = landscape() ? across : up;
  float un = std::hypot(gksatt.chupx, gksatt.chupy);
  if (!(un > 0) || !(lx > 0)) return 1.0f;
  float bx = gksatt.chupy / un, by = -gksatt.chupx / un;
  float k = std::hypot(lx * bx, ly * by) / lx;
  return k == k && k > 0.01f ? std::min(k, 100.0f) : 1.0f;
}

// Keep a coordinate where an int and the 72-column path records hold it.
inline float clamp7(float v) { return v == v ? std::clamp(v, -1.0e7f, 1.0e7f) : 0.0f; }

constexpr const char* kDash[4] = {"[] 0 sd", "[20] 0 sd", "[2 10] 0 sd", "[20 10 2 10] 0 sd"};
struct Font {
  const char* name;
  float size;
};
constexpr Font kFonts[12] = {{"/Times-Italic", 1030},         {"/Times-Bold", 1000},
                             {"/Times-BoldItalic", 1025},     {"/Helvetica", 930},
                             {"/Helvetica-Oblique", 930},     {"/Helvetica-Bold", 930},
                             {"/Helvetica-BoldOblique", 930}, {"/Courier", 1205},
                             {"/Courier-Oblique", 1205},      {"/Courier-Bold", 1170},
                             {"/Courier-BoldOblique", 1165},  {"/Symbol", 1005}};

// Marker shapes: up to four point lists per symbol, closed lists repeat
// their first point.
struct Shape {
  int nlists;
  int n[4];
  float dx[4][9], dy[4][9];
};

Shape octagon(float r) {
  float t = r * 0.41421356f;
  if (r == 0.0005f) t = 0.0002071068f;
  if (r == 0.005f) t = 0.002071067f;
  Shape s{};
  s.nlists = 1;
  s.n[0] = 9;
  const float px[9] = {-r, -r, -t, t, r, r, t, -t, -r};
  const float py[9] = {-t, t, r, r, t, -t, -r, -r, -t};
  std::copy(px, px + 9, s.dx[0]);
  std::copy(py, py + 9, s.dy[0]);
  return s;
}

Shape lines(std::initializer_list<float> v) {
  Shape s{};
  const float* p = v.begin();
  s.nlists = int(v.size()) / 4;
  for (int i = 0; i < s.nlists; ++i) {
    s.n[i] = 2;
    s.dx[i][0] = p[4 * i];
    s.dy[i][0] = p[4 * i + 1];
    s.dx[i][1] = p[4 * i + 2];
    s.dy[i][1] = p[4 * i + 3];
  }
  return s;
}

const Shape& shape(int s) {
  constexpr float d = 0.005f;
  static const Shape shapes[5] = {
      octagon(0.0005f),
      lines({-d, 0, d, 0, 0, d, 0, -d}),
      lines({-d, 0, d, 0, 0, d, 0, -d, -d, -d, d, d, -d, d, d, -d}),
      octagon(0.005f),
      lines({-d, -d, d, d, -d, d, d, -d}),
  };
  return shapes[s - 1];
}

// v right-justified in w columns, with at least one blank in front: wider
// values no longer run into the text before them.
std::string fld(int64_t v, int w) {
  char b[32];
  std::snprintf(b, sizeof b, "%*lld", w, static_cast<long long>(v));
  std::string s = b;
  if (s[0] != ' ') s.insert(s.begin(), ' ');
  return s;
}

}  // namespace

void mydtime(int& year, int& month, int& day, int& hour, int& minute, int& second) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  year = tm.tm_year % 100;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
}

void gxwmap(float x, float y, int32_t& ix, int32_t& iy) {
  const int32_t* b = gxcomi.bbox;
  const float* w = gksdev.wn;
  if (!landscape()) {
    float fx = float(4 * (b[2] - b[0])) / (w[1] - w[0]);
    float fy = float(4 * (b[3] - b[1])) / (w[3] - w[2]);
    ix = int32_t(clamp7(float(4 * b[0]) + (x - w[0]) * fx + 0.5f));
    iy = int32_t(clamp7(float(4 * b[1]) + (y - w[2]) * fy + 0.5f));
  } else {
    float fy = float(4 * (b[3] - b[1])) / (w[1] - w[0]);
    float fx = float(4 * (b[2] - b[0])) / (w[3] - w[2]);
    iy = int32_t(clamp7(float(4 * b[1]) + (x - w[0]) * fy + 0.5f));
    ix = 4 * b[2] - int32_t(clamp7((y - w[2]) * fx + 0.5f));
  }
}

void gxwpep(int u, int type) {
  if (u < 1) {
    if (last_type == 113) {
      rec("$VI11psEnd showpage");
      rec("%%EOF");
    } else {
      if (gxcomi.drawn) {
        jclrwk(0, 1);
        gxcomi.drawn = 0;
      }
      rec("%%Trailer");
      rec("end");
      rec("%%EOF");
    }
    return;
  }
  last_type = type;
  bool eps = type == 113;
  int yy, mo, dd, hh, mi, ss;
  mydtime(yy, mo, dd, hh, mi, ss);
  char line[128];
  fio::write(u, "(a)", {eps ? "%!PS-Adobe-2.0 EPSF-2.0" : "%!PS-Adobe-2.0"});
  std::string_view fn(gxcomc.fname, 59);
  rec(std::string("%%Title: ") + std::string(fn));
  rec("%%Creator: vi11 version 1.50");
  std::snprintf(line, sizeof line, "%%%%CreationDate: %02d/%02d/%02d %02d:%02d", yy, mo, dd, hh,
                mi);
  rec(line);
  rec(gxcomi.orient == 2 ? "%%Orientation: Landscape" : "%%Orientation: Portrait");
  // Four columns a value, wider ones keep a blank in front.
  std::string bb = "%%BoundingBox:";
  for (int k = 0; k < 4; ++k) bb += fld(gxcomi.bbox[k], 4);
  rec(bb);
  rec(eps ? "%%Pages: 0" : "%%Pages: (atend)");
  rec("%%EndComments");
  constexpr const char* dict[24] = {"/$VI11psDict 200 dict def",
                                    "$VI11psDict begin",
                                    "$VI11psDict /mtrx matrix put /l {lineto} bind def",
                                    "/m {moveto} bind def /s {stroke} bind def",
                                    "/n {newpath} bind def /gs {gsave} bind def",
                                    "/gr {grestore} bind def /clp {closepath} bind def",
                                    "/t {translate} bind def /sd {setdash} bind def",
                                    "/fft {findfont} bind def /col-1 {} def /r {rotate} bind def",
                                    "/sf {scalefont setfont} bind def /sw {stringwidth} bind def",
                                    "/stwn { /fs exch def /fn exch def /text exch def fn findfont",
                                    "fs sf text sw pop xs add /xs exch def} bind def",
                                    "/black {0 0 0 setrgbcolor} bind def",
                                    "/blue {0 0 1 setrgbcolor} bind def",
                                    "/green {0 1 0 setrgbcolor} bind def",
                                    "/cyan {0 1 1 setrgbcolor} bind def",
                                    "/red {1 0 0 setrgbcolor} bind def",
                                    "/magenta {1 0 1 setrgbcolor} bind def",
                                    "/yellow {1 1 0 setrgbcolor} bind def",
                                    "/white {1 1 1 setrgbcolor} bind def",
                                    "        end",
                                    "/$VI11psBegin",
                                    "     {$VI11psDict begin /$VI11psEnteredState save def} def",
                                    "/$VI11psEnd {$VI11psEnteredState restore end} def",
                                    "%%EndProlog"};
  for (const char* d : dict) rec(d);
  rec("$VI11psBegin");
  rec("0 setlinecap 0 setlinejoin");
  rec(fio::sformat("(2f7.3, ' scale')", {0.25f, 0.25f}));
  rec("");
  pending.clear();
  if (!eps) {
    ++gxcomi.pagecnt;
    rec(fio::sformat("('%%Page: number',i5)", {gxcomi.pagecnt}));
  }
}

void gxwclr(int, int) {
  rec("gs showpage gr");
  ++gxcomi.pagecnt;
  pending = fio::sformat("('%%Page: number',i6)", {gxcomi.pagecnt});
}

void gxwpl(int n, const float* x, const float* y, int fill) {
  flush_pending();
  // The line width record changes rarely: made again only then.
  static char line[96];
  static float lw_last = -1.0f;
  static int lt_last = 0;
  int lt = std::clamp(gksatt.ln, 1, 4);
  if (gksatt.lwsc != lw_last || lt != lt_last) {
    double lw = std::clamp(double(0.75f * gksatt.lwsc), -99.0, 999.0);
    std::snprintf(line, sizeof line, "%6.3f setlinewidth %-24s", lw, kDash[lt - 1]);
    lw_last = gksatt.lwsc;
    lt_last = lt;
  }
  rec(line, true);
  char buf[80];
  int len = 0;
  std::string_view c = colname();
  std::memcpy(buf, c.data(), c.size());
  len = int(c.size());
  for (int i = 0; i < n; ++i) {
    int32_t ix, iy;
    gxwmap(x[i], y[i], ix, iy);
    int w = int(
        std::max(std::log10(float(std::abs(ix)) + 1.0f), std::log10(float(std::abs(iy)) + 1.0f)) +
        3.0f);
    if (i > 0 && (len > 56 || len + 2 * w + 2 > 72)) {
      rec(std::string_view(buf, len));
      len = 0;
    }
    if (i == 0) buf[len++] = ' ', buf[len++] = 'n';
    len += put_int(buf + len, w, ix);
    len += put_int(buf + len, w, iy);
    buf[len++] = ' ';
    buf[len++] = i == 0 ? 'm' : 'l';
  }
  if (len > 0) rec(std::string_view(buf, len));
  static const std::string plain = "col-1 s" + std::string(33, ' ');
  static const std::string filled = "fill " + plain;
  rec(fill ? filled : plain, true);
}

void gxwpm(int n, const float* x, const float* y) {
  int s = (std::max(gksdev.mk, 1) - 1) % 5 + 1;
  bool filled = s == 1;
  const Shape& sh = shape(s);
  float xf = (gksdev.wn[1] - gksdev.wn[0]) * gksdev.mksc;
  float yf = (gksdev.wn[3] - gksdev.wn[2]) * gksdev.mksc;
  float aspect = gxcomr.xmetaf != 0.0f ? gxcomr.ymetaf / gxcomr.xmetaf : 1.0f;
  bool x11 = gxcomi.iopt[kGxInterm] > 0, ps = gxcomi.iopt[kGxIpseps] != 0;
  float px[9], py[9];
  for (int i = 0; i < n; ++i) {
    for (int l = 0; l < sh.nlists; ++l) {
      int m = sh.n[l];
      if (x11) {
        for (int j = 0; j < m; ++j) {
          px[j] = x[i] + xf * sh.dx[l][j];
          py[j] = y[i] + yf * sh.dy[l][j];
        }
        if (filled)
          wfa(m, px, py);
        else
          wpl(m, px, py);
      }
      if (ps) {
        for (int j = 0; j < m; ++j) {
          px[j] = x[i] + aspect * xf * sh.dx[l][j];
          py[j] = y[i] + yf * sh.dy[l][j];
        }
        gxwpl(m, px, py, filled ? 1 : 0);
      }
    }
  }
}

void gxwjoin(bool from_last, float x, float y, bool more) { join = {from_last, more, x, y}; }

void gxwtx(float x, float y, std::string_view text) {
  flush_pending();
  const Join jn = join;
  join = Join{};
  // The text with "(", ")" and "\" escaped, so that the string always closes;
  // its trailing blanks only when a text joined to it follows.
  int last = int(text.size());
  if (!jn.more)
    while (last > 0 && text[last - 1] == ' ') --last;
  last = std::min(last, 120);
  std::string t;
  for (int i = 0; i < last; ++i) {
    char c = text[i];
    if (c == '(' || c == ')' || c == '\\') t += '\\';
    t += c;
  }
  int64_t af = std::abs(int64_t(gksatt.txfont));
  int f = int(std::min<int64_t>(af, 12));
  if (f > 11) f = 12;
  if (f < 2) f = 1;
  const Font& font = kFonts[f - 1];
  float deg = 45.0f / 0.7853982f;
  float ang = std::atan2(-gksatt.chupx, gksatt.chupy) * deg;
  int a = ang == ang ? int(std::lround(ang)) : 0;
  if (landscape()) a += 90;
  const float* w = gksdev.wn;
  float sz = 0.5f + 4.0f * font.size * gksatt.chh / (w[3] - w[2]);
  int s = int(sz == sz ? std::clamp(sz, -1.0e6f, 1.0e6f) : 0.0f);
  int32_t ix, iy;
  gxwmap(x, y - 0.25f * float(5 - gksatt.txalv) * gksatt.chh, ix, iy);
  float k = widening();
  bool narrow = std::fabs(k - 1.0f) > 0.005f;
  int h = gksatt.txalh;
  char line[160];
  if (h == 2 || h == 3) {
    rec("/xs 0 def");
    rec("(" + t + ")");
    rec(std::string(font.name) + fld(s, 6) + " stwn");
    if (narrow) {
      std::snprintf(line, sizeof line, "/xs xs %.4f mul def", double(k));
      rec(line);
    }
  }
  // A text joined to the last one (left-aligned) starts at the current
  // point, where the last one's show left it, moved by the difference of
  // its place and the place where the last one's stroke text ended; the
  // origin goes there, its coordinates stay on the stack for the way back.
  const bool joined = jn.from_last && h != 2 && h != 3;
  if (joined) {
    int32_t jx, jy;
    gxwmap(jn.x, jn.y, jx, jy);
    std::snprintf(line, sizeof line, " rmoveto currentpoint 2 copy t %5d r", a);
    rec(std::string(colname()) + fld(int64_t(ix) - jx, 5) + fld(int64_t(iy) - jy, 5) + line);
  } else {
    const char* shift = h == 2 ? " xs 2 div neg 0 t 0 0 m" : h == 3 ? " xs neg 0 t 0 0 m" : "";
    std::snprintf(line, sizeof line, " t %5d r%s", a, shift);
    rec(std::string(colname()) + fld(ix, 5) + fld(iy, 5) + line);
  }
  if (narrow)
    std::snprintf(line, sizeof line, " fft [%.1f 0 0 %d 0 0] makefont setfont 0 0 m", double(k) * s,
                  s);
  else
    std::snprintf(line, sizeof line, " fft %6d sf 0 0 m", s);
  rec(std::string(font.name) + line);
  rec("(" + t + ")");
  const char* back = h == 2 ? " xs 2 div 0 t 0 0 m" : h == 3 ? " xs 0 t 0 0 m" : "";
  std::snprintf(line, sizeof line, "show%s%6d r", back, -a);
  if (joined)
    rec(std::string(line) + " neg exch neg exch t");
  else
    rec(line + fld(-int64_t(ix), 6) + fld(-int64_t(iy), 6) + " t");
}
