// flcsys: the shell command. Attribute 1 (up to 512 characters) is kept
// from one shell command to the next, so an omitted text runs the previous
// command again. systemf flushes every output unit before the shell runs,
// so our listing and the command's own output come in the order written;
// when the run is not interactive the command reads /dev/null, not the
// rest of our input.
#include "io/fl.h"

#include <cstring>

#include "io/iolang.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/kernel.h"

namespace {

constexpr int kCommand = 512;
char command[kCommand];
bool started = false;

}  // namespace

void flcsys() {
  if (!started) {
    std::memset(command, ' ', sizeof command);
    started = true;
  }
  // A longer text would run cut: refuse it and keep the previous command.
  const int32_t lc = refer[kRfCmd];
  if (IQ(lc + kCmCell * 1 + kCmType) == 61 && IQ(lc + kCmCell * 1 + kCmVal) > kCommand) {
    aafail("FLCSYS", "Command text longer than 512 characters --- not run.");
    return;
  }
  utgstr(refer[kRfCmd], 1, 1, command, kCommand);
  if (systemf(aatrim(command, kCommand)) != 0)
    aawarn("FLCSYS", "System call failed.");
  else
    aainfo("FLCSYS", "System call completed.");
}
