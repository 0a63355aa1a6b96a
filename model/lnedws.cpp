// Whole-sequence operations of the sequence editor: CYCLE (lnecyc),
// reflect (lneref) and replace (lnerep) on the sequence open in the editor
// (lnlink[9]). CYCLE and reflect keep the end marker, the last member, in
// place; the positions they change become constants.
#include "model/ln.h"

#include <cstring>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"

namespace {

int32_t cmd() { return refer[kRfCmd]; }
bool given(int j) { return j <= IQ(cmd() + 6) && IQ(cmd() + 7 * j + 1) % 10 != 0; }

std::string name_of(int j) {
  char n[16];
  std::memset(n, ' ', 16);
  utgnam(cmd(), j, j, n);
  std::string s(aatrim(n, 16));
  return s == " " ? std::string() : s;
}

bool is_marker(int iname) {
  int32_t le = dibank(kDirBank, iname);
  return le != 0 && IQ(le + 4) == 5 && IQ(le + 5) == 25;
}

bool end_marker(const char* rout) {
  int32_t ml = LQ(lnlink[9] - 1);
  if (is_marker(IQ(ml + IQ(ml + 1)))) return true;
  aafail(rout, "Last element in sequence should be a marker.");
  return false;
}

// Drop the position expressions of members first..last (indices).
void drop_exprs(int first, int last) {
  for (int k = first; k <= last; ++k) {
    int32_t le = LQ(lnlink[9] - k);
    if (le) mzdrop(0, le, "");
  }
}

}  // namespace

void lnecyc() {
  if (!end_marker("LNECYC")) return;
  std::string nm = name_of(1);
  if (nm.empty()) {
    rdfail("LNECYC", "Need START name for CYCLE.");
    return;
  }
  int iname;
  int32_t lb;
  difind(kDirBank, nm, iname, lb);
  if (iname == 0 || lb == 0) {
    rdfail("LNECYC", "Element \"" + nm + "\" is not defined.");
    return;
  }
  std::vector<LnMember> m;
  lnegetm(m);
  size_t s = 0;
  while (s < m.size() && m[s].name != iname) ++s;
  if (s == m.size()) {
    rdfail("LNECYC", "Element \"" + nm + "\" not found in sequence.");
    return;
  }
  if (s == 0) {
    aawarn("LNECYC", "START position is already origin of sequence.");
    return;
  }
  if (!is_marker(iname)) {
    aafail("LNECYC", "START position for CYCLE should be a marker.");
    return;
  }
  int n = int(m.size());
  drop_exprs(2, n);
  lnegetm(m);
  double ps = m[s].pos, len = m[n - 1].pos;
  std::vector<LnMember> out;
  LnMember st = m[s];
  st.pos = 0;
  out.push_back(st);
  for (int i = int(s) + 1; i < n - 1; ++i) out.push_back({m[i].name, m[i].pos - ps, m[i].sel, 0});
  for (size_t i = 0; i < s; ++i) out.push_back({m[i].name, m[i].pos + len - ps, m[i].sel, 0});
  out.push_back(m[n - 1]);
  lneputm(out);
  lnemark();
  aainfo("LNECYC", "Cyclic interchange completed, end marker stays in place.");
}

void lneref() {
  if (!end_marker("LNEREF")) return;
  std::vector<LnMember> m;
  lnegetm(m);
  int n = int(m.size());
  drop_exprs(2, n);
  lnegetm(m);
  double len = m[n - 1].pos;
  std::vector<LnMember> out;
  for (int i = n - 2; i >= 0; --i) out.push_back({m[i].name, len - m[i].pos, m[i].sel, 0});
  out.push_back(m[n - 1]);
  lneputm(out);
  // REFER: ENTRY and EXIT exchange, CENTRE stays; unset stays unset.
  int32_t seq = lnlink[9];
  if (IQ(seq + 8) % 10 != 0) {
    char r[16];
    std::memset(r, ' ', 16);
    utgnam(seq, 1, 1, r);
    static const char kDic[3 * 16 + 1] = "ENTRY           CENTRE          EXIT            ";
    int k;
    utlook(std::string_view(r, 16), kDic, 3, k);
    if (k == 1 || k == 3) utpnam(seq, 1, 1, kDic + 16 * (4 - k - 1));
  }
  lnemark();
  aainfo("LNEREF", "Sequence has been reflected, end marker stays in place.");
}

void lnerep() {
  if (!given(1) || !given(2)) {
    aafail("LNEREP", "Need \"ELEMENT\" and \"BY\".");
    return;
  }
  std::string en = name_of(1), bn = name_of(2);
  int ielem = -1;
  int32_t ml = LQ(lnlink[9] - 1);
  if (en == "SELECTED") {
    if (LQ(ml - 1) == 0) {
      aafail("LNEREP", "You have made no selection yet.");
      return;
    }
  } else {
    int32_t lb;
    difind(kDirBank, en, ielem, lb);
    if (lb == 0 || IQ(lb + 4) != 5) {
      aafail("LNEREP", "Element \"" + en + "\" is unknown.");
      return;
    }
  }
  int iby;
  int32_t lby;
  difind(kDirBank, bn, iby, lby);
  if (lby == 0) {
    aafail("LNEREP", "Element \"" + bn + "\" is unknown.");
    return;
  }
  bool list = IQ(lby + 4) == 6 && IQ(lby + 5) == 3;
  if (!list && IQ(lby + 4) != 5) {
    aafail("LNEREP", "Element \"" + bn + "\" is ivalid.");
    return;
  }
  if (list) {
    lnxres();
    lnlink[5] = lby;
  }
  int count = 0;
  ml = LQ(lnlink[9] - 1);
  int kl = IQ(ml + 1);
  for (int k = 2; k <= kl; ++k) {
    ml = LQ(lnlink[9] - 1);
    int32_t sel = LQ(ml - 1);
    int name = IQ(ml + k);
    bool hit = ielem == -1 ? sel && IQ(sel + k) : name == ielem;
    if (!hit) continue;
    if (ielem == -1) IQ(sel + k) = 0;
    int rep = iby;
    if (list) {
      lnxlst(1);
      rep = IQ(lnlink[5] + 16 + 5);
    }
    int32_t lm = dibank(kDirBank, name);
    if (lm == 0 || IQ(lm + 2) == name) {
      IQ(LQ(lnlink[9] - 1) + k) = rep;
    } else {
      // An alias: the name now stands for the replacement everywhere.
      LQ(refer[kDirBank + 2] - name) = dibank(kDirBank, rep);
    }
    ++count;
  }
  lnlink[5] = 0;
  if (count == 0) {
    aawarn("LNEREP", "No element replaced.");
    return;
  }
  lnemark();
  aainfo("LNEREP", fio::sformat("(i5,' element(s) replaced.')", {count}));
}
