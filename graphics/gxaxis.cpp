// Axes: gxaxis (axis line, ticks, labels, title), the label format rules
// gxdfmt, gxdint, gxival, the power labels gxppow and gxchct.
//
// The axis is drawn in fractions of the viewport: the window of the current
// transformation is set to (0, 1, 0, 1) for the drawing and restored at
// the end, with every other attribute (gxsave / gxrest).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/gx.h"
#include "platform/fio.h"

namespace {

int reduce(int w) { return w > 0 ? (w - 1) % 2 + 1 : 0; }

std::string trim(std::string s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

void line2(bool xaxis, float a1, float b1, float a2, float b2) {
  float x[2], y[2];
  if (xaxis)
    x[0] = a1, y[0] = b1, x[1] = a2, y[1] = b2;
  else
    x[0] = b1, y[0] = a1, x[1] = b2, y[1] = a2;
  gvpl(2, x, y);
}

void text_at(bool xaxis, float along, float across, std::string_view t, bool escaped) {
  float x = xaxis ? along : across, y = xaxis ? across : along;
  if (escaped)
    gxtx(x, y, t);
  else
    gxstx(x, y, t);
}

}  // namespace

int gxchct(std::string_view text, char c) { return int(std::count(text.begin(), text.end(), c)); }

int gxival(std::string_view format) {
  size_t i = 0;
  while (i < format.size() && !(format[i] >= '0' && format[i] <= '9')) ++i;
  int v = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9')
    v = v * 10 + (format[i++] - '0');
  return v;
}

int gxdint(float a1, float a2) {
  double d = double(a2) - double(a1);
  if (!(d > 0) || !std::isfinite(d)) return 10;
  double z = std::log10(d) + 100;
  double M = std::pow(10.0, z - int(z + 0.0001));
  static const double r[10] = {1, 1.2, 1.6, 2, 2.5, 3, 4, 5, 6, 8};
  static const int n[10] = {10, 6, 8, 10, 10, 6, 8, 10, 6, 8};
  for (int i = 0; i < 10; ++i)
    if (std::fabs(M - r[i]) <= 0.001 * r[i]) return n[i];
  return 10;
}

void gxdfmt(float a1, float a2, int intervals, int& width, int& scale, std::string& format) {
  double x = std::max(std::fabs(double(a1)), std::fabs(double(a2)));
  static const char* fmts[8] = {"(G10.4)", "(F6.1)", "(F6.2)", "(F5.2)",
                                "(F6.3)",  "(F7.4)", "(F8.5)", "(F9.6)"};
  static const int widths[8] = {10, 6, 6, 5, 6, 7, 8, 9};
  static const int q[8] = {4, 1, 2, 2, 3, 4, 5, 6};
  if (x == 0 || !std::isfinite(x)) {
    format = "(G10.4)";
    width = 10;
    scale = 0;
    return;
  }
  int e = int(std::log10(x));
  scale = (e > -3 && e < 4) ? 0 : 3 * (e / 3);
  double f = std::pow(10.0, -scale);
  double b1 = a1 * f, b2 = a2 * f, y = b2 - b1;
  if (intervals < 1) {
    int j = 1;
    if (x * 1e7 >= 999) {
      double xx = x;
      while (xx < 999) xx *= 10, ++j;
    }
    int pick = 1;
    for (int i = j; i <= 8; ++i)
      if (std::pow(10.0, 1 - q[i - 1]) <= y) {
        pick = i;
        break;
      }
    format = fmts[pick - 1];
    width = widths[pick - 1];
    return;
  }
  double t = y / intervals;
  int d1 = 5;
  for (int k = 0; k <= 4; ++k) {
    double v = t * std::pow(10.0, k);
    if (v >= 0.99 && std::fabs(v - std::round(v)) <= 0.01) {
      d1 = k;
      break;
    }
  }
  double u = y / intervals + std::fabs(b1) - int(std::fabs(b1));
  int d2 = 5;
  for (int k = 0; k <= 4; ++k) {
    double v = u * std::pow(10.0, k);
    if (v - int(v + 0.0001) < 0.01) {
      d2 = k;
      break;
    }
  }
  int d = std::max(d1, d2);
  int i = int(std::fabs(std::log10(x)) + 1.001);
  if (b1 < 0) i = std::max(2, int(std::max(std::log10(x), std::log10(-b1) + 1) + 1.001));
  if (d + i < 9) {
    width = d + i + 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "(F%d.%d)", width, d);
    format = buf;
  } else {
    format = "(G10.4)";
    width = 10;
  }
}

void gxppow(const float* position, int exponent) {
  if (exponent == 0) {
    gxstx(position[0], position[1], " 1  ");
  } else if (exponent == 1) {
    gxstx(position[0], position[1], "10  ");
  } else {
    std::string t = "10<!>" + std::to_string(exponent) + "<!>";
    gxtx(position[0], position[1], t);
  }
}

namespace {

// log10 of 1..10, the places of the ticks within a decade.
const float* log_table() {
  static float logt[10];
  static bool tab = false;
  if (!tab) {
    for (int f = 1; f <= 10; ++f) logt[f - 1] = std::log10(float(f));
    tab = true;
  }
  return logt;
}

// fn(k, f, v) for the values v = log10(f) + k, f = 1..9, of the decades
// from L1 up to the first value past a2 (to decade 100 at the most).
template <class Fn>
void each_log_value(int L1, float a2, Fn fn) {
  const float* logt = log_table();
  for (int k = L1;; ++k) {
    bool stop = false;
    for (int f = 1; f <= 9; ++f) {
      float v = logt[f - 1] + float(k);
      if (v > a2) {
        stop = true;
        break;
      }
      fn(k, f, v);
    }
    if (stop || k > 99) break;
  }
}

// The axis as its words give it: direction and scale, intervals n and
// minor ticks m, the sides of ticks, labels and title (0 none, 1 below or
// left, 2 above or right), label orientation, heights and tick length in
// viewport fractions, and the label format with its width and the power
// of ten the labels are scaled by.
struct AxisStyle {
  bool xaxis, lin;
  int n, lorient, tside, lside, tiside, m, align, font;
  float hl, ht, T;
  std::string fmt;
  int w, s;
};

AxisStyle axis_style(std::string_view kind, float a1, float a2, std::string_view format,
                     const int32_t* words) {
  AxisStyle st;
  st.xaxis = !kind.empty() && kind[0] == 'X';
  st.lin = words[kAxScale] == 0;
  st.n = words[kAxIntv];
  if (st.n < 0) st.n = st.lin ? gxdint(a1, a2) : 1;
  st.lorient = reduce(words[kAxLbort]);
  st.tside = reduce(words[kAxTick]);
  st.lside = reduce(words[kAxLabl]);
  st.tiside = reduce(words[kAxText]);
  st.hl = float(words[kAxLabelH]) / 1000.0f;
  st.ht = (words[kAxTitleH] >= 1 && words[kAxTitleH] <= 1000) ? float(words[kAxTitleH]) / 1000.0f
                                                              : st.hl;
  st.T = st.tside == 0 ? 0.0f : float(words[kAxTickL]) / 1000.0f;
  st.m = words[kAxEtick];
  st.align = words[kAxAlign];
  st.font = words[kAxFont];
  st.fmt = std::string(format.substr(0, std::min<size_t>(format.size(), 60)));
  st.w = gxival(st.fmt);
  st.s = 0;
  if (st.w == 0 && st.lin) gxdfmt(a1, a2, st.n, st.w, st.s, st.fmt);
  return st;
}

// Where the axis runs in viewport fractions: from c1 to c2 at p across,
// lo and F mapping a value to a fraction (c = (v - lo) / F); the ends of
// the major and minor ticks, the interval d and the decades L1..L2 of a
// logarithmic axis.
struct AxisPlace {
  float c1, c2, p, lo, F;
  float tend, tmin, d;
  int L1, L2;
};

// Map the axis into the window of the active transformation of the save
// vectors iv and rv, and set that window to (0, 1, 0, 1).
AxisPlace axis_place(const AxisStyle& st, float a1, float a2, float pos, int posmode,
                     const int32_t* iv, const float* rv) {
  AxisPlace ap{a1, a2, pos, 0, 1, 0, 0, 0, 0, 0};
  if (iv[kGsTrans] != 0) {
    const float* wn = rv + kGsWindow;
    float alo = st.xaxis ? wn[0] : wn[2], ahi = st.xaxis ? wn[1] : wn[3];
    float blo = st.xaxis ? wn[2] : wn[0], bhi = st.xaxis ? wn[3] : wn[1];
    ap.lo = alo;
    ap.F = ahi - alo;
    ap.c1 = (a1 - alo) / ap.F;
    ap.c2 = (a2 - alo) / ap.F;
    if (posmode >= 1) ap.p = (pos - blo) / (bhi - blo);
    jswn(iv[kGsTrans], 0, 1, 0, 1);
  }
  return ap;
}

// The major and minor ticks, linear or by decades.
void draw_ticks(const AxisStyle& st, const AxisPlace& ap, float a1, float a2) {
  if (!(st.n > 0 && st.T > 0)) return;
  const float c1 = ap.c1, p = ap.p, d = ap.d;
  if (st.lin) {
    for (int i = 0; i <= st.n; ++i) line2(st.xaxis, c1 + i * d, p, c1 + i * d, ap.tend);
    for (int i = 0; i < st.n; ++i)
      for (int e = 1; e <= st.m - 1; ++e) {
        float c = c1 + i * d + e * d / float(std::max(st.m, 1));
        line2(st.xaxis, c, p, c, ap.tmin);
      }
    return;
  }
  each_log_value(ap.L1, a2, [&](int, int f, float v) {
    if (v >= a1 && (f == 1 || st.m != 0)) {
      float c = (v - ap.lo) / ap.F;
      line2(st.xaxis, c, p, c, f == 1 ? ap.tend : ap.tmin);
    }
  });
}

// The labels of the ticks beyond them, as numbers in the format or as
// powers of ten (a decade's second value labelled too when the axis spans
// less than one). Returns whether any was drawn; band is then the outer
// edge of the labels and gap the space before them.
bool draw_labels(const AxisStyle& st, const AxisPlace& ap, float a1, float a2, float& band,
                 float& gap) {
  const bool xaxis = st.xaxis;
  const int n = st.n, lorient = st.lorient, lside = st.lside, w = st.w;
  const float c1 = ap.c1, p = ap.p, d = ap.d, T = st.T;
  bool labels = false;
  band = p;
  gap = 0;
  if (!(n > 0 && lorient != 0 && lside != 0 && st.hl != 0)) return labels;
  float h, c;
  gxschf(1, lorient, st.hl, h, c);
  gap = h / 2;
  bool parallel = lorient == (xaxis ? 1 : 2);
  float E = parallel ? h : c * float(w), A = parallel ? c * float(w) : h,
        Ap = parallel ? 2.5f * c : h;
  if (!st.lin) E = parallel ? h : 2.5f * c;
  float outer = T > 0 ? ap.tend : p;
  float ref = lside == 2 ? std::max(p, outer) + gap : std::min(p, outer) - gap;
  band = lside == 2 ? ref + E : ref - E;
  int ah, av;
  if (xaxis) {
    if (lside == 1)
      ah = lorient == 1 ? 2 : 3, av = lorient == 1 ? 1 : 3;
    else
      ah = lorient == 1 ? 2 : 1, av = lorient == 1 ? 5 : 3;
  } else {
    if (lside == 1)
      ah = lorient == 1 ? 3 : 2, av = lorient == 1 ? 3 : 5;
    else
      ah = lorient == 1 ? 1 : 2, av = lorient == 1 ? 3 : 1;
  }
  jstxal(ah, av);
  if (st.lin) {
    // Every r-th tick labelled; past n only the first (d may be 0).
    int r = gxbint(A / d + 0.99999f, 1, n + 1);
    float big = std::max(std::fabs(a1), std::fabs(a2));
    for (int i = 0; i <= n; i += r) {
      float v = a1 + float(i) * (a2 - a1) / float(n);
      std::string t;
      if (std::fabs(v) / big < 1e-5f)
        t = "0.0";
      else
        t = trim(fio::sformat(st.fmt, {float(v * std::pow(10.0f, float(-st.s)))}));
      text_at(xaxis, c1 + i * d, ref, t, false);
      labels = true;
    }
    return labels;
  }
  float Wp = ap.F * Ap;
  bool have_prev = false;
  float prev = 0;
  bool single_done = false;
  each_log_value(ap.L1, a2, [&](int k, int f, float v) {
    if (v < a1) return;
    float c = (v - ap.lo) / ap.F;
    if (f == 1 && (!have_prev || v >= prev + Wp)) {
      float pp[2] = {xaxis ? c : ref, xaxis ? ref : c};
      gxppow(pp, k);
      prev = v;
      have_prev = true;
      labels = true;
    } else if (ap.L1 == ap.L2 && !single_done) {
      float sh = (std::min(std::log10(float(f + 1)) + v, a2) - v) / (2 * ap.F);
      float pp[2] = {xaxis ? c + sh : ref, xaxis ? ref : c + sh};
      gxppow(pp, k);
      single_done = true;
      labels = true;
    }
  });
  return labels;
}

// The title beyond the labels, its lines split at separator, the scale of
// the labels noted at its end; "<#>" in a line puts the text before it at
// the start of the axis and the rest at its end.
void draw_title(const AxisStyle& st, const AxisPlace& ap, std::string_view title, char separator,
                bool labels, float band, float g) {
  const bool xaxis = st.xaxis;
  const int align = st.align;
  const float c1 = ap.c1, c2 = ap.c2, p = ap.p, T = st.T;
  std::string ttl(title.substr(0, std::min<size_t>(title.size(), 240)));
  int tf, tl;
  gxpnbl(ttl, tf, tl);
  ttl.resize(tl);
  if (st.s != 0 && labels) {
    char note[16];
    size_t sp = ttl.find(separator);
    std::string_view tail = sp == std::string::npos ? std::string_view(ttl)
                                                    : std::string_view(ttl).substr(sp);
    std::snprintf(note, sizeof note, "%s[*10**(%3d)]",
                  tail.find("<#>") == std::string_view::npos ? "<#>" : "   ", st.s);
    ttl += note;
  }
  gxpnbl(ttl, tf, tl);
  if (!(tl > 0 && st.tiside != 0 && st.hl > 0)) return;
  float H, cw;
  gxschf(1, xaxis ? 1 : 2, st.ht, H, cw);
  float along = align == 1 ? c1 : align == 3 ? c2 : (c1 + c2) / 2;
  float ends[3] = {p, T > 0 ? ap.tend : p, labels ? band : p};
  float gg = labels ? g : 0.0f;
  int N = gxchct(ttl, separator) + 1;
  float across;
  if (st.tiside == 2) {
    across = *std::max_element(ends, ends + 3) + gg;
    // The lines of an x axis title step down by 1.75 H (1.5 H of text and
    // a gap): the block is raised by as many steps, so that its last line
    // keeps that gap above the reference line instead of running into
    // the axis.
    if (xaxis) across += 1.75f * H * float(N);
  } else {
    across = *std::min_element(ends, ends + 3) - 2.5f * gg;
    if (!xaxis) across -= 1.5f * H * float(N);
  }
  int ah = (align >= 1 && align <= 3) ? align : 2;
  size_t start = 0;
  for (int ln = 0; ln < N; ++ln) {
    size_t e = ttl.find(separator, start);
    std::string line = ttl.substr(start, e == std::string::npos ? std::string::npos : e - start);
    start = e == std::string::npos ? ttl.size() : e + 1;
    int lf, ll;
    gxpnbl(line, lf, ll);
    if (ll > 0) {
      size_t h = line.find("<#>");
      if (h == std::string::npos) {
        jstxal(ah, 1);
        text_at(xaxis, along, across, std::string_view(line).substr(0, ll), true);
      } else {
        jstxal(1, 1);
        text_at(xaxis, c1, across, std::string_view(line).substr(0, h), true);
        std::string after = line.substr(h + 3);
        int af, al;
        gxpnbl(after, af, al);
        jstxal(3, 1);
        if (al > 0) text_at(xaxis, c2, across, std::string_view(after).substr(0, al), true);
      }
    }
    across += xaxis ? -1.75f * H : 1.5f * H;
  }
}

}  // namespace

// Draw an axis from a1 to a2 at pos across, as words give it: line, ticks,
// labels and title; error -1 when a2 <= a1, else gxsave's code.
void gxaxis(std::string_view kind, float a1, float a2, float pos, int posmode,
            std::string_view format, std::string_view title, char separator, const int32_t* words,
            int& error) {
  error = 0;
  if (a2 <= a1) {
    error = -1;
    return;
  }
  int32_t iv[kGsIwords];
  float rv[kGsRwords];
  gxsave(iv, rv, error);
  if (error != 0) return;
  AxisStyle st = axis_style(kind, a1, a2, format, words);
  AxisPlace ap = axis_place(st, a1, a2, pos, posmode, iv, rv);
  if (!st.xaxis) st.T *= gxqrvp();
  gxspmt();
  jstxfp(st.font, 2);
  line2(st.xaxis, ap.c1, ap.p, ap.c2, ap.p);
  ap.tend = st.tside == 2 ? ap.p + st.T : ap.p - st.T;
  ap.tmin = st.tside == 2 ? ap.p + st.T / 2 : ap.p - st.T / 2;
  if (!st.lin) {
    ap.L1 = gxbint(std::floor(a1), -99, 99);
    ap.L2 = gxbint(std::floor(a2), -99, 99);
  }
  ap.d = (ap.c2 - ap.c1) / float(std::max(st.n, 1));
  draw_ticks(st, ap, a1, a2);
  float band, gap;
  bool labels = draw_labels(st, ap, a1, a2, band, gap);
  draw_title(st, ap, title, separator, labels, band, gap);
  gxrest(iv, rv);
}
