// twiss: the TWISS command. For each requested momentum deviation it finds
// the start values (periodic solution of the one-turn map, a BETA0 bank,
// the periodic solution of another line, or the given values), walks the
// range with the uncoupled or the coupled propagation and the chromatic
// pass, and fills the listing, the TWISS and TUNES tables and the two
// structure files.
//
// Banks held across calls: the temporary line of LINE (twlink word 1, below
// root link -13, dropped at the end) and the BETA0 bank (twlink word 2).
#include "optics/tw.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tmelem.h"

namespace {

constexpr int kRootTemp = 13;  // root link of the temporary line

bool blank(const char* s, int n) {
  for (int k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

// Open a structure file by name (80 characters; blank: none). False when
// there is none or it cannot be opened.
bool open_file(const char* name, int32_t& stream) {
  if (blank(name, 80)) return false;
  int32_t ierr = 0;
  flopen(std::string_view(name, 80), "SWFD", 0, 0, stream, ierr);
  // A file that cannot be opened (reported by flopen) is not written.
  return ierr == 0;
}

void close_file(int32_t stream, const char* text) {
  char name[80];
  flname(stream, name, 80);
  int32_t ierr = 0;
  flclos(stream, ierr);
  if (ierr == 0) aainfo("TWISS", std::string(text) + std::string(aatrim(name, 80)));
}

// Periodic start values of the one-turn map in maptrn (uncoupled with the
// chromatic start values, or coupled); false when unstable.
bool periodic_start(int32_t lseq, bool couple) {
  if (couple) {
    int eflag = 0;
    twcpin(lseq, eflag);
    tmderi(maptrn.tt, &optic0.w[kOwDx], maptrn.rtp);
    return eflag == 0;
  }
  bool eflag = false;
  twbtin(lseq, true, eflag);
  return !eflag;
}

// The command's settings, read once.
struct Run {
  bool fline, fbeta0, initial, ftape, frtape;
  int32_t streams[2];
  double deltas[kTwaNdelta];
  int ndelta;
};

// Options, table names, the BETA0 bank and the deviations of the command;
// false when the command ends here (an error was reported).
bool read_command(Run& run, char* tape, char* rtape) {
  const int32_t lcmd0 = refer[kRfCmd];
  bool flags[2] = {false, false};
  utglog(lcmd0, kTwaChrom, kTwaCouple, flags);
  twdata.w[kTdChrom] = flags[0];
  twdata.w[kTdCouple] = flags[1];
  std::memset(tape, ' ', 80);
  std::memset(rtape, ' ', 80);
  utgstr(lcmd0, kTwaTape, kTwaTape, tape, 80);
  utgstr(lcmd0, kTwaRtape, kTwaRtape, rtape, 80);
  char names[4][16];
  std::memset(names, ' ', sizeof names);
  utgnam(lcmd0, kTwaSave, kTwaSeq, &names[0][0]);
  std::memcpy(twchar.c + kTcTwiss, names[0], 16);
  std::memcpy(twchar.c + kTcTunes, names[1], 16);
  std::memcpy(twchar.c + kTcBeta0, names[2], 16);
  if (!blank(names[3], 16)) get_active(names[3], "TWISS");
  run.fline = cmgiven(refer[kRfCmd], kTwaLine);
  run.fbeta0 = !blank(names[2], 16);
  twlink[kTwBeta0] = 0;
  if (run.fbeta0) {
    int number = 0;
    int32_t lb = 0;
    difind(kDirBank, std::string_view(names[2], 16), number, lb);
    twlink[kTwBeta0] = lb;
    const std::string quoted = "\"" + std::string(aatrim(names[2], 16)) + "\"";
    if (lb == 0) {
      aafail("TWISS", "Initial BETA0 bank " + quoted + " not found.");
    } else if (IQ(lb + kCmProc) != 13 || IQ(lb + kCmSub) != 2) {
      aafail("TWISS ", quoted + " is not a \"BETA0\" bank.");
    } else if (run.fline) {
      aafail("TWISS", "Conflicting options BETA0 and LINE have been specified.");
    }
  }
  run.ndelta = 0;
  for (int k = 0; k < kTwaNdelta; ++k) {
    const int j = kTwaDelta + k;
    if (!cmgiven(refer[kRfCmd], j)) continue;
    double v = 0.0;
    utgflt(refer[kRfCmd], j, j, &v);
    run.deltas[run.ndelta++] = v;
  }
  if (run.ndelta == 0) run.deltas[run.ndelta++] = 0.0;
  twdata.w[kTdNdelta] = run.ndelta;
  return status.w[kStErr] == 0;
}

// The line of LINE, the structure files and the tables; false when the
// command ends here (nothing is left open).
bool open_outputs(Run& run, const char* tape, const char* rtape, int32_t& before) {
  twlink[kTwLine] = 0;
  if (run.fline) {
    int32_t lseq = 0;
    lnrefe(refer[kRfCmd], kTwaLine, lseq, lroot(), -kRootTemp);
    twlink[kTwLine] = lseq;
    if (lseq == 0) return false;
  }
  run.initial = (cmgiven(refer[kRfCmd], 1) && cmgiven(refer[kRfCmd], 4)) || run.fbeta0 || run.fline;
  status.w[kStInitial] = run.initial;
  run.streams[0] = run.streams[1] = 0;
  run.ftape = open_file(tape, run.streams[0]);
  run.frtape = open_file(rtape, run.streams[1]);
  twlink[kTwTable] = twlink[kTwTunes] = 0;
  before = status.w[kStErr];
  status.w[kStErr] = 0;
  if (!blank(twchar.c + kTcTwiss, 16)) twbtsv(1, 0);
  if (!blank(twchar.c + kTcTunes, 16)) twsmsv(1, 0);
  if (status.w[kStErr] == 0) return true;
  // The table store refused a table (too many rows): nothing is saved.
  if (twlink[kTwTable] != 0) tbdrop(twlink[kTwTable]);
  if (twlink[kTwTunes] != 0) tbdrop(twlink[kTwTunes]);
  int32_t e = 0;
  if (run.ftape) flclos(run.streams[0], e);
  if (run.frtape) flclos(run.streams[1], e);
  if (twlink[kTwLine] != 0) lndrop(twlink[kTwLine]);
  return false;
}

// Start values of one deviation into optic0 (with the range map or the
// one-turn map in maptrn); false when the pass is skipped.
bool start_values(const Run& run, double deltap, bool couple, bool lcav) {
  if (run.initial) {
    status.w[kStStabX] = status.w[kStStabY] = 1;
    if (run.fline) {
      bool eflag = false;
      tmturn(twlink[kTwLine], deltap, eflag);
      if (eflag || !periodic_start(twlink[kTwLine], couple)) return false;
    } else {
      // Given values carry no coupling matrix: start uncoupled, not
      // from what an earlier coupled run left in optic0.
      std::memset(&optic0.w[kOwR11], 0, 4 * sizeof(double));
      if (run.fbeta0) twfill(twlink[kTwBeta0]);
    }
    // The map of the range is taken about the given start orbit.
    twfill(refer[kRfCmd]);
    tmscnd(refer[kRfLine]);
    if (lcav) enget();
    tmderi(maptrn.tt, &optic0.w[kOwDx], maptrn.rtp);
  } else {
    bool eflag = false;
    tmturn(refer[kRfLine], deltap, eflag);
    if (eflag) return false;
    if (IQ(refer[kRfLine] + kSqSymm)) tmmksm(true);
    if (!periodic_start(refer[kRfLine], couple)) return false;
  }
  twfill(refer[kRfCmd]);
  // Values read from a table file may be Infinity or NaN; they would
  // fill every row that follows.
  bool finite = std::isfinite(deltap);
  for (int k = 0; k < kOwWords; ++k) finite = finite && std::isfinite(optic0.w[k]);
  if (!finite) {
    aafail("TWISS", "Initial values must be finite numbers.");
    return false;
  }
  if (optic0.w[kOwBetx] == 0.0 || optic0.w[kOwBety] == 0.0) {
    aafail("TWISS", "Both initial BETX and BETY should be non-zero.");
    return false;
  }
  return true;
}

// One pass of the command for deviation number idelta: start values, the
// walks and the row of the tunes table. alfa: the momentum compaction each
// pass starts from.
void pass(const Run& run, int idelta, double alfa) {
  const double deltap = run.deltas[idelta - 1];
  if (twlink[kTwTable] != 0) {
    int32_t e = 0;
    tbseg(twlink[kTwTable], idelta, e);
    if (e) {
      status.w[kStStabX] = status.w[kStStabY] = 0;
      return;
    }
  }
  std::memset(optic0.w, 0, kOwS * sizeof(double));
  std::memset(&beaaux.w[kBaQx], 0, 19 * sizeof(double));
  optic0.w[kOwDt] = 0.0;
  optic0.w[kOwDpt] = 1.0;
  beaaux.w[kBaDeltap] = deltap;
  beaaux.w[kBaAlfa] = alfa;
  enfreq(deltap);
  const bool lcav = anylcav();
  if (lcav) optic1.w[kOwEnergy] = twener();
  // Within the pass nothing changes that the element maps read, except
  // the beam energy along linac cavities: the maps met again (the same
  // element about the same orbit) are taken from tmmap's memo.
  tmmemo(!lcav);
  const double energy = beaflt.w[kBfEnergy];
  const bool couple = twdata.w[kTdCouple] != 0, chrom = twdata.w[kTdChrom] != 0;
  if (!start_values(run, deltap, couple, lcav)) return;
  beaflt.w[kBfEnergy] = energy;
  if (couple) {
    twcpgo(1, run.ftape, run.frtape, run.streams);
  } else {
    twbtgo(true, run.ftape, run.frtape, run.streams);
    if (chrom) twchgo(1, run.ftape, run.frtape, run.streams);
  }
  if (twlink[kTwTunes] != 0) twsmsv(2, idelta);
}

}  // namespace

void twiss() {
  int ierr = 0;
  lnchck("TWISS ", ierr);
  if (ierr) return;
  if (!enready("TWISS")) return;
  twlkin();
  Run run;
  char tape[80], rtape[80];
  if (!read_command(run, tape, rtape)) return;
  int32_t before = 0;
  if (!open_outputs(run, tape, rtape, before)) return;
  // Only a failure of enfix itself ends the command here.
  enfix();
  // Every deviation takes its cavity frequency from the ring's own eta: the
  // summary of each pass replaces the momentum compaction by the value at
  // that deviation.
  const double alfa = beaaux.w[kBaAlfa];
  const bool fixed = status.w[kStErr] == 0;
  status.w[kStErr] |= before;
  if (fixed) {
    for (int idelta = 1; idelta <= run.ndelta; ++idelta) pass(run, idelta, alfa);
    tmmemo(false);
    enfreq(0.0);
  }
  if (run.ftape) close_file(run.streams[0], "Lattice functions written on file: ");
  if (run.frtape) close_file(run.streams[1], "Effective R-matrices written on file: ");
  if (twlink[kTwLine] != 0) lndrop(twlink[kTwLine]);
  twbtsv(4, 0);
  twsmsv(4, 0);
}
