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
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') v = v * 10 + (format[i++] - '0');
  return v;
}

int gxdint(float a1, float a2) {
  double d = double(a2) - double(a1);
  if (!(d > 0)) return 10;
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
  if (x == 0) {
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

void gxaxis(std::string_view kind, float a1, float a2, float pos, int posmode,
            std::string_view format, std::string_view title, char separator, const int32_t* words,
            int& error) {
  static float logt[10];
  static bool tab = false;
  if (!tab) {
    for (int f = 1; f <= 10; ++f) logt[f - 1] = std::log10(float(f));
    tab = true;
  }
  error = 0;
  if (a2 <= a1) {
    error = -1;
    return;
  }
  int32_t iv[13];
  float rv[15];
  gxsave(iv, rv, error);
  if (error != 0) return;
  bool xaxis = !kind.empty() && kind[0] == 'X';
  bool lin = words[kAxScale] == 0;
  int n = words[kAxIntv];
  if (n < 0) n = lin ? gxdint(a1, a2) : 1;
  int lorient = reduce(words[kAxLbort]), tside = reduce(words[kAxTick]), lside = reduce(words[kAxLabl]),
      tiside = reduce(words[kAxText]);
  float hl = float(words[kAxLabelH]) / 1000.0f;
  float ht = (words[kAxTitleH] >= 1 && words[kAxTitleH] <= 1000) ? float(words[kAxTitleH]) / 1000.0f : hl;
  float T = tside == 0 ? 0.0f : float(words[kAxTickL]) / 1000.0f;
  int m = words[kAxEtick], align = words[kAxAlign], font = words[kAxFont];
  std::string fmt(format.substr(0, std::min<size_t>(format.size(), 60)));
  int w = gxival(fmt), s = 0;
  if (w == 0 && lin) gxdfmt(a1, a2, n, w, s, fmt);

  float c1 = a1, c2 = a2, p = pos, lo = 0, F = 1;
  if (iv[0] != 0) {
    const float* wn = rv;
    float alo = xaxis ? wn[0] : wn[2], ahi = xaxis ? wn[1] : wn[3];
    float blo = xaxis ? wn[2] : wn[0], bhi = xaxis ? wn[3] : wn[1];
    lo = alo;
    F = ahi - alo;
    c1 = (a1 - alo) / F;
    c2 = (a2 - alo) / F;
    if (posmode >= 1) p = (pos - blo) / (bhi - blo);
    jswn(iv[0], 0, 1, 0, 1);
  }
  if (!xaxis) T *= gxqrvp();
  gxspmt();
  jstxfp(font, 2);
  line2(xaxis, c1, p, c2, p);

  float tend = tside == 2 ? p + T : p - T;
  float tmin = tside == 2 ? p + T / 2 : p - T / 2;
  int L1 = 0, L2 = 0;
  if (!lin) {
    L1 = std::clamp(int(std::floor(a1)), -99, 99);
    L2 = std::clamp(int(std::floor(a2)), -99, 99);
  }
  float d = (c2 - c1) / float(std::max(n, 1));
  if (n > 0 && T > 0) {
    if (lin) {
      for (int i = 0; i <= n; ++i) line2(xaxis, c1 + i * d, p, c1 + i * d, tend);
      for (int i = 0; i < n; ++i)
        for (int e = 1; e <= m - 1; ++e) {
          float c = c1 + i * d + e * d / float(std::max(m, 1));
          line2(xaxis, c, p, c, tmin);
        }
    } else {
      for (int k = L1;; ++k) {
        bool stop = false;
        for (int f = 1; f <= 9; ++f) {
          float v = logt[f - 1] + float(k);
          if (v > a2) {
            stop = true;
            break;
          }
          if (v >= a1 && (f == 1 || m != 0)) {
            float c = (v - lo) / F;
            line2(xaxis, c, p, c, f == 1 ? tend : tmin);
          }
        }
        if (stop || k > 99) break;
      }
    }
  }

  bool labels = false;
  float band = p;
  float g = 0;
  if (n > 0 && lorient != 0 && lside != 0 && hl != 0) {
    float h, c;
    gxschf(1, lorient, hl, h, c);
    g = h / 2;
    bool parallel = lorient == (xaxis ? 1 : 2);
    float E = parallel ? h : c * float(w), A = parallel ? c * float(w) : h, Ap = parallel ? 2.5f * c : h;
    if (!lin) E = parallel ? h : 2.5f * c;
    float outer = T > 0 ? tend : p;
    float ref = lside == 2 ? std::max(p, outer) + g : std::min(p, outer) - g;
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
    if (lin) {
      int r = std::max(1, int(A / d + 0.99999f));
      float big = std::max(std::fabs(a1), std::fabs(a2));
      for (int i = 0; i <= n; i += r) {
        float v = a1 + float(i) * (a2 - a1) / float(n);
        std::string t;
        if (std::fabs(v) / big < 1e-5f)
          t = "0.0";
        else
          t = trim(fio::sformat(fmt, {float(v * std::pow(10.0f, float(-s)))}));
        text_at(xaxis, c1 + i * d, ref, t, false);
        labels = true;
      }
    } else {
      float Wp = F * Ap;
      bool have_prev = false;
      float prev = 0;
      bool single_done = false;
      for (int k = L1;; ++k) {
        bool stop = false;
        for (int f = 1; f <= 9; ++f) {
          float v = logt[f - 1] + float(k);
          if (v > a2) {
            stop = true;
            break;
          }
          if (v < a1) continue;
          float c = (v - lo) / F;
          if (f == 1 && (!have_prev || v >= prev + Wp)) {
            float pp[2] = {xaxis ? c : ref, xaxis ? ref : c};
            gxppow(pp, k);
            prev = v;
            have_prev = true;
            labels = true;
          } else if (L1 == L2 && !single_done) {
            float sh = (std::min(std::log10(float(f + 1)) + v, a2) - v) / (2 * F);
            float pp[2] = {xaxis ? c + sh : ref, xaxis ? ref : c + sh};
            gxppow(pp, k);
            single_done = true;
            labels = true;
          }
        }
        if (stop || k > 99) break;
      }
    }
  }

  std::string ttl(title.substr(0, std::min<size_t>(title.size(), 240)));
  int tf, tl;
  gxpnbl(ttl, tf, tl);
  ttl.resize(tl);
  if (s != 0 && labels) {
    char note[16];
    size_t sp = ttl.find(separator);
    std::string_view tail = sp == std::string::npos ? std::string_view(ttl) : std::string_view(ttl).substr(sp);
    std::snprintf(note, sizeof note, "%s[*10**(%3d)]", tail.find("<#>") == std::string_view::npos ? "<#>" : "   ", s);
    ttl += note;
  }
  gxpnbl(ttl, tf, tl);
  if (tl > 0 && tiside != 0 && hl > 0) {
    float H, cw;
    gxschf(1, xaxis ? 1 : 2, ht, H, cw);
    float along = align == 1 ? c1 : align == 3 ? c2 : (c1 + c2) / 2;
    float ends[3] = {p, T > 0 ? tend : p, labels ? band : p};
    float gg = labels ? g : 0.0f;
    int N = gxchct(ttl, separator) + 1;
    float across;
    if (tiside == 2) {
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
  gxrest(iv, rv);
}
