// The three ends of a run: zend (summary, store statistics), zabend
// (abnormal end), ztelus (the program's answer to a store condition), and
// zoqstop, which ends the process with its exit status.
#include "lang/aa.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "graphics/gx.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {
bool lost = false;  // a listing file closed earlier in the run failed
}  // namespace

void zlost() { lost = true; }

void zoqstop(int code) {
  fio::flush_all();
  // A cut listing is a failed run, whatever the commands did: its last
  // word goes to standard error, since the echo may be the stream that failed.
  if (code == 0 &&
      (lost || fio::error(zunit.w[kZuPrint]) != 0 || fio::error(zunit.w[kZuEcho]) != 0)) {
    std::fputs(" ZOQ.     *** Error *** The listing could not be written whole.\n", stderr);
    code = 7;
  }
  std::exit(code);
}

void zend() {
  if (status.w[kStGraph]) gxterm();
  zphase(-1);
  datimh(header.c + kHdDate, header.c + kHdTime);
  char* m = &message.l[0][0];
  std::span<char> buf(m, sizeof message.l);
  int n = 1;
  std::string_view date(header.c + kHdDate, 8), time(header.c + kHdTime, 8);
  if (status.w[kStWarn] || status.w[kStFail]) {
    fio::swrite(
        buf, "(i5,' Warning messages,'/i5,' Error messages.'/6x,'ZOQ terminated on ',a8,' at ',a8)",
        {status.w[kStWarn], status.w[kStFail], date, time}, 120);
    n = 3;
  } else {
    fio::swrite(buf, "(6x,'ZOQ terminated on ',a8,' at ',a8)", {date, time}, 120);
  }
  aainfo("ZEND", n, m);
  mzend();
}

void zabend() {
  zphase(-3);
  aafail("ZABEND", "Program terminated.");
  zoqstop(7);
}

void ztelus() {
  if (ztellc.w[kZtCond] == 99)
    aafail("ZTELUS", "Dynamic store full --- terminated.");
  else
    aafail("ZTELUS", "TARVO call failed --- terminated.");
  ztellc.w[kZtFlag] = 3;
}
