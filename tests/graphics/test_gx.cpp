// Graphics package: nice scales, label formats, splines, the dialogue's
// format builder, colours, options and the stroke font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "graphics/gx.h"

namespace {

// Feeds small hand-worked inputs to the package's helpers and compares the results, which mostly
// come back through reference arguments, with expected values. Most tests stand alone and walk a
// table of cases, printing the input on a mismatch. The option and colour tests work on settings
// that outlive a call, so they first restore defaults with gxsdef. Where a count or error code
// guards later array reads, ASSERT stops the test before they happen.
TEST(Gxscal, NiceRanges) {
  struct Case {
    double a, b, lo, hi;
    int count;
  } cases[] = {
      {0.95, 1.05, 0.95, 1.05, 10}, {-3, 7, -3, 7, 10},   {0, 0, 0, 1, 10},   {-5, -5, -5, 0, 10},
      {0.0005, 2, 0, 2, 10},        {0, 1.2, 0, 1.2, 12}, {-7, 3, -7, 3, 10},
  };
  for (const Case& c : cases) {
    double lo, hi;
    int n;
    // The ends move outward to whole steps: 0.0005 to 2 becomes 0 to 2 in 10 steps of 0.2, while 0
    // to 1.2 already fits 12 steps of 0.1. Equal ends are widened so the range is not empty: 0, 0
    // gives 0 to 1, and -5, -5 gives -5 to 0.
    gxscal(c.a, c.b, lo, hi, n);
    EXPECT_NEAR(lo, c.lo, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(hi, c.hi, 1e-9) << c.a << " " << c.b;
    EXPECT_EQ(n, c.count) << c.a << " " << c.b;
  }
}

// Ends far from zero in steps (1e13 is 1e10 steps of 1000), ends at the
// double range and ends that are not finite: the counts stay the counts of
// the nice range, or the plain range is given.
TEST(Gxscal, EndsOutOfReach) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b, lo, hi;
    int count;
  } cases[] = {
      {1e13, 1e13 + 1e4, 1e13, 1e13 + 1e4, 10},
      {-1e300, 1e300, -1e300, 1e300, 10},
      {-inf, inf, 0, 1, 10},
      {0, std::nan(""), 0, 1, 10},
  };
  for (const Case& c : cases) {
    double lo, hi;
    int n;
    gxscal(c.a, c.b, lo, hi, n);
    // A relative comparison is needed here: near 1e13 neighbouring doubles are about 0.002 apart,
    // so a fixed tolerance of 1e-9 would have no meaning.
    EXPECT_DOUBLE_EQ(lo, c.lo) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(hi, c.hi) << c.a << " " << c.b;
    EXPECT_EQ(n, c.count) << c.a << " " << c.b;
  }
  const float finf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(gxdint(-finf, finf), 10);
  int w, sc;
  std::string f;
  gxdfmt(-finf, finf, 10, w, sc, f);
  EXPECT_EQ(f, "(G10.4)");
  EXPECT_EQ(w, 10);
  EXPECT_EQ(sc, 0);
  // NaN gives the lower bound and values beyond the limits are clamped. The fraction is cut toward
  // zero, so -2.7 becomes -2, not -3.
  EXPECT_EQ(gxbint(std::nan(""), -3, 3), -3);
  EXPECT_EQ(gxbint(1e300, -3, 3), 3);
  EXPECT_EQ(gxbint(-2.7, -3, 3), -2);
}

TEST(Gxarng, ExtensionsAndFlatData) {
  float lo, hi;
  int n;
  // Mode 2 makes the range symmetric about zero: -1 to 3 becomes -3 to 3, in 12 steps of 0.5.
  gxarng(2, -1, 3, lo, hi, n);
  EXPECT_FLOAT_EQ(lo, -3);
  EXPECT_FLOAT_EQ(hi, 3);
  EXPECT_EQ(n, 12);
  // Flat data at 4 is widened upward to 5, so the range keeps a length.
  gxarng(0, 4, 4, lo, hi, n);
  EXPECT_FLOAT_EQ(lo, 4);
  EXPECT_FLOAT_EQ(hi, 5);
  // Mode 1 extends the range to take in zero: 2 to 5 becomes 0 to 5.
  gxarng(1, 2, 5, lo, hi, n);
  EXPECT_FLOAT_EQ(lo, 0);
  EXPECT_FLOAT_EQ(hi, 5);
}

TEST(Gxdfmt, LabelFormats) {
  struct Case {
    float a1, a2;
    int n;
    const char* fmt;
    int width, scale;
  } cases[] = {
      {0, 1, 10, "(F3.1)", 3, 0},
      {0, 50000, 10, "(F6.0)", 6, 3},
      // No scale below 10^4, scale -3 from 10^-3 down.
      {0, 2500, 10, "(F5.0)", 5, 0},
      {0, 0.0009f, 10, "(F7.2)", 7, -3},
      {-0.0025f, 0.0025f, 10, "(F7.4)", 7, 0},
      {0, 0.025f, 10, "(F7.4)", 7, 0},
      {0, 0, 10, "(G10.4)", 10, 0},
  };
  for (const Case& c : cases) {
    int w, s;
    std::string f;
    gxdfmt(c.a1, c.a2, c.n, w, s, f);
    EXPECT_EQ(f, c.fmt) << c.a1 << " " << c.a2;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(s, c.scale);
  }
  EXPECT_EQ(gxdint(0, 1), 10);
  // The division count differs from gxscal's for the same range: 6 steps of 0.2 here, 12 of 0.1
  // there.
  EXPECT_EQ(gxdint(0, 1.2f), 6);
  // Reads the field width out of a format; one without a number gives 0.
  EXPECT_EQ(gxival("(F6.2)"), 6);
  EXPECT_EQ(gxival("(A)"), 0);
}

TEST(Gxcubi, NaturalSpline) {
  float x[3] = {0, 1, 2}, y[3] = {0, 1, 0}, d1[3], d2[3];
  int err;
  gxcubi(3, x, y, d1, d2, err);
  EXPECT_EQ(err, 0);
  // With unit steps and zero end curvatures, 4 m1 = 6 (0 - 2 + 0) = -12, so m1 = -3. The first
  // slope is then 1 + 3/6 = 1.5.
  EXPECT_FLOAT_EQ(d2[1], -3);
  EXPECT_FLOAT_EQ(d1[0], 1.5f);
  EXPECT_FLOAT_EQ(d1[1], 0);
  EXPECT_FLOAT_EQ(d1[2], -1.5f);
  // Below the first knot: the line with the first slope.
  EXPECT_FLOAT_EQ(gxcubv(-1, 3, x, y, d1, d2), -1.5f);
  // Two points are too few: the error is -1 and the slope left by the previous call is overwritten
  // with 0.
  gxcubi(2, x, y, d1, d2, err);
  EXPECT_EQ(err, -1);
  EXPECT_EQ(d1[0], 0);
  float xr[4] = {1, 2, 2, 3}, yr[4] = {0, 1, 2, 3}, e1[4], e2[4];
  gxcubi(4, xr, yr, e1, e2, err);
  // The knots must increase strictly. The code 3 matches the number, counted from 1, of the knot
  // that repeats its predecessor.
  EXPECT_EQ(err, 3);
  // y = x^2 on unit steps, natural ends: 4 m1 + m2 = 12, m1 + 4 m2 + m3 = 12,
  // m2 + 4 m3 = 12, so m1 = m3 = 18/7 and m2 = 12/7.
  float xs[5] = {0, 1, 2, 3, 4}, ys[5], f1[5], f2[5];
  for (int i = 0; i < 5; ++i) ys[i] = xs[i] * xs[i];
  gxcubi(5, xs, ys, f1, f2, err);
  EXPECT_EQ(err, 0);
  EXPECT_NEAR(f2[1], 18.0 / 7, 1e-5);
  EXPECT_NEAR(f2[2], 12.0 / 7, 1e-5);
  EXPECT_NEAR(f2[3], 18.0 / 7, 1e-5);
}

TEST(Gxform, FormatsOfAnswers) {
  struct Case {
    const char* text;
    const char* fmt;
  } cases[] = {
      {"27      ", "(I2)"},     {" 19.5   ", "(F5.1)"}, {"1.5E3 x   ", "(E5.1,A2)"},
      {"12 345   ", "(I2,I4)"}, {"        ", "(A1)"},   {".T. 3.25  ", "(L3,F5.2)"},
      {"abc", "(A1)"},
  };
  for (const Case& c : cases) {
    std::string f;
    // Blanks before a field count in its width: " 19.5" is F5.1, and "12 345" splits into I2 and
    // I4. Trailing blanks add nothing, and a blank answer still gives a usable format, (A1).
    gxform(f, c.text);
    EXPECT_EQ(f, c.fmt) << '"' << c.text << '"';
  }
  EXPECT_TRUE(affirm("yes"));
  EXPECT_TRUE(affirm("Oui"));
  EXPECT_FALSE(affirm("no"));
  EXPECT_FALSE(affirm(""));
}

TEST(Gxscol, ColourIndices) {
  gxsdef("OPTION", 0);
  struct Case {
    int index, k;
  } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {7, 1}, {8, 2}, {9, 3}, {6, 6}};
  for (const Case& c : cases) {
    // Indices below 1 give colour 1, and those above 6 wrap around: 8 becomes (8 - 1) % 6 + 1 = 2.
    gxscol(c.index);
    EXPECT_EQ(vi11i.icol, c.k) << c.index;
  }
}

TEST(Gxopt, SetQueryAndDefaults) {
  int32_t i = -7;
  float r = -1;
  char t[8];
  gxsvar("XMETAF", 0, 20.0f, " ");
  // OPTINI leaves the changed size at 20; only the OPTION reset below brings back 27.
  gxsdef("OPTINI", 0);
  gxqvar("XMETAF", i, r, t, 0);
  EXPECT_FLOAT_EQ(r, 20.0f);
  gxsdef("OPTION", 0);
  gxqvar("XMETAF", i, r, t, 0);
  EXPECT_FLOAT_EQ(r, 27.0f);
  gxsvar("NXPIX", 800, 0, " ");
  EXPECT_EQ(vi11i.nxpix, 800);
  // A name with one letter too many must not match NXPIX, so the 800 stays.
  gxsvar("NXPIXX", 5, 0, " ");
  EXPECT_EQ(vi11i.nxpix, 800);
  // The fill shows that a query writes exactly the length asked for: four characters, cut from the
  // name, with no terminator after them.
  std::memset(t, '#', 8);
  gxqvar("SMETNM", i, r, t, 4);
  EXPECT_EQ(std::string(t, 5), "GXME#");
  // Only the first character of this option is kept; the query pads the rest with blanks.
  gxsvar("SDEFNL", 0, 0, "%!");
  gxqvar("SDEFNL", i, r, t, 3);
  EXPECT_EQ(std::string(t, 3), "%  ");
  // Axis and curve records.
  gxsdef("AXIS", 0);
  gxsdef("CURVE", 0);
  int32_t w[23];
  float range[2];
  int n;
  char title[4], fmt[4];
  gxqaxs("Y", 3, n, w, range, title, 4, fmt, 4);
  EXPECT_EQ(n, 23);
  // A changed axis record is back to what it was after the next reset.
  int32_t changed[23];
  for (int k = 0; k < 23; ++k) changed[k] = w[k] + 1;
  const float wide[2] = {-5.0f, 5.0f};
  gxsaxs("Y", 3, 23, changed, wide, "T", "F");
  int32_t w2[23];
  float range2[2];
  gxqaxs("Y", 3, n, w2, range2, title, 4, fmt, 4);
  for (int k = 0; k < 23; ++k) EXPECT_EQ(w2[k], changed[k]) << k;
  gxsdef("AXIS", 0);
  gxqaxs("Y", 3, n, w2, range2, title, 4, fmt, 4);
  for (int k = 0; k < 23; ++k) EXPECT_EQ(w2[k], w[k]) << k;
  gxqaxs("Z", 1, n, w, range, title, 4, fmt, 4);
  EXPECT_EQ(n, 0);
  int32_t cw[12] = {2, 2, 3, 4, 1, 5, 0, 7, 0, 12, 99, 99};
  // A curve record holds 10 values and one symbol, so the two 99s and the '-' are dropped.
  gxscrv(7, 12, cw, "+-");
  int32_t got[10];
  char sym;
  gxqcrv(7, n, got, sym);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(got[9], 12);
  EXPECT_EQ(sym, '+');
  // Curve 8 still has its defaults, so setting curve 7 did not spill over.
  gxqcrv(8, n, got, sym);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(sym, '*');
  gxqcrv(21, n, got, sym);
  EXPECT_EQ(n, 0);
}

TEST(Gxfchr, StrokeGlyphs) {
  float w;
  int np, pen[255], err;
  float xp[255], yp[255];
  // Pen 0 moves and pen 1 draws, so the six points are three separate strokes. Coordinates are
  // compared in hundredths, the width 0.18 being 18 of these units.
  gxfchr(1, 'A', 1, w, np, pen, xp, yp, err);
  ASSERT_EQ(err, 0);
  EXPECT_FLOAT_EQ(w, 0.18f);
  ASSERT_EQ(np, 6);
  const int ep[6] = {0, 1, 0, 1, 0, 1};
  const float ex[6] = {9, 1, 9, 17, 4, 14}, ey[6] = {21, 0, 21, 0, 7, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pen[i], ep[i]);
    EXPECT_FLOAT_EQ(xp[i] * 100, ex[i]);
    EXPECT_FLOAT_EQ(yp[i] * 100, ey[i]);
  }
  struct Case {
    char c;
    float width;
    int np;
  } cases[] = {{'I', 0.08f, 2}, {'-', 0.26f, 2}, {'.', 0.10f, 5}, {' ', 0.16f, 0}};
  for (const Case& c : cases) {
    gxfchr(1, c.c, 1, w, np, pen, xp, yp, err);
    EXPECT_EQ(err, 0);
    EXPECT_FLOAT_EQ(w, c.width) << c.c;
    EXPECT_EQ(np, c.np) << c.c;
  }
  // The last glyphs lie past code 1024 and still read back ("~" ends the list).
  gxfchr(1, '~', 1, w, np, pen, xp, yp, err);
  EXPECT_EQ(err, 0);
  EXPECT_GT(np, 0);
  gxfchr(1, 'a', -13, w, np, pen, xp, yp, err);
  EXPECT_EQ(err, 0);
  gxfchr(0, 'J', -13, w, np, pen, xp, yp, err);
  EXPECT_EQ(err, 2);
  gxfchr(0, 'A', 4, w, np, pen, xp, yp, err);
  EXPECT_EQ(err, 1);
  // Descenders: small rho goes below the baseline.
  gxfchr(1, 'r', -13, w, np, pen, xp, yp, err);
  // Starts above the baseline, so a glyph without points would fail the check below.
  float ymin = 1;
  for (int i = 0; i < np; ++i) ymin = std::min(ymin, yp[i]);
  EXPECT_LT(ymin, 0);
}

TEST(Gxtext, SmallServices) {
  int f, l;
  // Positions count from 1; an empty text gives 0 for both.
  gxpnbl("  ab  ", f, l);
  EXPECT_EQ(f, 3);
  EXPECT_EQ(l, 4);
  gxpnbl("", f, l);
  EXPECT_EQ(f + l, 0);
  char id[21] = {};
  int len;
  // Leading blanks are dropped and the name is padded to 8 characters before the fixed text, but
  // len still counts the input as given, 2 + 5 = 7.
  gxdfvm("  PLOTS", id, len);
  EXPECT_EQ(std::string(id, 20), "PLOTS    METAFILE A ");
  EXPECT_EQ(len, 7);
  gxdfvm(" ", id, len);
  EXPECT_EQ(std::string(id, 19), "GXMETA   METAFILE A");
  EXPECT_EQ(len, 1);
  uint32_t t = 0xffffffffu;
  // Bit positions count from 1: the low three bits of 5, binary 101, replace bits 9 to 11 of t, so
  // only bit 10 is cleared.
  cbyt(0x5u, 1, t, 9, 3);
  EXPECT_EQ(t, 0xfffffdffu);
  EXPECT_EQ(gxchct("a%b%c", '%'), 2);
}

TEST(Gxpl, ClippedSegments) {
  const float rect[4] = {0, 10, 0, 10};
  float xo[2], yo[2];
  int k;
  float x1[2] = {-5, 15}, y1[2] = {5, 5};
  gxplxx(x1, y1, rect, xo, yo, k);
  ASSERT_EQ(k, 2);
  // Either order of the two clipped ends is accepted here; the last case, which starts inside,
  // does fix the order.
  EXPECT_FLOAT_EQ(std::min(xo[0], xo[1]), 0);
  EXPECT_FLOAT_EQ(std::max(xo[0], xo[1]), 10);
  float x2[2] = {-5, -1}, y2[2] = {5, 20};
  gxplxx(x2, y2, rect, xo, yo, k);
  EXPECT_LT(k, 2);
  float x3[2] = {5, 15}, y3[2] = {5, 5};
  gxplxx(x3, y3, rect, xo, yo, k);
  ASSERT_EQ(k, 2);
  EXPECT_FLOAT_EQ(xo[0], 5);
  EXPECT_FLOAT_EQ(xo[1], 10);
}

}  // namespace
