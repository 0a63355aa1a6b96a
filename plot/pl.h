// Plotting process, code 14: PLOT (1), SETPLOT (2), RESPLOT (3); the
// plot variable directory, the picture records and the drawing.
//
// PlPicture is one picture (frame, vertical axes, curves, the machine
// schematic, the web) while it is computed (interpolation, FFT) and as read
// back from its banks below MAIN for the drawing and the debug listing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

void plmain(int ipr, int isp);

// The plot parameters as read from the PLOT bank or a picture's MAIN bank
// (words 1-11; integers in 1, 9, 10, 11).
//
//   PLOT (root link -16, 11 words; MAIN holds words 1-8, then word 9 the
//   schematic's start s):
//   | 1 font | 2 line width | 3-4 x, y size | 5-8 axis, label, symbol, text
//   scales | 9 PostScript switch | 10-11 window width, height (pixels) |
inline constexpr int kPpFont = 1;    // word 1 font (integer)
inline constexpr int kPpReal = 2;    // words 2-8 the seven reals, lwidth first
inline constexpr int kPpPost = 9;    // word 9 PostScript switch (integer)
inline constexpr int kPpWinw = 10;   // word 10 window width (integer)
inline constexpr int kPpWinh = 11;   // word 11 window height (integer)
inline constexpr int kPpWords = 11;  // data words of PLOT
inline constexpr int kPpMain = 8;    // words copied into MAIN
inline constexpr int kMnS0 = 9;      // MAIN word 9 start s of the schematic (real)
inline constexpr int kMnWords = 9;   // data words of MAIN
inline constexpr int kMnFram = 1;    // MAIN link -1 FRAM
inline constexpr int kMnPtyp = 3;    // MAIN link -3 PTYP, schematic shape codes
inline constexpr int kMnPlen = 4;    // MAIN link -4 PLEN, schematic lengths
inline constexpr int kMnArwe = 5;    // MAIN link -5 ARWE, web code

//   FRAM (101 words): | 1-2 horizontal range | 3 range mode | 5-8 horizontal
//   name | 37-68 title | 69-100 bottom line |
inline constexpr int kFrLo = 1;       // word 1 horizontal range low (real)
inline constexpr int kFrHi = 2;       // word 2 horizontal range high (real)
inline constexpr int kFrMode = 3;     // word 3 range mode
inline constexpr int kFrName = 5;     // words 5-8 horizontal variable name
inline constexpr int kFrTitle = 37;   // words 37-68 title (128 characters)
inline constexpr int kFrBottom = 69;  // words 69-100 bottom line (128 characters)
inline constexpr int kFrWords = 101;  // data words
inline constexpr int kFrVvar = 1;     // link -1 the first VVAR
inline constexpr int kFrHval = 2;     // link -2 HVAL, horizontal values
inline constexpr int kFrIndx = 3;     // link -3 INDX, point order

//   VVAR (37 words, one per vertical axis, chained at the same level):
//   | 1-2 range | 3 range mode | 4 placement | 5-36 label |
inline constexpr int kVvLo = 1;      // word 1 range low (real)
inline constexpr int kVvHi = 2;      // word 2 range high (real)
inline constexpr int kVvMode = 3;    // word 3 range mode
inline constexpr int kVvPlace = 4;   // word 4 placement (y axis number)
inline constexpr int kVvLabel = 5;   // words 5-36 label (128 characters)
inline constexpr int kVvWords = 37;  // data words
inline constexpr int kVvCurv = 1;    // link -1 the first CURV

//   CURV (39 words): | 1-5 line style, spline, bar, symbol code, colour |
//   | 6 symbol | 7-10 name |
inline constexpr int kCuStyle = 1;   // words 1-5 the curve words (kCw* below, from 0)
inline constexpr int kCuSymbol = 6;  // word 6 symbol character
inline constexpr int kCuName = 7;    // words 7-10 variable name
inline constexpr int kCuWords = 39;  // data words
inline constexpr int kCuVcor = 1;    // link -1 VCOR, vertical values
inline constexpr int kCuHval = 3;    // link -3 HVAL of the frame (reference)
inline constexpr int kCuIndx = 4;    // link -4 INDX of the frame (reference)

//   WORK (the table selection of a command): | 1 rows | 2 segments | 3 split |
inline constexpr int kWkRows = 1;   // word 1 selected rows
inline constexpr int kWkSegs = 2;   // word 2 selected segments
inline constexpr int kWkSplit = 3;  // word 3 split mode
struct Plotpar {
  int32_t font;
  float lwidth, xsize, ysize, ascale, lscale, sscale, tscale;
  int32_t post, winw, winh;
};
// The PLOT bank (root link -16; 0 when absent) and its words as a record.
int32_t plbank();
Plotpar plpars(int32_t l, int nwords);

// Directory lookup: mode 0 sources and codes (computation, interpolation),
// 1 axis label, 2 curve annotation, 3 name; kind the table kind 1-6.
void plgetn(int mode, std::string_view name, int kind, int* codes, std::string* src,
            std::string& text);

// One curve: CURV words 1-5 (line style, spline, bar, symbol code, colour),
// its symbol character, variable name and vertical values.
inline constexpr int kCwStyle = 0;   // word 1 line style (100: by curve number)
inline constexpr int kCwSpline = 1;  // word 2 spline
inline constexpr int kCwBar = 2;     // word 3 bar
inline constexpr int kCwSymbol = 3;  // word 4 symbol code (100, 200: by number)
inline constexpr int kCwColour = 4;  // word 5 colour (100: by curve number)
struct PlCurve {
  int32_t words[5];
  char symbol;
  std::string name;
  std::vector<float> v;
};
// One vertical axis: range, range mode, placement (y axis number), label.
struct PlAxis {
  float lo, hi;
  int mode, place;
  std::string label;
  std::vector<PlCurve> curves;
};
struct PlPicture {
  float hlo, hhi;
  int hmode;
  std::string hname, title, bottom;
  std::vector<float> hval;
  std::vector<int32_t> indx;
  std::vector<PlAxis> axes;
  // Machine schematic: start s, shape code and length per element.
  bool schematic;
  float s0;
  std::vector<int32_t> ptyp;
  std::vector<float> plen;
  // Plot parameters of the picture (PLOT words 1-8) and the table.
  Plotpar par;
  int kind, split, nrows, nsegs;
  std::string table;
  // Arnold web: its curve set (0 none), code, order and Qs.
  int webaxis;
  std::vector<int32_t> arwe;
  int order;
  float qs;
};

// The picture as the FFT of its curves (mode and skip: options 6 and 7).
void plfft(PlPicture& p, int mode, int skip);
// Debug listing of a prepared picture on the ECHO stream, p values a list.
void pldump(const PlPicture& p, int values);
// ARWE code words (0-based): | 0 superperiod factor | 1 constraint count |
// | 2.. per constraint: low, high, step, length n, then n code words |
inline constexpr int kAwSuper = 0;  // word 1 superperiods, doubled when symmetric
inline constexpr int kAwCount = 1;  // word 2 number of constraints
inline constexpr int kAwFirst = 2;  // word 3 the first constraint
// Compile web constraints into code (words 1-2 reserved); 1 on an error.
int plgarw(const std::vector<std::string>& strings, const std::vector<std::array<int32_t, 3>>& ints,
           std::vector<int32_t>& code);
// Whether resonance k (plot order) meets every constraint; error 1 bad
// code, 2 division by zero.
void plqcon(int kx, int ky, const int* k, const std::vector<int32_t>& arwe, int& selected,
            int& error);
// The resonance lines of the web inside rect (tune units).
void plarwe(const std::vector<int32_t>& arwe, const float* rect, int order, float qs,
            const std::string& hname);
// First-order map R (6x6, column-major) over ds of an element of kind
// 0 drift, 1 bend, 2 quadrupole with parameters p (bmgelm).
void plelma(int kind, const double* p, double ds, double* R);
// Points inserted into a TWISS-against-S picture (rows: the table row of
// each point; interp: the interpolation code of each curve by axis).
// 0 success, 1 capacity exceeded, 2 too few supports, 3 the table is not
// the used line's or lacks a lattice function.
int plintp(PlPicture& p, int32_t ltab, const std::vector<int32_t>& rows, int capacity, float step,
           const std::vector<std::vector<int>>& interp, float* vmin, float* vmax);
// Items of a line (at most maxn; double quotes keep blanks inside).
void plgitn(int maxn, std::string_view line, std::vector<std::string>& items);
// Number at positions first..last (1-based) of s: kind 1 integer (ival),
// 2 real, 3 real with exponent (rval); used the last position taken, 0
// when there is no number.
void plgetv(std::string_view s, int first, int last, int64_t& ival, double& rval, int& kind,
            int& used);
// Kind of an item: 0 none, 1 integer, 2 real, 3 with exponent, 4 quoted text.
void plgfia(const std::string& item, int& kind, double& r, int64_t& i);
// SPRINT: lattice functions of the newest TWISS table at positions.
void plsprint();
// Draw one prepared picture.
void plplot(const PlPicture& p);
// Machine schematic of n elements from s0.
void plschm(int n, float s0, const int32_t* ptyp, const float* plen);
// Next run kf..kl (1-based, from first) of points inside rect; 0, 0 none.
void pliact(int first, int n, const int32_t* order, const float* x, const float* y,
            const float* rect, int& kf, int& kl);
