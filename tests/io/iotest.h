// Helpers of the io tests: the message log of the language stand-ins, a
// fresh store with the table store started, and small file utilities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/fl.h"
#include "io/iolang.h"
#include "io/tb.h"

namespace iotest {
extern std::vector<std::string> log;  // "E ROUT: line | line", "W ...", "I ..."

// True when some logged message contains text.
inline bool logged(std::string_view text) {
  for (auto& m : log)
    if (m.find(text) != std::string::npos) return true;
  return false;
}
}  // namespace iotest
