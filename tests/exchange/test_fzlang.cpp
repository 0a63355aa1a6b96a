// Store dump and load of the structure the command language builds at
// start: the directories and built-in keywords come back whole, the links
// other modules kept into the old banks become 0, and the names resolve
// again once the directory links are taken from the new root.
#include <gtest/gtest.h>

#include <vector>

#include "exchange/fz.h"
#include "exchange/fzint.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

// Identifiers, counts and data of every bank below the root, in walk order.
std::vector<int32_t> walk() {
  std::vector<int32_t> s, todo{LQ(1)};
  while (!todo.empty()) {
    int32_t l = todo.back();
    todo.pop_back();
    for (; l != 0; l = LQ(l)) {
      s.push_back(IQ(l + kBkId));
      s.push_back(IQ(l + kBkNl));
      for (int k = 1; k <= IQ(l + kBkNd); ++k) s.push_back(IQ(l + k));
      for (int k = IQ(l + kBkNs); k >= 1; --k)
        if (LQ(l - k) != 0) todo.push_back(LQ(l - k));
    }
  }
  return s;
}

TEST(FzLang, StartUpStructureRoundTrip) {
  zoqtest::start_bare();
  fzlink.base = 0;
  int before_num = 0;
  direfe(kDirKey, "KEYWORD", before_num);
  const double co[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(fio::open(33, "pooldump", fio::Status::Replace, fio::Form::Unformatted), 0);
  ASSERT_EQ(fzdump(33, "8.51/18", co), 0);
  fio::close(33);
  const std::vector<int32_t> before = walk();
  ASSERT_GT(before.size(), 100u);
  int32_t extra = 0;
  mzbook(2, extra, LQ(1), -1, "XTRA", 0, 0, 9, 2, 0);
  ASSERT_EQ(fio::open(33, "pooldump", fio::Status::Old, fio::Form::Unformatted), 0);
  double back[7];
  char fv[8];
  int check = -1;
  ASSERT_EQ(fzload(33, "8.51/18", back, check, fv), 0);
  fio::close(33);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(back[6], 7.0);
  EXPECT_EQ(walk(), before);
  // The old directory banks are gone: their links read 0 until restored.
  EXPECT_EQ(refer[kDirKey], 0);
  for (int k = 0; k < 4; ++k) refer[kDirKey + k] = LQ(LQ(1) - 1 - k);
  for (int k = 0; k < 4; ++k) refer[kDirBank + k] = LQ(LQ(1) - 5 - k);
  int num = 0;
  direfe(kDirKey, "KEYWORD", num);
  EXPECT_EQ(num, before_num);
}

}  // namespace
