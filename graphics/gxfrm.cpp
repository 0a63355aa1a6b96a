// Frames, windows and scales: gxfrm1, gxfram, rudazo, the range finder
// gxprwn, the nice ranges gxarng and gxscal, the margins gxmarg, and the
// picture viewport and window operations gxsvpt, gxswnd.
//
// A frame rewrites word 19 of the axes its curve sets refer to, the
// curve-set ranges of the used sets and the frame box.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/gx.h"

namespace {

// Turns curve data into a drawn frame. layout gathers the axis references of the curve sets in
// use, gxprwn settles the x and then the y ranges in crange, gxmarg sizes the frame box around
// labels and titles, and the two together give the window in which the axes of a set are drawn.
// That order matters, since the y search reads the x ranges and the margins read both. gxarng and
// gxscal round raw ends to nice ones. Ranges and box live in shared records, so a new frame
// overwrites them.
int clampset(int k) { return std::clamp(k, 1, 20); }

void layout(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, float* window, float* clip, int& error) {
  error = 0;
  if (gxcomi.fstate < 0) gxstep();
  gxspmt();
  int xrefs[20] = {}, yrefs[20] = {};
  for (int i = 0; i < ncurv; ++i) {
    int k = clampset(sets[i]);
    // Sets that no curve uses keep reference 0 and are skipped below.
    xrefs[k - 1] = gxcomi.icrv[k - 1][kCrXref];
    yrefs[k - 1] = gxcomi.icrv[k - 1][kCrYref];
  }
  gxprwn(1, ncurv, sets, npts, xfirst, yfirst, x, y, xrefs);
  gxprwn(2, ncurv, sets, npts, xfirst, yfirst, x, y, yrefs);
  float* box = gxcomr.fbox;
  gxmarg(xrefs, yrefs, box);
  // A square frame keeps its lower left corner and cuts the longer side: 0.1 to 0.9 by 0.2 to 0.7
  // becomes 0.1 to 0.6 by 0.2 to 0.7.
  if (gxcomi.iopt[kGxIsqflg] > 0) {
    float d = std::min(box[1] - box[0], box[3] - box[2]);
    box[1] = box[0] + d;
    box[3] = box[2] + d;
  }
  bool drawn[2][4] = {};
  int nt = gxcomi.iopt[kGxInormt];
  const float L = box[0], R = box[1], B = box[2], T = box[3];
  for (int k = 1; k <= 20; ++k) {
    if (xrefs[k - 1] == 0) continue;
    const float* cr = gxcomr.crange[k - 1];
    float xl = cr[0], xh = cr[1], yl = cr[2], yh = cr[3];
    float w[4];
    // The window reaches beyond the range so that xl falls on L and xh on R. With L 0.2, R 0.8 and
    // a range of 0 to 60 it is -20 to 80, and -20 + 0.2 * 100 is 0 again. The divisions rely on
    // gxmarg leaving R above L and T above B.
    w[0] = (R * xl - L * xh) / (R - L);
    w[1] = ((1 - L) * xh - (1 - R) * xl) / (R - L);
    w[2] = (T * yl - B * yh) / (T - B);
    w[3] = ((1 - B) * yh - (1 - T) * yl) / (T - B);
    jswn(nt, w[0], w[1], w[2], w[3]);
    jselnt(nt);
    if (window) std::copy(w, w + 4, window + 4 * (k - 1));
    if (clip) {
      float* c = clip + 4 * (k - 1);
      c[0] = w[0] + L * (w[1] - w[0]);
      c[1] = w[0] + R * (w[1] - w[0]);
      c[2] = w[2] + B * (w[3] - w[2]);
      c[3] = w[2] + T * (w[3] - w[2]);
    }
    for (int kind = 0; kind < 2; ++kind) {
      int ref = kind == 0 ? xrefs[k - 1] : yrefs[k - 1];
      for (int a = 1; a <= 4; ++a) {
        const int32_t* wd = gxcomi.iax[kind][a - 1];
        // Sets may share an axis; the flag keeps a later set from drawing it again.
        if (wd[kAxRef] != ref || drawn[kind][a - 1]) continue;
        drawn[kind][a - 1] = true;
        int32_t words[23];
        std::copy(wd, wd + kAxWords, words);
        // The count worked out by gxprwn goes into a copy. The stored word stays as it is, so a
        // negative one asks for a new count at the next frame.
        words[kAxIntv] = wd[kAxWork];
        float p;
        if (kind == 0)
          p = a <= 2 ? yl : yh;
        else
          p = a <= 2 ? xl : xh;
        gxaxis(kind == 0 ? "X" : "Y", kind == 0 ? xl : yl, kind == 0 ? xh : yh, p, 1,
               std::string_view(gxcomc.axfmt[kind][a - 1], 20),
               std::string_view(gxcomc.axtitle[kind][a - 1], 300), gxcomc.sdefnl, words, error);
        // A failed axis ends the frame, so later sets get no window or clip entries either.
        if (error != 0) return;
      }
    }
  }
}

}  // namespace

void gxfrm1(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, float* window, float* clip, int& error) {
  layout(ncurv, npts, xfirst, yfirst, sets, x, y, window, clip, error);
}

void gxfram(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, float* window, int& error) {
  layout(ncurv, npts, xfirst, yfirst, sets, x, y, window, nullptr, error);
}

void rudazo(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, int& error) {
  // Before gxundf has run both words can be zero and compare equal, hence the second test.
  if (gxcomi.inited != gxcomi.marker || gxcomi.marker == 0) {
    error = 1;
    return;
  }
  if (gxcomi.iopt[kGxIclflg] > 0) gxclrw();
  // gxfram fills cwind with four floats for each used set, which gxcurv then takes as its windows.
  gxfram(ncurv, npts, xfirst, yfirst, sets, x, y, &gxcomr.cwind[0][0], error);
  gxcurv(ncurv, npts, xfirst, yfirst, sets, x, y, &gxcomr.cwind[0][0], error);
  gxwait();
}

// Finds one range for each reference and stores it for the sets that use it. Limits given on the
// axes win when they are flagged and ascending; otherwise the data decide. The y pass needs the x
// half of crange, because it takes y values from points inside the x range.
void gxprwn(int kind, int ncurv, const int* sets, const int* npts, const int* xfirst,
            const int* yfirst, const float* x, const float* y, const int* refs) {
  int kd = kind - 1;
  bool handled_any[64] = {};
  int handled[64];
  int nh = 0;
  for (int i = 0; i < ncurv; ++i) {
    int r = refs[clampset(sets[i]) - 1];
    bool seen = false;
    for (int h = 0; h < nh; ++h) seen = seen || handled[h] == r;
    if (seen) continue;
    // refs has 20 entries, so the bound of 64 is not reached.
    if (nh < 64) handled[nh++] = r;
    (void)handled_any;
    int E = 0, A = 0;
    bool any_axis = false;
    for (int j = 0; j < 4; ++j) {
      const int32_t* w = gxcomi.iax[kd][j];
      if (w[kAxRef] != r) continue;
      E = any_axis ? std::max(E, w[kAxExtend]) : w[kAxExtend];
      A = any_axis ? std::max(A, w[kAxAuto]) : w[kAxAuto];
      any_axis = true;
    }
    float flo = 0, fhi = 0;
    if (A != 0) {
      bool got = false;
      for (int j = 0; j < 4; ++j) {
        const float* fr = gxcomr.axrange[kd][j];
        // The pair 0, 0 that gxsdef stores fails this test and counts as no limits. Without a
        // usable pair A drops to 0 and the data are searched.
        if (gxcomi.iax[kd][j][kAxRef] != r || !(fr[0] < fr[1])) continue;
        flo = got ? std::min(flo, fr[0]) : fr[0];
        fhi = got ? std::max(fhi, fr[1]) : fr[1];
        got = true;
      }
      if (!got) A = 0;
    }
    float mn = 0, mx = 0;
    if (A == 0) {
      bool got = false;
      const float* xr = gxcomr.crange[clampset(sets[i]) - 1];
      float xlo = xr[0], xhi = xr[1], tol = 1e-5f * (xhi - xlo);
      for (int c = i; c < ncurv; ++c) {
        if (refs[clampset(sets[c]) - 1] != r) continue;
        const float* xs = x + xfirst[c] - 1;
        const float* ys = y + yfirst[c] - 1;
        int n = npts[c];
        if (n < 1) continue;
        if (kind == 1) {
          for (int p = 0; p < n; ++p) {
            if (!got) mn = mx = xs[p], got = true;
            mn = std::min(mn, xs[p]);
            mx = std::max(mx, xs[p]);
          }
        } else {
          int p0 = 0;
          while (p0 < n && !(xs[p0] >= xlo - tol && xs[p0] <= xhi + tol)) ++p0;
          // A curve with no point inside the x range can still supply its first y as the starting
          // value; the loop below then adds nothing from it.
          if (p0 == n) p0 = 0;
          if (!got) mn = mx = ys[p0], got = true;
          for (int p = p0; p < n; ++p) {
            if (xs[p] < xlo || xs[p] > xhi) continue;
            mn = std::min(mn, ys[p]);
            mx = std::max(mx, ys[p]);
          }
        }
      }
    }
    float lo = 0, hi = 0;
    bool merged = false;
    for (int j = 0; j < 4; ++j) {
      int32_t* w = gxcomi.iax[kd][j];
      if (w[kAxRef] != r) continue;
      w[kAxWork] = w[kAxIntv];
      float l, h;
      if (A == 0) {
        int c;
        gxarng(E, mn, mx, l, h, c);
        if (w[kAxIntv] < 0) w[kAxWork] = c;
      } else {
        l = flo, h = fhi;
        // Fixed limits are extended but not rounded: 5 to 10 becomes 0 to 10 for extension 1, and
        // -3 to 8 becomes -8 to 8 for extension 2.
        if (E == 1) {
          if (flo > 0)
            l = 0;
          else if (fhi < 0)
            h = 0;
        } else if (E == 2) {
          h = std::max(std::fabs(flo), std::fabs(fhi));
          l = -h;
        }
      }
      lo = merged ? std::min(lo, l) : l;
      hi = merged ? std::max(hi, h) : h;
      merged = true;
    }
    if (!merged) {
      int c;
      gxarng(0, mn, mx, lo, hi, c);
    }
    for (int c = i; c < ncurv; ++c) {
      int k = clampset(sets[c]);
      if (refs[k - 1] != r) continue;
      gxcomr.crange[k - 1][2 * kd] = lo;
      gxcomr.crange[k - 1][2 * kd + 1] = hi;
    }
  }
}

void gxarng(int extension, float min, float max, float& lo, float& hi, int& count) {
  count = 10;
  if (max <= min) {
    lo = min;
    hi = min + 1.0f;
    return;
  }
  double l, h;
  if (extension == 1) {
    if (min > 0) {
      gxscal(0, max, l, h, count);
    } else if (max < 0) {
      gxscal(0, -min, l, h, count);
      l = -h;
      h = 0;
    } else {
      gxscal(min, max, l, h, count);
    }
  } else if (extension == 2) {
    // The count found for the half range is kept for the whole, which doubles the interval: a
    // largest magnitude of 230 gives -250 to 250 in 10 intervals of 50.
    gxscal(0, std::max(std::fabs(min), std::fabs(max)), l, h, count);
    l = -h;
  } else {
    gxscal(min, max, l, h, count);
  }
  lo = float(l);
  hi = float(h);
}

void gxscal(double a, double b, double& lo, double& hi, int& count) {
  // A nice range has at most a dozen or so intervals; the bound only keeps
  // the count an int when the ends lie beyond the float precision.
  constexpr int kMaxCount = 1000;
  double x1 = std::min(a, b), x2 = std::max(a, b);
  // A single value is widened to reach zero, and zero itself to 0 to 1, so that d below is not 0.
  if (x1 == x2) {
    if (x2 < 0)
      x2 = 0;
    else if (x1 > 0)
      x1 = 0;
    else
      x1 = 0, x2 = 1;
  }
  bool mirror = x2 < 0;
  if (mirror) {
    double t = x1;
    x1 = -x2;
    x2 = -t;
  }
  if (std::fabs(x1) < x2) {
    // An end below a thousandth of the other counts as zero: 0.05 to 100 is scaled as 0 to 100.
    if (std::fabs(x1) / x2 < 0.001) x1 = 0;
  } else if (x2 / std::fabs(x1) < 0.001) {
    x2 = 0;
    if (!mirror) {
      // x1 is negative here. Reflecting -40 to 0 into 0 to 40 lets it take the simple case that
      // starts at zero.
      mirror = true;
      x2 = -x1;
      x1 = 0;
    }
  }
  double d = x2 - x1;
  if (!std::isfinite(d)) {
    // Ends beyond the double range: no scale to find.
    lo = 0, hi = 1, count = 10;
    return;
  }
  double lg = std::log10(d);
  int p = gxbint(lg, -400, 400);
  // An exact power still works: 0.1 gives lg -1, p -2 and m 10, which the last table entry takes,
  // for a span of 0.1.
  if (lg < 0) --p;
  double unit = std::pow(10.0, p);
  double m = d / unit;
  // Entries of r and v belong in pairs, a span and its number of intervals. A range of 230 has m
  // 2.3, takes 2.5 with 10 and so gets a span of 250 and a step of 25.
  static const double r[11] = {1, 1.2, 1.6, 2, 2.5, 3, 4, 5, 6, 8, 10};
  static const int v[11] = {10, 12, 8, 10, 10, 12, 8, 10, 12, 8, 10};
  int i = 0;
  while (i < 10 && !(m <= r[i] + 1e-8)) ++i;
  double span = unit * r[i];
  int n = v[i];
  if (x1 == 0) {
    count = n;
    lo = 0;
    hi = span;
  } else if (x1 < 0) {
    // Whole steps below and above zero, counted in double: the ends of a
    // short range far from zero are many steps out.
    double step = span / n;
    // Adding almost 1 before truncating rounds up but forgives 0.0005 of a step. For -30 to 200
    // with step 25, 1.2 steps become 2 and 8 stay 8, giving -50 to 200 in 10 intervals.
    double nb = std::trunc(std::fabs(x1) / step + 1 - 0.0005);
    double na = std::trunc(x2 / step + 1 - 0.0005);
    count = gxbint(nb + na, 1, kMaxCount);
    lo = -nb * step;
    hi = na * step;
  } else {
    double step = span / n;
    // The low end rounds down and the high end up: 70 to 300 with step 25 gives 2 and 12, so 50 to
    // 300.
    double nb = std::trunc(0.0005 + x1 / step);
    double na = std::trunc(x2 / step + 1 - 0.0005);
    count = gxbint(na - nb, 1, kMaxCount);
    lo = nb * step;
    hi = na * step;
  }
  if (mirror) {
    double t = lo;
    lo = -hi;
    hi = -t;
  }
}

// Sums the room that outward ticks, labels and title of each axis need. Label widths may come from
// crange, so the ranges must be settled first.
void gxmarg(const int* xrefs, const int* yrefs, float* box) {
  float r = gxqrvp();
  float border[4] = {};  // left right bottom top
  float minh = 0, minv = 0;
  for (int kind = 0; kind < 2; ++kind) {
    const int* refs = kind == 0 ? xrefs : yrefs;
    int done[20];
    int nd = 0;
    for (int k = 1; k <= 20; ++k) {
      int ref = refs[k - 1];
      if (ref == 0) continue;
      bool seen = false;
      for (int h = 0; h < nd; ++h) seen = seen || done[h] == ref;
      if (seen) continue;
      done[nd++] = ref;
      for (int a = 1; a <= 4; ++a) {
        const int32_t* w = gxcomi.iax[kind][a - 1];
        if (w[kAxRef] != ref) continue;
        // Ticks, labels and titles need margin when their placement word is odd on axes 1 and 2,
        // or even on axes 3 and 4.
        int s = a <= 2 ? 1 : 0;
        int bi = kind == 0 ? (s == 1 ? 2 : 3) : (s == 1 ? 0 : 1);
        float add = 0, t = kind == 0 ? 1.0f : r;
        float G = 0.0015f * float(w[kAxLabelH]);
        float Gt = (w[kAxTitleH] >= 1 && w[kAxTitleH] <= 1000) ? 0.0015f * float(w[kAxTitleH]) : G;
        float hg, hw, vg, vw, hgt, vgt, dummy;
        gxschf(0, 1, G, hg, hw);
        gxschf(0, 2, G, vg, vw);
        gxschf(0, 1, Gt, hgt, dummy);
        gxschf(0, 2, Gt, vgt, dummy);
        if (w[kAxIntv] != 0 && w[kAxTick] != 0 && w[kAxTick] % 2 == s)
          add += t * 0.0015f * float(w[kAxTickL]);
        if (w[kAxLbort] != 0 && w[kAxLabl] != 0) {
          bool outer = w[kAxLabl] % 2 == s;
          int wd;
          if (w[kAxScale] != 0) {
            wd = 5;
          } else {
            wd = gxival(std::string_view(gxcomc.axfmt[kind][a - 1], 20));
            if (wd == 0) {
              double lo, hi;
              int c;
              gxscal(gxcomr.crange[k - 1][2 * kind], gxcomr.crange[k - 1][2 * kind + 1], lo, hi, c);
              int n = w[kAxIntv];
              if (n < 1) n = gxdint(float(lo), float(hi));
              int sc;
              std::string f;
              gxdfmt(float(lo), float(hi), n, wd, sc, f);
            }
          }
          if (kind == 0) {
            if (w[kAxLbort] == 1) {
              if (outer) add += hg;
              // Labels at the ends of an x axis stick out by half their width, so minh is a floor
              // for the left and right margins even without a y axis there.
              minh = std::max(minh, float(wd) * 0.5f * hw);
            } else {
              if (outer) add += float(wd) * vw;
              minh = std::max(minh, vg * 0.5f);
            }
          } else {
            if (w[kAxLbort] == 2) {
              if (outer) add += vg;
              minv = std::max(minv, float(wd) * 0.5f * vw);
            } else {
              if (outer) add += float(wd) * hw;
              minv = std::max(minv, hg * 0.5f);
            }
          }
        }
        std::string_view title(gxcomc.axtitle[kind][a - 1], 300);
        int f, l;
        gxpnbl(title, f, l);
        if (w[kAxText] != 0 && w[kAxText] % 2 == s && l > 0) {
          float N = float(gxchct(title.substr(0, l), gxcomc.sdefnl) + 1);
          if (kind == 0)
            add += N * hgt + (a >= 3 ? hgt / 2 : 0.0f);
          else
            add += N * vgt;
        }
        // Axes on the same side are not stacked; the one needing most room sets the margin.
        border[bi] = std::max(border[bi], add);
      }
    }
  }
  box[0] = std::max(minh, border[0]);
  box[1] = 1 - std::max(minh, border[1]);
  box[2] = std::max(minv, border[2]);
  box[3] = 1 - std::max(minv, border[3]);
  // Margins that meet leave no frame, so the middle fifth is used instead.
  if (box[1] <= box[0]) box[0] = 0.4f, box[1] = 0.6f;
  if (box[3] <= box[2]) box[2] = 0.4f, box[3] = 0.6f;
}

void gxsvpt(const float* f) {
  const float* d = gxcomr.devarea;
  float* v = gxcomr.vpt;
  v[0] = d[0] + (d[1] - d[0]) * f[0];
  v[1] = d[0] + (d[1] - d[0]) * f[1];
  v[2] = d[2] + (d[3] - d[2]) * f[2];
  v[3] = d[2] + (d[3] - d[2]) * f[3];
  gxcomr.vpw = v[1] - v[0];
  gxcomr.vph = v[3] - v[2];
  jsvp(1, v[0], v[1], v[2], v[3]);
}

void gxswnd(const float* w) { jswn(gxcomi.iopt[kGxInormt], w[0], w[1], w[2], w[3]); }
