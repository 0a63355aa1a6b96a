// X11 window layer: the ten workstation slots (wopks ... wclks) and the
// primitives over libX11 (wopen, wclose, wclrwk, wswn, wpl, wfa, wtx,
// wwait, wsetci, wsetls, wstring).
//
// One connection, one window titled "RUdazo", four graphics contexts (solid,
// dashed, dotted, dot-dashed). While no window is open every primitive but
// wopen does nothing. Without a display the window is given up for the run
// (INTERM 0) and the files go on.
#include "graphics/gx.h"
#include "platform/fio.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Last: Xlib's macros (Status, None, Bool) would clash with our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* dpy = nullptr;
int screen = 0;
Window win = 0;
GC gcs[4] = {};
int style = 0;
int height = 0;
bool colour = false;
Colormap cmap = 0;
float xlow = 0, xfac = 1, ylow = 0, yfac = 1;

// Pixel coordinates, clamped to the 16-bit range of the protocol.
inline short px(float x) {
  double v = 0.5 + double(xfac) * double(x - xlow);
  return short(gxbint(v, -30000, 30000));
}
inline short py(float y) {
  double v = 0.5 + double(yfac) * double(y - ylow);
  return short(std::clamp(height - gxbint(v, -30000, 30000), -30000, 30000));
}

std::vector<XPoint> points(int n, const float* x, const float* y) {
  std::vector<XPoint> p(std::max(n, 0));
  for (int i = 0; i < n; ++i) {
    p[i].x = px(x[i]);
    p[i].y = py(y[i]);
  }
  return p;
}

}  // namespace

bool wisopen() { return dpy != nullptr; }

void wopks(int, int) {
  for (int i = 0; i < 10; ++i) vi11i.wsopen[i] = vi11i.wsact[i] = 0;
}

void wopwk(int ws, int, int) {
  if (ws < 1 || ws > 10 || vi11i.wsopen[ws - 1]) return;
  if (vi11i.nxpix > 0 && vi11i.nypix > 0) {
    wopen(std::min(vi11i.nxpix, 1200), std::min(vi11i.nypix, 1000));
    if (dpy) vi11i.wsopen[ws - 1] = 1;
  } else {
    fio::write_list(6, {"GX-X11 error: pixel sizes = ", vi11i.nxpix, " ", vi11i.nypix});
  }
}

void wacwk(int ws) {
  if (ws >= 1 && ws <= 10) vi11i.wsact[ws - 1] = 1;
}
void wdawk(int ws) {
  if (ws >= 1 && ws <= 10) vi11i.wsact[ws - 1] = 0;
}
void wclwk(int ws) {
  if (ws < 1 || ws > 10 || !vi11i.wsopen[ws - 1]) return;
  wclose();
  vi11i.wsopen[ws - 1] = vi11i.wsact[ws - 1] = 0;
}
void wclks() {}

void wopen(int width, int h) {
  if (dpy) return;
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    fio::flush_all();
    std::fputs("cannot open display\n", stderr);
    std::fflush(stderr);
    // No window for the rest of the run; the files go on.
    gxsvar("INTERM", 0, 0.0f, " ");
    return;
  }
  screen = DefaultScreen(dpy);
  unsigned long fg = BlackPixel(dpy, screen), bg = WhitePixel(dpy, screen);
  XSizeHints hints{};
  hints.x = 100;
  hints.y = 200;
  hints.width = width;
  hints.height = h;
  hints.flags = PPosition | PSize;
  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 100, 200, width, h, 5, fg, bg);
  char name[] = "RUdazo";
  XSetStandardProperties(dpy, win, name, name, None, nullptr, 0, &hints);
  XSetWMHints(dpy, win, &wm);
  XSetWindowAttributes attr{};
  attr.backing_store = Always;
  XChangeWindowAttributes(dpy, win, CWBackingStore, &attr);
  gcs[0] = XCreateGC(dpy, win, 0, nullptr);
  XSetBackground(dpy, gcs[0], bg);
  XSetForeground(dpy, gcs[0], fg);
  static const char d1[] = {3, 3}, d2[] = {1, 3}, d3[] = {1, 3, 3, 3};
  const char* dashes[3] = {d1, d2, d3};
  const int nd[3] = {2, 2, 4};
  for (int i = 1; i < 4; ++i) {
    XGCValues v{};
    v.line_style = LineOnOffDash;
    gcs[i] = XCreateGC(dpy, win, GCLineStyle, &v);
    XSetDashes(dpy, gcs[i], 0, dashes[i - 1], nd[i - 1]);
    XSetBackground(dpy, gcs[i], bg);
    XSetForeground(dpy, gcs[i], fg);
    XSetFillStyle(dpy, gcs[i], FillSolid);
    XSetFillRule(dpy, gcs[i], WindingRule);
  }
  XWindowAttributes wa;
  XGetWindowAttributes(dpy, win, &wa);
  colour = DefaultDepth(dpy, screen) > 1;
  if (colour) cmap = DefaultColormap(dpy, screen);
  height = h;
  style = 0;
  XSelectInput(dpy, win, KeyPressMask | ButtonPressMask | ExposureMask);
  XMapRaised(dpy, win);
  XFlush(dpy);
  sleep(3);
}

void wclose() {
  if (!dpy) return;
  for (GC& g : gcs) {
    if (g) XFreeGC(dpy, g);
    g = nullptr;
  }
  XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
  dpy = nullptr;
  win = 0;
}

void wclrwk(int, int) {
  if (!dpy) return;
  XClearWindow(dpy, win);
  XFlush(dpy);
}

void wswn(float xl, float xf, float yl, float yf) {
  xlow = xl;
  xfac = xf;
  ylow = yl;
  yfac = yf;
}

// A polyline whose points all fall on one pixel (the stroke font's full
// stop at label size) is drawn as that pixel: the server draws nothing for
// lines of length zero.
void wpl(int n, const float* x, const float* y) {
  if (!dpy || n < 1) return;
  std::vector<XPoint> p = points(n, x, y);
  bool one = std::all_of(p.begin(), p.end(),
                         [&](const XPoint& q) { return q.x == p[0].x && q.y == p[0].y; });
  if (one)
    XDrawPoint(dpy, win, gcs[style], p[0].x, p[0].y);
  else
    XDrawLines(dpy, win, gcs[style], p.data(), n, CoordModeOrigin);
  XFlush(dpy);
}

// The server fills the pixels whose centres lie inside the polygon: one
// at most two pixels wide or high (a dot marker) may cover none, so its
// outline is drawn too, as a polyline (a single pixel when all its points
// fall on one).
void wfa(int n, const float* x, const float* y) {
  if (!dpy || n < 1) return;
  std::vector<XPoint> p = points(n, x, y);
  auto [x0, x1] = std::minmax_element(p.begin(), p.end(),
                                      [](const XPoint& a, const XPoint& b) { return a.x < b.x; });
  auto [y0, y1] = std::minmax_element(p.begin(), p.end(),
                                      [](const XPoint& a, const XPoint& b) { return a.y < b.y; });
  XFillPolygon(dpy, win, gcs[style], p.data(), n, Nonconvex, CoordModeOrigin);
  if (x1->x - x0->x <= 2 || y1->y - y0->y <= 2) {
    if (x1->x == x0->x && y1->y == y0->y)
      XDrawPoint(dpy, win, gcs[style], p[0].x, p[0].y);
    else
      XDrawLines(dpy, win, gcs[style], p.data(), n, CoordModeOrigin);
  }
  XFlush(dpy);
}

void wtx(float x, float y, std::string_view text) {
  if (!dpy) return;
  std::string s = wstring(text.substr(0, std::min<size_t>(text.size(), 100)),
                          int(std::min<size_t>(text.size(), 100)));
  XDrawString(dpy, win, gcs[style], px(x), py(y), s.c_str(), int(s.size()));
  XFlush(dpy);
}

void wwait() {
  if (!dpy) return;
  XEvent ev;
  while (true) {
    XNextEvent(dpy, &ev);
    if (ev.type == KeyPress) break;
  }
}

void wsetci(std::string_view name) {
  if (!dpy || !colour) return;
  std::string s(name);
  XColor exact, shown;
  if (!XAllocNamedColor(dpy, cmap, s.c_str(), &shown, &exact)) return;
  for (GC g : gcs) XSetForeground(dpy, g, shown.pixel);
}

void wsetls(int s) { style = std::clamp(s, 0, 3); }

std::string wstring(std::string_view text, int length) {
  int n = std::min<int>(length, int(text.size()));
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}
