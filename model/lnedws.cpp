// Whole-sequence operations of the sequence editor: CYCLE (lnecyc),
// reflect (lneref) and replace (lnerep) on the sequence open in the editor
// (lnlink[kLlOpen]). CYCLE and reflect keep the end marker, the last member, in
// place. A position defined by an expression stays one: CYCLE makes it
// "(x) - s" (members after START) or "(x) + L - s" (members before it),
// reflect "L - (x)", where s is START's position and L the end marker's,
// each with its expression.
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

bool is_marker(int iname) {
  int32_t le = dibank(kDirBank, iname);
  return le != 0 && IQ(le + kCmProc) == 5 && IQ(le + kCmSub) == kEcMarker;
}

bool end_marker(const char* rout) {
  int32_t ml = LQ(lnlink[kLlOpen] - kSbList);
  // A sequence without members has no end marker.
  if (IQ(ml + kSmLast) >= 2 && is_marker(IQ(ml + IQ(ml + kSmLast)))) return true;
  aafail(rout, "Last element in sequence should be a marker.");
  return false;
}

// Drop the position expressions of members first..last (indices).
void drop_exprs(int first, int last) {
  for (int k = first; k <= last; ++k)
    if (LQ(lnlink[kLlOpen] - k)) aadrop(LQ(lnlink[kLlOpen] - k));
}

}  // namespace

void lnecyc() {
  if (!end_marker("LNECYC")) return;
  std::string nm = lnename(1);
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
  // The end marker closes the ring where it began: as START it changes
  // nothing either.
  if (s == 0 || s + 1 == m.size()) {
    aawarn("LNECYC", "START position is already origin of sequence.");
    return;
  }
  if (!is_marker(iname)) {
    aafail("LNECYC", "START position for CYCLE should be a marker.");
    return;
  }
  // Member index i (0-based) is sequence member i + 2; START is s + 2 and
  // the end marker n + 1. Work position j serves the member at i = j - 1.
  const int n = int(m.size()), ks = int(s) + 2, kend = n + 1;
  lnework(n);
  for (int i = 0; i < n - 1; ++i) {
    if (i == int(s)) continue;
    int k = i + 2;
    if (i > int(s))
      lneset("LNECYC", m[i].name, i + 1, {{0, false, k}, {2, false, ks}});
    else
      lneset("LNECYC", m[i].name, i + 1, {{0, false, k}, {1, false, kend}, {2, false, ks}});
  }
  drop_exprs(2, n);
  lnegetm(m);
  std::vector<LnMember> out;
  LnMember st = m[s];
  st.pos = 0;
  st.expr = 0;
  out.push_back(st);
  auto take = [&](int i) {
    LnMember x = m[i];
    lnetake(i + 1, x);
    out.push_back(x);
  };
  for (int i = int(s) + 1; i < n - 1; ++i) take(i);
  for (int i = 0; i < int(s); ++i) take(i);
  out.push_back(m[n - 1]);
  lneputm(out);
  lnedrop();
  lnemark();
  aainfo("LNECYC", "Cyclic interchange completed, end marker stays in place.");
}

void lneref() {
  if (!end_marker("LNEREF")) return;
  std::vector<LnMember> m;
  lnegetm(m);
  const int n = int(m.size()), kend = n + 1;
  lnework(n);
  for (int i = 0; i < n - 1; ++i)
    lneset("LNEREF", m[i].name, i + 1, {{0, false, kend}, {2, false, i + 2}});
  drop_exprs(2, n);
  lnegetm(m);
  std::vector<LnMember> out;
  for (int i = n - 2; i >= 0; --i) {
    LnMember x = m[i];
    lnetake(i + 1, x);
    out.push_back(x);
  }
  out.push_back(m[n - 1]);
  lneputm(out);
  lnedrop();
  // REFER: ENTRY and EXIT exchange, CENTRE stays; unset stays unset.
  int32_t seq = lnlink[kLlOpen];
  if (IQ(seq + kCmCell * 1 + kCmType) % 10 != 0) {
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
  if (!lnegiven(1) || !lnegiven(2)) {
    aafail("LNEREP", "Need \"ELEMENT\" and \"BY\".");
    return;
  }
  std::string en = lnename(1), bn = lnename(2);
  int ielem = -1;
  int32_t ml = LQ(lnlink[kLlOpen] - kSbList);
  if (en == "SELECTED") {
    if (LQ(ml - kSbSel) == 0) {
      aafail("LNEREP", "You have made no selection yet.");
      return;
    }
  } else {
    ielem = lneelem("LNEREP", en);
    if (ielem == 0) return;
  }
  int iby;
  int32_t lby;
  difind(kDirBank, bn, iby, lby);
  if (lby == 0) {
    aafail("LNEREP", "Element \"" + bn + "\" is unknown.");
    return;
  }
  bool list = IQ(lby + kCmProc) == 6 && IQ(lby + kCmSub) == 3;
  if (!list && IQ(lby + kCmProc) != 5) {
    aafail("LNEREP", "Element \"" + bn + "\" is ivalid.");
    return;
  }
  if (list) {
    lnxres();
    lnlink[kLlRef] = lby;
  }
  int count = 0;
  ml = LQ(lnlink[kLlOpen] - kSbList);
  int kl = IQ(ml + kSmLast);
  for (int k = 2; k <= kl; ++k) {
    ml = LQ(lnlink[kLlOpen] - kSbList);
    int32_t sel = LQ(ml - kSbSel);
    int name = IQ(ml + k);
    bool hit = ielem == -1 ? sel && IQ(sel + k) : name == ielem;
    if (!hit) continue;
    if (ielem == -1) IQ(sel + k) = 0;
    int rep = iby;
    if (list) {
      lnxlst(1);
      rep = IQ(lnlink[kLlRef] + kLsSlot + kLcRef);
    }
    int32_t lm = dibank(kDirBank, name);
    if (lm == 0 || IQ(lm + kCmDir) == name) {
      IQ(LQ(lnlink[kLlOpen] - kSbList) + k) = rep;
    } else {
      // An alias: the name now stands for the replacement everywhere.
      LQ(refer[kDirBank + kDiPntr] - name) = dibank(kDirBank, rep);
    }
    ++count;
  }
  lnlink[kLlRef] = 0;
  if (count == 0) {
    aawarn("LNEREP", "No element replaced.");
    return;
  }
  lnemark();
  aainfo("LNEREP", fio::sformat("(i5,' element(s) replaced.')", {count}));
}
