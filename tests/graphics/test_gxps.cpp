// Graphics package through its PostScript writer: file names, headers,
// bounding boxes, the page records, the mapping, paths in pieces, text
// records, EPS numbering, the frame's windows, and spline curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gx.h"
#include "platform/fio.h"

namespace {

std::vector<std::string> lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> v;
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

int count(const std::vector<std::string>& v, const std::string& what) {
  int n = 0;
  for (const auto& l : v) n += l.find(what) != std::string::npos;
  return n;
}

// A fresh package on a PostScript (1) or EPS (2) file named name.
void start(const char* name, int kind, float xs = 27, float ys = 19) {
  gxsdef("OPTION", 0);
  gxsvar("SMETNM", 0, 0, name);
  gxsvar("IMETUN", 16, 0, " ");
  gxsvar("IPSEPS", kind, 0, " ");
  gxsvar("INTERM", 0, 0, " ");
  gxsvar("XMETAF", 0, xs, " ");
  gxsvar("YMETAF", 0, ys, " ");
  gxinit();
}

void square() {
  float x[5] = {0.1f, 0.9f, 0.9f, 0.1f, 0.1f}, y[5] = {0.1f, 0.1f, 0.9f, 0.9f, 0.1f};
  gxopen();
  gvpl(5, x, y);
}

TEST(Gxps, BoxesAndMapping) {
  start("box", 1);
  EXPECT_EQ(gxcomi.bbox[0], 17);
  EXPECT_EQ(gxcomi.bbox[1], 30);
  EXPECT_EQ(gxcomi.bbox[2], 573);
  EXPECT_EQ(gxcomi.bbox[3], 790);
  jswn(1, 0, 1, 0, 1);
  int32_t ix, iy;
  gxwmap(0, 0, ix, iy);
  EXPECT_EQ(ix, 2292);
  EXPECT_EQ(iy, 120);
  gxwmap(1, 1, ix, iy);
  EXPECT_EQ(ix, 68);
  EXPECT_EQ(iy, 3160);
  // Far outside the window: clamped, still an integer.
  gxwmap(1e30f, -1e30f, ix, iy);
  EXPECT_EQ(iy, 10000000);
  gxterm();
  start("port", 1, 20, 25);
  EXPECT_EQ(gxcomi.bbox[2], 602);
  EXPECT_EQ(gxcomi.bbox[3], 734);
  jswn(1, 0, 1, 0, 1);
  gxwmap(0, 0, ix, iy);
  EXPECT_EQ(ix, 68);
  EXPECT_EQ(iy, 120);
  gxterm();
  auto v = lines("port.ps");
  ASSERT_EQ(v.size(), 40u);
  EXPECT_EQ(v[0], "%!PS-Adobe-2.0");
  EXPECT_EQ(v[1], "%%Title: port.ps");
  EXPECT_EQ(v[2], "%%Creator: vi11 version 1.50");
  EXPECT_EQ(v[4], "%%Orientation: Portrait");
  EXPECT_EQ(v[5], "%%BoundingBox:  17  30 602 734");
  EXPECT_EQ(v[6], "%%Pages: (atend)");
  EXPECT_EQ(v[8], "/$VI11psDict 200 dict def");
  EXPECT_EQ(v[31], "%%EndProlog");
  EXPECT_EQ(v[32], "$VI11psBegin");
  EXPECT_EQ(v[34], "  0.250  0.250 scale");
  EXPECT_EQ(v[35], "");
  EXPECT_EQ(v[36], "%%Page: number    1");
  EXPECT_EQ(v[v.size() - 3], "%%Trailer");
  EXPECT_EQ(v[v.size() - 1], "%%EOF");
}

TEST(Gxps, PagesPiecesAndRecordLengths) {
  start("pages", 1);
  square();
  gxclos();
  // A long polyline far outside the window: pieces 100, 101, 51 and short records.
  std::vector<float> x(250), y(250);
  for (int i = 0; i < 250; ++i) x[i] = 1e6f * float(i % 7) - 3e6f, y[i] = float(i) / 250;
  gxopen();
  gvpl(250, x.data(), y.data());
  gxterm();
  auto v = lines("pages.ps");
  EXPECT_EQ(count(v, "%%Page: number    1"), 1);
  EXPECT_EQ(count(v, "%%Page: number     2"), 1);
  EXPECT_EQ(count(v, "gs showpage gr"), 2);
  EXPECT_EQ(count(v, "setlinewidth"), 4);
  EXPECT_EQ(count(v, " 0.750 setlinewidth [] 0 sd"), 4);
  for (const auto& l : v) EXPECT_LE(l.size(), 72u) << l;
  // The first path: the colour, then the points.
  bool found = false;
  for (size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i].starts_with(" 0.750 setlinewidth")) {
      EXPECT_TRUE(v[i + 1].starts_with("black n")) << v[i + 1];
      found = true;
      break;
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(v.back(), "%%EOF");
}

// Each line type 1 to 4 writes its own dash pattern before its path.
TEST(Gxps, DashPatternPerLineType) {
  start("dash", 1);
  gxopen();
  float x[2] = {0.1f, 0.9f}, y[2] = {0.5f, 0.5f};
  for (int t = 1; t <= 4; ++t) {
    jsln(t);
    gvpl(2, x, y);
  }
  gxterm();
  auto v = lines("dash.ps");
  const char* dash[4] = {"[] 0 sd", "[20] 0 sd", "[2 10] 0 sd", "[20 10 2 10] 0 sd"};
  for (const char* d : dash) EXPECT_EQ(count(v, std::string(" 0.750 setlinewidth ") + d), 1) << d;
}

TEST(Gxps, TextRecords) {
  start("text", 1, 19, 27);  // portrait
  jswn(1, 0, 1, 0, 1);
  gxopen();
  jstxfp(4, 2);
  jschh(0.011f);
  jstxal(1, 5);
  jstxci(1);
  gxscol(1);
  gxwtx(0.1f, 0.1f, "Q");
  jstxal(2, 5);
  gxwtx(0.1f, 0.1f, "f(x) \\");
  gxterm();
  auto v = lines("text.ps");
  int32_t ix, iy;
  jswn(1, 0, 1, 0, 1);
  gxwmap(0.1f, 0.1f, ix, iy);
  char want[64];
  std::snprintf(want, sizeof want, "black%5d%5d t     0 r", ix, iy);
  size_t i = 0;
  while (i < v.size() && v[i] != want) ++i;
  ASSERT_LT(i + 3, v.size()) << want;
  EXPECT_EQ(v[i + 1], "/Helvetica fft     41 sf 0 0 m");
  EXPECT_EQ(v[i + 2], "(Q)");
  std::snprintf(want, sizeof want, "show     0 r%6d%6d t", -ix, -iy);
  EXPECT_EQ(v[i + 3], want);
  EXPECT_EQ(v[i + 4], "/xs 0 def");
  EXPECT_EQ(v[i + 5], "(f\\(x\\) \\\\)");
  EXPECT_EQ(v[i + 6], "/Helvetica    41 stwn");
  EXPECT_TRUE(v[i + 7].ends_with(" r xs 2 div neg 0 t 0 0 m")) << v[i + 7];
}

// The font record of one text written with the given up vector and
// alignment on a page of xs by ys cm, and the record after the measuring
// one (for centred text).
struct FontRecs {
  std::string font, measured;
};
FontRecs font_records(const char* name, float xs, float ys, float ux, float uy, int align) {
  start(name, 1, xs, ys);
  jswn(1, 0, 1, 0, 1);
  gxopen();
  jstxfp(4, 2);
  jschh(0.011f);
  jschup(ux, uy);
  jstxal(align, 5);
  gxwtx(0.5f, 0.5f, "Dx");
  gxterm();
  auto v = lines(std::string(name) + ".ps");
  FontRecs r;
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    if (v[i].ends_with(" stwn")) r.measured = v[i + 1];
    if (v[i].starts_with("/Helvetica fft")) r.font = v[i];
  }
  return r;
}

// The device font follows the stroke font's advance: horizontal text keeps
// its size record; vertical text is narrowed (landscape) or widened
// (portrait) by the ratio of the page lengths along and across it.
TEST(Gxps, DeviceFontWidthFollowsTheStrokes) {
  struct Case {
    const char* name;
    float xs, ys, ux, uy;
    const char* font;
  } cases[] = {
      {"land_h", 27, 19, 0, 1, "/Helvetica fft     41 sf 0 0 m"},
      {"land_v", 27, 19, -1, 0, "/Helvetica fft [30.0 0 0 41 0 0] makefont setfont 0 0 m"},
      {"port_h", 19, 27, 0, 1, "/Helvetica fft     41 sf 0 0 m"},
      {"port_v", 19, 27, -1, 0, "/Helvetica fft [56.0 0 0 41 0 0] makefont setfont 0 0 m"},
      // 20 by 25 cm: box 17 30 602 734, 585 across and 704 up.
      {"box_v", 20, 25, -1, 0, "/Helvetica fft [49.3 0 0 41 0 0] makefont setfont 0 0 m"},
  };
  for (const Case& c : cases) {
    FontRecs r = font_records(c.name, c.xs, c.ys, c.ux, c.uy, 1);
    EXPECT_EQ(r.font, c.font) << c.name;
  }
  // Centred vertical text measures itself with the narrowed font.
  FontRecs r = font_records("land_vc", 27, 19, -1, 0, 2);
  EXPECT_EQ(r.measured, "/xs xs 0.7316 mul def");
  r = font_records("land_hc", 27, 19, 0, 1, 2);
  EXPECT_TRUE(r.measured.starts_with("black")) << r.measured;
}

// The strings of the text records of a file, in order.
std::vector<std::string> strings_of(const std::string& file) {
  std::vector<std::string> out;
  auto v = lines(file);
  for (size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i].find(" fft ") != std::string::npos && v[i + 1].starts_with("("))
      out.push_back(v[i + 1]);
  return out;
}

// Escaped text reaches the PostScript file in runs of plain characters, so
// that a number keeps the device font's own spacing; a character missing
// from the stroke font stands alone.
TEST(Gxps, EscapedTextInRuns) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"<G>d<G><?>E<?>/p<?>0<?>c = -.100000E-02",
       {"(d)", "(E)", "(/p)", "(0)", "(c = -.100000E-02)"}},
      {"Q<?>y<?>", {"(Q)", "(y)"}},
      {"10<!>-3<!>", {"(10)", "(-3)"}},
      {"<G>aJb<G> (m)", {"(a)", "(J)", "(b)", "( \\(m\\))"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string name = "runs" + std::to_string(++k);
    start(name.c_str(), 1);
    jswn(1, 0, 1, 0, 1);
    gxopen();
    gxspmt();
    jschh(0.02f);
    gxtx(0.2f, 0.5f, c.text);
    gxterm();
    EXPECT_EQ(strings_of(name + ".ps"), c.pieces) << c.text;
  }
}

TEST(Gxps, EpsFilesNumbered) {
  start("pic", 2);
  for (int k = 0; k < 101; ++k) square();
  gxclrw();
  gxterm();
  auto v = lines("pic01.eps");
  ASSERT_GT(v.size(), 10u);
  EXPECT_EQ(v[0], "%!PS-Adobe-2.0 EPSF-2.0");
  EXPECT_EQ(v[6], "%%Pages: 0");
  EXPECT_EQ(count(v, "%%Page:"), 0);
  EXPECT_EQ(v[v.size() - 2], "$VI11psEnd showpage");
  EXPECT_EQ(v.back(), "%%EOF");
  EXPECT_TRUE(fio::exists("pic99.eps"));
  EXPECT_TRUE(fio::exists("pic100.eps"));
  EXPECT_EQ(lines("pic100.eps")[1], "%%Title: pic100.eps");
  // Restarted numbering after a new initialisation.
  start("pic", 2);
  square();
  gxterm();
  EXPECT_EQ(lines("pic01.eps").size(), v.size());
}

TEST(Gxfrm, WindowsOfAFrame) {
  start("frame", 1);
  gxsvar("SDEFNL", 0, 0, "%");
  float x[2] = {0, 10}, y[2] = {0, 1};
  int npts[1] = {2}, xf[1] = {1}, yf[1] = {1}, sets[1] = {1};
  float window[80], clip[80];
  int err;
  gxfrm1(1, npts, xf, yf, sets, x, y, window, clip, err);
  EXPECT_EQ(err, 0);
  const float* b = gxcomr.fbox;
  EXPECT_GT(b[0], 0);
  EXPECT_LT(b[1], 1);
  // xl maps to the box's left edge, xh to its right edge.
  EXPECT_NEAR((0 - window[0]) / (window[1] - window[0]), b[0], 1e-5);
  EXPECT_NEAR((10 - window[0]) / (window[1] - window[0]), b[1], 1e-5);
  EXPECT_NEAR(clip[0], 0, 1e-4);
  EXPECT_NEAR(clip[1], 10, 1e-4);
  EXPECT_NEAR(clip[2], 0, 1e-5);
  EXPECT_NEAR(clip[3], 1, 1e-5);
  gxterm();
}

// The points of the paths of a PostScript file ("ix iy m", "ix iy l"), a
// path that starts where the one before ended (the pieces of 100 points of
// one polyline, a clipped piece after its run) joined to it.
std::vector<std::vector<std::pair<int, int>>> paths(const std::string& file) {
  std::vector<std::vector<std::pair<int, int>>> out;
  for (const auto& l : lines(file)) {
    std::istringstream in(l);
    std::vector<std::string> tok;
    for (std::string t; in >> t;) tok.push_back(t);
    for (size_t i = 2; i < tok.size(); ++i) {
      if (tok[i] != "m" && tok[i] != "l") continue;
      std::pair<int, int> p{std::stoi(tok[i - 2]), std::stoi(tok[i - 1])};
      if (tok[i] == "m") {
        if (!out.empty() && out.back().back() == p) continue;
        out.emplace_back();
      }
      out.back().push_back(p);
    }
  }
  return out;
}

void same_paths(const std::string& got, const std::string& want) {
  auto g = paths(got), w = paths(want);
  ASSERT_EQ(g.size(), w.size());
  for (size_t k = 0; k < g.size(); ++k) {
    ASSERT_EQ(g[k].size(), w[k].size()) << "path " << k;
    for (size_t i = 0; i < g[k].size(); ++i) {
      EXPECT_NEAR(g[k][i].first, w[k][i].first, 1) << "path " << k << " point " << i;
      EXPECT_NEAR(g[k][i].second, w[k][i].second, 1) << "path " << k << " point " << i;
    }
  }
}

// Natural spline through (0, 0), (1, 1), (2, 0): y = 1.5 u - 0.5 u^3 with
// u = x on [0, 1] and u = 2 - x on [1, 2]; step h = 2 x 0.2 / 30, so 75
// inner points in each interval, x(i-1) + j/76.
float knot_spline(float x) {
  double u = x <= 1 ? x : 2 - x;
  return float(1.5 * u - 0.5 * u * u * u);
}

void picture(const char* name) {
  start(name, 1);
  jswn(1, -0.5f, 2.5f, -0.5f, 1.5f);
  jselnt(1);
  gxopen();
}

TEST(Gxplts, MonotonicAndParametricSplines) {
  const float kx[3] = {0, 1, 2}, ky[3] = {0, 1, 0};
  std::vector<float> x, y;
  for (int i = 0; i < 2; ++i) {
    if (i == 0) x.push_back(0), y.push_back(0);
    for (int j = 1; j <= 76; ++j) {
      x.push_back(float(i) + float(j) / 76.0f);
      y.push_back(j == 76 ? ky[i + 1] : knot_spline(x.back()));
    }
  }
  ASSERT_EQ(x.size(), 153u);
  picture("splw");
  gvpl(int(x.size()), x.data(), y.data());
  gxterm();
  picture("splg");
  gxplts(3, kx, ky);
  gxterm();
  same_paths("splg.ps", "splw.ps");
  // Not monotonic: (0, 0), (1, 1), (0, 2) by arc length, t = 0, sqrt 2,
  // 2 sqrt 2: x(t) the same spline in t/sqrt 2, y(t) = t/sqrt 2.
  const float px[3] = {0, 1, 0}, py[3] = {0, 1, 2};
  std::vector<float> qx, qy;
  for (size_t i = 0; i < x.size(); ++i) qx.push_back(knot_spline(x[i])), qy.push_back(x[i]);
  qx[76] = 1, qx[152] = 0;
  picture("parw");
  gvpl(int(qx.size()), qx.data(), qy.data());
  gxterm();
  picture("parg");
  gxplts(3, px, py);
  gxterm();
  same_paths("parg.ps", "parw.ps");
  // Decreasing x: the spline fails, the plain polyline is drawn.
  const float dx[3] = {2, 1, 0}, dy[3] = {0, 1, 0};
  picture("decw");
  gvpl(3, dx, dy);
  gxterm();
  picture("decg");
  gxplts(3, dx, dy);
  gxterm();
  same_paths("decg.ps", "decw.ps");
}

// Clipped at x = 1.45: the inside run (first point, 75 inner points, the
// knot, 34 more: 111 points), then the piece of the next segment up to the
// edge; nothing beyond.
TEST(Gxplts, ClippedSpline) {
  const float kx[3] = {0, 1, 2}, ky[3] = {0, 1, 0};
  const float rect[4] = {-0.5f, 1.45f, -0.5f, 1.5f};
  std::vector<float> x{0}, y{0};
  for (int j = 1; j <= 76; ++j)
    x.push_back(float(j) / 76.0f), y.push_back(j == 76 ? 1.0f : knot_spline(x.back()));
  for (int j = 1; j <= 34; ++j)
    x.push_back(1.0f + float(j) / 76.0f), y.push_back(knot_spline(x.back()));
  const float x35 = 1.0f + 35.0f / 76.0f, y35 = knot_spline(x35);
  const float f = (1.45f - x.back()) / (x35 - x.back());
  const float cx[2] = {x.back(), 1.45f}, cy[2] = {y.back(), y.back() + f * (y35 - y.back())};
  picture("clpw");
  gvpl(int(x.size()), x.data(), y.data());
  gvpl(2, cx, cy);
  gxterm();
  picture("clpg");
  gxplt1(3, kx, ky, rect);
  gxterm();
  same_paths("clpg.ps", "clpw.ps");
  ASSERT_EQ(paths("clpg.ps").size(), 1u);
  EXPECT_EQ(paths("clpg.ps")[0].size(), 112u);
  // More than 500 output points (421 close knots, 86 points in the long
  // last interval): drawn in buffers of 500, none lost.
  std::vector<float> lx, ly;
  for (int k = 0; k <= 420; ++k) lx.push_back(0.001f * float(k)), ly.push_back(0.5f);
  lx.push_back(1.0f), ly.push_back(0.5f);
  const float all[4] = {-0.5f, 2.5f, -0.5f, 1.5f};
  std::vector<float> ox(lx.begin(), lx.end() - 1), oy(ly.begin(), ly.end() - 1);
  const float h = 1.0f * 0.2f / 30.0f;
  const int e = int((1.0f - lx[420]) / h);
  for (int j = 1; j <= e; ++j)
    ox.push_back(lx[420] + float(j) * (1.0f - lx[420]) / float(e + 1)), oy.push_back(0.5f);
  ox.push_back(1.0f), oy.push_back(0.5f);
  ASSERT_GT(ox.size(), 500u);
  picture("lngw");
  gvpl(int(ox.size()), ox.data(), oy.data());
  gxterm();
  picture("lngg");
  gxplt1(int(lx.size()), lx.data(), ly.data(), all);
  gxterm();
  same_paths("lngg.ps", "lngw.ps");
}

}  // namespace
