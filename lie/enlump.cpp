// MAKELUMP (enlump): replaces a range of the working line by one new LUMP
// element holding the range's TRANSPORT map (kick, R, T) and Lie map, both
// built from a zero orbit without radiation, with the positions' alignment
// and field errors and corrector settings built in; the working line is
// compressed and its USE range moved.
//
// Command attributes: 1 LABEL, 2 RANGE, 3 ORDER (4 when not given, taken
// within 2..6, a warning when raised). The lumped positions' error banks are dropped and their
// orbit-correction banks (status bit 9) taken out of the three chains.
// The element also keeps the range's geometry, for SURVEY and the
// misalignment maps, since it has no line of its own.
#include <algorithm>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "lie/pa.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/codata.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/su.h"
#include "optics/tm.h"
#include "store/kernel.h"

namespace {

constexpr int kBitLumped = 9;  // orbit-correction bank of a lumped position

int32_t line() { return refer[kRfLine]; }

// Remove the banks with the lumped bit from the chain starting at link
// -head of the working line (next bank at link -1); count the kept ones
// with status bits 1 and 2.
void clean_chain(int head, int32_t* nx, int32_t* ny) {
  if (nx) *nx = 0;
  if (ny) *ny = 0;
  int32_t prev = 0;
  int32_t b = LQ(line() - head);
  while (b != 0) {
    const int32_t next = LQ(b - kCbNext);
    if (jbit(IQ(b), kBitLumped)) {
      if (prev == 0)
        LQ(line() - head) = next;
      else
        LQ(prev - kCbNext) = next;
      LQ(b - kCbNext) = 0;
      // Keep the walk's place in the chain across the drop (in two links
      // free while a command runs).
      refer[kRfScratch] = prev;
      refer[kRfSource] = next;
      mzdrop(0, b, ".");
      prev = refer[kRfScratch];
      b = refer[kRfSource];
      refer[kRfScratch] = refer[kRfSource] = 0;
      continue;
    }
    if (nx && jbit(IQ(b), 1)) ++*nx;
    if (ny && jbit(IQ(b), 2)) ++*ny;
    prev = b;
    b = next;
  }
}

// Whether directory name number iname occurs in the working line.
bool in_working_line(int iname) {
  const int32_t ldir = LQ(line() - kSqDir);
  for (int p = 1; p <= IQ(ldir + kBkNd); ++p)
    if (IQ(ldir + p) == iname) return true;
  return false;
}

// Whether label (trimmed: name) may name the new LUMP; the message when not.
bool label_usable(const char* label, const std::string& name) {
  if (name == " " || name.empty()) {
    aafail("ENLUMP", "LABEL for MAKELUMP missing.");
    return false;
  }
  // A name of a beam line or of an element of the working line would
  // replace the positions being compressed: refused before any change.
  int number = 0;
  int32_t bank = 0;
  difind(kDirBank, std::string_view(label, 16), number, bank);
  if (bank != 0 && (IQ(bank + kCmProc) == 6 || in_working_line(IQ(bank + kCmDir)))) {
    aafail("ENLUMP", "LABEL \"" + name +
                         "\" for MAKELUMP names a beam line or an element of the working line.");
    return false;
  }
  // A name the directory would not let become an element (a master
  // keyword, a protected name, a parameter or string) is refused here:
  // the build drops error banks and compresses the line before the
  // definition is tried.
  if (bank != 0) {
    const int ipr = IQ(bank + kCmProc);
    int kn = 0;
    int32_t lk = 0;
    difind(kDirKey, "LUMP", kn, lk);
    // The LUMP class bank itself becomes protected when the element is made.
    const bool guarded = ((jbit(IQ(bank), 4) || jbit(IQ(bank), 5)) &&
                          IQ(bank + kCmDir) == number) ||
                         (lk != 0 && LQ(lk - kKwProto) == bank);
    if (ipr == 1 || guarded || (ipr != 5 && ipr < 10)) {
      aafail("ENLUMP", "LABEL \"" + name + "\" for MAKELUMP cannot name a new element.");
      return false;
    }
  }
  // A full name directory would refuse the new name after the build: the
  // statement is refused first, with the directory's error.
  return diroom(kDirBank, std::string_view(label, 16));
}

// The geometry of a range, as SURVEY walks it.
struct Geometry {
  double el = 0.0, arc = 0.0, v[3], w[9];
};

void range_geometry(int p1, int p2, Geometry& g) {
  suiden(g.v, g.w);
  for (int p = p1; p <= p2; ++p) {
    int32_t flag = 0;
    char pname[16];
    int occ = 0, enumb = 0;
    utelem(line(), p, flag, pname, occ, enumb);
    if (poscode(flag) != kPosElem || refer[kRfElem] == 0) continue;
    double el = 0.0, arc = 0.0, ve[3], we[9];
    suelem(el, arc, ve, we);
    g.el += el;
    g.arc += arc;
    sutrak(g.v, g.w, ve, we);
  }
}

// The maps of a range: its TRANSPORT map (orbit, ra, ta) and length, its
// Lie map (lf, lr) of order k, and the work space for one element's maps.
struct Maps {
  double *ek, *re, *te, *ra, *ta, *lr, *lf, *mr, *mf, *er, *ef;
  double orbit[6] = {0, 0, 0, 0, 0, 0}, lorbit[6] = {0, 0, 0, 0, 0, 0};
  double length = 0.0;
};

// Map positions p1..p2 into m (order k), with their misalignments; their
// error banks are dropped and their orbit-correction banks marked lumped.
void lump_maps(int p1, int p2, int k, Maps& m) {
  m66one(m.ra);
  std::fill(m.ta, m.ta + 216, 0.0);
  lmone(k, m.lf, m.lr);
  auto add_lie = [&]() {
    lamove(k, m.ef, m.er, m.lorbit, m.mf, m.mr);
    lmcat(k, m.lf, m.lr, m.mf, m.mr, m.lf, m.lr);
  };
  for (int p = p1; p <= p2; ++p) {
    int32_t flag = 0;
    char pname[16];
    int occ = 0, enumb = 0;
    utelem(line(), p, flag, pname, occ, enumb);
    const int code = poscode(flag);
    double align[6];
    auto read_align = [&]() {
      for (int i = 0; i < 6; ++i) align[i] = QD(refer[kRfAli] + kEaDx + 2 * i);
    };
    if (code != kPosEnd && refer[kRfAli] != 0) {
      tmali1(p, true, m.orbit, m.orbit, m.re, m.te);
      tmcat(true, m.re, m.te, m.ra, m.ta, m.ra, m.ta);
      read_align();
      lmdsp1(p, k, align, m.ef, m.er);
      add_lie();
    }
    if (code == kPosElem && refer[kRfElem] != 0) {
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, m.orbit, fmap, el, m.ek, m.re, m.te);
      if (fmap) {
        tmcat(true, m.re, m.te, m.ra, m.ta, m.ra, m.ta);
        m.length += el;
      }
      lmmap(k, el, m.ef, m.er, m.lorbit);
      add_lie();
    }
    if (code != kPosBegin && refer[kRfAli] != 0) {
      tmali2(p, true, m.orbit, m.orbit, m.re, m.te);
      tmcat(true, m.re, m.te, m.ra, m.ta, m.ra, m.ta);
      read_align();
      lmdsp2(p, k, align, m.ef, m.er);
      add_lie();
    }
    for (int list : {kSqAli, kSqFld}) {
      const int32_t ll = LQ(line() - list);
      if (ll != 0 && p <= IQ(ll + kBkNl) && LQ(ll - p) != 0) mzdrop(0, LQ(ll - p), ".");
    }
    const int32_t lc = LQ(line() - kSqCotb);
    if (lc != 0 && p <= IQ(lc + kBkNl) && LQ(lc - p) != 0) mzflag(0, LQ(lc - p), kBitLumped, "");
  }
  // The element maps were moved to the Lie-map orbit, which leaves the
  // map without the orbit it ends on: that translation follows the
  // lumped map, so a kick or misalignment inside the range still acts.
  double* tf = lmscratch(patop(k));
  double* tr = lmscratch(36);
  lmone(k, tf, tr);
  tf[0] = m.lorbit[1];
  tf[1] = -m.lorbit[0];
  tf[2] = m.lorbit[3];
  tf[3] = -m.lorbit[2];
  tf[4] = m.lorbit[5];
  tf[5] = -m.lorbit[4];
  lmcat(k, m.lf, m.lr, tf, tr, m.lf, m.lr);
}

// Book and define the LUMP element label (refer[kRfElem]) with its ORDER,
// length, both maps and the range's geometry. False, refer[kRfElem] 0,
// when the directory refused the element (its bank is then dropped).
bool define_lump(const char* label, int32_t k, const Maps& m, const Geometry& g) {
  int number = 0;
  int32_t lkey = 0;
  difind(kDirKey, "LUMP", number, lkey);
  int iln = 0, ipr = 0, isp = 0, nw = 0;
  kwget(lkey, iln, ipr, isp, nw);
  int32_t& lel = refer[kRfElem];
  aabook(lel, std::string_view(label, 16), ipr, isp, lkey, 1);
  {
    const int n = IQ(lel + kCmNval);
    difind(kDirKey, "LUMP", number, lkey);
    const int32_t lsrc = LQ(lkey - kKwProto);
    if (lsrc != 0) {
      for (int j = 1; j <= n; ++j) aacopy(LQ(lkey - kKwProto), j, refer[kRfElem]);
      difind(kDirKey, "LUMP", number, lkey);
      sbit1(IQ(LQ(lkey - kKwProto)), 4);
      LQ(refer[kRfElem] - (n + kElClass)) = LQ(lkey - kKwProto);
    }
  }
  if (!didefi(kDirBank, std::string_view(label, 16), refer[kRfElem])) {
    refer[kRfElem] = 0;
    return false;
  }
  const int n = IQ(refer[kRfElem] + kCmNval);
  if (n >= 3) utpint(refer[kRfElem], 3, 3, &k);
  if (n >= 2) utpflt(refer[kRfElem], 2, 2, &m.length);
  int32_t lm = 0;
  mzbook(2, lm, refer[kRfElem], -(n + 1), "LMAP", 0, 0, kSuLumpWords, 4, 0);
  for (int i = 0; i < 6; ++i) QD(lm + kLpEk + 2 * i) = m.orbit[i];
  for (int i = 0; i < 36; ++i) QD(lm + kLpRe + 2 * i) = m.ra[i];
  for (int i = 0; i < 216; ++i) QD(lm + kLpTe + 2 * i) = m.ta[i];
  const int at = lm + kSuLumpGeo;
  QD(at + kSuGeoEl) = g.el;
  QD(at + kSuGeoArc) = g.arc;
  for (int i = 0; i < 3; ++i) QD(at + kSuGeoV + 2 * i) = g.v[i];
  for (int i = 0; i < 9; ++i) QD(at + kSuGeoW + 2 * i) = g.w[i];
  mzbook(2, lm, refer[kRfElem], -(n + 2), "LMAP", 0, 0, kLfHead + 2 * patop(k), 4, 0);
  for (int i = 0; i < 36; ++i) QD(lm + kLfR + 2 * i) = m.lr[i];
  for (int i = 0; i < patop(k); ++i) QD(lm + kLfF + 2 * i) = m.lf[i];
  return true;
}

// Put the new element at position p1 in place of p1..p2 and move the
// positions after p2 up, with their error and correction banks; renumber
// the elements. Returns the new last position.
int compress_line(int p1, int p2, int nposn) {
  IQ(LQ(line() - kSqDir) + p1) = IQ(refer[kRfElem] + kCmDir);
  int32_t fw = kPosElem;
  sbyt(1, fw, kOccBit, kOccLen);
  IQ(LQ(line() - kSqFlg) + p1) = fw;
  int t = p1;
  for (int q = p2 + 1; q <= nposn; ++q) {
    ++t;
    IQ(LQ(line() - kSqDir) + t) = IQ(LQ(line() - kSqDir) + q);
    IQ(LQ(line() - kSqFlg) + t) = IQ(LQ(line() - kSqFlg) + q);
    for (int list : {kSqAli, kSqFld, kSqCotb}) {
      const int32_t ll = LQ(line() - list);
      if (ll == 0) continue;
      const int32_t b = q <= IQ(ll + kBkNl) ? LQ(ll - q) : 0;
      if (b != 0) {
        zshunt(0, b, ll, -t, 0);
        IQ(b + kBkIdn) = t;
      } else if (t <= IQ(ll + kBkNl)) {
        LQ(ll - t) = 0;
      }
    }
  }
  // Element numbers: the running count of element positions.
  const int32_t lnum = LQ(line() - kSqNum);
  const int32_t lflg = LQ(line() - kSqFlg);
  int count = 0;
  for (int p = 1; p <= t; ++p) {
    if (poscode(IQ(lflg + p)) == kPosElem) ++count;
    IQ(lnum + p) = count;
  }
  return t;
}

// Shrink the position lists by -d to t positions.
void shrink_lists(int t, int d) {
  // No other link may hold the lists while they shrink.
  for (int w = kRfWAli; w <= kRfWNum; ++w) refer[w] = 0;
  if (d >= 0) return;
  // mzpush re-points the list's own link in the line bank.
  for (int list : {kSqDir, kSqFlg, kSqNum}) {
    int32_t ll = LQ(line() - list);
    if (ll != 0) mzpush(0, ll, 0, d, "I");
  }
  for (int list : {kSqAli, kSqFld, kSqCotb}) {
    int32_t ll = LQ(line() - list);
    if (ll != 0 && IQ(ll + kBkNl) > t) mzpush(0, ll, t - IQ(ll + kBkNl), 0, "I");
  }
}

// Move the USE range over the compression of p1..p2 (by d, t positions
// left); a range cut by p1..p2 becomes the whole line, with a warning.
void move_use_range(int p1, int p2, int t, int d) {
  int32_t& f = IQ(line() + kSqFirst);
  int32_t& l = IQ(line() + kSqLast);
  if (f > p2) {
    f += d;
    l += d;
  } else if (l < p1) {
  } else if (f <= p1 && l >= p2) {
    l += d;
  } else {
    f = 1;
    l = t;
    char lines[3][120];
    aafill(lines[0], 120, "MAKELUMP range overlaps one or both ends of USED range.");
    aafill(lines[1], 120, "Please reselect a new range for computation with:");
    aafill(lines[2], 120, "     USE, RANGE=<range>");
    aawarn("ENLUMP", 3, lines[0], 120);
  }
}

}  // namespace

void enlump() {
  int ierr = 0;
  lnchck("ENLUMP", ierr);
  if (ierr) return;
  if (!enready("ENLUMP")) return;
  const int32_t lcmd = refer[kRfCmd];
  const int nc = IQ(lcmd + kCmNval);
  char label[16];
  std::memset(label, ' ', 16);
  if (nc >= 1) utgnam(lcmd, 1, 1, label);
  const std::string name(aatrim(label, 16));
  if (!label_usable(label, name)) return;
  int p1 = IQ(line() + kSqFirst), p2 = IQ(line() + kSqLast);
  if (nc >= 2 && cmgiven(refer[kRfCmd], 2) && LQ(refer[kRfCmd] - 2) != 0) {
    utgrng(LQ(refer[kRfCmd] - 2), line(), p1, p2, ierr);
    if (ierr) {
      aafail("ENLUMP", "Invalid range for MAKELUMP");
      return;
    }
  }
  enfix();
  const int32_t radiation = stflag.w[kSfRadiate];
  if (radiation) {
    stflag.w[kSfRadiate] = 0;
    aawarn("ENLUMP", "LUMP \"" + name + "\" will ignore radiation.");
  }
  refer[kRfWDir] = LQ(line() - kSqDir);
  refer[kRfWFlg] = LQ(line() - kSqFlg);
  refer[kRfWAli] = LQ(line() - kSqAli);
  refer[kRfWFld] = LQ(line() - kSqFld);
  refer[kRfWNum] = LQ(line() - kSqNum);
  refer[kRfWCotb] = LQ(line() - kSqCotb);
  painit(6);
  Geometry geo;
  range_geometry(p1, p2, geo);
  int32_t k = 4;
  if (nc >= 3) utgint(refer[kRfCmd], 3, 3, &k);
  // Orders above 6 are the highest the maps carry; an order below 2 would
  // leave no map to speak of and is raised, with a word to the user.
  if (k < 2) aawarn("ENLUMP", "ORDER " + std::to_string(k) + " for MAKELUMP taken as 2.");
  k = std::clamp<int32_t>(k, 2, 6);
  LmStack keep;
  Maps maps;
  maps.ek = lmscratch(6);
  maps.re = lmscratch(36);
  maps.te = lmscratch(216);
  maps.ra = lmscratch(36);
  maps.ta = lmscratch(216);
  maps.lr = lmscratch(36);
  maps.lf = lmscratch(patop(k));
  maps.mr = lmscratch(36);
  maps.mf = lmscratch(patop(k));
  maps.er = lmscratch(36);
  maps.ef = lmscratch(923);
  lump_maps(p1, p2, k, maps);
  if (LQ(line() - kSqCotb) != 0) {
    clean_chain(kSqElm, nullptr, nullptr);
    clean_chain(kSqCor, &codata.n[kCnCorX], &codata.n[kCnCorY]);
    clean_chain(kSqMon, &codata.n[kCnMonX], &codata.n[kCnMonY]);
  }
  if (!define_lump(label, k, maps, geo)) {
    for (int w = kRfWAli; w <= kRfWNum; ++w) refer[w] = 0;
    stflag.w[kSfRadiate] = radiation;
    return;
  }
  const int nposn = IQ(LQ(line() - kSqFlg) + kBkNd);
  const int t = compress_line(p1, p2, nposn);
  const int d = t - nposn;
  shrink_lists(t, d);
  move_use_range(p1, p2, t, d);
  status.w[kStStale] = 1;
  stflag.w[kSfRadiate] = radiation;
}
