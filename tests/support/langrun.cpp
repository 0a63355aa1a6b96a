// Test support: the command language started in-process (see langrun.h).
#include "tests/support/langrun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/rd.h"
#include "store/mz.h"

namespace zoqtest {

void run(const std::string& text, bool split) {
  const std::string file = "statements" + std::to_string(getpid()) + ".in";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (char c : text) {
    std::fputc(c, f);
    if (split && c == ';') std::fputc('\n', f);
  }
  std::fclose(f);
  char name[80];
  aafill(name, 80, file);
  int32_t ierr = 0;
  fltext(std::string_view(name, 80), "R", 0, 30, ierr);
  ASSERT_EQ(ierr, 0);
  zunit.w[kZuCur] = 30;
  aamain();
  flclos(30, ierr);
  std::remove(file.c_str());
}

void start_language(const char* dict) {
  const int32_t list[1] = {-2};
  mtarvo(list);
  chinit();
  flinit();
  zunit.w[kZuEcho] = zunit.w[kZuStore] = zunit.w[kZuStdout];
  aainit();
  if (dict == nullptr) return;
  std::ifstream d(dict);
  std::stringstream all;
  all << d.rdbuf();
  const std::string text = all.str();
  run(text.substr(text.find('\n') + 1));
}

}  // namespace zoqtest
