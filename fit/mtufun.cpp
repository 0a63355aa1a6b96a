// Global constraints of matching: the GLOBAL command (mtucon), the global
// weights (mtgwgt) and mtufun, which turns the active quantities of a
// matched sequence into residuals at the three stages of an evaluation.
//
// Each sequence keeps its own count and switches; stage 1 reserves the
// residuals of both sequences, sequence 1's first, so every residual is
// written once. The quantities of the static Lie analysis (slots 1-9) come
// from one silent STATIC (lastat) per evaluation; slots 10-28 from one
// dynamic-aperture run per evaluation (the settings of the last DYNAPSTART);
// FORMULA (slot 29) is the global parameter "FORMULA" after the user's
// procedure, whose output goes to the file "CALL".
#include "fit/mt.h"

#include <cstring>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/la.h"
#include "lie/lm.h"
#include "model/en.h"
#include "platform/fio.h"
#include "track/tr.h"

namespace {

constexpr int kSlots = 29;
// Mode word while the user's procedure runs: every mode guard refuses it.
constexpr int kModeInProcedure = -17;

const char* const kLabel[kSlots] = {"Q1",        "Q2",     "Q1'",     "Q2'",      "Q1''",   "Q2''",
                                    "DQ1DE1",    "DQ1DE2", "DQ2DE2",  "DTUNE",    "TUNX",   "TUNY",
                                    "DYNAPFRAC", "SMEAR",  "TRTURNS", "LYAPUNOV", "XEND",   "PXEND",
                                    "YEND",      "PYEND",  "TEND",    "PTEND",    "WXMIN",  "WXMAX",
                                    "WYMIN",     "WYMAX",  "WXYMIN",  "WXYMAX",   "FORMULA"};

int count[2] = {0, 0};              // active slots per sequence
bool track[2] = {false, false};     // some slot 10-28 active
bool relative[2] = {false, false};  // end coordinates relative to the start

// trfdyn word (0-based) of slots 10-28 (index k - 9); -1 the turns survived.
constexpr int kDynWord[19] = {kFdDtune,   kFdTunx,    kFdTuny,    kFdFrac,    kFdSmear,
                              -1,         kFdLyap,    kFdEnd,     kFdEnd + 1, kFdEnd + 2,
                              kFdEnd + 3, kFdEnd + 4, kFdEnd + 5, kFdWxmin,   kFdWxmax,
                              kFdWymin,   kFdWymax,   kFdWxymin,  kFdWxymax};
int next = 0;  // next residual (0-based) of the sequence in hand

bool blank(const char* s, int n) {
  for (int k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

bool active(int r, int k) { return mtirgo.w[kMuTypes + kMuNtypes * r + k] != 0; }

// True while the procedure's stream is still the open file "CALL".
bool call_held() { return flheld(mtirgo.w[kMuCall], "CALL"); }

void close_call() {
  if (mtirgo.w[kMuCall] != 0) {
    int32_t e = 0;
    if (call_held()) flclos(mtirgo.w[kMuCall], e);
    mtirgo.w[kMuCall] = 0;
  }
}

// Value of slot 29: run the procedure with its output to "CALL", then the
// global parameter "FORMULA".
double formula() {
  if (mtlink[kMlProc] != 0) {
    const int32_t cmd = refer[kRfCmd];
    const int32_t mode = status.w[kStMode];
    const int32_t echo = zunit.w[kZuEcho], store = zunit.w[kZuStore], print = zunit.w[kZuPrint];
    status.w[kStMode] = kModeInProcedure;
    // Another command that named "CALL" is handed the open stream and
    // closes it at its end: the output then goes to the echo stream
    // instead of nowhere.
    if (mtirgo.w[kMuCall] != 0 && !call_held()) {
      mtirgo.w[kMuCall] = 0;
      aawarn(
          "MTUFUN",
          "File \"CALL\" was closed by another command --- procedure output on the echo stream.");
    }
    const int32_t out = mtirgo.w[kMuCall];
    if (out != 0) zunit.w[kZuEcho] = zunit.w[kZuStore] = zunit.w[kZuPrint] = out;
    refer[kRfCmd] = mtlink[kMlProc];
    aaruns();
    refer[kRfCmd] = cmd;
    status.w[kStMode] = mode;
    zunit.w[kZuEcho] = echo;
    zunit.w[kZuStore] = store;
    zunit.w[kZuPrint] = print;
  }
  exupdt();
  double v = 0.0;
  aagetp("FORMULA", v);
  return v;
}

}  // namespace

void mtucon() {
  for (int k = 0; k < 3; ++k) mtlrgo.w[k] = false;
  char names[2][16];
  std::memset(names, ' ', sizeof names);
  utgnam(refer[kRfCmd], 30, 31, &names[0][0]);
  int32_t types[64] = {0};
  if (IQ(refer[kRfCmd] + kCmNval) <= 64) utgtyp(refer[kRfCmd], types);
  dmatchi.w[kDmSeq] = 1;
  if (!blank(names[1], 16)) {
    if (std::memcmp(names[1], dmatchc.seq[0], 16) == 0) {
      dmatchi.w[kDmSeq] = 1;
    } else if (dmatchi.w[kDmNseq] == 2 && std::memcmp(names[1], dmatchc.seq[1], 16) == 0) {
      dmatchi.w[kDmSeq] = 2;
    } else {
      aawarn("MTUCON", "Global SEQUENCE \"" + std::string(aatrim(names[1], 16)) +
                           "\" not in MATCH or CELL command - first sequence used.");
    }
  }
  const int r = dmatchi.w[kDmSeq] - 1;
  double* target = &mtfrgo.w[kMgTarget + kMgSlots * r];
  for (int k = 0; k < kSlots; ++k) target[k] = 0.0;
  utgflt(refer[kRfCmd], 1, kSlots, target);
  const char* seq = dmatchc.seq[r];
  if (!blank(seq, 16) && std::memcmp(seq, seqinfc.name[kScCur], 16) != 0) get_active(seq, "MTUCON");
  int n = 0;
  for (int k = 0; k < kMuNtypes; ++k) mtirgo.w[kMuTypes + kMuNtypes * r + k] = types[k];
  for (int k = 0; k < kSlots; ++k) n += types[k] != 0;
  mtirgo.w[kMuCount] = n;
  for (int k = 9; k < 28; ++k) mtlrgo.w[kMbTrack] = mtlrgo.w[kMbTrack] || types[k] != 0;
  track[r] = mtlrgo.w[kMbTrack];
  // A later command for the sequence replaces the earlier one.
  minint.w[kMiNcon] += n - count[r];
  count[r] = n;
  close_call();
  mtlink[kMlProc] = 0;
  if (!blank(names[0], 16)) {
    const std::string name(aatrim(names[0], 16));
    int number = 0;
    int32_t lb = 0;
    difind(kDirBank, name, number, lb);
    if (lb != 0 && IQ(lb + kCmProc) == 10 && IQ(lb + kCmSub) == 5) {
      mtlink[kMlProc] = lb;
      char fname[80];
      aafill(fname, 80, "CALL");
      int32_t stream = 0, e = 0;
      flopen(std::string_view(fname, 80), "SWFD", 0, 0, stream, e);
      mtirgo.w[kMuCall] = e == 0 ? stream : 0;
    } else {
      aafail("AASUBR", "\"" + name + "\" is not a subroutine.");
    }
  }
  mtlrgo.w[kMbRelative] = types[31] != 0;
  relative[r] = mtlrgo.w[kMbRelative];
  minint.w[kMiCovar] = minint.w[kMiCflag] = 0;
  wstack.top = wstack.reserve = 0;
}

void mtgwgt() { utgflt(refer[kRfCmd], 1, kSlots, &mtfrgo.w[kMgWeight]); }

// The mode's global state starts empty (called when a mode opens).
void mtuini() {
  count[0] = count[1] = 0;
  track[0] = track[1] = relative[0] = relative[1] = false;
  for (int k = kMuTypes; k < kMuCall; ++k) mtirgo.w[k] = 0;
  close_call();
}

// The output stream of the procedure is closed (ENDMATCH, in every case).
void mtuend() {
  close_call();
  mtlink[kMlProc] = 0;
}

void mtufun(bool fprint, int stage, int& icon, double* fvec, double& fsum) {
  const int total = count[0] + count[1];
  if (total <= 0) return;
  if (stage == 1) {
    icon = total;
    for (int k = 0; k < total; ++k) fvec[k] = 0.0;
    return;
  }
  if (stage != 3) return;
  const int r = dmatchi.w[kDmSeq] - 1;
  if (r < 0 || r > 1 || count[r] == 0) return;
  next = r == 1 ? count[0] : 0;
  const int first = next;
  const double* target = &mtfrgo.w[kMgTarget + kMgSlots * r];
  const double* weight = &mtfrgo.w[kMgWeight];
  double values[kSlots] = {0.0};
  double shown[kSlots];  // the target columns of the summary
  for (int k = 0; k < kSlots; ++k) shown[k] = target[k];
  auto residual = [&](int k, double f) {
    fvec[next++] = f;
    fsum += f * f;
  };
  bool lie = false;
  for (int k = 0; k < 9; ++k) lie = lie || active(r, k);
  if (lie) {
    // STATIC without printing: Q1, Q2, Q1', Q2', Q1'', Q2'', DQ1DE1,
    // DQ1DE2, DQ2DE2 from largo words 1, 2, 4, 5, 7, 8, 10, 11, 12.
    static constexpr int kLargo[9] = {0, 1, 3, 4, 6, 7, 9, 10, 11};
    const bool off[15] = {false};
    lmsilent = true;
    lastat(0.0, off);
    lmsilent = false;
    for (int k = 0; k < 9; ++k) {
      values[k] = largo.w[kLargo[k]];
      if (active(r, k)) residual(k, weight[k] * (values[k] - target[k]));
    }
  }
  if (track[r]) {
    trdynrun();
    for (int k = 9; k < 28; ++k) {
      const int w = kDynWord[k - 9];
      values[k] = w < 0 ? double(tridyn.w[kIdDone]) : trfdyn.w[w];
      if (relative[r] && k >= 16 && k <= 21) shown[k] = trfdyn.w[kFdStart + (k - 16)];
      if (active(r, k)) residual(k, weight[k] * (values[k] - shown[k]));
    }
  }
  if (active(r, 28)) {
    values[28] = formula();
    residual(28, weight[28] * (values[28] - target[28]));
  }
  if (!fprint) return;
  const int u = zunit.w[kZuPrint];
  int i = first;
  for (int k = 0; k < kSlots; ++k) {
    if (!active(r, k)) continue;
    const double f = fvec[i++];
    fio::write(u, "(t32,'GLOBAL'/t45,a,t56,1p,e12.6,4e16.6)",
               {std::string_view(kLabel[k]), weight[k], values[k], shown[k], shown[k], f * f});
  }
  close_call();
}
