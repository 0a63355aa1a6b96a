// Drawing of a prepared picture: plplot (frames, axes, curves, schematic),
// plcurv with its visible runs (pliact) and annotation places (plgacn),
// and the machine schematic plschm.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gx.h"
#include "lang/aa.h"
#include "plot/pl.h"

namespace {

// With a schematic the frames end at 0.9 of the picture height and the schematic takes the rest.
constexpr float kPrmach = 0.1f;  // share of the picture height of the schematic
constexpr float kSymch = 0.01f;  // symbol height per unit of the symbol scale

// State of plcurv kept from curve to curve within one frame.
float act[4];
// Annotation places as 3 rows of 8 columns: 0 free, -1 tried without success in the current
// search, 1 taken by an earlier curve of the frame.
int kapos[24];

std::string no_underscore(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
  return s;
}

std::string rtrim(std::string s) {
  size_t b = s.find_last_not_of(' ');
  s.resize(b == std::string::npos ? 0 : b + 1);
  return s;
}

// Cuts or pads with blanks to exactly n characters.
std::string fixed(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

// Label and title heights in thousandths (a huge scale stays an integer).
int thousandths(float scale) { return int(std::clamp(13.0f * scale + 0.01f, 1.1f, 1.0e6f)); }

// Annotation place along the buffered stretch (xb, yb) of nb points.
void plgacn(int curve, const float* window, const float* x, const float* y, int nb, float size,
            float& lx, float& ly, int& seg) {
  // The places are cleared only at curve 1, so the curves of a frame must be numbered from 1 for a
  // new frame to start with free places.
  if (curve == 1) std::fill(kapos, kapos + 24, 0);
  float dx = window[1] - window[0], dy = window[3] - window[2];
  double eps = 1e-6 * std::max(dx, dy);
  float xmin = *std::min_element(x, x + nb), xmax = *std::max_element(x, x + nb);
  seg = 0;
  while (true) {
    int slot = -1;
    for (int k = 0; k < 24; ++k)
      if (kapos[k] == 0) {
        slot = k;
        break;
      }
    if (slot < 0) break;
    // Marking the place before testing it makes the search move on and end after at most 24 tries.
    kapos[slot] = -1;
    // Slot 10 is column 3 of row 2.
    int c = slot % 8 + 1, r = slot / 8 + 1;
    // lx and ly are fractions of the window. At size 1 the first column is centred at 1/16 of the
    // visible width, and the top row lies 5 percent of the visible height below the upper edge.
    lx = act[0] + (act[1] - act[0]) * (size * 0.125f * (float(c) - 0.5f));
    ly = act[3] - (0.03f * float(r - 1) + 0.05f * (act[3] - act[2])) * size;
    float xw = dx * lx + window[0], yw = dy * ly + window[2];
    // The place is of use only if this stretch of the curve passes above or below it.
    if (!(xw > xmin && xw <= xmax)) continue;
    float hw = 0.0625f * dx, hh = 0.03f * dy;
    // The text is taken as a box an eighth of the window wide and 0.03 high, standing on the
    // anchor point. The curve counts as crossing it when a segment cuts one of the two diagonals
    // given here by start point and direction.
    const float d0[2][2] = {{xw - hw, yw}, {xw - hw, yw + hh}};
    const float dd[2][2] = {{2 * hw, hh}, {2 * hw, -hh}};
    bool crossed = false;
    int found = 0;
    for (int i = 1; i < nb && !crossed; ++i) {
      // The 1-based number of the segment's right end, so it is at least 2 and a caller may read
      // the points at seg - 2 and seg - 1.
      if (x[i - 1] < xw && xw <= x[i]) found = i + 1;
      for (int g = 0; g < 2; ++g) {
        double ddx = dd[g][0], ddy = dd[g][1];
        double d = ddx * (double(y[i - 1]) - y[i]) - (double(x[i - 1]) - x[i]) * ddy;
        // The determinant is close to zero when the segment runs parallel to the diagonal, and
        // dividing by it would give no usable crossing.
        if (std::fabs(d) < eps) continue;
        double t = ((double(x[i - 1]) - d0[g][0]) * (double(y[i - 1]) - y[i]) -
                    (double(y[i - 1]) - d0[g][1]) * (double(x[i - 1]) - x[i])) /
                   d;
        double u = (ddx * (double(y[i - 1]) - d0[g][1]) - ddy * (double(x[i - 1]) - d0[g][0])) / d;
        // t is the position along the diagonal and u the one along the curve segment; the two
        // cross when both lie from 0 to 1.
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) crossed = true;
      }
    }
    if (crossed) continue;
    if (found > 0) {
      seg = found;
      // The whole column is taken, so later curves are annotated further along and not directly
      // above or below this text.
      for (int rr = 0; rr < 3; ++rr) kapos[rr * 8 + c - 1] = 1;
      break;
    }
  }
  // Places that failed for this stretch are released, since they may suit the next stretch or
  // curve. Taken ones keep their 1.
  for (int& k : kapos)
    if (k == -1) k = 0;
}

// Draws the line in buffered pieces, then bars, symbols and last the annotation, between a save
// and a restore of the graphics state. x and y are in table order; order gives the 1-based
// sequence in which the line joins them. On an error from the save nothing is drawn.
void plcurv(int curve, const std::string& label, float ahgt, float asize, char symbol, float shgt,
            const int32_t* words, int np, const float* x, const float* y, const int32_t* order,
            const float* window, const float* clip, int split, int nrows, int nsegs, int& error) {
  int32_t iv[kGsIwords];
  float rv[kGsRwords];
  gxsave(iv, rv, error);
  if (error != 0) return;
  gxswnd(window);
  float sx = 1 / (window[1] - window[0]), sy = 1 / (window[3] - window[2]);
  // Square of the least distance between buffered points: anything nearer than 1e-4 of the window
  // width to the last kept point is dropped.
  float xmd = 1e-8f * ((window[1] - window[0]) * (window[1] - window[0]));
  if (curve == 1) {
    // The visible rectangle as fractions of the window, set at curve 1 and used again by the later
    // curves for annotations and plotted characters.
    act[0] = (clip[0] - window[0]) * sx;
    act[1] = (clip[1] - window[0]) * sx;
    act[2] = (clip[2] - window[2]) * sy;
    act[3] = (clip[3] - window[2]) * sy;
  }
  // Colour 100 runs through 1 to 6 by curve number, so curve 7 has colour 1 again.
  int colour = words[kCwColour] == 100 ? (curve - 1) % 6 + 1 : words[kCwColour];
  colour = std::clamp(colour, 1, 7);
  bool placed = false;
  float lx = 0, ly = 0, cy = 0;
  bool draw_rest = true;
  if (words[kCwStyle] != 0) {
    if (np < 2) {
      // A line needs two points; with fewer, the bars and symbols of the curve are left out too.
      draw_rest = false;
    } else {
      int style = words[kCwStyle] == 100 ? (curve - 1) % 4 + 1 : words[kCwStyle];
      jsln(std::clamp(style, 1, 4));
      jsplci(colour);
      bool pending = label.find_first_not_of(' ') != std::string::npos;
      std::vector<float> bx, by;
      bx.reserve(500);
      by.reserve(500);
      int start = 1;
      while (true) {
        int kf, kl;
        pliact(start, np, order, x, y, clip, kf, kl);
        if (kf == 0) break;
        // One neighbour on each side is added to the visible run, so that the line reaches the
        // edge of the clip rectangle instead of ending at the last point inside.
        kf = std::max(kf - 1, 1);
        kl = std::min(kl + 1, np);
        bx.assign(1, x[order[kf - 1] - 1]);
        by.assign(1, y[order[kf - 1] - 1]);
        for (int j = kf + 1; j <= kl; ++j) {
          float px = x[order[j - 1] - 1], py = y[order[j - 1] - 1];
          double ddx = double(px) - bx.back(), ddy = double(py) - by.back();
          if (ddx * ddx + ddy * ddy > double(xmd)) {
            bx.push_back(px);
            by.push_back(py);
          }
          bool last = j == kl;
          // A buffer is drawn when it holds 500 points or the run ends. As the last point starts
          // the next buffer, 1200 distinct points go out as 500, 500 and 202 without a gap.
          if ((last && bx.size() >= 2) || bx.size() >= 500) {
            int nb = int(bx.size()), seg = 0;
            if (pending) {
              // Each buffer is offered until the annotation has found a place; after that pending
              // stays off, so a curve is annotated once.
              plgacn(curve, window, bx.data(), by.data(), nb, asize, lx, ly, seg);
              if (seg > 0) pending = false, placed = true;
            }
            // Two points make a straight line in any case, so a spline is used from three on.
            if (nb > 2 && words[kCwSpline] != 0) {
              gxplt1(nb, bx.data(), by.data(), clip);
              if (seg > 0) {
                std::vector<float> d1(nb), d2(nb);
                int e;
                // The spline is computed again only to learn the curve's height at the annotation,
                // where the pointer line will end. If that fails, the height of the point at the
                // segment's right end serves.
                gxcubi(nb, bx.data(), by.data(), d1.data(), d2.data(), e);
                float xw = (window[1] - window[0]) * lx + window[0];
                cy = e == 0 ? gxcubv(xw, nb, bx.data(), by.data(), d1.data(), d2.data())
                            : by[seg - 1];
              }
            } else {
              gxpl(nb, bx.data(), by.data(), clip);
              if (seg > 0) {
                float xw = (window[1] - window[0]) * lx + window[0];
                // The same height on a straight segment, by linear interpolation between its two
                // ends.
                float x0 = bx[seg - 2], x1 = bx[seg - 1], y0 = by[seg - 2], y1 = by[seg - 1];
                cy = x1 != x0 ? y0 + (xw - x0) * (y1 - y0) / (x1 - x0) : y1;
              }
            }
            float kx = bx.back(), ky = by.back();
            bx.assign(1, kx);
            by.assign(1, ky);
          }
        }
        if (kl >= np) break;
        // kl already includes the neighbour outside, so the search goes on after it. A run
        // starting right there takes that neighbour back in as its first point.
        start = kl + 1;
      }
    }
  } else if (np == 0) {
    draw_rest = false;
  }
  if (draw_rest) {
    if (words[kCwBar] != 0) {
      jsln(1);
      jsplci(colour);
      for (int j = 0; j < np; ++j) {
        // A bar goes from the point down to the lower edge of the clip rectangle.
        float bx[2] = {x[j], x[j]}, by[2] = {y[j], clip[2]};
        gvpl(2, bx, by);
      }
    }
    int s = words[kCwSymbol];
    jspmci(colour);
    if (s >= 1 && s <= 5) {
      jsmk(s);
      if (split != 0 || nrows < 1 || nsegs < 1) {
        gxpmsw(np, x, y, clip);
      } else {
        // Without split the points lie in groups of nsegs, one group per row, and colour 100 then
        // changes by row. With nsegs 4, 10 points and at least three rows the groups have 4, 4 and
        // 2 points.
        for (int r = 0; r < nrows && r * nsegs < np; ++r) {
          if (words[kCwColour] == 100) jspmci(r % 6 + 1);
          gxpmsw(std::min(nsegs, np - r * nsegs), x + r * nsegs, y + r * nsegs, clip);
        }
      }
    } else if (s == 100 || s == 200) {
      // Characters are placed in a window of 0 to 1 in both directions, which is why the positions
      // are converted with sx and sy.
      jswn(gxcomi.iopt[kGxInormt], 0, 1, 0, 1);
      jschh(shgt);
      jstxal(2, 3);
      jschxp(gxqrvp());
      jstxci(colour);
      for (int j = 0; j < np; ++j) {
        int k = order[j] - 1;
        float px = (x[k] - window[0]) * sx, py = (y[k] - window[2]) * sy;
        if (!(px > act[0] && px < act[1] && py > act[2] && py < act[3])) continue;
        char c = symbol;
        // The last digit of the curve number if the curve has a line, otherwise of the point's own
        // number: curve 12 is marked 2.
        if (s == 100) c = char('0' + (words[kCwStyle] != 0 ? curve : order[j]) % 10);
        gxtx(px, py, std::string_view(&c, 1));
      }
    }
  }
  // This waits until the lines and symbols are done, because it changes window, line type and
  // colour.
  if (placed) {
    jswn(gxcomi.iopt[kGxInormt], 0, 1, 0, 1);
    jschh(ahgt);
    jstxal(2, 5);
    jschxp(gxqrvp());
    jstxci(colour);
    int f, l;
    gxpnbl(label, f, l);
    gxtx(lx, ly, std::string_view(label).substr(f - 1, l - f + 1));
    float yc = (cy - window[2]) * sy;
    jsln(3);
    jsplci(colour);
    // The pointer runs upright from the text to the curve, starting 0.02 above the anchor when the
    // curve lies higher and at the anchor when it lies lower.
    float lxs[2] = {lx, lx}, lys[2] = {yc > ly ? ly + 0.02f : ly, yc};
    gxpl(2, lxs, lys, act);
  }
  gxrest(iv, rv);
}

}  // namespace

void pliact(int first, int n, const int32_t* order, const float* x, const float* y,
            const float* rect, int& kf, int& kl) {
  // The tolerance keeps points on the edge inside despite rounding: for a range of 0 to 10 it is
  // 1e-4.
  float tx = 1e-5f * (rect[1] - rect[0]), ty = 1e-5f * (rect[3] - rect[2]);
  auto in = [&](int j) {
    int k = order[j - 1] - 1;
    return rect[0] <= x[k] + tx && x[k] - tx <= rect[1] && rect[2] <= y[k] + ty &&
           y[k] - ty <= rect[3];
  };
  kf = kl = 0;
  int j = first;
  while (j <= n && !in(j)) ++j;
  if (j > n) return;
  kf = j;
  while (j < n && in(j + 1)) ++j;
  kl = j;
}

// Draws the elements one after the other along s, each outline stretched to its element's length.
// The caller must have set a window from -1 to 1 in the vertical.
void plschm(int n, float s0, const int32_t* ptyp, const float* plen) {
  // The 88 outline points: x as a fraction of the length, y, line type.
  struct P {
    float x, y;
    int ls;
  };
  // clang-format off
  static const P pts[88] = {
      {0, .6f, 0}, {1, .6f, 1}, {1, -.6f, 1}, {0, -.6f, 1}, {0, .6f, 1},                // 1
      {0, 0, 0}, {1, 0, 1}, {1, .8f, 1}, {0, .8f, 1}, {0, 0, 1},                        // 2
      {0, 0, 0}, {1, 0, 1}, {1, -.8f, 1}, {0, -.8f, 1}, {0, 0, 1},                      // 3
      {0, .6f, 0}, {1, .6f, 3}, {1, -.6f, 3}, {0, -.6f, 3}, {0, .6f, 3},                // 4
      {0, .8f, 0}, {1, .8f, 1}, {1, .4f, 1}, {0, .4f, 1}, {0, .8f, 1},                  // 5
      {0, -.8f, 0}, {1, -.8f, 1}, {1, -.4f, 1}, {0, -.4f, 1}, {0, -.8f, 1},
      {0, 0, 0}, {1, 0, 1},
      {0, .4f, 0}, {1, .4f, 1}, {.5f, .8f, 0}, {.5f, .4f, 1}, {0, -.4f, 0},             // 6
      {1, -.4f, 1}, {.5f, -.8f, 0}, {.5f, -.4f, 1}, {0, 0, 0}, {1, 0, 1},
      {0, .5f, 0}, {1, .5f, 1}, {1, -.5f, 1}, {0, -.5f, 1}, {0, .5f, 1},                // 7
      {0, .5f, 0}, {0, -.5f, 1},                                                        // 8
      {0, .2f, 0}, {.25f, .2f, 1}, {.25f, .8f, 1}, {.75f, .8f, 1}, {.75f, .2f, 1},      // 9
      {1, .2f, 1}, {0, -.2f, 0}, {.25f, -.2f, 1}, {.25f, -.8f, 1}, {.75f, -.8f, 1},
      {.75f, -.2f, 1}, {1, -.2f, 1}, {0, 0, 0}, {1, 0, 1},
      {0, 0, 0}, {1, 0, 1}, {1, .5f, 1}, {0, .5f, 1}, {0, 0, 1},                        // 10
      {0, 0, 0}, {1, 0, 1}, {1, -.5f, 1}, {0, -.5f, 1}, {0, 0, 1},                      // 11
      {0, 0, 0}, {1, 0, 1}, {1, .25f, 1}, {0, .25f, 1}, {0, 0, 1},                      // 12
      {0, 0, 0}, {1, 0, 1}, {1, -.25f, 1}, {0, -.25f, 1}, {0, 0, 1},                    // 13
      {0, .2f, 0}, {1, .2f, 1}, {1, -.2f, 1}, {0, -.2f, 1}, {0, .2f, 1},                // 14
  };
  // clang-format on
  static const int npst[14] = {1, 6, 11, 16, 21, 33, 43, 48, 50, 64, 69, 74, 79, 84};
  // Last outline point of each shape code, 1-based and inclusive, paired with the first points
  // above; code 5 covers points 21 to 32. Changing the outline list means changing both tables.
  static const int npnd[14] = {5, 10, 15, 20, 32, 42, 47, 49, 63, 68, 73, 78, 83, 88};
  float s = s0;
  for (int i = 0; i < n; ++i) {
    float L = plen[i];
    int t = ptyp[i];
    // Codes outside 1 to 14 have no outline and give a straight line on the axis.
    if (t <= 0 || t > 14) {
      jsln(1);
      float x[2] = {s, s + L}, y[2] = {0, 0};
      gvpl(2, x, y);
    } else {
      const P& p0 = pts[npst[t - 1] - 1];
      float px = s + L * p0.x, py = p0.y;
      for (int j = npst[t - 1] + 1; j <= npnd[t - 1]; ++j) {
        const P& q = pts[j - 1];
        float nx = s + L * q.x, ny = q.y;
        // Line type 0 only moves to the point, so one shape can have separate parts. Code 2 at s =
        // 10 with length 2 starts at (10, 0) and goes by (12, 0), (12, 0.8) and (10, 0.8) back to
        // its start.
        if (q.ls > 0) {
          jsln(q.ls);
          float x[2] = {px, nx}, y[2] = {py, ny};
          gvpl(2, x, y);
        }
        px = nx, py = ny;
      }
    }
    s += L;
  }
}

// Sets up the axes, has gxfrm1 draw the frame and return window and clip rectangle per vertical
// axis, then draws the curves with these. Schematic and web come last because they use the same
// rectangles. An error from the frame or a curve ends the drawing.
void plplot(const PlPicture& p) {
  int nframes = 1;
  gxsdef("AXIS", 0);
  gxsdef("CURVE", 0);
  // The percent sign set here separates the parts of the axis titles put together below.
  gxsvar("SDEFNL", 0, 0, "%");
  float H = p.schematic ? 1.0f - kPrmach : 1.0f;
  jslwsc(p.par.lwidth);
  float window[80], clip[80];
  for (int fr = 1; fr <= nframes; ++fr) {
    const float vp[4] = {0, 1, float(fr - 1) * H / float(nframes), float(fr) * H / float(nframes)};
    gxsvpt(vp);
    int codes[2];
    std::string src[2], hlabel;
    plgetn(1, p.hname, p.kind, codes, src, hlabel);
    hlabel = no_underscore(hlabel);
    std::string run = rtrim(std::string(header.c, 80));
    for (int a : {1, 4}) {
      int32_t w[23];
      float range[2];
      int cnt;
      char tt[1], ff[1];
      // The present settings are read first, so that writing the axis back changes only the words
      // set here.
      gxqaxs("X", a, cnt, w, range, tt, 0, ff, 0);
      w[kAxLabelH] = thousandths(p.par.lscale);
      w[kAxTitleH] = thousandths(p.par.tscale);
      w[kAxAlign] = 1;
      w[kAxFont] = p.par.font;
      w[kAxRef] = 1;
      // A mode of 1 or more fixes the range to the picture's own; otherwise the mode is passed on
      // as the extension setting.
      if (p.hmode >= 1) {
        w[kAxAuto] = 0;
        range[0] = p.hlo, range[1] = p.hhi;
      } else {
        w[kAxExtend] = p.hmode;
      }
      std::string title;
      if (a == 1) {
        title = "<#>" + fixed(hlabel, 128) + "%";
        if (p.bottom.find_first_not_of(' ') != std::string::npos) {
          size_t f = p.bottom.find_first_not_of(' ');
          title += rtrim(p.bottom).substr(f) + "%";
        }
        title += "%Table name = " + fixed(p.table, 16) + "%";
      } else {
        w[kAxLbort] = 0;
        w[kAxTick] = 1;
        title = rtrim(p.title);
        if (title.empty()) title = " ";
        // The run title is added only if it differs from the picture's, and the two together are
        // cut to 128 characters.
        if (title != run)
          title =
              (title + "%" + run).substr(0, std::min<size_t>(128, title.size() + 1 + run.size()));
        std::string sys = rtrim(std::string(header.c + kHdSystem, 16));
        if (sys.empty()) sys = " ";
        title += "%" + sys + " version " + std::string(header.c + kHdVersion, 8) + "<#>" +
                 std::string(header.c + kHdDate, 8) + "  " + std::string(header.c + kHdTime, 8);
      }
      gxsaxs("X", a, 23, w, range, title.substr(0, 300), std::string_view(ff, 0));
    }
    // Axes after the fourth are not drawn.
    int nax = std::min<int>(4, int(p.axes.size()));
    std::vector<float> fx(2 * nax), fy(2 * nax);
    std::vector<int> npts(nax), xf(nax), yf(nax), sets(nax);
    for (int k = 1; k <= nax; ++k) {
      const PlAxis& ax = p.axes[k - 1];
      int32_t w[23];
      float range[2];
      int cnt;
      char tt[1], ff[1];
      gxqaxs("Y", ax.place, cnt, w, range, tt, 0, ff, 0);
      w[kAxLabelH] = thousandths(p.par.lscale);
      w[kAxTitleH] = thousandths(p.par.tscale);
      w[kAxFont] = p.par.font;
      w[kAxAlign] = 3;
      if (ax.mode >= 3) {
        w[kAxAuto] = 0;
        range[0] = ax.lo, range[1] = ax.hi;
      } else {
        w[kAxExtend] = ax.mode;
      }
      std::string title = no_underscore(fixed(ax.label, 128));
      if (k == 1) title = "%" + title;
      gxsaxs("Y", ax.place, 23, w, range, title, std::string_view(ff, 0));
      int32_t cw[10];
      char sym;
      gxqcrv(k, cnt, cw, sym);
      cw[kCrYref] = ax.place;
      gxscrv(k, 10, cw, std::string_view(&sym, 1));
      // The frame gets a two-point curve per axis that holds just the range ends. The start
      // indices are 1-based, so axis 2 begins at element 3 of fx and fy.
      fx[2 * k - 2] = p.hlo, fx[2 * k - 1] = p.hhi;
      fy[2 * k - 2] = ax.lo, fy[2 * k - 1] = ax.hi;
      npts[k - 1] = 2, xf[k - 1] = 2 * k - 1, yf[k - 1] = 2 * k - 1, sets[k - 1] = k;
    }
    if (nax == 1) {
      int32_t w[23];
      float range[2];
      int cnt;
      char tt[301], ff[21];
      // Title and format are read in full here, unlike above, because they are written back
      // unchanged.
      gxqaxs("Y", 4, cnt, w, range, tt, 300, ff, 20);
      w[kAxIntv] = 0, w[kAxLbort] = 0, w[kAxTick] = 1, w[kAxRef] = 1;
      gxsaxs("Y", 4, 23, w, range, std::string_view(tt, 300), std::string_view(ff, 20));
    }
    int err;
    gxfrm1(nax, npts.data(), xf.data(), yf.data(), sets.data(), fx.data(), fy.data(), window, clip,
           err);
    if (err != 0) return;
    int curve = 0;
    for (int k = 1; k <= nax; ++k) {
      for (const PlCurve& c : p.axes[k - 1].curves) {
        // Curves are counted through all axes of the frame, so automatic styles and colours go on
        // from axis to axis and the annotations share one set of places.
        ++curve;
        std::string ann;
        plgetn(2, c.name, p.kind, codes, src, ann);
        ann = fixed(no_underscore(ann), 128);
        plcurv(curve, ann, 0.02f * p.par.ascale, p.par.ascale, c.symbol, kSymch * p.par.sscale,
               c.words, int(std::min(c.v.size(), p.hval.size())), p.hval.data(), c.v.data(),
               p.indx.data(), window + 4 * (k - 1), clip + 4 * (k - 1), p.split, p.nrows, p.nsegs,
               err);
        if (err != 0) return;
      }
    }
  }
  if (p.schematic && !p.ptyp.empty()) {
    const float vp[4] = {0, 1, H, 1};
    gxsvpt(vp);
    // The horizontal range is that of the first axis, which puts the elements at the same s as the
    // curves.
    const float w[4] = {window[0], window[1], -1, 1};
    gxswnd(w);
    plschm(int(p.ptyp.size()), p.s0, p.ptyp.data(), p.plen.data());
  }
  if (p.webaxis != 0 && !p.arwe.empty() && p.webaxis <= int(p.axes.size()))
    plarwe(p.arwe, clip + 4 * (p.webaxis - 1), p.order, p.qs, p.hname);
}
