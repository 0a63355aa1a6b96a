// Output primitives gvpl, gvpm, gvfa, gvtx and the colour operation gxscol.
//
// Each primitive hands the current colour to the devices when it changed,
// opens a pending PostScript/EPS file, maps the points into the picture
// viewport (keeping the window as the coordinate system) and passes them to
// the GKS subset in pieces of 100 points (polylines overlap by one point).
#include "graphics/gx.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kPiece = 101;

void colour(int which) {
  int v;
  jqlctp(v);
  if (v == 2) return;
  jslctp(2);
  int ierr, c = 0;
  if (which == 0) jqplci(ierr, c);
  if (which == 1) jqpmci(ierr, c);
  if (which == 2) jqtxci(ierr, c);
  gxscol(c);
}

struct Map {
  float w1, w3, xs, ys, fx, fy, vx, vy;
};

Map mapping() {
  float wn[4], vp[4];
  int ierr;
  jqnt(1, ierr, wn, vp);
  Map m;
  m.w1 = wn[0];
  m.w3 = wn[2];
  m.xs = wn[1] - wn[0];
  m.ys = wn[3] - wn[2];
  m.fx = gxcomr.vpw / m.xs;
  m.fy = gxcomr.vph / m.ys;
  m.vx = gxcomr.vpt[0];
  m.vy = gxcomr.vpt[2];
  return m;
}

inline void map_points(const Map& m, int n, const float* x, const float* y, float* xo, float* yo) {
  for (int i = 0; i < n; ++i) {
    xo[i] = m.w1 + m.xs * (m.vx + m.fx * (x[i] - m.w1));
    yo[i] = m.w3 + m.ys * (m.vy + m.fy * (y[i] - m.w3));
  }
}

void common(int which) {
  colour(which);
  if (gxcomi.fstate < 0) gxstep();
}

}  // namespace

void gvpl(int n, const float* x, const float* y) {
  common(0);
  Map m = mapping();
  float xb[kPiece], yb[kPiece];
  for (int k = 1; 100 * (k - 1) < n; ++k) {
    int first = k == 1 ? 1 : 100 * (k - 1);
    int last = std::min(n, 100 * k);
    int np = last - first + 1;
    map_points(m, np, x + first - 1, y + first - 1, xb, yb);
    jpl(np, xb, yb);
  }
  gxcomi.drawn = 1;
}

void gvpm(int n, const float* x, const float* y) {
  common(1);
  Map m = mapping();
  float xb[kPiece], yb[kPiece];
  for (int first = 0; first < n; first += 100) {
    int np = std::min(100, n - first);
    map_points(m, np, x + first, y + first, xb, yb);
    jpm(np, xb, yb);
  }
  gxcomi.drawn = 1;
}

// Any number of points: the area goes out in one call.
void gvfa(int n, const float* x, const float* y) {
  common(0);
  Map m = mapping();
  std::vector<float> xb(std::max(n, 0)), yb(std::max(n, 0));
  map_points(m, n, x, y, xb.data(), yb.data());
  jfa(n, xb.data(), yb.data());
  gxcomi.drawn = 1;
}

void gvtx(float x, float y, std::string_view text) {
  common(2);
  Map m = mapping();
  float xb, yb;
  map_points(m, 1, &x, &y, &xb, &yb);
  int ierr;
  float h, ux, uy;
  jqchh(ierr, h);
  jqchup(ierr, ux, uy);
  jschh(ux != 0.0f ? h * m.fx : h * m.fy);
  jtx(xb, yb, text);
  jschh(h);
  gxcomi.drawn = 1;
}

void gvjoin(bool from_last, float x, float y, bool more) {
  float xb = 0, yb = 0;
  if (from_last) map_points(mapping(), 1, &x, &y, &xb, &yb);
  gxwjoin(from_last, xb, yb, more);
}

void gxscol(int index) {
  int k = (index - 1) % 6 + 1;
  if (k < 1) k = 1;
  vi11i.icol = k;
  wsetci(wstring(std::string_view(vi11c.colnam[k - 1], 16), 16));
}
