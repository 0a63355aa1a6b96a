// Curves: the clipped polyline gxpl with its segment clipper gxplxx, the
// smoothed polylines gxplts and gxplt1, clipped markers gxpm and gxpmsw,
// the natural cubic spline gxcubi and gxcubv, and the curve-set drawers
// gxcurv and gxcrv1.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/gx.h"

namespace {

// Tests a point against a rectangle given as x0, x1, y0, y1. The margins tx and ty are fractions
// of its width and height, so a point on an edge still counts as inside after rounding.
struct Rect {
  float x0, x1, y0, y1, tx, ty;
  Rect(const float* r, float tol)
      : x0(r[0]), x1(r[1]), y0(r[2]), y1(r[3]), tx(tol * (r[1] - r[0])), ty(tol * (r[3] - r[2])) {}
  bool in(float x, float y) const {
    return x >= x0 - tx && x <= x1 + tx && y >= y0 - ty && y <= y1 + ty;
  }
};

// Spline value inside interval i (0-based) of increasing knots.
inline float spline_at(float v, int i, const float* x, const float* y, const float* d1,
                       const float* d2) {
  // A cubic expansion about the left knot: d1 and d2 are first and second derivatives at the
  // knots, and the third derivative is the change in d2 over h. Equal knots would make h zero, so
  // knots must increase strictly.
  float u = v - x[i];
  float h = x[i + 1] - x[i];
  return y[i] + u * (d1[i] + u * (d2[i] / 2 + u * (d2[i + 1] - d2[i]) / (6 * h)));
}

// Steps of the smoothed curve in one interval: at most 150 in a finite
// range, the bound holds them when the range is not.
constexpr int kMaxSteps = 1000;

// The smoothed points of a curve; false when the plain polyline is due.
bool smooth(int n, const float* x, const float* y, std::vector<float>& xo, std::vector<float>& yo,
            bool& nothing) {
  nothing = false;
  if (n < 3 || n > 500) return false;
  // The first step sets the direction; one later step that is equal or reversed clears mono.
  float s = x[1] - x[0] < 0 ? -1.0f : 1.0f;
  bool mono = true;
  float xmin = x[0], xmax = x[0];
  for (int i = 1; i < n; ++i) {
    if (!(s * x[i] > s * x[i - 1])) mono = false;
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
  }
  // With no extent in x the result is true with nothing set, and the callers then draw neither a
  // curve nor the plain polyline.
  if (xmax == xmin) {
    nothing = true;
    return true;
  }
  std::vector<float> d1(n), d2(n);
  int err;
  xo.clear();
  yo.clear();
  if (mono) {
    // The target step is 1/150 of the x range: a range of 15 gives h = 0.1.
    float h = (xmax - xmin) * 0.2f / 30.0f;
    gxcubi(n, x, y, d1.data(), d2.data(), err);
    if (err != 0) return false;
    xo.push_back(x[0]);
    yo.push_back(y[0]);
    for (int i = 1; i < n; ++i) {
      int e = gxbint(std::fabs(x[i] - x[i - 1]) / h, 0, kMaxSteps);
      for (int j = 1; j <= e; ++j) {
        // Dividing by e + 1 keeps the added points strictly between the knots: with e = 2 they lie
        // at one and two thirds of the interval.
        float v = x[i - 1] + float(j) * (x[i] - x[i - 1]) / float(e + 1);
        xo.push_back(v);
        yo.push_back(spline_at(v, i - 1, x, y, d1.data(), d2.data()));
      }
      xo.push_back(x[i]);
      yo.push_back(y[i]);
    }
    return true;
  }
  // When x is not monotone, x and y are each splined over the accumulated chord length t. Points
  // (0,0), (3,4), (3,0) give t = 0, 5, 9. Two equal neighbours repeat a t, which gxcubi rejects,
  // so the caller falls back to the plain polyline.
  std::vector<float> t(n), e1(n), e2(n);
  t[0] = 0;
  for (int i = 1; i < n; ++i) t[i] = t[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  float h = t[n - 1] * 0.2f / 30.0f;
  gxcubi(n, t.data(), x, d1.data(), d2.data(), err);
  if (err != 0) return false;
  gxcubi(n, t.data(), y, e1.data(), e2.data(), err);
  if (err != 0) return false;
  xo.push_back(x[0]);
  yo.push_back(y[0]);
  for (int i = 1; i < n; ++i) {
    int e = gxbint((t[i] - t[i - 1]) / h, 0, kMaxSteps);
    for (int j = 1; j <= e; ++j) {
      float v = t[i - 1] + float(j) * (t[i] - t[i - 1]) / float(e + 1);
      xo.push_back(spline_at(v, i - 1, t.data(), x, d1.data(), d2.data()));
      yo.push_back(spline_at(v, i - 1, t.data(), y, e1.data(), e2.data()));
    }
    xo.push_back(x[i]);
    yo.push_back(y[i]);
  }
  return true;
}

void curves(bool clipped, int ncurv, const int* npts, const int* xfirst, const int* yfirst,
            const int* sets, const float* x, const float* y, const float* window, const float* clip,
            int& error) {
  int32_t iv[kGsIwords];
  float rv[kGsRwords];
  // On failure return here, before any attribute is changed, so gxrest has nothing to undo.
  gxsave(iv, rv, error);
  if (error != 0) return;
  gxspmt();
  int nt = gxcomi.iopt[kGxInormt];
  for (int c = 0; c < ncurv; ++c) {
    // Set numbers are 1-based and forced into 1..20; window and clip are indexed by this set, not
    // by the curve.
    int k = std::clamp(sets[c], 1, 20);
    const int32_t* w = gxcomi.icrv[k - 1];
    // The plot symbol is used just when the set has no marker.
    int L = w[kCrLine], S = w[kCrSpline], B = w[kCrBar], M = std::min(w[kCrMark], 5),
        sym = M == 0 ? w[kCrSym] : 0;
    const float* wn = window + 4 * (k - 1);
    const float* cl = clip ? clip + 4 * (k - 1) : nullptr;
    // Set the window again for each curve, since the symbol branch below leaves it at (0, 1, 0,
    // 1).
    jswn(nt, wn[0], wn[1], wn[2], wn[3]);
    jselnt(nt);
    int n = npts[c];
    // xfirst and yfirst are 1-based positions in the shared x and y arrays.
    const float* xs = x + xfirst[c] - 1;
    const float* ys = y + yfirst[c] - 1;
    if (L != 0 || B != 0) {
      jsplci(w[kCrColour]);
      jslwsc(float(w[kCrWidth]));
    }
    if (L != 0) {
      jsln(L);
      if (S == 0) {
        if (clipped)
          gxpl(n, xs, ys, cl);
        else
          gvpl(n, xs, ys);
      } else {
        if (clipped)
          gxplt1(n, xs, ys, cl);
        else
          gxplts(n, xs, ys);
      }
    }
    if (M != 0) {
      jsmk(M);
      if (clipped)
        gxpm(n, xs, ys, cl);
      else
        gvpm(n, xs, ys);
    }
    if (B != 0) {
      // Bars use line type 1 whatever the curve's own type L, and run from the lower y value
      // stored for the set to the point.
      jsln(1);
      float ylo = gxcomr.crange[k - 1][2];
      for (int i = 0; i < n; ++i) {
        float bx[2] = {xs[i], xs[i]}, by[2] = {ylo, ys[i]};
        if (clipped)
          gxpl(2, bx, by, cl);
        else
          gvpl(2, bx, by);
      }
    }
    if (sym != 0) {
      jstxal(2, 3);
      float chh, chw;
      gxschf(1, 1, float(w[kCrSymH]) / 1000.0f, chh, chw);
      // Symbols are placed in window fractions, so data must be converted by hand: in a window
      // from 0 to 50, x = 10 goes to 0.2. Clipping still compares the data values, here without a
      // tolerance.
      jswn(nt, 0, 1, 0, 1);
      char s[2] = {gxcomc.csym[k - 1], 0};
      for (int i = 0; i < n; ++i) {
        if (clipped && !(xs[i] >= cl[0] && xs[i] <= cl[1] && ys[i] >= cl[2] && ys[i] <= cl[3]))
          continue;
        gxstx((xs[i] - wn[0]) / (wn[1] - wn[0]), (ys[i] - wn[2]) / (wn[3] - wn[2]),
              std::string_view(s, 1));
      }
    }
  }
  gxrest(iv, rv);
}

}  // namespace

// Clips one segment to rect. k is 2 when xo and yo hold a piece to draw, and 0 when nothing is
// left.
void gxplxx(const float* x2, const float* y2, const float* rect, float* xo, float* yo, int& k) {
  Rect r(rect, 1e-5f);
  bool in0 = r.in(x2[0], y2[0]), in1 = r.in(x2[1], y2[1]);
  k = 0;
  if (in0 && in1) {
    xo[0] = x2[0], yo[0] = y2[0], xo[1] = x2[1], yo[1] = y2[1];
    k = 2;
    return;
  }
  // Point a is the inside end if exactly one end is inside. The parameter t runs from a to b, so
  // the clipped piece may be reversed relative to the input.
  int a = in1 && !in0 ? 1 : 0, b = 1 - a;
  float xa = x2[a], ya = y2[a], xb = x2[b], yb = y2[b];
  float ct[8], cx[8], cy[8];
  int nc = 0;
  auto add = [&](float t, float px, float py) {
    ct[nc] = t, cx[nc] = px, cy[nc] = py;
    ++nc;
  };
  // A segment almost parallel to these edges cannot cross them usefully, and skipping it avoids
  // dividing by a difference near zero.
  if (std::fabs(yb - ya) > r.ty) {
    for (float yy : {r.y0, r.y1}) {
      float t = (yy - ya) / (yb - ya);
      if (t >= 0 && t < 1) {
        float xx = xa + t * (xb - xa);
        if (xx >= r.x0 - r.tx && xx <= r.x1 + r.tx) add(t, xx, yy);
      }
    }
  }
  if (std::fabs(xb - xa) > r.tx) {
    for (float xx : {r.x0, r.x1}) {
      float t = (xx - xa) / (xb - xa);
      if (t >= 0 && t < 1) {
        float yy = ya + t * (yb - ya);
        if (yy >= r.y0 - r.ty && yy <= r.y1 + r.ty) add(t, xx, yy);
      }
    }
  }
  bool ain = in0 || in1;
  if (ain && nc >= 1) {
    // From the inside point to where the segment leaves the rectangle.
    int j = int(std::max_element(ct, ct + nc) - ct);
    xo[0] = xa, yo[0] = ya, xo[1] = cx[j], yo[1] = cy[j];
    k = 2;
  } else if (!ain && nc >= 2) {
    int j0 = int(std::min_element(ct, ct + nc) - ct), j1 = int(std::max_element(ct, ct + nc) - ct);
    // The indices agree when all crossings share one t, as at a touched corner, which leaves no
    // length to draw.
    if (j0 == j1) return;
    xo[0] = cx[j0], yo[0] = cy[j0], xo[1] = cx[j1], yo[1] = cy[j1];
    k = 2;
  }
}

void gxpl(int n, const float* x, const float* y, const float* rect) {
  if (n < 2) return;
  Rect r(rect, 1e-5f);
  int i = 0;
  while (true) {
    int e = i;
    while (e < n && r.in(x[e], y[e])) ++e;
    // A run of inside points goes out as one polyline; a single point is left to the segment
    // clipping below.
    if (e - i >= 2) gvpl(e - i, x + i, y + i);
    // Start with the segment that leaves the run, or with the first segment if point i is outside.
    // Clipping goes on until a segment ends inside, and that point opens the next run. For in, in,
    // out, in: points 0-1 are drawn whole, then segments 1-2 and 2-3 are clipped.
    int j = std::max(e, i + 1);
    bool restart = false;
    for (; j < n; ++j) {
      float xo[2], yo[2];
      int k;
      gxplxx(x + j - 1, y + j - 1, rect, xo, yo, k);
      if (k == 2) gvpl(2, xo, yo);
      if (r.in(x[j], y[j])) {
        i = j;
        restart = true;
        break;
      }
    }
    if (!restart) return;
  }
}

void gxplts(int n, const float* x, const float* y) {
  std::vector<float> xo, yo;
  bool nothing;
  if (!smooth(n, x, y, xo, yo, nothing)) {
    gvpl(n, x, y);
    return;
  }
  if (!nothing) gvpl(int(xo.size()), xo.data(), yo.data());
}

void gxplt1(int n, const float* x, const float* y, const float* rect) {
  std::vector<float> xo, yo;
  bool nothing;
  if (!smooth(n, x, y, xo, yo, nothing)) {
    gxpl(n, x, y, rect);
    return;
  }
  if (!nothing && xo.size() >= 2) gxpl(int(xo.size()), xo.data(), yo.data(), rect);
}

void gxpm(int n, const float* x, const float* y, const float* rect) {
  // The margin is wider than for lines, 0.001 of the extent.
  Rect r(rect, 0.001f);
  float xb[100], yb[100];
  // Work in blocks of 100 input points, the size of the buffers, so m cannot overrun them.
  for (int first = 0; first < n; first += 100) {
    int m = 0;
    for (int i = first; i < std::min(n, first + 100); ++i)
      if (r.in(x[i], y[i])) xb[m] = x[i], yb[m] = y[i], ++m;
    if (m > 0) gvpm(m, xb, yb);
  }
}

void gxpmsw(int n, const float* x, const float* y, const float* rect) { gxpm(n, x, y, rect); }

// Computes first and second derivatives of the natural cubic spline at the knots. The error is -1
// for fewer than three points, else the 1-based index of the first knot not above its predecessor:
// x = 0, 2, 2 gives 3. On error both outputs are zeroed.
void gxcubi(int n, const float* x, const float* y, float* d1, float* d2, int& error) {
  error = 0;
  if (n < 3) error = -1;
  for (int i = 1; i < n && error == 0; ++i)
    if (x[i] <= x[i - 1]) error = i + 1;
  if (error != 0) {
    for (int i = 0; i < std::max(n, 0); ++i) d1[i] = d2[i] = 0;
    return;
  }
  std::vector<double> h(n), q(n), w(n), r(n), s2(n);
  for (int i = 0; i + 1 < n; ++i) {
    h[i] = double(x[i + 1]) - double(x[i]);
    q[i] = (double(y[i + 1]) - double(y[i])) / h[i];
  }
  // Three knots leave one unknown, solved directly. For x = 0, 1, 2 and y = 0, 1, 0 the slopes are
  // 1 and -1, so c = -3 and d1 = 1.5, 0, -1.5.
  if (n == 3) {
    double c = 3 * (q[1] - q[0]) / (h[0] + h[1]);
    d2[0] = 0, d2[1] = float(c), d2[2] = 0;
    double a = q[0] - c * h[0] / 6;
    d1[0] = float(a);
    d1[2] = float(q[1] + c * h[1] / 6);
    d1[1] = float(a + c * h[0] / 2);
    return;
  }
  // 0-based: knots 0..n-1, equations for 1..n-2.
  w[0] = r[0] = 0;
  // Forward elimination of the tridiagonal system, scaled to a unit diagonal with a + b = 0.5. It
  // leaves s2[i] = r[i] + w[i] * s2[i + 1]; w stays below 1 in size, so the divisor cannot reach
  // zero.
  for (int i = 1; i <= n - 2; ++i) {
    double a = h[i - 1] / (2 * (h[i - 1] + h[i])), b = 0.5 - a;
    double f = 1 / (1 + a * w[i - 1]);
    w[i] = -b * f;
    r[i] = f * (3 * (q[i] - q[i - 1]) / (h[i - 1] + h[i]) - a * r[i - 1]);
  }
  // The natural end condition sets the last second derivative to zero; the zero w[0] and r[0] do
  // the same for the first during back substitution.
  s2[n - 1] = 0;
  s2[n - 2] = r[n - 2];
  for (int i = n - 3; i >= 0; --i) s2[i] = r[i] + w[i] * s2[i + 1];
  for (int i = 0; i < n; ++i) d2[i] = float(s2[i]);
  for (int i = 0; i + 1 < n; ++i) d1[i] = float(q[i] - h[i] * (2 * s2[i] + s2[i + 1]) / 6);
  // The last knot has no interval to its right, so its slope comes from the right end of the last
  // one.
  d1[n - 1] = float(q[n - 2] + h[n - 2] * (s2[n - 2] + 2 * s2[n - 1]) / 6);
}

float gxcubv(float v, int n, const float* x, const float* y, const float* d1, const float* d2) {
  // Outside the knots the curve continues as a straight line with the end slope, which matches the
  // zero second derivative there.
  if (v <= x[0]) return y[0] + (v - x[0]) * d1[0];
  if (v >= x[n - 1]) return y[n - 1] + (v - x[n - 1]) * d1[n - 1];
  // Picks i with x[i] <= v < x[i + 1]; for knots 0, 1, 2 and v = 1 that is i = 1. The two returns
  // above keep i + 1 within the arrays.
  int i = int(std::upper_bound(x, x + n, v) - x) - 1;
  return spline_at(v, i, x, y, d1, d2);
}

void gxcurv(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, const float* window, int& error) {
  curves(false, ncurv, npts, xfirst, yfirst, sets, x, y, window, nullptr, error);
}

// Like gxcurv, but clips to rectangles laid out as window is, four values per set.
void gxcrv1(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, const float* window, const float* clip, int& error) {
  curves(true, ncurv, npts, xfirst, yfirst, sets, x, y, window, clip, error);
}
