// Generated labels of body commands: the counter that would pass *999999*
// refuses the statement instead of repeating a label.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/mz.h"

namespace {

// Run the statements of text through the command loop (up to its STOP).
void run(const std::string& text) {
  std::string file = "label" + std::to_string(getpid()) + ".in";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  char name[80];
  aafill(name, 80, file);
  int ierr;
  fltext(std::string_view(name, 80), "R", 0, 30, ierr);
  ASSERT_EQ(ierr, 0);
  zunit.w[kZuCur] = 30;
  aamain();
  flclos(30, ierr);
  std::remove(file.c_str());
}

TEST(Label, CounterNeverWraps) {
  const int32_t list[1] = {-2};
  mtarvo(list);
  chinit();
  flinit();
  zunit.w[kZuEcho] = zunit.w[kZuStore] = zunit.w[kZuStdout];
  aainit();
  run("DO: KEYWORD, PR=10, SP=1, N=(I,), TIMES=(I,);\n"
      "ENDDO: KEYWORD, PR=10, SP=2;\n"
      "GC: KEYWORD, PR=11, SP=1;\n"
      "STOP: KEYWORD, PR=11, SP=3;\n"
      "STOP;\n");
  IQ(lroot() + 1) = 999998;
  const int fail = status.w[kStFail];
  run("L: DO, TIMES=1;\nGC;\nGC;\nENDDO;\nSTOP;\n");
  EXPECT_EQ(status.w[kStFail], fail + 1);
  EXPECT_EQ(IQ(lroot() + 1), 999999);
  int num;
  int32_t lb;
  difind(kDirBank, "GC      *999999*", num, lb);
  EXPECT_NE(lb, 0);
  // The body holds the one command stored.
  difind(kDirBank, "L               ", num, lb);
  ASSERT_NE(lb, 0);
  EXPECT_EQ(IQ(LQ(lb - 1) - 3), 2);
}

}  // namespace
