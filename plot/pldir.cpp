// Plot variable directory: the 74 known variables of the optics and
// tracking tables with their axis labels, curve annotations, source columns
// per table kind and interpolation codes; plgetn looks a name up.
//
// Labels use the text escapes of the graphics package. DDY's label ends
// like DDX's ("d<G>d<G> (m)").
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "platform/fio.h"
#include "plot/pl.h"

namespace {

// One known variable with its texts and, for each of the three table kinds, the columns it is
// taken from. plgetn splits the source string when it is asked for, so a new entry has to keep the
// exact form of column, optional slash and second column, then blank, c and number.
struct Entry {
  const char* name;
  const char* label;
  const char* annot;
  // Sources "A" or "A/B", then " cN" for a computation code; "" = the name
  // itself, code 0. Kinds TWISS, TUNES, TRACK.
  const char* src[3];
  // Handed out by plgetn as codes[1]. The square roots RBETX and RBETY carry the code of BETX and
  // BETY plus 100, that is 101 and 106.
  int interp;
};

// clang-format off
#define SAME(s) {s, s, s}
#define SELF {"", "", ""}
// The order matters for shortened names, where the first fit wins: the X variable of a pair stands
// before its Y partner. The count 74 is repeated in the loops and the listing of plgetn and must
// change with the table; an entry left unfilled would have a null name, which the lookup reads as
// a string.
const Entry kDir[74] = {
    {"S", "s (m)", "s", SELF, 0},
    {"SIZE", "n<G>s<G> (mm)", "n<G>s<G>", SELF, 0},
    {"DELTAP", "<G>d<G><?>E<?>/p<?>0<?>c", "<G>d<G>", SELF, 0},
    {"QS", "Q<?>s<?>", "Q<?>s<?>", SELF, 0},
    {"X", "x (m)", "x", SELF, 0},
    {"Y", "y (m)", "y", SELF, 0},
    {"XSIZE", "n<G>s<G> (mm)", "n<G>s<G><?>x<?>", SELF, 0},
    {"YSIZE", "n<G>s<G> (mm)", "n<G>s<G><?>y<?>", SELF, 0},
    {"DT", "ct (m)", "ct", SELF, 0},
    {"XN", "x<?>n<?>", "x<?>n<?>", SAME("X c2"), 0},
    {"YN", "y<?>n<?>", "y<?>n<?>", SAME("Y c3"), 0},
    {"PXN", "p<?>xn<?>", "p<?>xn<?>", SAME("X/PX c4"), 0},
    {"PYN", "p<?>yn<?>", "p<?>yn<?>", SAME("Y/PY c5"), 0},
    {"GAMMATR", "<G>g<G><?>tr<?>", "<G>g<G><?>tr<?>", SELF, 0},
    {"XRMS", "X<?>rms<?> (m)", "X<?>rms<?>", SELF, 0},
    {"YRMS", "Y<?>rms<?> (m)", "Y<?>rms<?>", SELF, 0},
    {"XMAX", "X<?>max<?> (m)", "X<?>max<?>", SELF, 0},
    {"YMAX", "Y<?>max<?> (m)", "Y<?>max<?>", SELF, 0},
    {"BXMAX", "<G>b<G><?>x_max<?> (m)", "<G>b<G><?>x_max<?>", SELF, 0},
    {"BYMAX", "<G>b<G><?>y_max<?> (m)", "<G>b<G><?>y_max<?>", SELF, 0},
    {"DXMAX", "D<?>x_max<?> (m)", "D<?>x_max<?>", SELF, 0},
    {"DYMAX", "D<?>y_max<?> (m)", "D<?>y_max<?>", SELF, 0},
    {"TN", "t<?>n<?>", "t<?>n<?>", SAME("T c6"), 0},
    {"T", "ct (m)", "t", SELF, 0},
    {"TURNS", "turns", "turns", SELF, 0},
    {"PARTICLE", "particle", "particle", SELF, 0},
    {"ALFA", "<G>a<G>", "<G>a<G>", SELF, 0},
    {"PTN", "p<?>t_n<?>", "p<?>t_n<?>", SAME("DELTAP c7"), 0},
    {"WT", "W<?>t<?>", "W<?>t<?>", SAME("DELTAP/T c8"), 0},
    {"PHIT", "<G>F<G><?>t<?> (rad/2<G>p<G>)", "<G>F<G><?>t<?>", SAME("DELTAP/T c9"), 0},
    {"RBXMAX", "<G>b<G><?>x_max<?><!>1/2<!> (m<!>1/2<!>)", "<G>b<G><?>x_max<?><!>1/2<!>", SAME("BXMAX c1"), 0},
    {"RBYMAX", "<G>b<G><?>y_max<?><!>1/2<!> (m<!>1/2<!>)", "<G>b<G><?>y_max<?><!>1/2<!>", SAME("BYMAX c1"), 0},
    {"BETX", "<G>b<G><?>x<?> (m)", "<G>b<G><?>x<?>", SELF, 1},
    {"RBETX", "<G>b<G><?>x<?><!>1/2<!> (m<!>1/2<!>)", "<G>b<G><?>x<?><!>1/2<!>", SAME("BETX c1"), 101},
    {"ALFX", "<G>a<G><?>x<?>", "<G>a<G><?>x<?>", SELF, 2},
    {"MUX", "<G>m<G><?>x<?> (rad/2<G>p<G>)", "<G>m<G><?>x<?>", SELF, 3},
    {"DX", "D<?>x<?> (m)", "D<?>x<?>", SELF, 4},
    {"DPX", "D<?>px<?>", "D<?>px<?>", SELF, 5},
    {"QX", "Q<?>x<?>", "Q<?>x<?>", SELF, 0},
    {"PX", "p<?>x<?>/p<?>0<?>", "p<?>x<?>", SELF, 0},
    {"WX", "W<?>x<?>", "W<?>x<?>", {"WX", "X/PX c10", "X/PX c10"}, 0},
    {"PHIX", "<G>F<G><?>x<?> (rad/2<G>p<G>)", "<G>F<G><?>x<?>", {"PHIX", "X/PX c11", "X/PX c11"}, 0},
    {"DMUX", "d<G>m<G><?>x<?>/d<G>d<G>", "<G>m<G><?>x<?>'", SELF, 0},
    {"DDX", "dD<?>x<?>/d<G>d<G> (m)", "D<?>x<?>'", SELF, 0},
    {"DDPX", "dD<?>px<?>/d<G>d<G>", "D<?>px<?>'", SELF, 0},
    {"IWX", "W<?>x<?> (m)", "W<?>x<?>", SELF, 0},
    {"XIX", "XI<?>x<?>", "XI<?>x<?>", SELF, 0},
    {"BETY", "<G>b<G><?>y<?> (m)", "<G>b<G><?>y<?>", SELF, 6},
    {"RBETY", "<G>b<G><?>y<?><!>1/2<!> (m<!>1/2<!>)", "<G>b<G><?>y<?><!>1/2<!>", SAME("BETY c1"), 106},
    {"ALFY", "<G>a<G><?>y<?>", "<G>a<G><?>y<?>", SELF, 7},
    {"MUY", "<G>m<G><?>y<?> (rad/2<G>p<G>)", "<G>m<G><?>y<?>", SELF, 8},
    {"DY", "D<?>y<?> (m)", "D<?>y<?>", SELF, 9},
    {"DPY", "D<?>py<?>", "D<?>py<?>", SELF, 10},
    {"QY", "Q<?>y<?>", "Q<?>y<?>", SELF, 0},
    {"PY", "p<?>y<?>/p<?>0<?>", "p<?>y<?>", SELF, 0},
    {"WY", "W<?>y<?>", "W<?>y<?>", {"WY", "Y/PY c12", "Y/PY c12"}, 0},
    {"PHIY", "<G>F<G><?>y<?> (rad/2<G>p<G>)", "<G>F<G><?>y<?>", {"PHIY", "Y/PY c13", "Y/PY c13"}, 0},
    {"DMUY", "d<G>m<G><?>y<?>/d<G>d<G>", "<G>m<G><?>y<?>'", SELF, 0},
    {"DDY", "dD<?>y<?>/d<G>d<G> (m)", "D<?>y<?>'", SELF, 0},
    {"DDPY", "dD<?>py<?>/d<G>d<G>", "D<?>py<?>'", SELF, 0},
    {"IWY", "W<?>y<?> (m)", "W<?>y<?>", SELF, 0},
    {"XIY", "XI<?>y<?>", "XI<?>y<?>", SELF, 0},
    {"XNS", "x<?>ns<?>", "x<?>ns<?>", SAME("X c14"), 0},
    {"PXNS", "p<?>x_ns<?>", "p<?>x_ns<?>", SAME("X/PX c15"), 0},
    {"WXS", "W<?>xs<?>", "W<?>xs<?>", SAME("X/PX c16"), 0},
    {"YNS", "y<?>ns<?>", "y<?>ns<?>", SAME("Y c17"), 0},
    {"PYNS", "p<?>y_ns<?>", "p<?>y_ns<?>", SAME("Y/PY c18"), 0},
    {"WYS", "W<?>ys<?>", "W<?>ys<?>", SAME("Y/PY c19"), 0},
    {"ENERGY", "E[GeV]", "", SELF, 0},
    {"SPINTUNE", "spintune", "", SELF, 0},
    {"POLTOTAL", "polarization", "p<?>tot<?>", SELF, 0},
    {"POLDIFFX", "polarization", "p<?>diff_x<?>", SELF, 0},
    {"POLDIFFY", "polarization", "p<?>diff_y<?>", SELF, 0},
    {"PT", "p<?>t<?>", "p<?>t<?>", SELF, 0},
};
#undef SAME
#undef SELF
// clang-format on

std::string trim(std::string_view s) {
  // Only trailing blanks go; leading ones stay and would keep a name from matching. A blank string
  // becomes empty.
  size_t b = s.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(0, b + 1));
}

}  // namespace

// Looks for the exact name first, then for a name lacking its final X or Y. src and codes must
// have room for two items. For kinds 1 to 3 codes is written only by a successful mode 0 lookup,
// so a caller must not read it after the other modes or for an unknown name.
void plgetn(int mode, std::string_view name, int kind, int* codes, std::string* src,
            std::string& text) {
  std::string nm = trim(name);
  // Other table kinds have no directory: the name is its own source, label and annotation, with
  // both codes zero, whatever the mode.
  if (kind < 1 || kind > 3) {
    src[0] = nm;
    src[1].clear();
    text = nm;
    codes[0] = codes[1] = 0;
    return;
  }
  src[0].clear();
  src[1].clear();
  // Mode 4 looks nothing up but lists the names on the ECHO unit, four to a line in columns of 18
  // characters. The last line has two, as 74 = 18 * 4 + 2.
  if (mode == 4) {
    int u = zunit.w[kZuEcho];
    fio::write(u, "(/' Number of PLOT variables =',I5/)", {74});
    for (int i = 0; i < 74; i += 4) {
      std::string line = "    ";
      for (int j = i; j < std::min(74, i + 4); ++j) {
        std::string e = kDir[j].name;
        e.resize(18, ' ');
        line += e;
      }
      fio::write(u, "(a)", {trim(line)});
    }
    fio::write(u, "()");
    return;
  }
  // An unknown name comes back unchanged as the text, with empty sources.
  text = nm;
  int hit = -1;
  bool completed = false;
  for (int i = 0; i < 74 && hit < 0; ++i)
    if (nm == kDir[i].name) hit = i;
  int k = int(nm.size());
  // The second pass runs only without an exact match, so X finds the coordinate itself. The empty
  // name is kept out.
  if (hit < 0 && k > 0) {
    for (int i = 0; i < 74; ++i) {
      std::string_view d = kDir[i].name;
      // BET has three letters, so only four-letter names ending in X or Y are compared, and BETX
      // is found before BETY.
      if (int(d.size()) == k + 1 && (d.back() == 'X' || d.back() == 'Y') && d.substr(0, k) == nm) {
        hit = i;
        completed = true;
        break;
      }
    }
  }
  if (hit < 0) return;
  const Entry& e = kDir[hit];
  if (mode == 0) {
    // The full table name replaces a shortened one here: BET comes back as BETX.
    text = e.name;
    std::string s = e.src[kind - 1];
    int code = 0;
    // For DELTAP/T c8 this takes 8 as the code and leaves DELTAP/T, which the slash then splits
    // into the sources DELTAP and T.
    size_t c = s.find(" c");
    if (c != std::string::npos) {
      code = std::stoi(s.substr(c + 2));
      s = s.substr(0, c);
    }
    if (s.empty()) s = e.name;
    size_t sl = s.find('/');
    // Without a slash sl is npos and the whole string is the first source.
    src[0] = s.substr(0, sl);
    src[1] = sl == std::string::npos ? "" : s.substr(sl + 1);
    codes[0] = code;
    codes[1] = e.interp;
  } else if (mode == 1) {
    text = e.label;
    if (completed) {
      int last = int(text.find_last_not_of(' '));
      // A shortened name stands for no single plane, so the plane letters are blanked in the
      // label. The scan starts at the second character, so XI keeps the X it begins with and loses
      // only the x further on.
      for (int i = 1; i <= last; ++i)
        if (std::strchr("XYxy", text[i])) text[i] = ' ';
    }
  } else if (mode == 2) {
    text = e.annot;
  } else if (mode == 3) {
    // A shortened name is given back as it was typed, not completed as in mode 0.
    text = completed ? nm.substr(0, k) : std::string(e.name);
  }
}
