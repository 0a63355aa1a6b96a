// A full store ends the run: the condition exit's error, then the end of
// run with the store map, the fatal report from ZTELL naming the store
// routines that were active, and "Program terminated.", with status 7.
#include "store/mz.h"
#include "tests/store/test_mzfix.h"

namespace {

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
  EXPECT_EQ(IQ(lk[0] - 1), 1000);
}

}  // namespace
