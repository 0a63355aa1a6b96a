// Test support: the command language started in-process (see langrun.h).
#include "tests/support/langrun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/rd.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "top/top.h"

namespace zoqtest {

// Starts the command language inside the test process and feeds it statements through its own
// command loop. run() writes the text to a file named by process id, so that test processes
// running side by side do not clash, opens it on unit 30, makes that the current input and calls
// aamain(). A start function must come first; start_language() then uses run() itself to read the
// dictionary.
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

namespace {

void start(bool streams) {
  const int32_t list[1] = {-2};
  mtarvo(list);
  chinit();
  if (streams) flinit();
  zunit.w[kZuEcho] = zunit.w[kZuStore] = zunit.w[kZuStdout];
  aainit();
}

}  // namespace

void start_bare() { start(false); }

void start_language(const char* dict) {
  start(true);
  if (dict == nullptr) return;
  std::ifstream d(dict);
  std::stringstream all;
  all << d.rdbuf();
  const std::string text = all.str();
  // Without a newline find() gives npos, npos + 1 wraps to 0, and the whole text is run.
  run(text.substr(text.find('\n') + 1));
}

void start_tables_quiet(bool echo) {
  constexpr int kNull = 78;
  tbinit(72);
  fio::open(kNull, "/dev/null", fio::Status::Unknown);
  zunit.w[kZuPrint] = kNull;
  // start() points the echo unit at standard output, so this has to come after it to last.
  if (echo) zunit.w[kZuEcho] = kNull;
}

int32_t bank(std::string_view name) {
  char key[16];
  aafill(key, 16, name);
  int num;
  int32_t lb;
  difind(kDirBank, std::string_view(key, 16), num, lb);
  return lb;
}

std::vector<std::string> take_lines(const std::string& file) {
  std::vector<std::string> out;
  FILE* f = std::fopen(file.c_str(), "r");
  char line[256];
  // A file that cannot be opened gives an empty result, and a line over 255 characters comes back
  // as several entries.
  while (f && std::fgets(line, sizeof line, f)) {
    std::string t = line;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    out.push_back(t);
  }
  if (f) std::fclose(f);
  std::remove(file.c_str());
  return out;
}

}  // namespace zoqtest
