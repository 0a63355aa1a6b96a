// Conditions and fatal errors of the store package: ztell (condition exit
// through the program's ztelus), zfatal / zfatam (the fatal report, then the
// program's zabend), zphase (operation and termination phases), zvautx, the
// routine trace and the fatal-error protocol of every store routine, and
// weak default exits ztelus, zend and zabend for programs and tests that do
// not supply their own.
#include "store/mz.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mzint.h"

namespace {

// Takes the bytes from the low end up, so 0x44434241 gives "ABCD". The result is four characters
// long whatever the bytes are, zero bytes included.
std::string text4(int32_t w) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char((uint32_t(w) >> (8 * i)) & 0xFF);
  return s;
}

// Units of the fatal report: standard output (or ECHO when it is 0), then
// ECHO again when different.
void report_units(int& first, int& second) {
  int echo = zunit.w[kZuEcho];
  int out = zunit.w[kZuStdout];
  first = out != 0 ? out : echo;
  second = (out != 0 && out != echo) ? echo : 0;
}

// The trace holds two words per name and depth counts words, so the innermost name starts at depth
// - 2. With depth 4 the report names the pair at 2, then the one at 0.
void dump(int unit) {
  int depth = mzca.ntrace;
  if (depth > 0) {
    int j = depth - 2;
    fio::write(unit, "(1X/' !!!!! ZFATAL called from ',2A4)",
               {text4(mzca.trace[j]), text4(mzca.trace[j + 1])});
    for (j -= 2; j >= 0; j -= 2)
      fio::write(unit, "(14X,'called from ',2A4)",
                 {text4(mzca.trace[j]), text4(mzca.trace[j + 1])});
  }
  int n = mzca.npar;
  if (n > 0) {
    fio::write(unit, "(1X/' !!!!! ZFATAL reached from ',2A4,'  for Case=',I3/1X)",
               {text4(IQUEST(kQuName)), text4(IQUEST(kQuName + 1)), mzca.ncase});
    // npar comes from the caller, so the second bound stops the listing at IQUEST(100) however
    // large it is.
    for (int k = kQuPar; k <= kQuPar - 1 + n && k <= 100; ++k) {
      int32_t w = IQUEST(k);
      // A top byte of 0 or 255 marks a small positive or negative integer, printed as a number
      // only: -5 is 0xFFFFFFFB. Other words may hold text, so their four characters are added.
      uint32_t top = uint32_t(w) >> 24;
      if (top != 0 && top != 255)
        fio::write(unit, "(10X,'IQUEST(',I2,') = ',I9,1X,Z16,1X,A6)",
                   {k, w, uint32_t(w), text4(w)});
      else
        fio::write(unit, "(10X,'IQUEST(',I2,') = ',I9,1X,Z16)", {k, w, uint32_t(w)});
    }
  }
  if (depth == 0 && n == 0) fio::write(unit, "(1X/' !!!!! ZFATAL reached.')");
  fio::write(unit, "(1X/10X,'Current Store number =',I3,'  (JQDIVI=',I2,')')",
             {mzcb.nstore < 0 ? 0 : mzcb.nstore, mzcb.jqdivi});
}

// Ends a fatal error raised while another is being handled. zfatal leaves nfatal at 1, so the
// first two re-entries count 2 and 3 and still print. From 4 on nothing is written, so a failure
// in the writing itself cannot loop.
[[noreturn]] void reentry_stop() {
  ++zstate.nfatal;
  if (zstate.nfatal <= 3) {
    int echo = zunit.w[kZuEcho];
    fio::write(echo, "(1X/' !!!!! Stop for re-entry to ZFATAL.')");
    if (zunit.w[kZuStdout] != 0 && zunit.w[kZuStdout] != echo)
      fio::write(zunit.w[kZuStdout], "(1X/' !!!!! Stop for re-entry to ZFATAL.')");
  }
  abend();
}

}  // namespace

Mzca mzca;

// Only the first eight characters count, four to each word; a name of four or fewer gets an empty
// second word.
void mztrace_push(const char* name) {
  std::string_view s(name);
  mztrace_push2(ztext(s.substr(0, 4)), ztext(s.size() > 4 ? s.substr(4, 4) : std::string_view()));
}

void mztrace_overflow(int32_t w1, int32_t w2) {
  // The 21st name is kept for the report, then the nesting is fatal.
  int d = mzca.ntrace;
  if (d + 2 <= 42) {
    mzca.trace[d] = w1;
    mzca.trace[d + 1] = w2;
  }
  mzca.ntrace = kTraceMax + 2;
  // With no parameters dump skips the "reached from" part, which would otherwise show IQUEST words
  // left by something else.
  mzca.npar = 0;
  zfatal();
}

// Expects the npar parameters to be in IQUEST from kQuPar on already, as mzfail puts them there.
void mzfailn(const char* routine, int ncase, int npar) {
  std::string_view s(routine);
  int32_t w1 = ztext(s.substr(0, 4));
  int32_t w2 = ztext(s.size() > 4 ? s.substr(4, 4) : std::string_view());
  int d = mzca.ntrace;
  // A routine that has traced itself is already on top and must not appear twice in the report.
  // The test d < 2 keeps the comparison from reading before the start of the trace.
  if (d < 2 || mzca.trace[d - 2] != w1 || mzca.trace[d - 1] != w2) mztrace_push(routine);
  IQUEST(kQuName) = w1;
  IQUEST(kQuName + 1) = w2;
  mzca.ncase = ncase;
  mzca.npar = npar;
  zfatal();
  // Reached only when the guard made zfatal return; callers rely on not getting control back.
  abend();
}

void mzfail(const char* routine, int ncase, std::initializer_list<int32_t> params) {
  int k = kQuPar;
  for (int32_t p : params) IQUEST(k++) = p;
  mzfailn(routine, ncase, int(params.size()));
}

void zfatal() {
  if (mzca.guard == 1234321) return;
  if (zstate.nfatal != 0) reentry_stop();
  // Set before any output, so that an error during the report or in zabend goes to reentry_stop
  // and not through a second report.
  zstate.nfatal = 1;
  int a, b;
  report_units(a, b);
  dump(a);
  if (b != 0) dump(b);
  fio::flush_all();
  mzca.ncase = 0;
  mzca.npar = 0;
  zabend();
  // A zabend that returns is treated like a re-entry, so zfatal does not return from here.
  reentry_stop();
}

void zfatam(std::string_view message) {
  if (mzca.guard == 1234321) return;
  if (zstate.nfatal <= 2) {
    // Raised during the writes so that a fatal error in them ends in reentry_stop, then lowered
    // again so that zfatal below still sees 0 and gives its full report.
    ++zstate.nfatal;
    int echo = zunit.w[kZuEcho];
    fio::write(echo, "(1X/' ZFATAM.  !!!!!  Going to ZFATAL for ',A)", {message});
    if (zunit.w[kZuStdout] != 0 && zunit.w[kZuStdout] != echo)
      fio::write(zunit.w[kZuStdout], "(1X/' ZFATAM.  !!!!!  Going to ZFATAL for ',A)", {message});
    --zstate.nfatal;
  }
  zfatal();
}

// Positive requests, and 0 taken as 1, enter the operation phase; negative ones terminate.
// Termination cannot be undone but may be requested again, and a lower number does more: -1 the
// mzwork call only, -2 also mzgarb, -3 also empties division 2.
void zphase(int request) {
  if (request == 0) request = 1;
  int phase = zstate.phase;
  if (request >= 0) {
    if (phase < 0) {
      if (zstate.loglevel >= -2)
        fio::write(zunit.w[kZuEcho],
                   "(1X/' !!!!! ZPHASE refuses to go back from Termination'    ,"
                   "' to Operation Phase',I5)",
                   {request});
      return;
    }
    if (phase == 0 && zstate.loglevel >= -1)
      fio::write(zunit.w[kZuEcho], "(1X/' ZPHASE.  Start Operation Phase',I5)", {request});
    zstate.phase = request;
    return;
  }
  if (phase >= 0 && zstate.loglevel >= -1)
    fio::write(zunit.w[kZuEcho], "(1X/' ZPHASE.  Start Termination Phase.')");
  if (zstate.loglevel >= -1)
    fio::write(zunit.w[kZuEcho], "(1X/' ZPHASE.  Termination mode',I5)", {request});
  // Set before the cleanup, so that a condition with flag 1 raised in it takes the fatal way in
  // ztell and not the restart.
  zstate.phase = -1;
  if (mzca.nstore < 0) return;
  MzTrace tr("ZPHASE");
  mzwork(0, 0, 0, -1);
  if (request <= -2) mzgarb(kSysDiv, 21);
  if (request <= -3) {
    for (int d = 2; d <= 2; ++d) {
      // Equal start and end leave the division with no words.
      mzcc.lqsta[d] = mzcc.lqend[d] = mzcc.lqsta[kSysDiv];
      ++mzcc.nredc[d];
    }
  }
}

void zvautx() {}

// The larger of the caller's flag and the one ztelus leaves decides: 0 returns, 1 asks for a
// restart, 2 is fatal, 3 or more ends through zend. ztelus can thus raise the caller's flag but
// not lower it: a call with 2 stays fatal even if ztelus stores 0.
void ztell(int condition, int flag) {
  ztellc.w[kZtCond] = condition;
  ztellc.w[kZtFlag] = flag;
  int caller = flag < 0 ? 0 : flag;
  IQUEST(kQuCode) = condition;
  int log = zstate.loglevel;
  if ((condition == 15 || condition == 99) && mzcb.log > log) log = mzcb.log;
  if (log > 0)
    fio::write(zunit.w[kZuEcho], "(' ZTELL.  ----   Called for Condition',I5,',',I4)",
               {ztellc.w[kZtCond], ztellc.w[kZtFlag]});
  // Preset in ztellc only, not in caller, so ztelus may still clear it when the call came with
  // flag 0.
  if (condition == 19 || condition == 61 || condition == 62) ztellc.w[kZtFlag] = 2;
  ztelus();
  int final = ztellc.w[kZtFlag] > caller ? ztellc.w[kZtFlag] : caller;
  if (final == 0) return;
  if (final == 1) {
    // No re-entry point is ever armed: qnexte only records the request.
    if (zstate.phase > 0) {
      mzca.ntrace = 0;
      qnexte();
      final = 3;
    } else {
      final = 2;
    }
  }
  if (final >= 3) {
    // Already negative here, so the zphase call in the default zend does not announce the start of
    // termination. Should zend return, control falls into the fatal exit below.
    zstate.phase = -2;
    zend();
  }
  mztrace_push("ZTELL");
  zfatam("EXIT VIA ZTELL.");
  abend();
}

// ------------------------------------------------------------ default exits
__attribute__((weak)) void ztelus() {
  if (ztellc.w[kZtCond] == 99)
    fio::write(zunit.w[kZuEcho], "(1X,A)", {"Dynamic store full --- terminated."});
  else
    fio::write(zunit.w[kZuEcho], "(1X,A)", {"TARVO call failed --- terminated."});
  // Flag 3 leads ztell to zend, an ordinary end without the fatal report.
  ztellc.w[kZtFlag] = 3;
}

__attribute__((weak)) void zend() {
  zphase(-1);
  mzend();
}

__attribute__((weak)) void zabend() {
  zphase(-3);
  fio::write(zunit.w[kZuEcho], "(1X,A)", {"Program terminated."});
  abend();
}
