// Main program of zoq64 and zoq32: start-up, the dictionary, the standard
// input, the end of the run. Exit status 0 for a normal end (also after
// statement errors), 2 for a failure at start-up, 7 for a full store or a
// fatal error.
#include <cstring>
#include <span>

#include "exchange/dz.h"
#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/rd.h"
#include "model/en.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "top/top.h"

namespace {

// Ends the run with status 2 after closing down through zend, as a normal end does. It does not
// return, so the code after each failed check can rely on the stream or version being good.
[[noreturn]] void abort_start(std::string_view text) {
  aafail("ZOQ", text);
  zend();
  zoqstop(2);
}

}  // namespace

int main() {
  fio::init();
  std::memset(header.c, ' ', sizeof header.c);
  aafill(header.c + kHdVersion, 8, "8.51/18");
  const int32_t list[1] = {-2};
  mtarvo(list);
  chinit();
  flinit();
  aafill(header.c + kHdSystem, 16, "Unix");
  timest(1.0e9f);
  zunit.w[kZuEcho] = zunit.w[kZuStdout];
  zunit.w[kZuStore] = zunit.w[kZuStdout];

  zunit.w[kZuPrint] = kPrintUnit;
  char fname[80];
  int ierr;
  flnset("print", fname, sizeof fname);
  fltext(std::string_view(fname, sizeof fname), "W", 0, kPrintUnit, ierr);
  if (ierr) abort_start("Unable to open PRINT stream -- Aborted.");

  // Only the first 80 characters, the ones TITLE fills, are blanked here. The version and system
  // fields written earlier are still needed by the banner and the dictionary check.
  std::memset(header.c, ' ', 80);
  datimh(header.c + kHdDate, header.c + kHdTime);
  fio::write(
      zunit.w[kZuEcho],
      "('1\"ZOQ\" Version ',a8,' ',a16/t51,a8,5x,a8/' '/' Input stream and message log:'/' ')",
      {std::string_view(header.c + kHdVersion, 8), std::string_view(header.c + kHdSystem, 16),
       std::string_view(header.c + kHdDate, 8), std::string_view(header.c + kHdTime, 8)});

  mzvers();
  aainit();
  tbinit(72);
  epinit();

  erdata.add = false;
  for (int k : {kOptInter, kOptEcho, kOptTrace, kOptWarn, kOptInfo, kOptVerify, kOptDebug, 10, 11})
    optlog.w[k] = false;
  optlog.w[kOptSymplec] = true;
  optlog.w[kOptRbarc] = true;
  status.w[kStPrompt] = 0;
  for (int& d : optint.w) d = 0;
  optflt.w[kOfCofact] = 1.0;
  tmcomm.sextscale = 1.0;

  aainfo("ZOQ", "Reading command dictionary.");
  // Making the dictionary the current input lets the same aamain loop that later reads the user's
  // statements load the command definitions first.
  zunit.w[kZuCur] = kDictUnit;
  flnset("dict", fname, sizeof fname);
  fltext(std::string_view(fname, sizeof fname), "R", 0, kDictUnit, ierr);
  if (ierr) abort_start("Unable to open DICT stream -- Aborted.");
  char version[4] = {' ', ' ', ' ', ' '};
  fio::read(kDictUnit, "(A4)", {fio::In(std::span<char>(version, 4))});
  // Only the first four characters count: "8.51" from "8.51/18" must match, so a dictionary stays
  // valid when just the part after the slash changes.
  if (std::memcmp(version, header.c + kHdVersion, 4) != 0)
    abort_start("Wrong version of dictionary -- Aborted.");
  aamain();
  if (fio::close(kDictUnit, true) != 0) abort_start("Unable to close DICT stream -- Aborted.");
  fltclo(kDictUnit);  // the stream table lists "dict" as closed from now on
  // The marks fall after the last dictionary definition and before the first user statement, so
  // they separate the two.
  dimark(kDirKey);
  dimark(kDirBank);

  // Echo, warnings and messages were off for the dictionary pass and are wanted from here on. The
  // prompt follows only when intrac reports an interactive session.
  optlog.w[kOptEcho] = optlog.w[kOptWarn] = optlog.w[kOptInfo] = true;
  optlog.w[kOptInter] = intrac();
  status.w[kStPrompt] = optlog.w[kOptInter] ? 1 : 0;
  zunit.w[kZuCur] = zunit.w[kZuStdin];
  aainfo("ZOQ", "Reading standard input file.");
  aamain();

  fio::close(72, false);
  zend();
  zoqstop(0);
}
