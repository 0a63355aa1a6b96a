// The pieces EIGEN, TWISS3 and ENVELOPE share: LINE expansion, periodic
// start, the stability verdict (EMIT too), the map step of eigenvectors
// and phases, SIGMA0 points, listing label, orbit statistics and the table
// of the walk (emtsave: create, row, close).
#include "beam/emwalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "beam/em.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/ladeig.h"
#include "optics/m66.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

// Supplies the steps that the eigenvector commands have in common, from the periodic start to the
// closed table. emstart computes the turn map, copies the closed orbit, lets emperi find
// dispersion and eigenvectors, and has emstab judge the result. During a walk emmove advances
// eigenvectors, dispersion and phases, empoint stores beam matrices, and emtsave writes rows. The
// pieces communicate through optic1, maptrn, the status flags and the twlink links, so their order
// matters: nothing may be carried before emstart has succeeded, and no row is written before
// emtopen has made a table.
constexpr double kStable = 1.000001;
// Converts the radians of atan2 into turns, the unit of all phases here.
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr int kRootTemp = 13;  // root link of the temporary LINE expansion

inline double at(const double* m, int i, int k) { return m[(i - 1) + 6 * (k - 1)]; }

// Tests the eigenvalue pair at i and i + 1, counted from 0. Both squared moduli must stay within
// the tolerance: 0.6 + 0.8i gives 1 and passes, while a real pair 1.001 and 0.999 fails on
// 1.002001.
bool stable(const double* re, const double* im, int i) {
  return re[i] * re[i] + im[i] * im[i] <= kStable &&
         re[i + 1] * re[i + 1] + im[i + 1] * im[i + 1] <= kStable;
}

// Creates the walk's table in twlink link 4: tab's columns, TYPE, and the
// range bank of the used line.
void create_table(const char* name, const EmTable& tab) {
  const int ncol = tab.ncol;
  // This buffer and formats limit a table to 64 columns, with names of at most 16 characters
  // padded by blanks.
  char names[64 * 16];
  std::memset(names, ' ', sizeof names);
  for (int k = 0; k < ncol; ++k)
    std::memcpy(names + 16 * k, tab.names[k], std::strlen(tab.names[k]));
  int32_t formats[64];
  formats[0] = kTbText;
  for (int k = 1; k < ncol; ++k) formats[k] = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
  tbcrea(std::string_view(name, 16), 1, lnnpos(refer[kRfLine]), ncol, names, formats, 1,
         twlink[kTwTable]);
  if (twlink[kTwTable] == 0) return;
  tbpdsc(twlink[kTwTable], "TYPE", 5, 0, 0.0, tab.type);
  int32_t lr;
  mzbook(2, lr, twlink[kTwTable], -kTabRange, "BRNG", 0, 0, 21, 7, 0);
  // Read after mzbook, because booking a bank can trigger a collection that moves others; an
  // address taken before it could be stale.
  const int32_t ls = refer[kRfLine];
  for (int k = 1; k <= 21; ++k) IQ(lr + k) = IQ(ls + k);
}

// The row buffer of position ipos with the element name stored (0: none).
int32_t table_row(const char* name, int ipos) {
  int32_t b = 0;
  // Fetching the row may also move banks, so the table address is taken from twlink only
  // afterwards.
  tbset(twlink[kTwTable], ipos, 3, b);
  twlink[kTwRow] = b;
  if (b == 0) return 0;
  const int32_t t = twlink[kTwTable];
  uctoh(name, &IQ(b + IQ(LQ(t - kTabCpos) + 1) + 1), 4, 16);
  return b;
}

// Value v into column c (0-based) of row buffer b of table t.
void put_value(int32_t t, int32_t b, int c, double v) {
  // The position bank gives the offset of the column's data within the row; a double spans two
  // words, so columns cannot be addressed by their number alone.
  const int32_t w = b + IQ(LQ(t - kTabCpos) + c + 1) + 1;
  if (IQ(LQ(t - kTabCfrm) + c + 1) == kTbDouble)
    QD(w) = v;
  else
    Q(w) = float(v);
}

// Closes the table with CIRCUM and the information message of routine.
void close_table(std::string_view routine) {
  // S must still hold the end of the walk here. A length of 250 with 4 superperiods gives CIRCUM =
  // 1000.
  tbpdsc(twlink[kTwTable], "CIRCUM", 4, 0, optic1.w[kOwS] * rngint.w[kRiSuper], "");
  char tname[16];
  // The name is fetched while the table is still open, as the message below needs it after
  // closing.
  tbgnam(twlink[kTwTable], tname);
  tbclos(twlink[kTwTable]);
  twlink[kTwTable] = 0;
  aainfo(routine, "Orbit and eigenvectors saved in table: " + std::string(tname, 16));
}

}  // namespace

// A static map goes to the solver for transverse motion and has its longitudinal flag forced to 0;
// other maps get a test of the third pair too. On a solver error the transverse flags are not
// updated, so callers must heed the result.
bool emeign(const double* r, double* reval, double* aival, double* em) {
  if (m66sta(r)) {
    laseig(r, reval, aival, em);
    status.w[kStStabL] = 0;
  } else {
    ladeig(r, reval, aival, em);
    status.w[kStStabL] = stable(reval, aival, 4);
  }
  if (status.w[kStErr]) return false;
  status.w[kStStabX] = stable(reval, aival, 0);
  status.w[kStStabY] = stable(reval, aival, 2);
  return true;
}

bool emperi(double* em, double* d) {
  if (m66sta(maptrn.rt)) {
    // Offset 30 is the start of column 6, the response to pt. The dispersion is then completed as
    // a vector with t = 0 and pt = 1, so that emmove can carry it with the full matrix.
    twdisp(maptrn.rt, &maptrn.rt[30], d);
    d[4] = 0.0;
    d[5] = 1.0;
  } else {
    for (int k = 0; k < 6; ++k) d[k] = 0.0;
  }
  double reval[6], aival[6];
  return emeign(maptrn.rt, reval, aival, em);
}

// lmap changes only on success, and the expansion stays in twlink until emdrop releases it.
bool emexpand(int iline, int32_t& lmap) {
  int32_t lseq = 0;
  lnrefe(refer[kRfCmd], iline, lseq, lroot(), -kRootTemp);
  twlink[kTwLine] = lseq;
  if (lseq == 0) return false;
  lmap = lseq;
  return true;
}

// May be called repeatedly or without an expansion, since a zero link does nothing.
void emdrop() {
  if (twlink[kTwLine] != 0) lndrop(twlink[kTwLine]);
  twlink[kTwLine] = 0;
}

bool emstart(int32_t lmap, std::string_view routine, std::string_view command, double* em) {
  bool eflag = false;
  tmturn(lmap, beaaux.w[kBaDeltap], eflag);
  if (eflag || status.w[kStErr]) return false;
  // The walk changes the orbit in optic1, so it starts from a copy and leaves the closed orbit in
  // optic0 as it was.
  std::memcpy(&optic1.w[kOwX], &optic0.w[kOwX], 6 * sizeof(double));
  // Order matters: emstab judges the flags that emperi has just set, and is skipped if the
  // eigenvalues could not be found.
  return emperi(em, &optic1.w[kOwDx]) && emstab(lmap, routine, command);
}

void emmove(const double* r, bool l3, double* em, double* amu) {
  // The map multiplies from the left and the result replaces em, so maps must arrive in beam
  // order.
  m66mpy(r, em, em);
  double* d = &optic1.w[kOwDx];
  if (!l3) m66byv(r, d, d);
  for (int j = 1; j <= 3; ++j) {
    const double a = std::atan2(at(em, 2 * j - 1, 2 * j), at(em, 2 * j - 1, 2 * j - 1)) * kInvTwoPi;
    // atan2 knows the phase only within one turn, so the whole number of turns nearest to the old
    // phase is added. From 0.45 an angle of -0.48 becomes 0.52. A single step must therefore stay
    // below half a turn: an advance of 0.6 would count as -0.4.
    amu[j - 1] = a + std::round(amu[j - 1] - a);
  }
}

// Uses the current emittances, orbit and dispersion; emssig writes only to SIGMA0 banks tied to
// position i.
void empoint(int i, const double* em) {
  double sigma[36];
  emce2i(em, beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt], sigma);
  emssig(i, &optic1.w[kOwX], &optic1.w[kOwDx], sigma);
}

bool emstab(int32_t lseq, std::string_view routine, std::string_view command) {
  // A map without longitudinal focusing has no synchrotron mode to lose.
  const bool unstable[3] = {status.w[kStStabX] == 0, status.w[kStStabY] == 0,
                            status.w[kStStabL] == 0 && !m66sta(maptrn.rt)};
  const int count = unstable[0] + unstable[1] + unstable[2];
  if (count == 0) return true;
  int first, last, nsup;
  bool symm;
  char name[16], rtext[40];
  utbeam(lseq, first, last, symm, nsup, name, rtext);
  char text[3 * 120];
  std::memset(text, ' ', sizeof text);
  std::span<char> buf(text, sizeof text);
  const std::string_view line = aatrim(name, 16), range(rtext, 40);
  const std::string verdict = std::string(command) + " suppressed.";
  static constexpr char kPlane[3] = {'X', 'Y', 'T'};
  std::string_view planes[2];
  // Keeps the names of the first two unstable planes. With three, the last overwrites the second
  // slot, but that message names no planes.
  for (int k = 0, n = 0; k < 3; ++k)
    if (unstable[k]) planes[std::min(n++, 1)] = std::string_view(&kPlane[k], 1);
  if (count == 3)
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'all planes are unstable for delta(p)/p = ',"
                "f12.6/a)",
                {line, range, beaaux.w[kBaDeltap], verdict}, 120);
  else if (count == 2 && !unstable[2])
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'both planes are unstable for delta(p)/p = ',"
                "f12.6/a)",
                {line, range, beaaux.w[kBaDeltap], verdict}, 120);
  else if (count == 2)
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'planes ',a1,' and ',a1,"
                "' are unstable for delta(p)/p =',f12.6/a)",
                {line, range, planes[0], planes[1], beaaux.w[kBaDeltap], verdict}, 120);
  else
    fio::swrite(buf,
                "('Beam line \"',a,'\", range: ',a/'plane ',a1,' is unstable  for delta(p)/p =',"
                "f12.6/a)",
                {line, range, planes[0], beaaux.w[kBaDeltap], verdict}, 120);
  aawarn(routine, 3, text, 120);
  return false;
}

std::string emlabel(int code, int enumb) {
  if (code == 2) return "begin";
  if (code == 3) return "  end";
  return fio::sformat("(i5)", {enumb});
}

void empage(EmPage& pg, int lines, int head, std::string_view cmd, std::string_view title,
            std::string_view heads) {
  pg.nline += lines;
  // The entry is counted before it is printed: 48 + 6 = 54 still fits, and the next 6 lines start
  // a new page.
  if (pg.nline <= 54) return;
  ++pg.page;
  prhead(cmd, title, beaaux.w[kBaDeltap], 0, pg.nline, pg.page);
  pg.nline += head;
  const int u = zunit.w[kZuPrint];
  fio::write(u, heads);
  prline(u);
}

bool emnamed(const char* name) {
  bool named = false;
  for (int k = 0; k < 16; ++k) named = named || name[k] != ' ';
  return named;
}

// After an error the partly built table is dropped and its link cleared, so that later calls find
// no table.
bool emtkeep() {
  if (!status.w[kStErr]) return true;
  if (twlink[kTwTable] != 0) tbdrop(twlink[kTwTable]);
  twlink[kTwTable] = 0;
  return false;
}

bool emtopen(const EmTable& tab, const char* tabnam) {
  // Clearing the link first makes zero mean "no table" for the whole walk, including when the name
  // is blank, which counts as success.
  twlink[kTwTable] = 0;
  if (!emnamed(tabnam)) return true;
  emtsave(1, tab, tabnam, 0, nullptr);
  return emtkeep();
}

void emsini(EmStats& st) {
  const double* orbit = &optic1.w[kOwX];
  const double* d = &optic1.w[kOwDx];
  for (int j = 0; j < 6; ++j) {
    st.orbmax[j] = std::fabs(orbit[j]);
    st.orbrms[j] = orbit[j] * orbit[j];
    st.dismax[j] = std::fabs(d[j]);
    st.disrms[j] = d[j] * d[j];
  }
  // The start point is the first sample, so the sums above and the count agree from the outset.
  st.pos = 1;
}

void emsadd(EmStats& st) {
  const double* orbit = &optic1.w[kOwX];
  const double* d = &optic1.w[kOwDx];
  for (int j = 0; j < 6; ++j) {
    st.orbmax[j] = std::max(st.orbmax[j], std::fabs(orbit[j]));
    st.dismax[j] = std::max(st.dismax[j], std::fabs(d[j]));
    st.orbrms[j] += orbit[j] * orbit[j];
    st.disrms[j] += d[j] * d[j];
  }
  ++st.pos;
}

void emsout(EmStats& st, bool l3) {
  const int u = zunit.w[kZuPrint];
  const int n = l3 ? 6 : 4;
  for (int j = 0; j < n; ++j) {
    st.orbmax[j] *= 1000.0;
    // Root of the mean square over all samples, in mm or mrad: orbits of 0.003 and 0.004 give 1000
    // * sqrt(0.000025 / 2), about 3.54.
    st.orbrms[j] = 1000.0 * std::sqrt(st.orbrms[j] / st.pos);
    if (!l3) st.disrms[j] = std::sqrt(st.disrms[j] / st.pos);
  }
  if (!l3)
    fio::write(u,
               "(t47,'x [m]',t60,'px [rad]',t79,'y [m]',t92,'py [rad]'/            "
               "' dispersion',t13,'(abs. max.)',t36,4f16.6/                       "
               "t13,'(r.m.s.)',t36,4f16.6/                                        "
               "t46,'x [mm]',t59,'px [mrad]',t78,'y [mm]',t91,'py [mrad]'/        "
               "' orbit',t13,'(abs. max.)',t36,4f16.6/                            "
               "t13,'(r.m.s.)',t36,4f16.6)",
               {fio::arr(static_cast<const double*>(st.dismax), 4),
                fio::arr(static_cast<const double*>(st.disrms), 4),
                fio::arr(static_cast<const double*>(st.orbmax), 4),
                fio::arr(static_cast<const double*>(st.orbrms), 4)});
  else
    fio::write(u,
               "(t46,'x [mm]',t59,'px [mrad]',t78,'y [mm]',t91,'py [mrad]',        "
               "t110,'t [mm]',t123,'pt [mrad]'/                                   "
               "' orbit',t13,'(abs. max.)',t36,6f16.6/                            "
               "t13,'(r.m.s.)',t36,6f16.6)",
               {fio::arr(static_cast<const double*>(st.orbmax), 6),
                fio::arr(static_cast<const double*>(st.orbrms), 6)});
}

void emtsave(int mode, const EmTable& tab, const char* name, int ipos, const double* v) {
  twlkin();
  if (mode == 1) {
    create_table(name, tab);
    return;
  }
  // Lets rows and closing be requested without a table; both then do nothing.
  if (twlink[kTwTable] == 0) return;
  if (mode == 2) {
    const int32_t b = table_row(name, ipos);
    if (b == 0) return;
    const int32_t t = twlink[kTwTable];
    // Starts at 1 because table_row has already stored the name in column 0; v must hold ncol - 1
    // values.
    for (int c = 1; c < tab.ncol; ++c) put_value(t, b, c, v[c - 1]);
  } else if (mode == 3) {
    close_table(tab.routine);
  }
}
