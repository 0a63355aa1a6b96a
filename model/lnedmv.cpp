// Member edits of the sequence editor: install (lneins), move (lnemov) and
// remove (lnerem) on the sequence open in the editor (lnlink[kLlOpen]). Each
// selected or named member is treated once and its selection mark stays
// with it. A new position is an expression of the positions and command
// values it is made from whenever one of them is an expression.
#include "model/ln.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

int32_t selbank() { return LQ(LQ(lnlink[kLlOpen] - kSbList) - kSbSel); }

// An element named by value j: its name number (0 and an error when the
// name is not an element). "SELECTED" gives -1 (error without selection).
int target(const char* rout, int j) {
  std::string nm = lnename(j);
  if (nm.empty()) {
    aafail(rout, "Need element name or \"SELECTED\".");
    return 0;
  }
  if (nm == "SELECTED") {
    if (selbank() == 0) {
      aafail(rout, "You have made no selection yet.");
      return 0;
    }
    return -1;
  }
  return lneelem(rout, nm);
}

// Drop the position expressions of the members whose index is flagged
// (aadrop: they leave the global expression lists too).
void drop_exprs(const std::vector<char>& flag) {
  for (size_t i = 0; i < flag.size(); ++i) {
    if (!flag[i]) continue;
    int k = int(i) + 2;
    if (LQ(lnlink[kLlOpen] - k)) aadrop(LQ(lnlink[kLlOpen] - k));
  }
}

}  // namespace

void lnerem() {
  int t = target("LNEREM", 1);
  if (t == 0) return;
  std::vector<LnMember> m;
  lnegetm(m);
  std::vector<char> gone(m.size());
  int count = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    gone[i] = t == -1 ? m[i].sel != 0 : m[i].name == t;
    count += gone[i];
  }
  if (count == 0) {
    aawarn("LNEREM", "No element removed.");
    return;
  }
  drop_exprs(gone);
  lnegetm(m);
  std::vector<LnMember> keep;
  for (size_t i = 0; i < m.size(); ++i)
    if (!gone[i]) keep.push_back(m[i]);
  lneputm(keep);
  lnemark();
  aainfo("LNEREM", fio::sformat("(i5,' element(s) removed.')", {count}));
}

void lnemov() {
  int t = target("LNEMOV", 1);
  if (t == 0) return;
  bool by = lnegiven(2), to = lnegiven(3), from = lnegiven(4);
  if ((t == -1 || by) && (to || from)) {
    aafail("LNEMOV", "Inconsistent attributes given.");
    return;
  }
  int ifrom = 0;
  std::string fname;
  if (from) {
    fname = lnename(4);
    ifrom = lneelem("LNEMOV", fname);
    if (ifrom == 0) return;
  }
  std::vector<LnMember> m;
  lnegetm(m);
  int kfrom = 0;
  if (from) {
    size_t i = 0;
    while (i < m.size() && m[i].name != ifrom) ++i;
    if (i == m.size()) {
      aafail("LNEMOV", "Element \"" + fname + "\" not in sequence.");
      return;
    }
    kfrom = int(i) + 2;
  }
  // The members to move, from the unchanged order.
  std::vector<char> moving(m.size());
  std::vector<int> slot(m.size());
  int count = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    moving[i] = t == -1 ? m[i].sel != 0 : m[i].name == t;
    if (moving[i]) slot[i] = ++count;
  }
  if (count == 0) {
    aawarn("LNEMOV", "No element moved.");
    return;
  }
  // New positions from the old ones: own position + BY, the reference's
  // position + TO, or TO.
  lnework(count);
  for (size_t i = 0; i < m.size(); ++i) {
    if (!moving[i]) continue;
    int k = int(i) + 2;
    if (by)
      lneset("LNEMOV", m[i].name, slot[i], {{0, false, k}, {1, true, 2}});
    else if (from)
      lneset("LNEMOV", m[i].name, slot[i], {{0, false, kfrom}, {1, true, 3}});
    else
      lneset("LNEMOV", m[i].name, slot[i], {{0, true, 3}});
  }
  drop_exprs(moving);
  lnegetm(m);
  struct Item {
    LnMember m;
    int id;
  };
  // Each member in turn leaves its place and goes in front of the first
  // member below it at or above its new position (after the last one at
  // or below it when it moves up). Only the members it passes shift, so a
  // move that passes no neighbour costs nothing beyond the member itself.
  std::vector<Item> v;
  std::vector<size_t> at(m.size());  // index in v of each member
  for (size_t i = 0; i < m.size(); ++i) {
    v.push_back({m[i], int(i)});
    at[i] = i;
  }
  for (size_t id = 0; id < m.size(); ++id) {
    if (!moving[id]) continue;
    const size_t c = at[id];
    const double old = v[c].m.pos;
    lnetake(slot[id], v[c].m);
    const double p = v[c].m.pos;
    size_t j = c;
    if (p < old) {
      while (j > 0 && v[j - 1].m.pos >= p) --j;
      std::rotate(v.begin() + j, v.begin() + c, v.begin() + c + 1);
      for (size_t k = j; k <= c; ++k) at[v[k].id] = k;
    } else {
      while (j + 1 < v.size() && v[j + 1].m.pos <= p) ++j;
      std::rotate(v.begin() + c, v.begin() + c + 1, v.begin() + j + 1);
      for (size_t k = c; k <= j; ++k) at[v[k].id] = k;
    }
  }
  for (size_t i = 0; i < v.size(); ++i) m[i] = v[i].m;
  lneputm(m);
  lnedrop();
  lnemark();
  aainfo("LNEMOV", fio::sformat("(i5,' element(s) moved.')", {count}));
}

void lneins() {
  std::string nm = lnename(1);
  if (nm.empty()) {
    rdfail("LNEINS", "Need element name.");
    return;
  }
  std::string cn = lnegiven(2) ? lnename(2) : nm;
  int icls;
  int32_t lcls;
  difind(kDirBank, cn, icls, lcls);
  if (lcls == 0 || IQ(lcls + kCmProc) != 5) {
    rdfail("LNEINS", "Element \"" + cn + "\" is unknown.");
    return;
  }
  int ifrom = 0;
  if (lnegiven(4)) {
    std::string fn = lnename(4);
    if (fn == "SELECTED") {
      ifrom = -1;
    } else {
      ifrom = lneelem("LNEINS", fn);
      if (ifrom == 0) return;
    }
  }
  // The element: the class itself, a name already defined, or a new name
  // for the class's bank; attributes after the command make it an element
  // of its own.
  int ielem;
  bool fresh = false;
  char cname[16];
  diname(kDirBank, icls, cname);
  if (nm == std::string(aatrim(cname, 16))) {
    ielem = icls;
  } else {
    direfe(kDirBank, nm, ielem);
    if (ielem == 0) return;
    if (dibank(kDirBank, ielem) == 0) {
      // An alias: the directory points at the class's bank, whose own name
      // stays.
      LQ(refer[kDirBank + kDiPntr] - ielem) = lcls;
      fresh = true;
    }
  }
  if (rdchar() == ',') {
    if (!fresh) {
      rdfail("LNEINS", "Name \"" + nm + "\" is not unique.");
      return;
    }
    lnlink[kLlTmp3] = lcls;
    lnlink[kLlTmp4] = LQ(lcls + kBkUp);
    char n16[16];
    aafill(n16, 16, nm);
    if (!lnclone(n16)) {
      LQ(refer[kDirBank + kDiPntr] - ielem) = 0;
      return;
    }
    disetb(kDirBank, ielem, lnlink[kLlTmp2]);
    int lev = optint.w[kDumpDefine];
    if (lev == 1 || lev == 3) aadump(lnlink[kLlTmp2]);
    if (lev == 2 || lev == 3) dzshow("element", 0, lnlink[kLlTmp2], "V", 0, 0, 0, 0);
    lnlink[kLlTmp2] = lnlink[kLlTmp3] = lnlink[kLlTmp4] = 0;
  } else {
    difind(kDirBank, cn, icls, lcls);
    sbit1(IQ(lcls), 5);
  }
  // The places: one member at AT without a reference, else one after each
  // selected member or member of the reference's name.
  std::vector<LnMember> m;
  lnegetm(m);
  std::vector<int> place;
  if (ifrom == 0) {
    place.push_back(0);
  } else {
    for (size_t i = 0; i < m.size(); ++i)
      if (ifrom == -1 ? m[i].sel != 0 : m[i].name == ifrom) place.push_back(int(i) + 2);
  }
  if (place.empty()) {
    aainfo("LNEINS", "No element inserted.");
    return;
  }
  const int add = int(place.size()), kl = int(m.size()) + 1;
  // The new sequence bank holds a link per member after its values.
  const int room = kMzMaxLinks - IQ(lnlink[kLlOpen] + kCmNval) - kl + 1;
  if (add > room) {
    aafail("LNEINS", "Sequence can take " + std::to_string(room < 0 ? 0 : room) +
                         " more members, not " + std::to_string(add) + " --- none inserted.");
    return;
  }
  lnework(add);
  for (int j = 1; j <= add; ++j) {
    if (place[j - 1] == 0)
      lneset("LNEINS", ielem, j, {{0, true, 3}});
    else
      lneset("LNEINS", ielem, j, {{0, false, place[j - 1]}, {1, true, 3}});
  }
  // A new sequence bank of the same name with room for the new members: its
  // REFER cell, member list and (if there is one) selection.
  int32_t& nseq = lnlink[kLlSeq];
  int32_t lkey = LQ(lnlink[kLlOpen] + kBkUp);
  lnlink[kLlTmp1] = lkey;
  int iln, ipr, isp, na;
  kwget(lkey, iln, ipr, isp, na);
  char sname[16];
  diname(kDirBank, IQ(lnlink[kLlOpen] + kCmDir), sname);
  aabook(nseq, std::string_view(sname, 16), ipr, isp, lnlink[kLlTmp1], 1);
  lnlink[kLlTmp1] = 0;
  for (int w = 7; w <= 13; ++w) IQ(nseq + w) = IQ(lnlink[kLlOpen] + w);
  mzpush(0, nseq, kl + add - 1, 2 * (kl + add) + 1, "I");
  mzbook(2, lnlink[kLlTmp1], nseq, -kSbList, "SDIR", 1, 1, kl + add, 2, 0);
  if (selbank()) {
    int32_t s;
    mzbook(2, s, lnlink[kLlTmp1], -kSbSel, "SFLG", 0, 0, kl + add, 2, 0);
  }
  lnlink[kLlTmp1] = 0;
  // Merge by position: a new member goes in front of the first old member
  // whose position is above its own. Old members keep their names, marks
  // and expressions; new ones take theirs from the work bank.
  lnegetm(m);
  std::vector<LnMember> out;
  size_t a = 0;
  int b = 1;
  while (a < m.size() || b <= add) {
    double pb = b <= add ? QD(lnlink[kLlTmp4] + 2 * b - 1) : 0.0;
    if (b <= add && (a == m.size() || pb < m[a].pos)) {
      LnMember x{ielem, 0.0, 0, 0};
      lnetake(b++, x);
      out.push_back(x);
    } else {
      LQ(lnlink[kLlOpen] - int(a) - 2) = 0;
      out.push_back(m[a++]);
    }
  }
  lneputm(out, nseq);
  lnedrop();
  sbit1(IQ(lnlink[kLlOpen]), kBitModified);
  int iname = IQ(lnlink[kLlOpen] + kCmDir);
  disetb(kDirBank, iname, nseq);
  aadrop(lnlink[kLlOpen]);
  lnlink[kLlOpen] = nseq;
  nseq = 0;
  lnemark();
  aainfo("LNEINS", fio::sformat("(i5,' element(s) inserted.')", {add}));
}
