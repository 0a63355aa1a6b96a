// Printing lattice functions at positions (SPRINT): the command with its
// positions from the command or a positions file, and plprpr, which writes
// the ten lattice functions of the newest TWISS table interpolated inside
// the elements at every requested s.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "beam/bm.h"
#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"
#include "plot/pl.h"

bool plelem(int pos, int& kind, double* par, double* E, bool& bend);
void pladvance(int kind, const double* par, const double* E, bool bend, double ds, const double* v,
               double* w);
bool plrow10(int32_t ltab, int row, double* v);
bool plsame_line(int32_t ltab);

namespace {

constexpr const char* kSpv[10] = {"BETX", "ALFX", "MUX", "DX", "DPX",
                                  "BETY", "ALFY", "MUY", "DY", "DPY"};
constexpr int kIref[10] = {0, 5, 1, 6, 2,
                           7, 3, 8, 4, 9};  // BETX BETY ALFX ALFY MUX MUY DX DY DPX DPY

std::string rtrim(std::string s) {
  size_t b = s.find_last_not_of(' ');
  s.resize(b == std::string::npos ? 0 : b + 1);
  return s;
}

}  // namespace

// Items of a line (at most maxn), double quotes keep blanks inside.
void plgitn(int maxn, std::string_view line, std::vector<std::string>& items) {
  items.clear();
  size_t f = line.find_first_not_of(' '), l = line.find_last_not_of(' ');
  if (f == std::string_view::npos) return;
  bool quoted = false, open = false;
  size_t start = 0;
  for (size_t i = f; i <= l; ++i) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    if (!open) {
      if (c != ' ') open = true, start = i;
    } else if (c == ' ' && !quoted) {
      items.emplace_back(line.substr(start, i - start));
      open = false;
      if (int(items.size()) >= maxn) return;
    }
  }
  if (open) items.emplace_back(line.substr(start, l + 1 - start));
}

// Number parser: kind 1 integer, 2 real, 3 real with exponent; last
// position used 0 when there is no number.
void plgetv(std::string_view s, int first, int last, int64_t& ival, double& rval, int& kind,
            int& used) {
  int i = first - 1;
  double sign = 1;
  if (i < last && (s[i] == '-' || s[i] == '+')) sign = s[i] == '-' ? -1 : 1, ++i;
  kind = 1;
  used = i + 1;
  if (i >= last || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
    used = 0;
    return;
  }
  double ipart = 0, frac = 0, fdig = 0;
  int expo = 0, esign = 1;
  bool after_letter = false;
  for (; i < last; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      int d = c - '0';
      if (kind == 1)
        ipart = ipart * 10 + d;
      else if (kind == 2)
        frac = frac * 10 + d, ++fdig;
      else
        expo = std::min(expo * 10 + d, 100000);
      after_letter = false;
    } else if (c == '.' && kind == 1) {
      kind = 2;
    } else if ((c == 'D' || c == 'd' || c == 'E' || c == 'e') && kind != 3) {
      kind = 3;
      after_letter = true;
      used = i + 1;
      continue;
    } else if (after_letter && (c == '+' || c == '-')) {
      if (c == '-') esign = -1;
      after_letter = false;
    } else {
      break;
    }
    used = i + 1;
  }
  // An integer too large for 32 bits is read as a real.
  if (kind == 1 && ipart > 2147483647.0) kind = 2;
  if (kind == 1) {
    ival = int64_t(sign * ipart);
  } else {
    rval = std::pow(10.0, esign * expo) * sign * (ipart + frac / std::pow(10.0, fdig));
  }
}

// Kind of an item: 0 none, 1 integer, 2 real, 3 real with exponent, 4 text.
void plgfia(const std::string& item, int& kind, double& r, int64_t& i) {
  kind = 0;
  std::string t = rtrim(item);
  if (t.empty()) return;
  if (t[0] == '"' || t[0] == '\'') {
    kind = 4;
    return;
  }
  int used;
  plgetv(t, 1, int(t.size()), i, r, kind, used);
  // The whole item must be the number; an overflowing exponent is no number.
  if (used != int(t.size()) || (kind >= 2 && !std::isfinite(r))) kind = 0;
}

void plprpr(const std::vector<std::string>& names, int stream, int repeat, double step,
            const std::vector<double>& pos, const std::vector<std::string>& comments,
            int32_t ltab) {
  // Element list: row 1 at s = 0, then every element of positive length.
  std::vector<int32_t> rows{1};
  std::vector<double> slv{0.0};
  int nseg = IQ(ltab + kTabNseg);
  int npos = lnnpos(refer[kRfLine]);
  double s = 0;
  // Several segments: the first one is printed.
  for (int sg = 1; sg <= std::min(nseg, 1); ++sg) {
    int32_t ierr = 0;
    tbseg(ltab, sg, ierr);
    if (ierr != 0) {
      aawarn("sprint", "internal table management error");
      return;
    }
    for (int r = 1; r <= IQ(ltab + kTabNrow); ++r) {
      int32_t lb;
      tbset(ltab, r, 1, lb);
      if (lb == 0 || r > npos) continue;
      int32_t flag;
      char nm[16];
      int occ, en;
      utelem(refer[kRfLine], r, flag, nm, occ, en);
      if ((flag & kPosCode) != kPosElem) continue;
      double par[9];
      bmgelm(refer[kRfElem], par);
      if (par[0] > 0) {
        s += par[0];
        rows.push_back(r);
        slv.push_back(s);
      }
    }
  }
  bool sel[10] = {};
  sel[0] = sel[5] = true;
  bool want_name = false;
  for (const std::string& n : names) {
    for (int i = 0; i < 10; ++i)
      if (n == kSpv[i]) sel[i] = true;
    if (n == "NAME") want_name = true;
  }
  std::string head = "#       s       ";
  for (int k : kIref)
    if (sel[k]) {
      std::string nm = kSpv[k];
      nm.resize(8, ' ');
      head += "      " + nm;
    }
  if (want_name) head += "    name";
  fio::write(stream, "(a)", {rtrim(head)});
  double S = slv.back();
  size_t found = 1;
  double last_s = -1;
  for (size_t e = 0; e < pos.size(); ++e) {
    if (!(pos[e] >= 0 && pos[e] <= S)) continue;
    // s moves away from the start position with every repeat: once it has
    // left the machine the later ones cannot come back, so a huge repeat
    // count ends there (and the count cannot run past the integers).
    for (int64_t r = 0; r <= repeat; ++r) {
      double sv = pos[e] + double(r) * step;
      if (!(sv >= 0 && sv <= S)) break;
      if (slv.size() < 2) {
        // No element of positive length: row 1 at s = 0.
        double v[10];
        if (!plrow10(ltab, rows[0], v)) continue;
        std::string line = fio::sformat("(1p,e16.8)", {sv});
        for (int k : kIref)
          if (sel[k]) line += fio::sformat("(1p,e14.6)", {v[k]});
        if (want_name) {
          int32_t flag;
          char nm[16] = {};
          int occ, en;
          if (npos >= 1) utelem(refer[kRfLine], 1, flag, nm, occ, en);
          line += "    " + std::string(nm, 16);
        }
        fio::write(stream, "(a)", {rtrim(line + comments[e])});
        continue;
      }
      size_t i = (sv >= last_s && last_s >= 0) ? found : 1;
      while (i < slv.size() - 1 && slv[i] < sv) ++i;
      found = i;
      last_s = sv;
      double v[10], w[10];
      if (!plrow10(ltab, rows[i - 1], v)) continue;
      int kind;
      double par[9], E[36];
      bool bend;
      plelem(rows[i], kind, par, E, bend);
      pladvance(kind, par, E, bend, sv - slv[i - 1], v, w);
      std::string line = fio::sformat("(1p,e16.8)", {sv});
      for (int k : kIref)
        if (sel[k]) line += fio::sformat("(1p,e14.6)", {w[k]});
      if (want_name) {
        int32_t flag;
        char nm[16];
        int occ, en;
        utelem(refer[kRfLine], rows[i], flag, nm, occ, en);
        line += "    " + std::string(nm, 16);
      }
      line += comments[e];
      fio::write(stream, "(a)", {rtrim(line)});
    }
  }
}

void plsprint() {
  int32_t lc = refer[kRfCmd];
  std::vector<int32_t> t(std::max<int>(IQ(lc + kCmNval), 63) + 1, 0);
  utgtyp(lc, t.data());
  std::string file(80, ' '), posf(80, ' ');
  std::memcpy(file.data(), "sprint", 6);
  utgstr(lc, 1, 1, file.data(), 80);
  utgstr(lc, 2, 2, posf.data(), 80);
  file = rtrim(file);
  posf = rtrim(posf);
  char nm[9][16];
  std::memset(nm, ' ', sizeof nm);
  utgnam(lc, 3, 11, nm[0]);
  std::vector<std::string> names;
  for (int k = 0; k < 9; ++k) names.push_back(rtrim(std::string(nm[k], 16)));
  int32_t repeat = 0;
  double step = 0;
  std::vector<double> pos;
  std::vector<std::string> comments;
  if (posf.empty()) {
    utgint(lc, 12, 12, &repeat);
    utgflt(lc, 13, 13, &step);
    double at[50];
    std::fill(at, at + 50, -1.0);
    utgflt(lc, 14, 63, at);
    pos.assign(at, at + 50);
    comments.assign(50, std::string(16, ' '));
    if (repeat < 0 || step == 0) repeat = 0;
  } else {
    if (!fio::exists(posf)) {
      aawarn("sprint", "unable to open file :" + posf);
      return;
    }
    int32_t st, ierr;
    flopen(posf, "SRFD", 0, 0, st, ierr);
    if (ierr != 0) {
      aawarn("sprint", "unable to open file :" + posf);
      return;
    }
    std::string line(512, ' ');
    for (;;) {
      std::fill(line.begin(), line.end(), ' ');
      const int rs = fio::read(st, "(a)", {fio::In(line)});
      // A record that cannot be read (a folder, a device without line
      // ends) ends the list as a bad line does, but not silently.
      if (rs > 0) aawarn("sprint", "read error on file :" + posf);
      if (rs != 0) break;
      if (line[0] == '#') continue;
      std::vector<std::string> items;
      plgitn(2, line, items);
      if (items.empty()) continue;
      // The list holds 5000 entries: the positions after them are dropped,
      // not silently.
      if (pos.size() == 5000) {
        aawarn("sprint", "more than 5000 positions, the rest ignored, file :" + posf);
        break;
      }
      int kind;
      double r = 0;
      int64_t i = 0;
      plgfia(items[0], kind, r, i);
      if (kind == 1) r = double(i);
      if (kind < 1 || kind > 3) {
        aawarn("sprint", "illegal format, line:" + fio::sformat("(i8)", {int32_t(pos.size() + 1)}));
        break;
      }
      pos.push_back(r);
      std::string c = items.size() > 1 ? items[1].substr(0, 16) : "";
      c.resize(16, ' ');
      comments.push_back(c);
    }
    flclos(st, ierr);
    repeat = 0;
    step = 0;
  }
  if (tbcomm[kTbTabs] == 0) {
    aawarn("sprint", "no table exists.");
    return;
  }
  char tname[16];
  std::memset(tname, ' ', 16);
  int32_t ltab;
  tbopen(tname, 1, ltab);
  if (ltab == 0) {
    aawarn("sprint", "table not found.");
    return;
  }
  tbcomm[kTbCur] = ltab;
  int32_t has, itype = 5, ival;
  double dval;
  char type[512];
  std::memset(type, ' ', sizeof type);
  tbqdsc(ltab, "TYPE", has);
  if (has == 5) tbgdsc(ltab, "TYPE", itype, ival, dval, type, 512);
  if (std::string(type, 5) != "TWISS") {
    aawarn("sprint", "last table not TWISS.");
    return;
  }
  // Rows are read as positions of the used line: the table must be its.
  int32_t ok = 1;
  for (const char* c : kSpv) {
    int32_t form, p;
    tbcol(ltab, c, form, p);
    if (form == 0) ok = 0;
  }
  if (!ok || !plsame_line(ltab)) {
    aawarn("sprint", "table does not hold the lattice functions of the used line.");
    return;
  }
  int32_t st, ierr;
  flopen(file, "SWFD", 0, 0, st, ierr);
  if (ierr != 0) return;
  plprpr(names, st, repeat, step, pos, comments, tbcomm[kTbCur]);
  flclos(st, ierr);
}
