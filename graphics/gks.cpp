// The GKS subset the plot package needs: one attribute record (gksatt),
// its device copies (gksdev), and the output routing to the X11 window
// (when INTERM > 0) and the PostScript/EPS writer (when IPSEPS != 0), X11
// first. The GKS binding's short names are inline forwarders in gx.h.
#include "graphics/gx.h"

#include <algorithm>

// Initialised by position, so the values must follow the field order of Gksatt in gx.h. The up
// vector starts as (0, 1), and window and viewport as the unit square.
Gksatt gksatt = {
    0,    0,    0,   0, 1, 2, 0, 0, 0, 0, 1, 1, 0, 0.0f, 1.0f, 0.01f, {0, 1, 0, 1}, {0, 1, 0, 1},
    1.0f, 1.0f, 1.0f};
Gksdev gksdev = {0, 1.0f, {0, 1, 0, 1}, 1.0f, 1.0f};

namespace {
// The options are read at each call, so a change of INTERM or IPSEPS takes effect with the next
// primitive.
bool x11() { return gxcomi.iopt[kGxInterm] > 0; }
bool ps() { return gxcomi.iopt[kGxIpseps] != 0; }
}  // namespace

// This and the next five entries accept their arguments and discard them.
void jselnt(int) {}
void jsfasi(int) {}
void jswkwn(int, const float*) {}
void jswkvp(int, const float*) {}
void jstxp(int) {}
void jschsp(float) {}
// Text path, spacing and fill style index are not kept: the indicator is 0
// and the value the only one there is, so that gxsave can read them.
void jqtxp(int& ierr, int& path) {
  ierr = 0;
  path = 0;
}
void jqchsp(int& ierr, float& spacing) {
  ierr = 0;
  spacing = 0.0f;
}
void jqfasi(int& ierr, int& index) {
  ierr = 0;
  index = 1;
}

// The workstation calls go straight to the window layer without testing x11().
void jopks(int errunit, int buffer) { wopks(errunit, buffer); }
void jclks() { wclks(); }
void jopwk(int ws, int conn, int type) { wopwk(ws, conn, type); }
void jclwk(int ws) { wclwk(ws); }
void jacwk(int ws) { wacwk(ws); }
void jdawk(int ws) { wdawk(ws); }

void jclrwk(int ws, int flag) {
  if (x11()) wclrwk(ws, flag);
  // Narrower than ps(): another non-zero IPSEPS still receives primitives but no clear.
  if (gxcomi.iopt[kGxIpseps] == 1) gxwclr(ws, flag);
}

void jpl(int n, const float* x, const float* y) {
  if (x11()) wpl(n, x, y);
  if (ps()) gxwpl(n, x, y, 0);
}

// With fill style 0 the area is drawn as a line through the points as given, on both devices;
// nothing here adds a closing segment.
void jfa(int n, const float* x, const float* y) {
  if (x11()) {
    if (gksatt.fais != 0)
      wfa(n, x, y);
    else
      wpl(n, x, y);
  }
  if (ps()) gxwpl(n, x, y, gksatt.fais != 0 ? 1 : 0);
}

// No x11() or ps() test here: gxwpm is called whatever the options say.
void jpm(int n, const float* x, const float* y) { gxwpm(n, x, y); }

void jtx(float x, float y, std::string_view text) {
  // Only the window copy is cut to 100 characters; the PostScript writer gets the whole text.
  if (x11()) wtx(x, y, text.substr(0, std::min<size_t>(text.size(), 100)));
  if (ps()) gxwtx(x, y, text);
}

// Marker type and scale (jsmksc) live in both records and must be set together, as the device
// layer has its own copy.
void jsmk(int t) { gksatt.mk = gksdev.mk = t; }
void jsfais(int s) { gksatt.fais = s; }
void jstxal(int h, int v) {
  gksatt.txalh = h;
  gksatt.txalv = v;
}
void jstxfp(int font, int prec) {
  gksatt.txfont = font;
  gksatt.txprec = prec;
}
void jspmci(int c) {
  gksatt.pmci = c;
  // Each colour setter clears lctp. The next primitive in gv.cpp finds a value other than 2,
  // passes the colour to gxscol and sets 2, so a setter that left lctp alone could have its colour
  // ignored.
  gksatt.lctp = 0;
}
void jstxci(int c) {
  gksatt.txci = c;
  gksatt.lctp = 0;
}
void jsplci(int c) {
  gksatt.plci = c;
  gksatt.lctp = 0;
}
void jschup(float ux, float uy) {
  gksatt.chupx = ux;
  gksatt.chupy = uy;
}
void jschh(float h) { gksatt.chh = h; }
void jschxp(float e) { gksatt.chxp = e; }
void jslwsc(float w) { gksatt.lwsc = w; }
void jsmksc(float s) { gksatt.mksc = gksdev.mksc = s; }
void jsln(int t) {
  gksatt.ln = t;
  // Types 1 to 4 become styles 0 to 3 and others go to the nearest end, so type 7 gives style 3.
  // The record keeps the type uncut.
  if (x11()) wsetls(std::clamp(t, 1, 4) - 1);
}

void jswn(int, float xl, float xh, float yl, float yh) {
  float w[4] = {xl, xh, yl, yh};
  std::copy(w, w + 4, gksatt.wn);
  std::copy(w, w + 4, gksdev.wn);
  // The factors use the window size the X11 layer really opens.
  float nx = float(std::min(vi11i.nxpix, 1200)), ny = float(std::min(vi11i.nypix, 1000));
  // Pixels per window unit: with 1500 pixels configured and a window from 0 to 10, it is 1200/10 =
  // 120. An empty or reversed range gives 1, which avoids a division by zero.
  gksdev.xfac = xh > xl ? nx / (xh - xl) : 1.0f;
  gksdev.yfac = yh > yl ? ny / (yh - yl) : 1.0f;
  if (x11()) wswn(xl, gksdev.xfac, yl, gksdev.yfac);
}

// Only recorded for jqnt; neither device is told.
void jsvp(int, float xl, float xh, float yl, float yh) {
  gksatt.vp[0] = xl;
  gksatt.vp[1] = xh;
  gksatt.vp[2] = yl;
  gksatt.vp[3] = yh;
}

// Raw access to the word the colour setters clear; gv.cpp stores 2 here once the colour is handed
// on.
void jslctp(int v) { gksatt.lctp = v; }
void jswks(int v) { gksatt.wks = v; }

// The queries answer from the record alone, so ierr is 0 even if no device is open.
void jqmk(int& ierr, int& t) { ierr = 0, t = gksatt.mk; }
void jqfais(int& ierr, int& s) { ierr = 0, s = gksatt.fais; }
void jqtxal(int& ierr, int& h, int& v) { ierr = 0, h = gksatt.txalh, v = gksatt.txalv; }
void jqtxfp(int& ierr, int& font, int& prec) {
  ierr = 0, font = gksatt.txfont, prec = gksatt.txprec;
}
void jqpmci(int& ierr, int& c) { ierr = 0, c = gksatt.pmci; }
void jqtxci(int& ierr, int& c) { ierr = 0, c = gksatt.txci; }
void jqplci(int& ierr, int& c) { ierr = 0, c = gksatt.plci; }
void jqchup(int& ierr, float& ux, float& uy) { ierr = 0, ux = gksatt.chupx, uy = gksatt.chupy; }
void jqchh(int& ierr, float& h) { ierr = 0, h = gksatt.chh; }
void jqchxp(int& ierr, float& e) { ierr = 0, e = gksatt.chxp; }
void jqlwsc(int& ierr, float& w) { ierr = 0, w = gksatt.lwsc; }
void jqmksc(int& ierr, float& s) { ierr = 0, s = gksatt.mksc; }
void jqln(int& ierr, int& t) { ierr = 0, t = gksatt.ln; }
void jqcntn(int& ierr, int& n) { ierr = 0, n = gksatt.cntn; }
// The transformation number is ignored, as there is only one. wn and vp each need room for four
// values.
void jqnt(int, int& ierr, float* wn, float* vp) {
  ierr = 0;
  std::copy(gksatt.wn, gksatt.wn + 4, wn);
  std::copy(gksatt.vp, gksatt.vp + 4, vp);
}
// Returns what jswks last stored; opening or closing a workstation in this file does not change
// it.
void jqwks(int, int& ierr, int& state) { ierr = 0, state = gksatt.wks; }
void jqlctp(int& v) { v = gksatt.lctp; }
