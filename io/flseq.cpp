// MAKESEQ: flseq turns the range in use of the working line into a new
// SEQUENCE whose members are other names of the line's element banks.
//
// A member is named from its element and occurrence: the name in eleven
// characters and the occurrence in three, blanks as "_" (QF, occurrence 1,
// gives "QF___________1"). Where that name is taken by another object, or
// would not be distinct (names alike in their first eleven characters, an
// occurrence of 1000 or more), the member gets "<name>_<occurrence>" within
// 16 characters, with a further "_<n>" until it is distinct.
#include "io/fl.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "store/kernel.h"

namespace {

// Whether name may stand for element bank le: undefined, or already that
// bank (a MAKESEQ repeated).
bool free_for(const std::string& name, int32_t le) {
  int n;
  int32_t lb;
  char pad[16];
  aafill(pad, 16, name);
  dilook(kDirBank, std::string_view(pad, 16), lb, n);
  if (n == 0) return true;
  lb = dibank(kDirBank, n);
  return lb == 0 || lb == le;
}

std::string member_name(const char* name, int occ, int32_t le, const std::set<std::string>& used) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-11.11s%3d", std::string(name, 16).c_str(), occ);
  std::string s(buf);
  for (char& c : s)
    if (c == ' ') c = '_';
  std::string full(aatrim(name, 16));
  bool exact = full.size() <= 11 && occ < 1000;
  if (exact && !used.count(s) && free_for(s, le)) return s;
  for (int t = 0;; ++t) {
    std::string suf = "_" + std::to_string(occ);
    if (t > 0) suf += "_" + std::to_string(t);
    std::string c = full.substr(0, 16 - suf.size()) + suf;
    if (!used.count(c) && free_for(c, le)) return c;
  }
}

}  // namespace

void flseq() {
  int ierr;
  lnchck("FLSEQ", ierr);
  if (ierr) return;
  int first = IQ(refer[kRfLine] + kSqFirst), last = IQ(refer[kRfLine] + kSqLast);
  int32_t lc = refer[kRfCmd];
  char name[16], ref[16];
  aafill(name, 16, "sequence");
  aafill(ref, 16, "CENTRE");
  utgnam(lc, 1, 1, name);
  utgnam(lc, 2, 2, ref);
  int nk;
  int32_t lkey;
  difind(kDirKey, "SEQUENCE", nk, lkey);
  if (lkey == 0) {
    aafail("FLSEQ", "Keyword SEQUENCE not defined.");
    return;
  }
  int iln, ipr, isp, m;
  kwget(lkey, iln, ipr, isp, m);
  int32_t& seq = lnlink[kLlSeq];
  aabook(seq, std::string_view(name, 16), ipr, isp, lkey, 1);
  static const char* kRefs[3] = {"ENTRY", "CENTRE", "EXIT"};
  double f = -1;
  for (int k = 0; k < 3; ++k)
    if (std::string(aatrim(ref, 16)) == kRefs[k]) f = 0.5 * k;
  if (f < 0) {
    aafail("FLSEQ", "Invalid \"REFER\" attribute \"" + std::string(ref, 16) + "\".");
    aadrop(seq);
    seq = 0;
    return;
  }
  IQ(seq + kCmCell * 1 + kCmType) = 11;  // REFER holds a name
  utpnam(seq, 1, 1, ref);
  // One link per member and the end marker: count the members first, so
  // that a line too long for one bank is refused before anything is built.
  int members = 0;
  for (int p = first; p <= last; ++p) {
    int32_t flag;
    char pname[16];
    int occ, en;
    utelem(refer[kRfLine], p, flag, pname, occ, en);
    if (refer[kRfElem] != 0 && poscode(flag) == kPosElem && IQ(refer[kRfElem] + kCmSub) != kEcDrift)
      ++members;
  }
  const int n = members + 10;
  const int room = kMzMaxLinks - IQ(seq + kBkNl) - 10;
  if (members > room) {
    char t[120];
    std::snprintf(t, sizeof t, "Used line has %d members, more than the %d a sequence can hold.",
                  members, room);
    aafail("FLSEQ", t);
    aadrop(seq);
    seq = 0;
    return;
  }
  mzpush(0, seq, n, 2 * n + 1, "");
  IQ(seq + kSbPosCtl) = 16 * 2 * n + 4;
  IQ(seq + 15) = 0;
  mzbook(2, lnlink[kLlMembers], seq, -kSbList, "SDIR", 1, 1, n + 1, 2, 0);
  double s = 0;
  int k = 1;
  std::set<std::string> used;
  for (int p = first; p <= last; ++p) {
    int32_t flag;
    char pname[16];
    int occ, en;
    utelem(refer[kRfLine], p, flag, pname, occ, en);
    int32_t le = refer[kRfElem];
    if (le == 0 || poscode(flag) != kPosElem) continue;
    double l = 0;
    if (IQ(le + kCmSub) != kEcMultipole && IQ(le + kCmNval) >= kAtL) utgflt(le, kAtL, kAtL, &l);
    if (IQ(le + kCmSub) != kEcDrift) {
      std::string mn = member_name(pname, occ, le, used);
      used.insert(mn);
      int num;
      direfe(kDirBank, mn, num);
      if (num == 0) break;
      le = refer[kRfElem];
      // Another name of the element's own bank, which keeps its name.
      LQ(refer[kDirBank + kDiPntr] - num) = le;
      sbit1(IQ(le), 5);
      ++k;
      IQ(LQ(seq - kSbList) + k) = num;
      QD(seq + 2 * k + kSbPos) = s + f * l;
    }
    s += l;
  }
  if (status.w[kStErr]) {
    mzdrop(0, seq, "");
    seq = 0;
    return;
  }
  int num;
  int32_t lend;
  difind(kDirBank, "end", num, lend);
  if (num == 0) {
    direfe(kDirBank, "end", num);
    if (num == 0) {
      mzdrop(0, seq, "");
      seq = 0;
      return;
    }
    int nm;
    int32_t lmk;
    difind(kDirKey, "MARKER", nm, lmk);
    if (lmk) LQ(refer[kDirBank + kDiPntr] - num) = LQ(lmk - kKwProto);
  }
  ++k;
  IQ(LQ(seq - kSbList) + k) = num;
  QD(seq + 2 * k + kSbPos) = s;
  IQ(LQ(seq - kSbList) + kSmLast) = k;
  const bool defined = didefi(kDirBank, std::string_view(name, 16), seq);
  int lev = optint.w[kDumpDefine];
  if (defined && (lev == 1 || lev == 3)) aadump(seq);
  if (defined && (lev == 2 || lev == 3)) dzshow("sequence", 0, seq, "V", 0, 0, 0, 0);
  seq = 0;
}
