// Store layout, booking, link areas, the working space, push, drop, flag
// and copy: the cases where a wrong word would corrupt the structure.
#include <string>

#include "store/mz.h"
#include "store/mzint.h"
#include "tests/store/test_mzfix.h"

namespace {

// The program's store: positions fixed by the layout (hand-computed from
// the word counts: 56,000,010 words, store end 56,000,006, division 2 400
// words below it, SYSL of 111 words at the top).
TEST(MzLayout, StartUpPositions) {
  mz_fresh_store();
  mzvers();
  EXPECT_EQ(IQUEST(kQuCode), 37900);
  // Division 1 is empty at start-up, so its start and end are both 9, just past the eight link
  // words 1 to 8 that the qwsp entry below describes.
  EXPECT_EQ(mzcc.lqsta[1], 9);
  EXPECT_EQ(mzcc.lqend[1], 9);
  EXPECT_EQ(mzcc.lqsta[2], 55999606);
  EXPECT_EQ(mzcc.lqend[2], 55999606);
  EXPECT_EQ(mzcc.lqend[20], 56000006);
  // The table has 101 data words and no links, so the bank takes 101 + 10 = 111 words and starts
  // at 56000006 - 111 = 55999895. Its address is one higher, because only the first word lies
  // below it.
  EXPECT_EQ(mzcc.lqsta[20], 55999895);
  int32_t lsysl = 55999896;
  EXPECT_EQ(IQ(lsysl + kBkId), ztext("SYSL"));
  EXPECT_EQ(IQ(lsysl + kBkNd), 101);
  EXPECT_EQ(mz_first(lsysl), (2 << 16) | 12);
  // Entries qwsp, system and the fixture's area.
  EXPECT_EQ(IQ(lsysl + 1), 16);
  // Each table entry takes five words: start, first word past the area, number of structural
  // links, and the name in two words. Three entries plus the counter in word 1 make the 16 above.
  // The second entry fills words 7 to 11, so word 9 is its structural count and word 10 begins its
  // name.
  EXPECT_EQ(IQ(lsysl + 2), 1);
  EXPECT_EQ(IQ(lsysl + 3), 9);
  EXPECT_EQ(IQ(lsysl + 4), 8);
  EXPECT_EQ(IQ(lsysl + 5), ztext("qwsp"));
  EXPECT_EQ(IQ(lsysl + 9), 10);
  EXPECT_EQ(IQ(lsysl + 10), ztext("syst"));
  // Two guard words lie at each end of the store and must still hold the fill pattern after
  // start-up.
  EXPECT_EQ(store[0], kFillWord);
  EXPECT_EQ(store[1], kFillWord);
  EXPECT_EQ(store[56000008], kFillWord);
  EXPECT_EQ(store[56000009], kFillWord);
  EXPECT_EQ(mzcb.name[0], ztext("/ /"));
  EXPECT_EQ(mzcb.name[1], ztext(""));
}

// izbcd numbers letters from 1, digits from 27 and lower case from 65, with 96 for characters it
// has no code for. char(200) is negative where char is signed, so it also checks that the lookup
// does not index below the table.
TEST(MzLayout, CharacterTables) {
  mz_fresh_store(20009);
  EXPECT_EQ(izbcd('A'), 1);
  EXPECT_EQ(izbcd('0'), 27);
  EXPECT_EQ(izbcd(' '), 45);
  EXPECT_EQ(izbcd('%'), 64);
  EXPECT_EQ(izbcd('a'), 65);
  EXPECT_EQ(izbcd('\0'), 96);
  EXPECT_EQ(izbcd(char(200)), 96);
  EXPECT_EQ(zceta.w[kCeSix + 'a'], 1);
  EXPECT_EQ(zceta.w[kCeSix + '~'], 57);
  EXPECT_EQ(zceta.w[kCeSix + '%'], 51);
  EXPECT_EQ(zbcd.w[kBcBlankByte], 32);
}

// ---------------------------------------------------------------- booking
class MzBook : public ::testing::Test {
 protected:
  void SetUp() override { lk = mz_fresh_store(200009); }
  LinkArea lk;
};

// Bias 1 books in front of the chain held by a link variable. The origin of a bank is the address
// of the word that points to it: the link variable for the first bank, the next word of the
// predecessor for a later one. Booking BBBB therefore has to rewrite the origin of AAAA.
TEST_F(MzBook, LinkVariableChains) {
  int32_t l1 = 0, l2 = 0;
  mzbook(2, l1, lk.at(0), 1, "AAAA", 0, 0, 3, 2, 0);
  EXPECT_EQ(lk[0], l1);
  EXPECT_EQ(IQ(l1 + kBkIdn), 1);
  EXPECT_EQ(LQ(l1 + kBkOrig), lk.at(0));
  EXPECT_EQ(LQ(l1 + kBkUp), 0);
  mzbook(2, l2, lk.at(0), 1, "BBBB", 0, 0, 3, 2, 0);
  EXPECT_EQ(lk[0], l2);
  EXPECT_EQ(IQ(l2 + kBkIdn), 2);
  EXPECT_EQ(LQ(l2), l1);
  EXPECT_EQ(LQ(l1 + kBkOrig), l2);
  EXPECT_EQ(LQ(l2 + kBkOrig), lk.at(0));
  // Output and support the same word, as the program books heads.
  mzbook(2, lk[1], lk.at(1), 1, "CCCC", 0, 0, 0, 2, 0);
  EXPECT_NE(lk[1], 0);
  EXPECT_EQ(LQ(lk[1] + kBkOrig), lk.at(1));
}

// A negative bias hangs the bank on that structural link of the supporting bank. On an empty link
// the IDN is the link number, here 3; otherwise it is the IDN of the former first bank plus 1,
// here 4.
TEST_F(MzBook, StructuralLinksAndIdn) {
  int32_t top = 0, a = 0, b = 0, c = 0;
  mzbook(2, top, lk.at(0), 1, "TOP", 4, 3, 5, 2, 0);
  mzbook(2, a, top, -3, "A", 0, 0, 1, 2, 0);
  EXPECT_EQ(IQ(a + kBkIdn), 3);
  EXPECT_EQ(LQ(top - 3), a);
  EXPECT_EQ(LQ(a + kBkUp), top);
  EXPECT_EQ(LQ(a + kBkOrig), top - 3);
  mzbook(2, b, top, -3, "B", 0, 0, 1, 2, 0);
  EXPECT_EQ(IQ(b + kBkIdn), 4);
  EXPECT_EQ(LQ(b), a);
  EXPECT_EQ(LQ(a + kBkOrig), b);
  // After a bank without a next: IDN of the bank + 1, same up.
  mzbook(2, c, a, 0, "C", 0, 0, 1, 2, 0);
  // The chain now reads B, A, C. C gets 3 + 1 = 4, the same IDN as B, so the IDN need not be
  // unique within a chain.
  EXPECT_EQ(IQ(c + kBkIdn), IQ(a + kBkIdn) + 1);
  EXPECT_EQ(LQ(a), c);
  EXPECT_EQ(LQ(c + kBkOrig), a);
  EXPECT_EQ(LQ(c + kBkUp), top);
  EXPECT_EQ(IQ(a + kBkId), ztext("A"));
}

TEST_F(MzBook, SizesZeroingAndDivision) {
  int32_t l = 0;
  int32_t before = mzcc.lqsta[2];
  mzbook(0, l, 0, 2, "E", 0, 0, 0, 7, 0);
  EXPECT_EQ(mzcc.lqsta[2], before - 10);  // 10 words, in division 2
  // The upper half of the first word holds the I/O form 7, the lower half the number of links plus
  // the number of I/O words plus 12.
  EXPECT_EQ(mz_first(l), 7 * 65536 + 12);
  // Bias 2 books a bank that stands alone: nothing supports it, so its origin is 0 and its IDN
  // starts at 1.
  EXPECT_EQ(LQ(l + kBkOrig), 0);
  EXPECT_EQ(IQ(l + kBkIdn), 1);
  // NZERO -1 keeps the words that lay in the gap; links and header zeroed.
  int32_t lq = mzcc.lqsta[2];
  // The bank booked next needs 2 + 8 + 10 = 20 words, so it lies wholly within these 30 marked
  // words and any word left alone reads 777.
  for (int k = 1; k <= 30; ++k) LQ(lq - k) = 777;
  int32_t m = 0;
  mzbook(2, m, 0, 2, "DAT", 2, 1, 8, 2, -1);
  EXPECT_EQ(IQ(m + 1), 777);
  EXPECT_EQ(IQ(m + 8), 777);
  EXPECT_EQ(LQ(m - 1), 0);
  EXPECT_EQ(LQ(m - 2), 0);
  EXPECT_EQ(IQ(m), 0);
  for (int k = 1; k <= 30; ++k) LQ(mzcc.lqsta[2] - k) = 777;
  int32_t n = 0;
  mzbook(2, n, 0, 2, "DAT", 0, 0, 8, 2, 3);
  // NZERO 3 clears data words 1 to 3 only; word 4 keeps its mark.
  EXPECT_EQ(IQ(n + 3), 0);
  EXPECT_EQ(IQ(n + 4), 777);
  // Division 1 grows upward from its start.
  int32_t d1 = 0;
  mzbook(1, d1, 0, 2, "ONE", 1, 1, 2, 2, 0);
  EXPECT_EQ(mz_first(d1) & 0xFFFF, 13);
  // The first word is at 9 and the single link at 10, which puts the bank address at 11.
  EXPECT_EQ(d1, 9 + 2);
  EXPECT_EQ(mzcc.lqend[1], 9 + 13);
  // Division 0 follows the supporting bank.
  int32_t e = 0;
  mzbook(0, e, d1, -1, "DEP", 0, 0, 1, 2, 0);
  EXPECT_EQ(mzfdiv(0, e), 1);
  // Identifier: first 4 characters; empty gives "?".
  int32_t f = 0, g = 0;
  mzbook(2, f, 0, 2, "LONGNAME", 0, 0, 0, 2, 0);
  mzbook(2, g, 0, 2, "", 0, 0, 0, 2, 0);
  EXPECT_EQ(IQ(f + kBkId), ztext("LONG"));
  EXPECT_EQ(IQ(g + kBkId), ztext("?"));
}

// Without option "G" a shortage is only reported: IQUEST(11) goes negative, nothing is counted as
// recoverable in IQUEST(12), and no collection runs.
TEST_F(MzBook, NeedWithoutCollection) {
  mzresv();
  mzneed(2, 1 << 28, "");
  EXPECT_LT(IQUEST(11), 0);
  EXPECT_EQ(IQUEST(12), 0);
  EXPECT_EQ(mzcc.ngarba[2], 0);
  mzneed(2, 100, "");
  // What remains is the gap between the two divisions, less the 164 words that must stay free
  // between them, less the 100 requested.
  EXPECT_EQ(IQUEST(11), mzcc.lqsta[2] - mzcc.lqend[1] - 164 - 100);
}

TEST_F(MzBook, CodedCharacteristicWithIoWords) {
  // Form 1, NIO 2: bits 7-11 = 3, bits 12-16 = 2.
  int32_t ioch[3] = {1 | (3 << 6) | (2 << 11), 0x1234, 0x5678};
  int32_t l = 0;
  mzbook(2, l, 0, 2, "IOW", 1, 0, 4, ioch, 0);
  EXPECT_EQ((IQ(l) >> (kBitNio - 1)) & kNioMask, 2);
  // Below the bank address lie one link, two I/O words and the first word itself, with the I/O
  // words directly after the first word.
  int32_t first = l - 1 - 2 - 1;
  EXPECT_EQ(LQ(first) & 0xFFFF, 2 + 1 + 12);
  EXPECT_EQ(LQ(first + 1), 0x1234);
  EXPECT_EQ(LQ(first + 2), 0x5678);
  mzchls(0, l);
  EXPECT_EQ(mzcn.w[kCnVerdict], 0);
  // Starting from the first word alone, mzchln must find the bank address past the I/O words: the
  // low half is 15, and l is first + 15 - 11 = first + 4.
  mzchln(0, first);
  EXPECT_EQ(mzcn.w[kCnVerdict], 0);
  EXPECT_EQ(mzcn.w[kCnL], l);
}

// ---------------------------------------------------------------- link areas, working space
TEST(MzLink, RegistrationForms) {
  mz_fresh_store(200009);
  int32_t base = mzarea(43);
  // Non-zero contents show that registration itself clears the area, which the loop below checks.
  // A stale value would otherwise be taken for a link.
  for (int k = 0; k < 43; ++k) LQ(base + k) = 5;
  mzlink(0, "/REFER/", base, base, base + 42);
  int32_t lsysl = lsys(kSlSysl);
  int32_t used = IQ(lsysl + 1);
  EXPECT_EQ(IQ(lsysl + used - 4), base);
  // The stored end is exclusive: the last word is base + 42, the entry holds base + 43. The 0
  // after it means that all 43 words are reference links.
  EXPECT_EQ(IQ(lsysl + used - 3), base + 43);
  EXPECT_EQ(IQ(lsysl + used - 2), 0);
  EXPECT_EQ(IQ(lsysl + used - 1), ztext("/REF"));
  EXPECT_EQ(IQ(lsysl + used), ztext("ER/"));
  for (int k = 0; k < 43; ++k) EXPECT_EQ(LQ(base + k), 0);
  int32_t b6 = mzarea(6);
  // The far end is given by the fourth argument here, and the start is repeated as the fifth. This
  // makes all six words structural.
  mzlink(0, "/PA3LNK/", b6, b6 + 5, b6);
  used = IQ(lsysl + 1);
  EXPECT_EQ(IQ(lsysl + used - 3), b6 + 6);
  EXPECT_EQ(IQ(lsysl + used - 2), 6);
}

TEST(MzLink, TableGrowsAfterTwentyEntries) {
  mz_fresh_store(200009);  // 3 entries: qwsp, system, /TESTLK/
  int32_t lsysl = lsys(kSlSysl);
  std::string name = "/A00/";
  for (int k = 0; k < 17; ++k) {
    name[2] = char('A' + k);
    mzlink(0, name, 0, 2);
  }
  // The counter and 20 entries of five words fill 1 + 100 = 101 data words exactly, so the table
  // has not moved yet.
  EXPECT_EQ(lsys(kSlSysl), lsysl);  // 20 entries fit
  EXPECT_EQ(IQ(lsysl + kBkNd), 101);
  mzlink(0, "/LAST/", 0, 1);
  // The table bank may move when it grows, so its address must be fetched again; the old lsysl is
  // stale. Entry 21 begins at data word 2 + 5 * 20 = 102, with its name at 105.
  int32_t moved = lsys(kSlSysl);
  EXPECT_EQ(IQ(moved + kBkNd), 201);
  EXPECT_EQ(IQ(moved + 1), 106);
  EXPECT_EQ(IQ(moved + 5), ztext("qwsp"));
  EXPECT_EQ(IQ(moved + 2 + 5 * 20 + 3), ztext("/LAS"));
}

TEST(MzLinkDeath, TwiceAndBadWork) {
  // In this style the child process runs the test binary afresh, so each statement builds its own
  // store before the fatal call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mz_fresh_store(200009);
        int32_t b = mzarea(4);
        mzlink(0, "/X/", b, b, b + 3);
        mzlink(0, "/X/", b, b, b + 3);
      },
      ::testing::ExitedWithCode(7), "MZLINK");
  EXPECT_EXIT(
      {
        mz_fresh_store(200009);
        mzwork(0, 9, 100, 5);
      },
      ::testing::ExitedWithCode(7), "MZWORK");
}

TEST(MzWork, SetAndEmpty) {
  LinkArea lk = mz_fresh_store(200009);
  mzwork(0, 9, 1000, 2);
  // Word 1000 is the last word of the working space, so division 1, still empty, starts right
  // after it.
  EXPECT_EQ(mzcc.lqsta[1], 1001);
  EXPECT_EQ(mzcc.lqend[1], 1001);
  mzwork(0, 0, 0, -1);
  EXPECT_EQ(mzcc.lqsta[1], 9);
  EXPECT_EQ(mzcb.nqlink, 8);
  // Work stack: doubles 1..top fit below division 1.
  wstack = Wstack{0, 0};
  wsneed(100);
  EXPECT_EQ(wstack.reserve, 100);
  EXPECT_GT(mzcc.lqsta[1], 9 + 200);
  // QD is indexed in words: double k starts at word 2k - 1, so the 100th lies at 199 and also
  // takes word 200.
  QD(2 * 100 - 1) = 3.25;
  EXPECT_EQ(double(QD(199)), 3.25);
  mzwork(0, 0, 0, -1);
  (void)lk;
}

TEST(MzWork, GrowingIntoDivisionTwoCollects) {
  LinkArea lk = mz_fresh_store(200009);
  // Live and dead banks in division 2, a link-area word on the live one.
  int32_t keep = 0, junk = 0;
  mzbook(2, junk, 0, 2, "JUNK", 0, 0, 5000, 2, 0);
  mzbook(2, lk[0], lk.at(0), 1, "KEEP", 0, 0, 1000, 2, 0);
  keep = lk[0];
  mzdrop(0, junk, "");
  // Division 1 is empty; asking for the words under division 2 collects.
  int32_t lim = mzcc.lqsta[2] - 164 - 1;
  // Division 1 would start at lim + 101, leaving a gap of 64 words where 164 are required. The
  // missing 100 can only come from the dropped JUNK bank.
  mzwork(0, 9, lim + 100, 2);
  EXPECT_EQ(mzcc.ngarba[2], 1);
  // JUNK was booked first and lies above KEEP, so closing its hole moves KEEP up, and the
  // link-area word has to follow.
  EXPECT_NE(lk[0], keep);
  EXPECT_EQ(IQ(lk[0] + kBkId), ztext("KEEP"));
  EXPECT_GE(mzcc.lqsta[2] - mzcc.lqend[1], 164);
  mzwork(0, 0, 0, -1);
}

// ---------------------------------------------------------------- push
class MzPush : public ::testing::Test {
 protected:
  void SetUp() override { lk = mz_fresh_store(200009); }
  LinkArea lk;
};

TEST_F(MzPush, LowestBankOfDivisionTwoGrowsInPlace) {
  int32_t top = 0, dep = 0;
  mzbook(2, dep, 0, 2, "X", 0, 0, 1, 2, 0);  // keeps top off the upper end
  mzbook(2, lk[0], lk.at(0), 1, "TOP", 2, 2, 4, 2, 0);
  top = lk[0];
  mzbook(2, dep, top, -1, "DEP", 0, 0, 1, 2, 0);
  // dep is now the lowest bank; hang it on top and push top.
  int32_t lowest = mzcc.lqsta[2];
  // A low half of 12 means no links, so the first word is at dep - 1, which is the start of the
  // division.
  EXPECT_EQ(mz_first(dep) & 0xFFFF, 12);
  EXPECT_EQ(lowest, dep - 1);
  mzpush(0, lk[0], 0, 3, "I");  // top is not at the growing end: re-lift
  // The enlarged bank is lifted anew at the low end and the old one is left behind as dropped. The
  // dependent stays where it is, but its up and origin links must name the new address.
  EXPECT_NE(lk[0], top);
  EXPECT_TRUE(mzbdropped(top));
  EXPECT_EQ(LQ(lk[0] - 1), dep);
  EXPECT_EQ(LQ(dep + kBkUp), lk[0]);
  EXPECT_EQ(LQ(dep + kBkOrig), lk[0] - 1);
  EXPECT_EQ(IQ(lk[0] + kBkNd), 7);
  // Now lk[0] is the lowest bank: +10 moves it down by 10.
  int32_t l = lk[0];
  int32_t sta = mzcc.lqsta[2];
  IQ(l + 1) = 42;
  mzpush(0, lk[0], 0, 10, "I");
  EXPECT_EQ(lk[0], l - 10);
  EXPECT_EQ(mzcc.lqsta[2], sta - 10);
  EXPECT_EQ(IQ(lk[0] + 1), 42);
  // The data grew from 7 to 17 words; word 17 is the last of the added ones and must be zeroed,
  // while word 1 moved along with the bank.
  EXPECT_EQ(IQ(lk[0] + 17), 0);
  EXPECT_EQ(LQ(lk[0] + kBkOrig), lk.at(0));
  EXPECT_EQ(LQ(dep + kBkUp), lk[0]);
  EXPECT_EQ(LQ(dep + kBkOrig), lk[0] - 1);
}

// A bank that is not at the growing end keeps its address when it shrinks. The words cut off
// become a dead area with its own header, so that a scan of the division can step over them.
TEST_F(MzPush, ShrinkInPlaceLeavesDeadArea) {
  int32_t a = 0, b = 0;
  mzbook(2, a, lk.at(0), 1, "A", 0, 0, 10, 2, 0);
  mzbook(2, b, lk.at(1), 1, "B", 0, 0, 1, 2, 0);  // a no longer at the end
  a = lk[0];
  mzpush(0, lk[0], 0, -3, "I");
  EXPECT_EQ(lk[0], a);
  EXPECT_EQ(IQ(a + kBkNd), 7);
  // Data word 7 is at a + 15, so the three freed words are a + 16 to a + 18. mzchln reports such
  // an area with a negative word count.
  int32_t hole = a + 9 + 7;
  EXPECT_EQ(LQ(hole), 3 + 3 * 65536 + (1 << 24));
  mzchln(0, hole);
  EXPECT_EQ(mzcn.w[kCnVerdict], 0);
  EXPECT_EQ(mzcn.w[kCnNd], -3);
}

// If all links are structural, an added one is structural too, so 2/2 becomes 3/3. When links are
// removed, the structural count is cut to the new total: 4 links with 2 structural, less 3, leaves
// 1/1.
TEST_F(MzPush, StructuralCounts) {
  int32_t a = 0, b = 0;
  mzbook(2, a, lk.at(0), 1, "A", 2, 2, 1, 2, 0);
  mzpush(0, lk[0], 1, 0, "I");
  EXPECT_EQ(IQ(lk[0] + kBkNl), 3);
  EXPECT_EQ(IQ(lk[0] + kBkNs), 3);
  mzbook(2, b, lk.at(1), 1, "B", 4, 2, 1, 2, 0);
  mzpush(0, lk[1], -3, 0, "I");
  EXPECT_EQ(IQ(lk[1] + kBkNl), 1);
  EXPECT_EQ(IQ(lk[1] + kBkNs), 1);
}

// Going from 4 links to 1 would remove structural link 2 while D still hangs on it. D would lose
// its support, so the push ends the run.
TEST(MzPushDeath, RemovedStructuralLinkHoldsLiveBank) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LinkArea lk = mz_fresh_store(200009);
        int32_t d = 0;
        mzbook(2, lk[0], lk.at(0), 1, "A", 4, 2, 1, 2, 0);
        mzbook(2, d, lk[0], -2, "D", 0, 0, 1, 2, 0);
        mzpush(0, lk[0], -3, 0, "I");
      },
      ::testing::ExitedWithCode(7), "MZPUSH");
}

// R is booked below A, so A has to move to grow. With an empty option, reference links in other
// banks and in the link area follow the move as well.
TEST_F(MzPush, WithoutOptionRelocatesEveryLink) {
  int32_t a = 0, r = 0;
  mzbook(2, a, lk.at(0), 1, "A", 0, 0, 2, 2, 0);
  mzbook(2, r, lk.at(1), 1, "R", 1, 0, 1, 2, 0);
  LQ(lk[1] - 1) = lk[0];  // reference link to A
  lk[8] = lk[0];          // reference word of the area
  mzpush(0, lk[0], 0, 5, "");
  EXPECT_EQ(LQ(lk[1] - 1), lk[0]);
  EXPECT_EQ(lk[8], lk[0]);
  EXPECT_EQ(mzcc.npush[2], 1);
}

// ---------------------------------------------------------------- drop, flag
class MzDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    lk = mz_fresh_store(200009);
    mzbook(2, lk[0], lk.at(0), 1, "TOP", 1, 1, 1, 2, 0);
    // Each booking goes in front of the chain, so booking C, B, A yields the order A, B, C. DEP
    // then hangs on the middle bank.
    for (const char* n : {"C", "B", "A"}) {
      int32_t l = 0;
      mzbook(2, l, lk[0], -1, n, 1, 1, 1, 2, 0);
    }
    a = LQ(lk[0] - 1);
    b = LQ(a);
    c = LQ(b);
    mzbook(2, dep, b, -1, "DEP", 0, 0, 1, 2, 0);
  }
  LinkArea lk;
  int32_t a = 0, b = 0, c = 0, dep = 0;
};

TEST_F(MzDrop, MiddleOfThree) {
  // The status words of the neighbours are saved to show that dropping B changes only their links
  // and leaves no marks in their bits.
  int32_t st_a = IQ(a), st_c = IQ(c);
  mzdrop(0, b, "");
  EXPECT_EQ(LQ(a), c);
  EXPECT_EQ(LQ(c + kBkOrig), a);
  EXPECT_TRUE(mzbdropped(b));
  EXPECT_TRUE(mzbdropped(dep));
  EXPECT_EQ(IQ(a), st_a);
  EXPECT_EQ(IQ(c), st_c);
}

// Option "L" drops the given bank and the rest of its chain, each with its dependents, and clears
// the link that held the chain. The supporting bank stays.
TEST_F(MzDrop, LinearAndDependents) {
  lk[10] = c;
  mzdrop(0, LQ(lk[0] - 1), "L");
  EXPECT_EQ(LQ(lk[0] - 1), 0);
  EXPECT_TRUE(mzbdropped(a) && mzbdropped(b) && mzbdropped(c) && mzbdropped(dep));
  EXPECT_FALSE(mzbdropped(lk[0]));
  // The reference word in the area reads 0 after a collection.
  mzgarb(2, 0);
  EXPECT_EQ(lk[10], 0);
  EXPECT_EQ(LQ(lk[0] - 1), 0);
}

// Option "V" spares the bank itself: B stays in its chain, only what hangs on it is dropped, and
// its structural link becomes 0.
TEST_F(MzDrop, OnlyDependents) {
  mzdrop(0, b, "V");
  EXPECT_FALSE(mzbdropped(b));
  EXPECT_TRUE(mzbdropped(dep));
  EXPECT_EQ(LQ(b - 1), 0);
  EXPECT_EQ(LQ(a), b);
}

TEST_F(MzDrop, FlagCircularChainOnce) {
  // Make A -> B -> C -> A circular; each bank is visited once.
  LQ(c) = a;
  // Bits are numbered from 1, so bit 3 is tested with a shift by 2, and bit 7 further down with a
  // shift by 6.
  mzflag(0, lk[0], 3, "");
  for (int32_t l : {lk[0], a, b, c, dep}) EXPECT_EQ((IQ(l) >> 2) & 1, 1);
  mzflag(0, lk[0], 3, "Z");
  for (int32_t l : {lk[0], a, b, c, dep}) EXPECT_EQ((IQ(l) >> 2) & 1, 0);
  // Bit 28 must also read 0 everywhere once the walk round the circular chain is done.
  for (int32_t l : {lk[0], a, b, c, dep}) EXPECT_EQ((IQ(l) >> 27) & 1, 0);
  LQ(c) = 0;
  mzflag(0, lk[0], 7, "V");
  EXPECT_EQ((IQ(lk[0]) >> 6) & 1, 0);
  EXPECT_EQ((IQ(dep) >> 6) & 1, 1);
}

// ---------------------------------------------------------------- copy
TEST(MzCopy, OutsideLinksKeptOrZeroed) {
  LinkArea lk = mz_fresh_store(200009);
  int32_t out = 0, dep = 0;
  mzbook(2, lk[1], lk.at(1), 1, "OUT", 0, 0, 1, 2, 0);
  mzbook(2, lk[0], lk.at(0), 1, "SRC", 3, 1, 2, 2, 0);
  mzbook(2, dep, lk[0], -1, "DEP", 1, 0, 1, 2, 0);
  out = lk[1];
  // SRC has three links of which one is structural, so link 2 is a reference link and does not
  // make OUT part of the copied structure.
  LQ(lk[0] - 2) = out;  // reference link leaving the structure
  LQ(dep - 1) = lk[0];  // reference link inside it
  IQ(lk[0] + 1) = 11;
  IQ(dep + 1) = 22;
  mzcopy(2, lk[0], 2, lk.at(2), 1, "");
  EXPECT_EQ(IQUEST(kQuCode), 0);
  // SRC takes 3 + 2 + 10 = 15 words and DEP 1 + 1 + 10 = 12.
  EXPECT_EQ(IQUEST(2), 15 + 12);
  int32_t cp = lk[2];
  ASSERT_NE(cp, 0);
  EXPECT_NE(cp, lk[0]);
  EXPECT_EQ(IQ(cp + 1), 11);
  EXPECT_EQ(LQ(cp - 2), out);
  int32_t cdep = LQ(cp - 1);
  ASSERT_NE(cdep, dep);
  EXPECT_EQ(IQ(cdep + 1), 22);
  // A reference link to a bank that was copied too must point to its copy, whereas the link to OUT
  // above keeps its value.
  EXPECT_EQ(LQ(cdep - 1), cp);
  EXPECT_EQ(LQ(cdep + kBkUp), cp);
  EXPECT_EQ(LQ(cdep + kBkOrig), cp - 1);
  EXPECT_EQ(LQ(cp + kBkOrig), lk.at(2));
  EXPECT_EQ(LQ(cp), 0);
  mzcopy(2, lk[0], 2, lk.at(3), 1, "Z");
  EXPECT_EQ(LQ(lk[3] - 2), 0);
  // Option "Z" clears only links that leave the structure; the one from the copied DEP back to its
  // head still follows the copy.
  EXPECT_EQ(LQ(LQ(lk[3] - 1) - 1), lk[3]);
  // "S": the bank alone; at a structural link of another bank.
  int32_t host = 0;
  mzbook(2, host, lk.at(4), 1, "HOST", 2, 2, 0, 2, 0);
  mzcopy(2, lk[0], 2, lk[4], -2, "S");
  // Only the 15 words of SRC are counted, so DEP is not copied. The bias -2 puts the copy on
  // structural link 2 of HOST, which becomes its up bank.
  EXPECT_EQ(IQUEST(2), 15);
  int32_t single = LQ(lk[4] - 2);
  EXPECT_EQ(IQ(single + kBkId), ztext("SRC"));
  EXPECT_EQ(LQ(single + kBkUp), lk[4]);
}

}  // namespace
