// Text and stroke font: gxstx (plain text), gxtx (escapes "<!>", "<?>",
// "<G>"), gxtx1, the font lookup gxfchr with cbyt, the character sizes
// gxschf and gxqrvp, the default attributes gxspmt, the attribute save and
// restore gxsave and gxrest, gxpnbl and gxdfvm.
//
// Stroke fonts 1 (Roman) and -13 (Greek) draw their glyphs on the window
// only; the PostScript output gets the same text in a device font.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gx.h"
#include "graphics/gxfont.h"

namespace {

// An info word holds the character in bits 24 to 31, its advance in bits 18 to 23 and its number
// of pen points in bits 10 to 17. The points lie in codes as 16-bit halves, one glyph directly
// after the other.
struct FontTab {
  const uint32_t* info;
  const uint32_t* codes;
  int n;
  int base[95];  // full index base of every glyph
  char chars[95];
};

FontTab make(const uint32_t* info, const uint32_t* codes, int n) {
  FontTab f{info, codes, n, {}, {}};
  // A running sum of the point counts: counts of 5 and 8 give the bases 1, 6 and 14. The glyphs in
  // info must therefore stand in the same order as their points in codes.
  int s = 1;
  for (int i = 0; i < n; ++i) {
    f.base[i] = s;
    f.chars[i] = char(info[i] >> 24);
    s += int((info[i] >> 10) & 255);
  }
  return f;
}

const FontTab& roman() {
  static const FontTab f = make(kRomanInfo, kRomanCodes, 95);
  return f;
}
const FontTab& greek() {
  static const FontTab f = make(kGreekInfo, kGreekCodes, 91);
  return f;
}

int position(const FontTab& f, char c) {
  for (int i = 0; i < f.n; ++i)
    if (f.chars[i] == c) return i;
  return -1;
}

// Advance widths in units of the character height: column 0 Roman, 1 Greek.
struct Widths {
  float w[2][128];
};
// An advance of wd units becomes wd / 22 character heights, the same scale as in gxstx, where a
// unit is 0.01 and the height 0.22. gxtx places its pieces by these values, so the two scales must
// change together.
const Widths& widths() {
  static const Widths t = [] {
    Widths t;
    for (auto& col : t.w)
      for (float& v : col) v = 1.0f;
    for (int c = 33; c < 127; ++c) {
      // These two keep the preset 1.0. A character that a font lacks gets 0.6818 below, which is
      // 15 / 22.
      if (c == '^' || c == '`') continue;
      for (int k = 0; k < 2; ++k) {
        const FontTab& f = k == 0 ? roman() : greek();
        int p = position(f, char(c));
        if (p < 0) {
          t.w[k][c] = 0.6818f;
          continue;
        }
        int wd = int((f.info[p] >> 18) & 63);
        t.w[k][c] = float(std::round(wd / 22.0 * 1e4) / 1e4);
      }
    }
    // The blank is listed too.
    t.w[0][' '] = float(std::round(16 / 22.0 * 1e4) / 1e4);
    t.w[1][' '] = t.w[0][' '];
    t.w[0]['~'] = t.w[1]['~'] = 1.0f;
    return t;
  }();
  return t;
}

float width_of(char c, int column) {
  // A plain char may be signed, and a byte above 127 would then index in front of the table.
  unsigned char u = static_cast<unsigned char>(c);
  return u < 128 ? widths().w[column][u] : 1.0f;
}

}  // namespace

// Bit positions count from 1 at the low end, and the other bits of target stay, so callers clear
// it first to get a plain number. With from = 19 and n = 6, bits 18 to 23 of an info word are
// taken.
void cbyt(uint32_t source, int from, uint32_t& target, int to, int n) {
  // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own.
  uint32_t mask = (n >= 32 ? 0xffffffffu : ((1u << n) - 1));
  uint32_t bits = (source >> (from - 1)) & mask;
  target = (target & ~(mask << (to - 1))) | (bits << (to - 1));
}

// On error 1 (not a stroke font) or 2 (no such glyph) width and np stay unset. Mode 0 returns
// before the points are touched, so pen, xp and yp may then be single variables; otherwise they
// need room for 255 entries.
void gxfchr(int mode, char c, int font, float& width, int& np, int* pen, float* xp, float* yp,
            int& error) {
  if (font != 1 && font != -13) {
    error = 1;
    return;
  }
  const FontTab& f = font == 1 ? roman() : greek();
  int p = position(f, c);
  if (p < 0) {
    error = 2;
    return;
  }
  error = 0;
  uint32_t info = f.info[p];
  uint32_t w = 0, m = 0;
  cbyt(info, 19, w, 1, 6);
  cbyt(info, 11, m, 1, 8);
  width = float(w) / 100.0f;
  np = int(m);
  if (mode == 0) return;
  for (int j = 0; j < np; ++j) {
    // For the first glyph k starts at 2: k = 2 is the upper half of codes[0], k = 3 its lower
    // half, and k = 4 the upper half of codes[1].
    int k = f.base[p] + 1 + j;
    uint32_t word = f.codes[k / 2 - 1];
    uint32_t code = 0;
    cbyt(word, k % 2 == 0 ? 17 : 1, code, 1, 16);
    // Code 17094 is 16384 + 5 * 128 + 70: the pen is down, x is 0.05, and since 70 is not below
    // 64, y is (64 - 70) / 100 = -0.06.
    int c2 = int(code);
    pen[j] = c2 >= 16384 ? 1 : 0;
    if (c2 >= 16384) c2 -= 16384;
    int l = c2 % 128;
    xp[j] = float(c2 / 128) / 100.0f;
    yp[j] = float(l < 64 ? l : 64 - l) / 100.0f;
  }
}

// Falls back to 1 when an inquiry fails or the viewport has no extent, so that gxschf can divide
// by the result.
float gxqrvp() {
  int ierr, n;
  jqcntn(ierr, n);
  if (ierr != 0) return 1.0f;
  float wn[4], vp[4];
  jqnt(n, ierr, wn, vp);
  if (ierr != 0 || vp[1] == vp[0] || vp[3] == vp[2]) return 1.0f;
  return (vp[3] - vp[2]) / (vp[1] - vp[0]);
}

// Evens out a viewport that is not square. With a ratio of 0.5 and height 0.02, upright text (font
// 1) gets chh 0.02 and expansion 0.5, text running upwards chh 0.01 and expansion 2. Only mode 1
// sets the attributes; chh and chw are returned in any case.
void gxschf(int mode, int orientation, float height, float& chh, float& chw) {
  int ierr, font = 1, prec;
  jqtxfp(ierr, font, prec);
  float F = (mode == 0 && font < 0) ? 1.5f : 1.0f;
  float r = gxqrvp();
  float e, ux, uy;
  if (orientation == 1) {
    chh = F * height;
    e = r;
    ux = 0, uy = 1;
  } else {
    chh = r * height;
    e = 1 / r;
    ux = -1, uy = 0;
  }
  chw = 0.9f * e * chh;
  if (mode == 1) {
    jschh(chh);
    jschup(ux, uy);
    jschxp(e);
  }
}

void gxspmt() {
  jschup(0, 1);
  jsln(1);
  jstxal(0, 0);
  jstxfp(1, 2);
  jstxci(1);
  jspmci(1);
  jsplci(1);
  jsmksc(0.5f);
}

// The slot numbers are a contract with gxrest: a new attribute needs its place in both and room in
// the callers' arrays. The first failed inquiry ends the work and leaves the later slots unset.
void gxsave(int32_t* iv, float* rv, int& error) {
  error = 0;
  int e;
  jqcntn(e, iv[0]);
  if ((error = e) != 0) return;
  jqln(e, iv[1]);
  if ((error = e) != 0) return;
  jqtxal(e, iv[2], iv[3]);
  if ((error = e) != 0) return;
  jqtxfp(e, iv[4], iv[5]);
  if ((error = e) != 0) return;
  jqtxci(e, iv[6]);
  if ((error = e) != 0) return;
  jqpmci(e, iv[7]);
  if ((error = e) != 0) return;
  jqplci(e, iv[8]);
  if ((error = e) != 0) return;
  jqmk(e, iv[9]);
  if ((error = e) != 0) return;
  jqtxp(e, iv[10]);
  if ((error = e) != 0) return;
  jqfais(e, iv[11]);
  if ((error = e) != 0) return;
  jqfasi(e, iv[12]);
  if ((error = e) != 0) return;
  jqnt(iv[0], e, rv, rv + 4);
  if ((error = e) != 0) return;
  jqchh(e, rv[8]);
  if ((error = e) != 0) return;
  jqchup(e, rv[9], rv[10]);
  if ((error = e) != 0) return;
  jqlwsc(e, rv[11]);
  if ((error = e) != 0) return;
  jqmksc(e, rv[12]);
  if ((error = e) != 0) return;
  jqchsp(e, rv[13]);
  if ((error = e) != 0) return;
  jqchxp(e, rv[14]);
  error = e;
}

void gxrest(const int32_t* iv, const float* rv) {
  // In GKS the window of transformation 0 is fixed and cannot be set.
  if (iv[0] != 0) {
    jselnt(iv[0]);
    jswn(iv[0], rv[0], rv[1], rv[2], rv[3]);
  }
  jsln(iv[1]);
  jstxal(iv[2], iv[3]);
  jstxfp(iv[4], iv[5]);
  jstxci(iv[6]);
  jspmci(iv[7]);
  jsplci(iv[8]);
  jsmk(iv[9]);
  jstxp(iv[10]);
  jsfais(iv[11]);
  jsfasi(iv[12]);
  jschh(rv[8]);
  jschup(rv[9], rv[10]);
  jslwsc(rv[11]);
  jsmksc(rv[12]);
  jschsp(rv[13]);
  jschxp(rv[14]);
}

// Positions count from 1, so 0 in both means empty or blank text: "  AB " gives 3 and 4.
void gxpnbl(std::string_view text, int& first, int& last) {
  first = last = 0;
  for (int i = 0; i < int(text.size()); ++i)
    if (text[i] != ' ') {
      if (first == 0) first = i + 1;
      last = i + 1;
    }
}

void gxstx(float x, float y, std::string_view text) {
  if (gxcomi.fstate < 0) gxstep();
  int ierr, font, prec;
  jqtxfp(ierr, font, prec);
  if (ierr != 0) return;
  if (font != 1 && font != -13) {
    gvtx(x, y, text);
    return;
  }
  int interm = gxcomi.iopt[kGxInterm];
  // With the window switched off, this gvtx call serves the file output alone; further down the
  // PostScript switch is cleared instead, so that the strokes do not appear there a second time.
  gxcomi.iopt[kGxInterm] = 0;
  jstxfp(font == 1 ? -1 : -12, 2);
  gvtx(x, y, text);
  jstxfp(font, prec);
  gxcomi.iopt[kGxInterm] = interm;
  // The strokes reach only the window; without one there is nothing to draw.
  if (interm <= 0) return;
  int ipseps = gxcomi.iopt[kGxIpseps];
  gxcomi.iopt[kGxIpseps] = 0;
  int32_t iv[kGsIwords];
  float rv[kGsRwords];
  int e;
  gxsave(iv, rv, e);
  // Glyphs are polylines and would otherwise come out in the caller's dash pattern.
  jsln(1);
  int h, v;
  jqtxal(ierr, h, v);
  if (h == 0) h = 1;
  if (v == 0) v = 4;
  float H, E, ux, uy;
  jqchh(ierr, H);
  jqchxp(ierr, E);
  jqchup(ierr, ux, uy);
  float un = std::hypot(ux, uy);
  // The baseline is the up vector turned clockwise by 90 degrees: up (0, 1) gives cs = 1, sn = 0,
  // and up (-1, 0) gives text running upwards.
  float sn = -ux / un, cs = uy / un;
  float ymult = H / 0.22f, xmult = ymult * E;
  float total = 0;
  bool missing = false;
  int pen[255];
  float xp[255], yp[255];
  for (char c : text) {
    float w;
    int np;
    gxfchr(0, c, font, w, np, pen, xp, yp, e);
    if (e != 0) {
      missing = true;
      break;
    }
    total += w;
  }
  // One character without a glyph sends the whole text to the window through gvtx, because the
  // total width needed for the alignment is then unknown.
  if (missing) {
    gvtx(x, y, text);
  } else {
    // Heights above the baseline, in character heights, for vertical alignments 1 to 5. Alignment
    // 1 lowers the text by 1.185 H, 5 raises it by 0.315 H.
    static const float f[5] = {1.185f, 1.0f, 0.5f, 0.0f, -0.315f};
    float xshift = xmult * float(1 - h) * 0.5f * total;
    float yshift = -f[std::clamp(v, 1, 5) - 1] * H;
    float px[256], py[256];
    for (char c : text) {
      float w;
      int np;
      gxfchr(1, c, font, w, np, pen, xp, yp, e);
      int m = 0;
      for (int j = 0; j < np; ++j) {
        // A point with the pen up ends the polyline so far and becomes the first point of the next
        // one.
        if (pen[j] == 0) {
          if (m >= 2) gvpl(m, px, py);
          m = 0;
        }
        float a = xshift + xp[j] * xmult, b = yshift + yp[j] * ymult;
        px[m] = x + a * cs - b * sn;
        py[m] = y + a * sn + b * cs;
        ++m;
      }
      if (m >= 2) gvpl(m, px, py);
      xshift += w * xmult;
    }
  }
  gxcomi.iopt[kGxIpseps] = ipseps;
  gxrest(iv, rv);
}

// The inquiries come before the first attribute change, so an early return leaves the caller's
// settings as they were. Afterwards font, height and alignment are changed freely and put back at
// the end.
void gxtx(float x, float y, std::string_view text) {
  if (text.empty()) return;
  size_t first = std::min({text.find("<!>"), text.find("<?>"), text.find("<G>")});
  if (first == std::string_view::npos) {
    gxstx(x, y, text);
    return;
  }
  int ierr, font, prec, h, v;
  float H, E, ux, uy;
  jqtxfp(ierr, font, prec);
  if (ierr) return;
  jqtxal(ierr, h, v);
  if (ierr) return;
  jqchh(ierr, H);
  if (ierr) return;
  jqchxp(ierr, E);
  if (ierr) return;
  jqchup(ierr, ux, uy);
  if (ierr) return;
  float un = std::hypot(ux, uy);
  float cs = uy / un, sn = -ux / un;
  int hh = h == 0 ? 1 : h, vv = v == 0 ? 5 : v;
  // Pieces are placed left-aligned at their own pen positions; the caller's alignment goes into
  // the start point sx, sy instead.
  jstxal(1, 5);
  float L = 1.5f * H;
  // A raised index is lifted by 0.75 H along the up vector. The vertical alignment uses the same
  // step: 5 shifts nothing, 3 by 0.75 H and 1 by 1.5 H downwards.
  float vx = (L / 2) * ux / un, vy = (L / 2) * uy / un;
  float ox = float(vv - 5) * 0.5f * vx, oy = float(vv - 5) * 0.5f * vy;
  float sx = x, sy = y, endx = x, endy = y;
  struct Piece {
    size_t at, len;
    float x, y, ex, ey;  // stroke pen at its start and after its end
    int font;
    float h;
  };
  std::vector<Piece> pieces;
  // Pass 0 only measures, from x, y to endx, endy; pass 1 walks the text again from the aligned
  // start and collects the pieces.
  for (int pass = 0; pass < 2; ++pass) {
    bool sup = false, half = false, grk = false;
    float liftx = 0, lifty = 0, sf = 1;
    int col = 0;
    int f = font;
    jstxfp(font, 2);
    jschh(H);
    float pxn = sx, pyn = sy;
    // The drawing pass notes each run of plain characters with the pen
    // position of its first character and where the pen ends after it;
    // the runs are drawn after the pass. A character missing from the
    // stroke font is a run of its own (it alone falls back to the device
    // text).
    size_t run = 0, runlen = 0;
    float runx = 0, runy = 0;
    auto flush = [&] {
      if (runlen > 0)
        pieces.push_back({run, runlen, runx, runy, pxn + liftx, pyn + lifty, f, H * sf});
      runlen = 0;
    };
    for (size_t i = 0; i < text.size();) {
      std::string_view rest = text.substr(i);
      if (rest.starts_with("<!>") || rest.starts_with("<?>") || rest.starts_with("<G>")) {
        // Must come before the switches below, since flush records the font, size and lift still
        // in force for the run.
        if (pass == 1) flush();
        char k = rest[1];
        if (k == '!') {
          sup = !sup;
          liftx = sup ? vx : 0;
          lifty = sup ? vy : 0;
        } else if (k == '?') {
          half = !half;
        } else {
          grk = !grk;
          f = grk ? (font == 1 ? -13 : -12) : font;
          col = grk ? 1 : 0;
          jstxfp(f, 2);
        }
        // Raised and half size together still give 0.5, not 0.25.
        sf = (sup || half) ? 0.5f : 1.0f;
        jschh(H * sf);
        i += 3;
        continue;
      }
      char c = text[i++];
      if (pass == 1) {
        bool alone = false;
        if (f == 1 || f == -13) {
          float w;
          int np, pen, e;
          float xp, yp;
          gxfchr(0, c, f, w, np, &pen, &xp, &yp, e);
          alone = e != 0;
        }
        if (alone) flush();
        if (runlen == 0) {
          run = i - 1;
          runx = pxn + liftx;
          runy = pyn + lifty;
        }
        ++runlen;
        if (alone) flush();
      }
      float adv = H * width_of(c, col) * E * sf;
      pxn += adv * cs;
      pyn += adv * sn;
    }
    if (pass == 1) flush();
    if (pass == 0) {
      endx = pxn, endy = pyn;
      // Centred text starts half its length earlier, right-aligned text its full length: with x =
      // 10, endx = 14 and alignment 2, sx is 8 (plus ox).
      float fr = float(hh - 1) * 0.5f;
      sx = x + ox + fr * (x - endx);
      sy = y + oy + fr * (y - endy);
    }
  }
  // The strokes of each run start at its stroke-font place. The device
  // font's copy of a run after the first starts where the run before it
  // ended in its own font, moved only by the difference of their stroke
  // places (a raised index): its widths differ from the stroke font's.
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& pc = pieces[k];
    jstxfp(pc.font, 2);
    jschh(pc.h);
    // gxwtx drops trailing blanks unless a joined text follows, which is known only once the
    // pieces are complete.
    bool more = k + 1 < pieces.size();
    if (k == 0)
      gvjoin(false, 0, 0, more);
    else
      gvjoin(true, pieces[k - 1].ex, pieces[k - 1].ey, more);
    gxstx(pc.x, pc.y, text.substr(pc.at, pc.len));
  }
  // Clears the join, so that the next text does not continue from this one.
  gvjoin(false, 0, 0, false);
  jstxal(h, v);
  jstxfp(font, prec);
  jschh(H);
}

// Only the reference point is tested, edges included, so the text itself may reach beyond rect.
// Escapes are not interpreted here.
void gxtx1(float x, float y, std::string_view text, const float* rect) {
  if (rect[0] <= x && x <= rect[1] && rect[2] <= y && y <= rect[3]) gxstx(x, y, text);
}

// fileid receives 20 characters, padded with blanks and without a terminating null.
void gxdfvm(std::string_view name, char* fileid, int& length) {
  std::memset(fileid, ' ', 20);
  int f, l;
  gxpnbl(name, f, l);
  if (l == 0) {
    std::memcpy(fileid, "GXMETA   METAFILE A", 19);
    length = 1;
    return;
  }
  std::string_view s = name.substr(f - 1, l - f + 1);
  int words = 0;
  bool inw = false;
  for (char c : s) {
    if (c != ' ' && !inw) ++words;
    inw = c != ' ';
  }
  if (words == 1) {
    // A single word is cut to eight characters: "RESULTS12" becomes "RESULTS1 METAFILE A".
    std::memcpy(fileid, s.data(), std::min<size_t>(s.size(), 8));
    std::memcpy(fileid + 8, " METAFILE A", 11);
    length = l;
    return;
  }
  std::string t(s.substr(0, std::min<size_t>(s.size(), 20)));
  // "PLOT DATA" becomes "PLOT DATA A" with length 4, that of its first word. Three or more words
  // are taken as they stand, cut to 20 characters.
  if (words == 2) t += " A";
  std::memcpy(fileid, t.data(), std::min<size_t>(t.size(), 20));
  size_t b = t.find(' ');
  length = int(b == std::string::npos ? t.size() : b);
}
