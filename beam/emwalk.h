// The walk shared by EIGEN, TWISS3 and ENVELOPE: LINE expansion, periodic
// start from the one-turn map, table creation, row and close, listing
// labels, orbit statistics and the element loop with misalignments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lang/lk.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "store/kernel.h"

// Eigen-analysis of the one-turn map r: eigenvalues (reval, aival) and
// eigenvectors em (out), and the three stability words. False when it
// failed (statement error flag set).
bool emeign(const double* r, double* reval, double* aival, double* em);
// Eigenvectors em (out) of maptrn's one-turn map, dispersion d (out, 6; zero
// when the map is not static) and the three stability words. False when the
// eigen-analysis failed (statement error flag set).
bool emperi(double* em, double* d);
// After emperi or EMIT's analysis of the map of line lseq (maptrn's): true
// when modes 1 and 2 are stable and so is mode 3 of a map with longitudinal
// focusing. Otherwise the instability warning of TWISS under routine, with
// plane T for mode 3, ending in "<command> suppressed.", and false: the
// command ends without a summary or a table, as nothing computed from an
// unstable map means anything.
bool emstab(int32_t lseq, std::string_view routine, std::string_view command);
// The LINE attribute at command position iline expanded into twlink link 1
// as lmap (out), the line whose one-turn map gives the start. False when
// the expansion failed.
bool emexpand(int iline, int32_t& lmap);
// Drops the LINE expansion of twlink link 1, if any.
void emdrop();
// Periodic start on the one-turn map of line lmap at the beam's delta(p)/p:
// the closed orbit into optic1, then emperi (eigenvectors em, out) and
// emstab under routine and command. False when the command ends.
bool emstart(int32_t lmap, std::string_view routine, std::string_view command, double* em);
// One map r applied to eigenvectors em (in/out), to the dispersion of
// optic1 (unless l3, stable synchrotron motion) and to the phases amu of
// the three modes (in/out, 2 pi units, kept continuous).
void emmove(const double* r, bool l3, double* em, double* amu);
// SIGMA0 point at position i: the beam matrix of eigenvectors em with the
// beam's emittances, at the orbit and dispersion of optic1.
void empoint(int i, const double* em);
// Listing label of an entry: "begin", "  end" or the element number.
std::string emlabel(int code, int enumb);
// Listing page state of a walk command.
struct EmPage {
  int page = 0, nline = 55;
};
// Counts lines more lines of the listing of command cmd. On a new page its
// head with title, head lines more, and the column heads (format heads)
// closed by a rule.
void empage(EmPage& pg, int lines, int head, std::string_view cmd, std::string_view title,
            std::string_view heads);
// True when the 16-character name is not blank.
bool emnamed(const char* name);
// Drops a table left by a failed creation; true when there was no failure.
bool emtkeep();

// The table of one walk command: column 1 NAME (text), the others real, or
// double with the DOUBLE option.
struct EmTable {
  int ncol;                  // number of columns, at most 64
  const char* const* names;  // the ncol column names
  std::string_view type;     // TYPE descriptor
  std::string_view routine;  // routine name of the closing information
};
// The table savers' shared body, on the table in twlink link 4. Mode 1
// creates table tab named name (16 characters) with one row per position of
// the used line, TYPE and the range bank of the line; 2 stores row ipos:
// element name name and the values v of columns 2..ncol (S first); 3 closes
// it with CIRCUM and "Orbit and eigenvectors saved in table: " under
// tab.routine. Modes 2 and 3 do nothing without a table; a failed creation
// leaves the statement's error flag set (see emtkeep).
void emtsave(int mode, const EmTable& tab, const char* name, int ipos, const double* v);

// Opens table tab named tabnam (16 characters, blank: no table) in twlink
// link 4. False when the creation failed (the table dropped, the command
// ends).
bool emtopen(const EmTable& tab, const char* tabnam);

// Orbit and dispersion statistics of a walk: absolute maxima and sums of
// squares over the start and the end of every element map, pos of them.
struct EmStats {
  double orbmax[6], orbrms[6], dismax[6], disrms[6];
  int pos;
};
// Starts st at the orbit and dispersion of optic1.
void emsini(EmStats& st);
// Adds the orbit and dispersion of optic1 after an element map.
void emsadd(EmStats& st);
// Lists the statistics (maxima and r.m.s., orbit in mm and mrad): with l3
// the orbit of all six coordinates, else the dispersion and the orbit of
// the four transverse ones. st is scaled for the listing.
void emsout(EmStats& st, bool l3);

// One element position of the walk.
struct EmStep {
  int i, code, occ, enumb;
  const char* name;
  bool fprt, fsav;  // listed, saved in the table
};

// Walks positions rngint 0..1 of the used line, held in lk[0] meanwhile,
// at orbit: a misalignment map goes to apply(re), an element map to
// element(re, orbit1) with orbit1 the orbit at its entrance (re may be
// changed there); report(step) at the listing point of each position,
// point(i) at SIGMA0 positions. optic1.w[kOwS] receives s.
template <class Apply, class Element, class Report, class Point>
void emwalk(LinkArea& lk, double* orbit, Apply apply, Element element, Report report, Point point) {
  lk[0] = refer[kRfLine];
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast];
  // EMIT walks without the table link area.
  const bool table = twlink.base != 0 && twlink[kTwTable] != 0;
  double ek[6], re[36], te[216], orbit1[6];
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(lk[0], i, flag, name, occ, enumb);
    const int code = jbyt(flag, kPosCodeBit, kPosCodeLen);
    const bool mis = refer[kRfAli] != 0;
    const EmStep step{i,
                      code,
                      occ,
                      enumb,
                      name,
                      jbit(flag, kBitTwiss) != 0 || i == first || i == last,
                      table && jbit(flag, kBitOptics) != 0};
    if (code == kPosElem) {
      if (mis) {
        tmali1(i, false, orbit, orbit, re, te);
        apply(re);
      }
      for (int k = 0; k < 6; ++k) orbit1[k] = orbit[k];
      bool fmap = false;
      double el = 0.0;
      tmmap(true, true, orbit, fmap, el, ek, re, te);
      if (fmap) {
        optic1.w[kOwS] += el;
        element(re, static_cast<const double*>(orbit1));
      }
      if (mis) {
        tmali2(i, false, orbit, orbit, re, te);
        apply(re);
      }
      report(step);
    } else if (code == kPosBegin) {
      report(step);
      if (mis) {
        tmali1(i, false, orbit, orbit, re, te);
        apply(re);
      }
    } else if (code == kPosEnd) {
      if (mis) {
        tmali2(i, false, orbit, orbit, re, te);
        apply(re);
      }
      report(step);
    }
    if (jbit(flag, kBitBeta0)) point(i);
  }
  lk[0] = 0;
}
