// Conditions: a full store ends the run with the condition exit's error,
// then the end of run with the store map, the fatal report from ZTELL
// naming the store routines that were active, and "Program terminated.",
// with status 7; the flags of ztell's caller and of the program's exit.
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/store/test_mzfix.h"

namespace {
// The program's condition exit for these tests: the default behaviour, or
// (g_exit >= 0) leave that flag, or (g_exit == -2) leave the flag as given.
int g_exit = -1;
}  // namespace

void ztelus() {
  if (g_exit == -1) {
    fio::write(zunit.w[kZuEcho], "(1X,A)",
               {ztellc.w[kZtCond] == 99 ? "Dynamic store full --- terminated."
                                        : "TARVO call failed --- terminated."});
    ztellc.w[kZtFlag] = 3;
  } else if (g_exit >= 0) {
    ztellc.w[kZtFlag] = g_exit;
  }
}

namespace {

TEST(MzTell, FlagsOfTheExitAndTheCaller) {
  mz_fresh_store(200009);
  g_exit = 0;
  ztell(15, 0);  // returns
  EXPECT_EQ(IQUEST(kQuCode), 15);
  EXPECT_EQ(ztellc.w[kZtCond], 15);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The caller's larger flag counts; 2 is fatal through zfatam.
  EXPECT_EXIT({ ztell(15, 2); }, ::testing::ExitedWithCode(7),
              "Going to ZFATAL for EXIT VIA ZTELL\\.(.*)ZFATAL called from ZTELL");
  // Condition 19 defaults to 2 before the exit is asked.
  g_exit = -2;
  EXPECT_EXIT({ ztell(19, 0); }, ::testing::ExitedWithCode(7), "EXIT VIA ZTELL");
  g_exit = -1;
}

TEST(MzFullDeath, ErrorMapReportTerminated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LinkArea lk = mz_fresh_store(200009);
        for (;;) mzbook(2, lk[0], lk.at(0), 1, "FULL", 0, 0, 5000, 2, 0);
      },
      ::testing::ExitedWithCode(7),
      "Dynamic store full --- terminated\\.(.*)Map of store  0(.*)    2 QDIV2    1 1(.*)"
      "Going to ZFATAL for EXIT VIA ZTELL\\.(.*)ZFATAL called from ZTELL *\n +called from "
      "MZGAR1 *\n +called from MZLIFT *\n +called from MZBOOK *\n(.*)Current Store number =  "
      "0(.*)Program terminated\\.");
}

TEST(MzFullDeath, NeedReportsShortageWithoutEnding) {
  LinkArea lk = mz_fresh_store(200009);
  mzbook(2, lk[0], lk.at(0), 1, "A", 0, 0, 1000, 2, 0);
  mzneed(2, 1 << 26, "G");
  EXPECT_LT(IQUEST(11), 0);
  EXPECT_EQ(IQUEST(12), 1010);
  EXPECT_EQ(IQ(lk[0] + kBkNd), 1000);
}

}  // namespace
