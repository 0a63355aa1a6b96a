// Graphics package: options, lifecycle and dialogue, the GKS subset, output
// primitives, the PostScript/EPS writer, the X11 window layer, frames,
// axes, curves and stroke-font text.
//
// Coordinates are REAL (float) where the file's digits depend on it: the
// window mapping, PostScript coordinates, the bounding box. The nice scale
// and the spline work in double. Every state word that is "set" holds the
// marker of gxundf (654321). The records below are touched only by this
// package; callers go through gxsvar/gxqvar and the set operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ------------------------------------------------------------ options
// Option indices; the order is that of the set words.
enum GxOpt : int {
  kGxItermt,
  kGxInterm,
  kGxInmeta,
  kGxIerrun,
  kGxImetun,
  kGxInunit,
  kGxIounit,
  kGxIsfflg,
  kGxIsqflg,
  kGxIwtflg,
  kGxIclflg,
  kGxInormt,
  kGxIpseps,
  kGxIdinit,
  kGxItseop,
  kGxIctarv,
  kGxNxpix,
  kGxNypix,
  kGxXmetaf,
  kGxYmetaf,
  kGxWttime,
  kGxSmetnm,
  kGxSerrnm,
  kGxSdefnl,
  kGxNopt
};

// Axis record words (iax[kind][axis][word], word k of the design at k - 1;
// heights and lengths in thousandths of the viewport):
//
//   | 1 scale | 2 intervals | 3 label orientation | 4-6 tick, label, title side |
//   | 7 label height | 8 tick length | 9 sub-intervals | 10 title alignment |
//   | 11 font | 12 log labels | 13 title height | 14-18, 20 reserved |
//   | 19 working intervals | 21 reference | 22 range extension | 23 fixed range |
inline constexpr int kAxScale = 0;    // word 1  0 linear, else logarithmic
inline constexpr int kAxIntv = 1;     // word 2  intervals; < 0 automatic
inline constexpr int kAxLbort = 2;    // word 3  label orientation, 0 none
inline constexpr int kAxTick = 3;     // word 4  tick side
inline constexpr int kAxLabl = 4;     // word 5  label side
inline constexpr int kAxText = 5;     // word 6  title side
inline constexpr int kAxLabelH = 6;   // word 7  label height
inline constexpr int kAxTickL = 7;    // word 8  major tick length
inline constexpr int kAxEtick = 8;    // word 9  sub-intervals per interval
inline constexpr int kAxAlign = 9;    // word 10 title alignment 1, 2, 3
inline constexpr int kAxFont = 10;    // word 11 font
inline constexpr int kAxSlpc = 11;    // word 12 intermediate log labels
inline constexpr int kAxTitleH = 12;  // word 13 title height (1-1000, else label height)
inline constexpr int kAxWork = 18;    // word 19 working interval count of the frame
inline constexpr int kAxRef = 20;     // word 21 reference named by curve sets
inline constexpr int kAxExtend = 21;  // word 22 0 none, 1 include zero, 2 symmetric
inline constexpr int kAxAuto = 22;    // word 23 use the fixed range
inline constexpr int kAxWords = 23;
// Curve-set record words (icrv[set][word]):
//
//   | 1-2 x, y axis reference | 3 line width | 4 line type | 5 spline |
//   | 6 colour | 7 bar | 8 marker | 9 symbol | 10 symbol height |
inline constexpr int kCrXref = 0;    // word 1  reference of the x axis
inline constexpr int kCrYref = 1;    // word 2  reference of the y axis
inline constexpr int kCrWidth = 2;   // word 3  line width scale
inline constexpr int kCrLine = 3;    // word 4  line type 1-4, 0 none
inline constexpr int kCrSpline = 4;  // word 5  smoothed line
inline constexpr int kCrColour = 5;  // word 6  colour index
inline constexpr int kCrBar = 6;     // word 7  bars
inline constexpr int kCrMark = 7;    // word 8  marker type, 0 none
inline constexpr int kCrSym = 8;     // word 9  symbol character at the points
inline constexpr int kCrSymH = 9;    // word 10 symbol height
inline constexpr int kCrWords = 10;

// Integer options, set words and package states.
struct Gxcomi {
  int32_t iopt[kGxNopt];              // integer options (by GxOpt; NXPIX/NYPIX live in vi11i)
  int32_t iset[kGxNopt];              // set words
  int32_t marker;                     // 654321 once established
  int32_t inited, winopen, metaopen;  // states holding the marker when true
  int32_t drawn;                      // 1 after any output primitive
  int32_t fstate;                     // 0 none, 1 PS open, 2 EPS open, -1 PS closed, -2 EPS armed
  int32_t mftype, orient;             // 113 EPS / 114 portrait / 115 landscape; 1 / 2
  int32_t bbox[4];                    // llx lly urx ury in points
  int32_t epscnt, pagecnt;
  // axis records [kind 0 x, 1 y][axis 0..3][word 0..22]; curve sets [0..19][0..9]
  int32_t iax[2][4][kAxWords];
  int32_t icrv[20][kCrWords];
};
struct Gxcomr {
  float xmetaf, ymetaf, wttime;
  float devarea[4];        // usable area of the device
  float vpt[4];            // picture viewport (normalised device)
  float vpw, vph;          // its width and height
  float axrange[2][4][2];  // fixed axis ranges
  float crange[20][4];     // curve-set range: x lo, x hi, y lo, y hi
  float fbox[4];           // frame box: left right bottom top
  float cwind[20][4];      // curve-set windows of the one-call picture
};
struct Gxcomc {
  char smetnm[256], serrnm[256];
  char sdefnl;
  char fname[256];  // current PostScript/EPS file name
  char axtitle[2][4][300];
  char axfmt[2][4][20];
  char csym[20];
};
// Device records of the window layer and the writer.
struct Vi11i {
  int32_t nxpix, nypix;
  int32_t wsopen[10], wsact[10];
  int32_t icol;  // current colour index 1..6
};
struct Vi11c {
  char colnam[6][16];
};
extern Gxcomi gxcomi;
extern Gxcomr gxcomr;
extern Gxcomc gxcomc;
extern Vi11i vi11i;
extern Vi11c vi11c;

// Establish the set marker (first call only).
void gxundf();
// Set / query an option by its six-character key (cut or blank-padded).
void gxsvar(std::string_view key, int32_t ivalue, float rvalue, std::string_view text);
// text: the caller's buffer of tlen characters (written when tlen >= 1).
void gxqvar(std::string_view key, int32_t& ivalue, float& rvalue, char* text, int tlen);
// Defaults of one group: OPTION, OPTINI, DEVICE, CURVE, XAX, YAX, AXIS.
void gxsdef(std::string_view group, int number);
void gxqwac(float* values);
// True when an option's set word holds the marker.
bool gxisset(int opt);

// ------------------------------------------------------------ lifecycle
void gxinit();
void gxopen();
void gxclrw();
void gxwait();
void gxclos();
void gxterm();
void gxstep();
void gxopps(int unit, int type);
// kind "PSF", "EPS", "MET", "ERR"; ierr 0 opened, 1 unknown kind, 2 no unit.
void gxsfop(std::string_view kind, std::string_view status, int& ierr);
void gxeopn(std::string_view what, int unit);
void gxasku();
void gxask1();
void gxask2();
// One record of unit into text (blank on failure); ierr 1 at end or error.
void gxrdtx(int unit, std::string& text, int& ierr);
// A format of 60 characters at most that reads the blank-separated fields.
void gxform(std::string& format, std::string_view text);
bool affirm(std::string_view text);
// Called when the dialogue's input ends: finish the run as at end of input.
// The plot sets it; the default flushes and exits with status 0.
extern void (*gxquit)();

// ------------------------------------------------------------ GKS subset
// Attributes of the one normalisation transformation.
struct Gksatt {
  int32_t mk, fais, txalh, txalv, txfont, txprec, pmci, wks, txci, plci, ln, cntn, lctp;
  float chupx, chupy, chh, wn[4], vp[4], chxp, lwsc, mksc;
};
extern Gksatt gksatt;
// Copies for the device layer: marker type and scale, window, X11 factors.
struct Gksdev {
  int32_t mk;
  float mksc, wn[4], xfac, yfac;
};
extern Gksdev gksdev;
void jselnt(int n);
void jsfasi(int i);
void jswkwn(int ws, const float* r);
void jswkvp(int ws, const float* r);
void jstxp(int p);
void jschsp(float s);
void jqtxp(int& ierr, int& path);
void jqchsp(int& ierr, float& spacing);
void jqfasi(int& ierr, int& index);
void jopks(int errunit, int buffer);
void jclks();
void jopwk(int ws, int conn, int type);
void jclwk(int ws);
void jacwk(int ws);
void jdawk(int ws);
void jclrwk(int ws, int flag);
void jpl(int n, const float* x, const float* y);
void jfa(int n, const float* x, const float* y);
void jpm(int n, const float* x, const float* y);
void jtx(float x, float y, std::string_view text);
void jsmk(int t);
void jsfais(int s);
void jstxal(int h, int v);
void jstxfp(int font, int prec);
void jspmci(int c);
void jstxci(int c);
void jsplci(int c);
void jschup(float ux, float uy);
void jschh(float h);
void jschxp(float e);
void jslwsc(float w);
void jsmksc(float s);
void jsln(int t);
void jswn(int n, float xl, float xh, float yl, float yh);
void jsvp(int n, float xl, float xh, float yl, float yh);
void jslctp(int v);
void jswks(int v);
void jqmk(int& ierr, int& t);
void jqfais(int& ierr, int& s);
void jqtxal(int& ierr, int& h, int& v);
void jqtxfp(int& ierr, int& font, int& prec);
void jqpmci(int& ierr, int& c);
void jqtxci(int& ierr, int& c);
void jqplci(int& ierr, int& c);
void jqchup(int& ierr, float& ux, float& uy);
void jqchh(int& ierr, float& h);
void jqchxp(int& ierr, float& e);
void jqlwsc(int& ierr, float& w);
void jqmksc(int& ierr, float& s);
void jqln(int& ierr, int& t);
void jqcntn(int& ierr, int& n);
void jqnt(int n, int& ierr, float* wn, float* vp);
void jqwks(int ws, int& ierr, int& state);
void jqlctp(int& v);
// The GKS binding's spellings of the same entries.
inline void gpl(int n, const float* x, const float* y) { jpl(n, x, y); }
inline void gfa(int n, const float* x, const float* y) { jfa(n, x, y); }
inline void gpm(int n, const float* x, const float* y) { jpm(n, x, y); }
inline void gtx(float x, float y, std::string_view t) { jtx(x, y, t); }
inline void gswn(int n, float a, float b, float c, float d) { jswn(n, a, b, c, d); }
inline void gopwk(int ws, int conn, int type) { jopwk(ws, conn, type); }
inline void gclwk(int ws) { jclwk(ws); }
inline void gacwk(int ws) { jacwk(ws); }
inline void gdawk(int ws) { jdawk(ws); }
inline void gclrwk(int ws, int flag) { jclrwk(ws, flag); }
inline void gopks(int u, int b) { jopks(u, b); }
inline void gclks() { jclks(); }
inline void gselnt(int n) { jselnt(n); }
inline void gsfasi(int i) { jsfasi(i); }
inline void gswkwn(int ws, const float* r) { jswkwn(ws, r); }
inline void gswkvp(int ws, const float* r) { jswkvp(ws, r); }
inline void gsmk(int t) { jsmk(t); }
inline void gsfais(int s) { jsfais(s); }
inline void gstxal(int h, int v) { jstxal(h, v); }
inline void gstxfp(int f, int p) { jstxfp(f, p); }
inline void gspmci(int c) { jspmci(c); }
inline void gstxci(int c) { jstxci(c); }
inline void gsplci(int c) { jsplci(c); }
inline void gschup(float x, float y) { jschup(x, y); }
inline void schh(float h) { jschh(h); }
inline void gslwsc(float w) { jslwsc(w); }
inline void gsmksc(float s) { jsmksc(s); }
inline void gsln(int t) { jsln(t); }
inline void gslctp(int v) { jslctp(v); }
inline void gqmksc(int& e, float& s) { jqmksc(e, s); }
inline void gqlctp(int& v) { jqlctp(v); }

// ------------------------------------------------------------ primitives
void gvpl(int n, const float* x, const float* y);
void gvpm(int n, const float* x, const float* y);
void gvfa(int n, const float* x, const float* y);
void gvtx(float x, float y, std::string_view text);
// Joins the next text to the last one for the PostScript copy: from_last,
// it starts where the last one ended, moved by the difference of its place
// and the window point (x, y) where the stroke text of the last one ended;
// more, another text follows it (its trailing blanks are kept).
void gvjoin(bool from_last, float x, float y, bool more);
void gxscol(int index);

// ------------------------------------------------------------ PostScript writer
void gxwpep(int unit, int type);
void gxwclr(int ws, int flag);
void gxwpl(int n, const float* x, const float* y, int fill);
void gxwpm(int n, const float* x, const float* y);
void gxwtx(float x, float y, std::string_view text);
// gvjoin in device window coordinates; the next gxwtx uses it up.
void gxwjoin(bool from_last, float x, float y, bool more);
void mydtime(int& year, int& month, int& day, int& hour, int& minute, int& second);
// The mapping of a window point to quarter points (exposed for tests).
void gxwmap(float x, float y, int32_t& ix, int32_t& iy);

// ------------------------------------------------------------ X11 layer
void wopks(int errunit, int buffer);
void wopwk(int ws, int conn, int type);
void wacwk(int ws);
void wdawk(int ws);
void wclwk(int ws);
void wclks();
void wopen(int width, int height);
void wclose();
void wclrwk(int ws, int flag);
void wswn(float xl, float xf, float yl, float yf);
void wpl(int n, const float* x, const float* y);
void wfa(int n, const float* x, const float* y);
void wtx(float x, float y, std::string_view text);
void wwait();
void wsetci(std::string_view name);
void wsetls(int style);
// C string of text's first length characters up to the last non-blank.
std::string wstring(std::string_view text, int length);
// True while a window is open.
bool wisopen();

// ------------------------------------------------------------ frames
// v cut towards zero into [lo, hi]; NaN gives lo. For counts and exponents
// computed from values that may be huge or not finite.
inline int gxbint(double v, int lo, int hi) {
  return v >= double(lo) ? (v <= double(hi) ? int(v) : hi) : lo;
}
void gxfrm1(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, float* window, float* clip, int& error);
void gxfram(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, float* window, int& error);
void rudazo(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, int& error);
// kind 1 x, 2 y; refs[20] references; words/fixed of the kind's 4 axes.
void gxprwn(int kind, int ncurv, const int* sets, const int* npts, const int* xfirst,
            const int* yfirst, const float* x, const float* y, const int* refs);
void gxarng(int extension, float min, float max, float& lo, float& hi, int& count);
void gxscal(double a, double b, double& lo, double& hi, int& count);
void gxmarg(const int* xrefs, const int* yrefs, float* box);
void gxsvpt(const float* f);
void gxswnd(const float* w);

// ------------------------------------------------------------ axes
void gxaxis(std::string_view kind, float a1, float a2, float pos, int posmode,
            std::string_view format, std::string_view title, char separator, const int32_t* words,
            int& error);
void gxdfmt(float a1, float a2, int intervals, int& width, int& scale, std::string& format);
int gxdint(float a1, float a2);
int gxival(std::string_view format);
void gxppow(const float* position, int exponent);
int gxchct(std::string_view text, char c);

// ------------------------------------------------------------ curves
void gxpl(int n, const float* x, const float* y, const float* rect);
void gxplxx(const float* x2, const float* y2, const float* rect, float* xo, float* yo, int& k);
void gxplts(int n, const float* x, const float* y);
void gxplt1(int n, const float* x, const float* y, const float* rect);
void gxpm(int n, const float* x, const float* y, const float* rect);
void gxpmsw(int n, const float* x, const float* y, const float* rect);
void gxcubi(int n, const float* x, const float* y, float* d1, float* d2, int& error);
float gxcubv(float v, int n, const float* x, const float* y, const float* d1, const float* d2);
void gxcurv(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, const float* window, int& error);
void gxcrv1(int ncurv, const int* npts, const int* xfirst, const int* yfirst, const int* sets,
            const float* x, const float* y, const float* window, const float* clip, int& error);

// ------------------------------------------------------------ text
void gxstx(float x, float y, std::string_view text);
void gxtx(float x, float y, std::string_view text);
void gxtx1(float x, float y, std::string_view text, const float* rect);
// pen/xp/yp need room for 255 points when mode is non-zero.
void gxfchr(int mode, char c, int font, float& width, int& np, int* pen, float* xp, float* yp,
            int& error);
void cbyt(uint32_t source, int from, uint32_t& target, int to, int n);
void gxschf(int mode, int orientation, float height, float& chh, float& chw);
float gxqrvp();
void gxspmt();
void gxsave(int32_t* ivec, float* rvec, int& error);
void gxrest(const int32_t* ivec, const float* rvec);
// The save vectors of gxsave and gxrest:
//
//   ivec | 1 transformation | 2 line type | 3-4 text alignment | 5-6 font, precision |
//        | 7-9 text, marker, line colour | 10 marker | 11 text path | 12-13 fill style, index |
//   rvec | 1-4 window | 5-8 viewport | 9 character height | 10-11 up vector |
//        | 12 line width | 13 marker scale | 14 spacing | 15 expansion |
inline constexpr int kGsIwords = 13;  // ivec words
inline constexpr int kGsRwords = 15;  // rvec words
inline constexpr int kGsTrans = 0;    // ivec word 1  active transformation, 0 none
inline constexpr int kGsWindow = 0;   // rvec words 1-4  its window: x low, x high, y low, y high
void gxpnbl(std::string_view text, int& first, int& last);
void gxdfvm(std::string_view name, char* fileid, int& length);

// ------------------------------------------------------------ axis and curve sets
void gxsaxs(std::string_view kind, int number, int count, const int32_t* words, const float* range,
            std::string_view title, std::string_view format);
void gxqaxs(std::string_view kind, int number, int& count, int32_t* words, float* range,
            char* title, int tlen, char* format, int flen);
void gxscrv(int number, int count, const int32_t* words, std::string_view symbol);
void gxqcrv(int number, int& count, int32_t* words, char& symbol);
void gxtint();
