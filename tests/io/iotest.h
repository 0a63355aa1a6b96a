// Helpers of the io tests: the message log of the language stand-ins, a
// fresh store with the table store started, and small file utilities.
#pragma once

#include <cstring>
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

#include <fstream>
#include <sstream>

#include "platform/fio.h"
#include "store/mz.h"

namespace iotest {
// A fresh store of last word `last` (the program's size by default), the
// table store started on it, messages cleared, option DOUBLE off.
inline void fresh_store(int32_t last = 56000009) {
  const int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, last / 10, last);
  tbcomm.lnk.base = 0;  // the arena was reset: register the link area again
  tbinit(72);
  log.clear();
  status = Status{};
  optlog.w[kOptDouble] = false;
  std::memset(header.c, ' ', sizeof header.c);
  std::memcpy(header.c, "a test run", 10);
  std::memcpy(header.c + kHdDate, "21/12/26", 8);
  std::memcpy(header.c + kHdTime, "17.30.00", 8);
  std::memcpy(header.c + kHdVersion, "8.51/18 ", 8);
  std::memcpy(header.c + kHdSystem, "Unix", 4);
  zunit.w[kZuEcho] = 6;
}

inline std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

inline std::string text_of(const std::string& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void put_file(const std::string& file, const std::string& text) {
  std::ofstream(file) << text;
}
}  // namespace iotest
