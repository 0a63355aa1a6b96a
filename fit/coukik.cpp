// Corrector and monitor activation (coukik, coumon, with the range
// callbacks cofkik and cofmon), and the closed-orbit guess command. The
// activation commands switch the active bits of DCOR banks and the
// orbit- and dispersion-valid bits of DMON banks; the guess command writes
// coesti and the automatic-update switch and needs no used line.
#include "fit/co.h"

#include <cstring>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "platform/fio.h"

namespace {

int32_t cmd() { return refer[kRfCmd]; }
int32_t line() { return refer[kRfLine]; }
int tcode(int j) { return j <= IQ(cmd() + kCmNval) ? IQ(cmd() + kCmCell * j + kCmType) : 0; }

// Banks changed per plane by the running activation command.
int counts[2];

// Check, range records, table; false on an error.
bool prepare(const char* rout) {
  int ierr = 0;
  lnchck(rout, ierr);
  if (ierr || !enready(rout)) return false;
  char lname[16], range[40];
  utbeam(line(), rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm], rngint.w[kRiSuper],
         lname, range);
  std::memcpy(rngchr.c, lname, 16);
  std::memcpy(rngchr.c + kRcRange, range, 40);
  cotble(status.w[kStErr]);
  return status.w[kStErr] == 0;
}

// Mode word of attribute 2 looked up in the table of n words (16
// characters each); an unknown one is warned about and treated as blank.
int mode(const char* rout, const char* words, int n) {
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(cmd(), 2, 2, name);
  const std::string_view m = aatrim(name, 16);
  if (m.empty() || m == " ") return 0;
  int k = 0;
  utlook(std::string_view(name, 16), words, n, k);
  if (k == 0) aawarn(rout, "Unknown value \"MODE = " + std::string(m) + "\" ignored.");
  return k;
}

void range_select(Ensfn fn, bool on) {
  char cls[16];
  std::memset(cls, ' ', 16);
  utgnam(cmd(), 4, 4, cls);
  char pat[512];
  std::memset(pat, ' ', 512);
  utgstr(cmd(), 5, 5, pat, 512);
  const int32_t lrang = tcode(3) == 81 ? LQ(cmd() - 3) : 0;
  int a1 = 0;
  bool done = false;
  ensrng(lrang, cls, aatrim(pat, 512), fn, a1, on ? 1 : 0, done);
}

void report(const char* rout, const char* what, bool on) {
  char lines[2][120];
  for (int k = 0; k < 2; ++k) {
    std::memset(lines[k], ' ', 120);
    const std::string fmt = std::string("(i8,' ") + what + "(s) " + (on ? "" : "de") +
                            "activated for plane ',a1,'.')";
    fio::swrite(std::span<char>(lines[k], 120), fmt, {counts[k], k == 0 ? "X" : "Y"});
  }
  aainfo(rout, 2, &lines[0][0]);
}

// The correction bank of position pos, 0 when there is none.
int32_t bank_at(int pos) {
  const int32_t lt = line() ? LQ(line() - kSqCotb) : 0;
  if (lt == 0 || pos < 1 || pos > IQ(lt + kBkNl)) return 0;
  return LQ(lt - pos);
}

}  // namespace

void cofkik(int pos, int&, int a2, int& eflag) {
  eflag = 0;
  const int32_t l = bank_at(pos);
  if (l == 0 || refer[kRfElem] == 0) return;
  const int isp = IQ(refer[kRfElem] + kCmSub);
  if (isp == kEcHkicker || isp == kEcKicker) {
    cosetb(l, kCoActive, a2 != 0);
    ++counts[0];
  }
  if (isp == kEcKicker || isp == kEcVkicker) {
    cosetb(l, kCoActive + 1, a2 != 0);
    ++counts[1];
  }
}

void cofmon(int pos, int&, int a2, int& eflag) {
  eflag = 0;
  const int32_t l = bank_at(pos);
  if (l == 0 || refer[kRfElem] == 0) return;
  const int isp = IQ(refer[kRfElem] + kCmSub);
  if (isp == kEcHmonitor || isp == kEcMonitor) {
    cosetb(l, kCoSet, a2 != 0);
    cosetb(l, kCoActive, a2 != 0);
    ++counts[0];
  }
  if (isp == kEcMonitor || isp == kEcVmonitor) {
    cosetb(l, kCoSet + 1, a2 != 0);
    cosetb(l, kCoActive + 1, a2 != 0);
    ++counts[1];
  }
}

void coukik() {
  if (!prepare("COUKIK")) return;
  bool on = false;
  utglog(cmd(), 1, 1, &on);
  counts[0] = counts[1] = 0;
  static const char kWords[3 * 16 + 1] = "ALL             USED            UNUSED          ";
  const int k = mode("COUKIK", kWords, 3);
  if (k == 0) {
    range_select(cofkik, on);
  } else {
    for (int plane = 1; plane <= 2; ++plane)
      for (int32_t l = LQ(line() - kSqCor); l != 0; l = LQ(l - kCbNext)) {
        if (!cobit(l, plane)) continue;
        const bool set = cobit(l, kCoSet + plane - 1);
        if ((k == 2 && !set) || (k == 3 && set)) continue;
        cosetb(l, kCoActive + plane - 1, on);
        ++counts[plane - 1];
      }
  }
  report("COUKIK", "corrector", on);
}

void coumon() {
  if (!prepare("COUMON")) return;
  bool on = false;
  utglog(cmd(), 1, 1, &on);
  counts[0] = counts[1] = 0;
  static const char kWords[16 + 1] = "ALL             ";
  const int k = mode("COUMON", kWords, 1);
  if (k == 0) {
    range_select(cofmon, on);
  } else {
    for (int plane = 1; plane <= 2; ++plane)
      for (int32_t l = LQ(line() - kSqMon); l != 0; l = LQ(l - kCbNext)) {
        if (!cobit(l, plane)) continue;
        cosetb(l, kCoSet + plane - 1, on);
        cosetb(l, kCoActive + plane - 1, on);
        ++counts[plane - 1];
      }
  }
  report("COUMON", "monitor", on);
}

void coguess() {
  double v[7];
  for (int k = 0; k < 6; ++k) v[k] = coesti.orbit[k];
  v[6] = coesti.tol;
  utgflt(cmd(), 1, 7, v);
  for (int k = 0; k < 6; ++k) coesti.orbit[k] = v[k];
  coesti.tol = v[6];
  bool autom = optlog.w[kOptKeepGuess];
  utglog(cmd(), 8, 8, &autom);
  optlog.w[kOptKeepGuess] = autom;
  fio::write(zunit.w[kZuEcho],
             "(' '/' New estimate for the closed orbit:'/1x,6f12.6/"
             "' New tolerance: ',1x,e16.6, '  automatic =', l2/' ')",
             {fio::arr(coesti.orbit, 6), coesti.tol, autom});
}
