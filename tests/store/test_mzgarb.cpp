// Garbage collection, relocation and wipes, and division selection: what
// a link reads after a collection, where the divisions end up, and the
// index decoding every store call relies on.
#include <vector>

#include "store/mz.h"
#include "store/mzint.h"
#include "tests/store/test_mzfix.h"

namespace {

class MzGarb : public ::testing::Test {
 protected:
  void SetUp() override { lk = mz_fresh_store(200009); }
  int32_t book(int slot, const char* id, int nd, int ixdiv = 2) {
    mzbook(ixdiv, lk[slot], lk.at(slot), 1, id, 2, 1, nd, 2, 0);
    return lk[slot];
  }
  LinkArea lk;  // words 0-7 structural, 8-15 reference
};

TEST_F(MzGarb, LiveBanksEndContiguousAtTheTop) {
  // From the top down: dead, live P, dead, live Q, dead.
  std::vector<int32_t> dead;
  int32_t d = 0;
  mzbook(2, d, 0, 2, "D1", 0, 0, 7, 2, 0);
  dead.push_back(d);
  book(0, "P", 3);
  mzbook(2, d, 0, 2, "D2", 0, 0, 20, 2, 0);
  dead.push_back(d);
  book(1, "Q", 4);
  mzbook(2, d, 0, 2, "D3", 0, 0, 1, 2, 0);
  dead.push_back(d);
  for (int32_t x : dead) mzdrop(0, x, "");
  int32_t end = mzcc.lqend[2];
  int32_t sta = mzcc.lqsta[2];
  IQ(lk[0] + 3) = 333;
  IQ(lk[1] + 4) = 444;
  LQ(lk[1] - 2) = lk[0];  // Q's reference link to P
  mzgarb(2, 0);
  EXPECT_EQ(mzcc.ngarbu[2], 1);
  EXPECT_EQ(mzcc.lqend[2], end);
  EXPECT_EQ(mzcc.lqsta[2], sta + 17 + 30 + 11);
  // P (15 words) against the top, Q (16 words) right below it.
  EXPECT_EQ(mz_first(lk[0]) & 0xFFFF, 14);
  EXPECT_EQ(lk[0] + 3 + 9, end);
  EXPECT_EQ(lk[1] + 4 + 9, lk[0] - 3);
  EXPECT_EQ(IQ(lk[0] + 3), 333);
  EXPECT_EQ(IQ(lk[1] + 4), 444);
  EXPECT_EQ(LQ(lk[1] - 2), lk[0]);
  EXPECT_EQ(LQ(lk[0] + kBkOrig), lk.at(0));
  EXPECT_EQ(mzcc.lqsta[2], mzbfirst(lk[1]));
}

TEST_F(MzGarb, LinksToDroppedBanks) {
  // Chain at structural word 0: A -> B -> C; at word 1: X -> Y (Y live).
  int32_t a = 0, b = 0, c = 0;
  book(0, "C", 1);
  c = lk[0];
  book(0, "B", 1);
  b = lk[0];
  book(0, "A", 1);
  a = lk[0];
  book(1, "Y", 1);
  book(1, "X", 1);
  int32_t x = lk[1];
  lk[8] = b;      // reference word to a dropped bank
  lk[9] = c;      // reference word to a live bank
  LQ(x - 2) = b;  // reference link of a bank
  // Drop A and B by flags only, as a stale structure would hold them.
  mzflag(0, a, kBitDropped, "");
  mzflag(0, b, kBitDropped, "");
  mzdrop(0, x, "");  // word 1 now holds Y
  mzgarb(2, 0);
  EXPECT_EQ(IQ(lk[0] + kBkId), ztext("C"));  // structural word followed A, B
  EXPECT_EQ(lk[8], 0);
  EXPECT_EQ(lk[9], lk[0]);
  EXPECT_EQ(IQ(lk[1] + kBkId), ztext("Y"));
  EXPECT_EQ(LQ(lk[0] + kBkOrig), lk.at(0));
  // A next link to a dropped last bank becomes 0.
  book(2, "U", 1);
  int32_t v = 0;
  mzbook(2, v, lk[2], 0, "V", 0, 0, 1, 2, 0);
  mzflag(0, v, kBitDropped, "");
  mzgarb(2, 0);
  EXPECT_EQ(LQ(lk[2]), 0);
}

TEST_F(MzGarb, WipeDivisionOne) {
  int32_t one = book(0, "ONE", 5, 1);
  book(1, "TWO", 5);
  LQ(lk[1] - 2) = one;
  lk[8] = one;
  int32_t sta1 = mzcc.lqsta[1];
  mzwipe(1);
  EXPECT_EQ(lk[0], 0);
  EXPECT_EQ(lk[8], 0);
  EXPECT_EQ(LQ(lk[1] - 2), 0);
  EXPECT_EQ(mzcc.lqsta[1], sta1);
  EXPECT_EQ(mzcc.lqend[1], sta1);
  EXPECT_EQ(mzcc.nwipe[1], 1);
  EXPECT_EQ(mzcc.nwipe[2], 0);
  // mzwipe(0) empties both user divisions.
  book(2, "AGAIN", 1, 1);
  mzwipe(0);
  EXPECT_EQ(lk[1], 0);
  EXPECT_EQ(lk[2], 0);
  EXPECT_EQ(mzcc.lqsta[2], mzcc.lqend[2]);
}

TEST_F(MzGarb, AllDroppedBehavesAsWipe) {
  book(0, "A", 5);
  book(1, "B", 5);
  int32_t end = mzcc.lqend[2];
  mzdrop(0, lk[0], "");
  mzdrop(0, lk[1], "");
  mzgarb(2, 0);
  EXPECT_EQ(mzcc.lqsta[2], end);
  EXPECT_EQ(mzcc.lqend[2], end);
}

TEST_F(MzGarb, WorkingSpaceLinkClearedByAutomaticCollection) {
  mzwork(0, 11, 40, 0);  // links LQ(9), LQ(10); data up to 40
  int32_t one = book(0, "ONE", 5, 1);
  LQ(9) = one;
  LQ(10) = 30;  // a link into the working-space data
  // Fill division 2 so that the next booking must collect.
  int32_t big = 0;
  book(2, "LIVE", 3);
  mzbook(2, big, 0, 2, "BIG", 0, 0, 1000, 2, 0);
  mzdrop(0, big, "");
  mzcb.jqdivi = 2;
  mzresv();
  int32_t rest = mzcb.reserve;
  mzbook(2, lk[1], lk.at(1), 1, "FILL", 0, 0, rest - 9, 2, 0);
  EXPECT_EQ(mzcc.ngarba[2], 1);
  EXPECT_EQ(LQ(10), 0);
  EXPECT_EQ(LQ(9), lk[0]);
  mzwork(0, 0, 0, -1);
}

TEST_F(MzGarb, PartialPassesGiveTheSameResult) {
  // The same history with a roomy and with a tiny relocation table.
  auto run = [&](int32_t cap) {
    lk = mz_fresh_store(200009);
    mzgtabcap(cap);
    for (int k = 0; k < 300; ++k) {
      int slot = k % 8;
      mzbook(slot < 3 ? 1 : 2, lk[slot], lk.at(slot), 1, "B", 2, 1, 1 + k % 7, 2, 0);
      IQ(lk[slot] + 1) = k;
      if (k % 5 == 1) LQ(lk[slot] - 2) = lk[(slot + 3) % 8];
      if (k % 3 == 2) mzdrop(0, lk[(slot + 5) % 8], "");
    }
    mzgarb(mzixco(1, 2, 0, 0), 0);
    std::vector<int32_t> out;
    for (int d : {1, 2}) {
      out.push_back(mzcc.lqsta[d]);
      out.push_back(mzcc.lqend[d]);
    }
    for (int32_t k = mzcc.lqsta[1] - 1; k < mzcc.lqend[2]; ++k)
      if (k < mzcc.lqend[1] || k >= mzcc.lqsta[2]) out.push_back(LQ(k));
    for (int s = 0; s < 16; ++s) out.push_back(lk[s]);
    mzgtabcap(0);
    return out;
  };
  std::vector<int32_t> a = run(0);
  std::vector<int32_t> b = run(4);
  EXPECT_EQ(a, b);
}

TEST(MzGarbSystem, SystemDivisionShiftsDivisionTwo) {
  LinkArea lk = mz_fresh_store(200009);
  mzbook(2, lk[0], lk.at(0), 1, "D2", 0, 0, 50, 2, 0);
  IQ(lk[0] + 50) = 5050;
  int32_t end2 = mzcc.lqend[2];
  // Each registration beyond 20 entries grows SYSL by 100 words; the free
  // reserve of 289 words lasts two growths.
  std::string name = "/A/";
  int32_t lsysl = lsys(kSlSysl);
  (void)lsysl;
  for (int k = 0; k < 17 + 4 * 20; ++k) {
    name[1] = char('A' + k % 26);
    name += char('a' + k / 26);
    mzlink(0, name.substr(0, 8), 0, 1);
    name = "/A/";
  }
  EXPECT_LT(mzcc.lqend[2], end2);
  int32_t shift = end2 - mzcc.lqend[2];
  // Shortage plus max(24, size / 8): at least 24 words per shift.
  EXPECT_GE(shift, 24);
  EXPECT_EQ(IQ(lk[0] + 50), 5050);
  EXPECT_EQ(lk[0] + 50 + 9, mzcc.lqend[2]);
  EXPECT_EQ(IQ(lsys(kSlSysl) + kBkNd), 101 + 4 * 100);
  EXPECT_EQ(mzcc.lqsta[20], lsys(kSlSysl) - 1);
  EXPECT_GT(mzcc.ngarba[20], 0);
}

// ---------------------------------------------------------------- selection
TEST(MzSelect, IndexDecoding) {
  mz_fresh_store(200009);
  mzsdiv(24, 0);
  EXPECT_EQ(mzcb.jqdivi, 20);
  mzsdiv(24, 7);
  EXPECT_EQ(mzcb.jqdivi, 20);
  mzsdiv(21, 0);
  EXPECT_EQ(mzcb.jqdivi, 0);
  int32_t ix = mzixco(22, 23, 0, 0);
  EXPECT_EQ(uint32_t(ix), (1u << 30) | (1u << 21) | (1u << 22));
  EXPECT_EQ(mzdvac(ix), 0);
  EXPECT_EQ(mzdvac(0), 0);
  EXPECT_EQ(mzdvac(21), 3);
  EXPECT_EQ(mzdvac(24), 1 << 19);
  EXPECT_EQ(mzdvac(mzixco(1, 24, 0, 0)), 1 | (1 << 19));
  EXPECT_EQ(mzfdiv(0, mzcc.lqend[1] + 500), 0);
  int32_t l = 0;
  mzbook(2, l, 0, 2, "X", 0, 0, 10, 2, 0);
  EXPECT_EQ(mzfdiv(0, l), 2);
  mzchls(0, l + 3);
  EXPECT_EQ(mzcn.w[kCnVerdict], 7);
  mzchls(0, mzcc.lqstor + 5);
  EXPECT_EQ(mzcn.w[kCnVerdict], -7);
  mzchls(0, l);
  EXPECT_EQ(mzcn.w[kCnVerdict], 0);
  EXPECT_EQ(mzcn.w[kCnNext], l + 19);
}

TEST(MzSelectDeath, BadIndices) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mz_fresh_store(200009);
        mzsdiv(21, 7);
      },
      ::testing::ExitedWithCode(7), "MZSDIV +for Case= +3");
  EXPECT_EXIT(
      {
        mz_fresh_store(200009);
        mzsdiv(3 << 26, -7);
      },
      ::testing::ExitedWithCode(7), "MZSDIV +for Case= +1");
}

}  // namespace
