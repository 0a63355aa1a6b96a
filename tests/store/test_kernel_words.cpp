// Kernel word, character, bit-field and sorting utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/kernel.h"

namespace {

// Shows the words in memory order, so the expected texts rely on the first character being in the
// lowest byte.
std::string bytes_of(const int32_t* w, int nwords) {
  return std::string(reinterpret_cast<const char*>(w), 4 * size_t(nwords));
}

TEST(KernelWords, CopiesAndOverlaps) {
  int32_t v[6] = {1, 2, 3, 4, 5, 6};
  // The copy runs upwards, and each step reads the word the step before has just written.
  ucopy(v, v + 1, 4);  // forward overlap repeats the first word
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{1, 1, 1, 1, 1, 6}));

  int32_t u[6] = {1, 2, 3, 4, 5, 6};
  // ucopy2 gives what a copy through a separate buffer would, whichever way the areas overlap:
  // here 1, 2, 3, 4 move up intact, and below 2, 3, 4, 6 move down.
  ucopy2(u, u + 1, 4);
  EXPECT_EQ(std::vector<int32_t>(u, u + 6), (std::vector<int32_t>{1, 1, 2, 3, 4, 6}));
  ucopy2(u + 2, u, 4);
  EXPECT_EQ(std::vector<int32_t>(u, u + 6), (std::vector<int32_t>{2, 3, 4, 6, 4, 6}));

  int32_t r[4];
  const int32_t s[4] = {1, 2, 3, 4};
  ucopiv(s, r, 4);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{4, 3, 2, 1}));

  // A double is two words.
  double d[2] = {1.5, -2.25}, e[2] = {};
  ucopy(d, e, 4);
  EXPECT_EQ(e[0], 1.5);
  EXPECT_EQ(e[1], -2.25);
  // Counts of zero or less copy nothing, so r keeps the 4 from the reversal.
  ucopy(s, r, 0);
  ucopy(s, r, -3);
  EXPECT_EQ(r[0], 4);
}

TEST(KernelWords, FillsAndSearches) {
  int32_t v[5] = {7, 7, 7, 7, 7};
  // Both bounds are positions from 1 and belong to the range: 2 to 3 clears v[1] and v[2].
  uzero(v, 2, 3);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{7, 0, 0, 7, 7}));
  uzero(v, 4, 3);  // j2 < j1: nothing
  EXPECT_EQ(v[3], 7);
  vfill(v, 5, -9);
  EXPECT_EQ(v[4], -9);
  vblank(v, 2);
  EXPECT_EQ(v[0], 538976288);
  EXPECT_EQ(v[2], -9);
  vzero(v, 5);
  EXPECT_EQ(v[4], 0);

  const int32_t w[5] = {4, 9, 9, 9, 9};
  // The result is the position of the first match counted from 1, which leaves 0 free for "not
  // found".
  EXPECT_EQ(iucomp(9, w, 5), 2);
  EXPECT_EQ(iucomp(5, w, 5), 0);
  EXPECT_EQ(iucomp(4, w, 0), 0);

  int32_t b[2] = {0x01020304, int32_t(0x80FF0011)}, c[2];
  // The four bytes of each word change places, 0x80FF0011 becoming 0x1100FF80. Doing it again in
  // place restores the word.
  vxinvc(b, c, 2);
  EXPECT_EQ(c[0], 0x04030201);
  EXPECT_EQ(c[1], 0x1100FF80);
  vxinvb(c, 2);
  EXPECT_EQ(c[1], b[1]);
}

// Positions count from 1, and only the part of a run inside jl to jr matters: from 3 to 5 the run
// of three 2s has length 2, starting at 3.
TEST(KernelWords, IusameRuns) {
  const int32_t v[5] = {1, 2, 2, 2, 3};
  struct Case {
    int jl, jr, minimum, length, start;
  } cases[] = {
      {1, 5, 3, 3, 2},  // the run 2, 2, 2
      {1, 5, 4, 0, 6},  // none: start jr + 1
      {3, 5, 2, 2, 3},  // the run cut by jl
      {1, 3, 3, 0, 4},  // the run cut by jr
      {1, 5, 1, 1, 1},  // any single word is a run of one
  };
  for (const Case& c : cases) {
    // The odd starting value shows that start is also set when no run is found.
    int start = -99;
    EXPECT_EQ(iusame(v, c.jl, c.jr, c.minimum, start), c.length) << c.jl << " " << c.minimum;
    EXPECT_EQ(start, c.start) << c.jl << " " << c.minimum;
  }
}

TEST(KernelWords, LocfCountsWords) {
  int32_t a[3] = {};
  EXPECT_EQ(locf(&a[2]) - locf(&a[0]), 2);
  // The division is done on the unsigned address, so one with its top bit set is not taken as
  // negative.
  EXPECT_EQ(locf(&a[0]), intptr_t(reinterpret_cast<uintptr_t>(&a[0]) / 4));
}

// The result depends on the order of the arguments: 1 and 2 give 11 * 100 + 2 = 1102, while
// swapped they would give 1201.
int32_t two_args(int32_t* a, int32_t* b) {
  *a += 10;
  return *a * 100 + *b;
}

TEST(KernelWords, CallByStoredAddress) {
  // jumpst keeps the address that jumpx2 then calls, so it has to come first. The cast hides the
  // signature, and the number and types of the arguments must still match two_args.
  jumpst(jumpad(reinterpret_cast<KRoutine>(&two_args)));
  int32_t a = 1, b = 2;
  EXPECT_EQ(jumpx2(&a, &b), 1102);
  EXPECT_EQ(a, 11);  // arguments pass by reference
}

TEST(KernelChars, PackingByCharactersPerWord) {
  int32_t w[4];
  vfill(w, 4, -1);
  // Seven characters at four per word take two words, the last one padded with a blank; the -1 in
  // w[2] shows that nothing is written beyond.
  uctoh("ABCDEFG", w, 4, 7);
  EXPECT_EQ(bytes_of(w, 2), "ABCDEFG ");
  EXPECT_EQ(w[0], 0x44434241);  // first character in the lowest byte
  EXPECT_EQ(w[2], -1);

  vfill(w, 4, -1);
  // At three per word the fourth byte of each word is a blank, and seven characters need three
  // words.
  uctoh("ABCDEFG", w, 3, 7);
  EXPECT_EQ(bytes_of(w, 3), "ABC DEF G   ");
  EXPECT_EQ(w[3], -1);

  vfill(w, 4, -1);
  uctoh("ABCDEFG", w, 9, 7);  // above 4 counts as 4
  EXPECT_EQ(bytes_of(w, 2), "ABCDEFG ");

  uctoh1("XYZ", w, 3);
  EXPECT_EQ(bytes_of(w, 3), "X   Y   Z   ");

  char c[8] = "-------";
  uctoh("ABCDEFG", w, 3, 7);
  // The same characters per word must be given as for packing, so that the blank fourth bytes are
  // skipped.
  uhtoc(w, 3, c, 7);
  EXPECT_EQ(std::string(c, 7), "ABCDEFG");
  uhtoc(w, 3, c, 0);  // count 0 does nothing
  EXPECT_EQ(std::string(c, 7), "ABCDEFG");
  std::memcpy(c, "-------", 7);
  uhtoc(w, 3, c, 4);  // one full word and one character of the next
  EXPECT_EQ(std::string(c, 7), "ABCD---");

  uctoh1("PQR", w, 3);
  uh1toc(w, c, 3);
  EXPECT_EQ(std::string(c, 3), "PQR");
}

TEST(KernelChars, BadCountsEndTheRun) {
  int32_t w[2];
  char c[4];
  EXPECT_EXIT(uhtoc(w, 4, c, -1), testing::ExitedWithCode(7), "");
  // Zero characters per word ends the run, whereas a character count of zero, as above, does
  // nothing.
  EXPECT_EXIT(uctoh("AB", w, 0, 2), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(ublow(w, w, -2), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(uh1toc(w, c, -1), testing::ExitedWithCode(7), "");
}

TEST(KernelChars, SpreadCodesAndCase) {
  int32_t w[2], out[5];
  uctoh("ABCDE", w, 4, 5);
  ublow(w, out, 5);
  EXPECT_EQ(bytes_of(out, 5), "A   B   C   D   E   ");

  int32_t hi[2] = {int32_t(0x202020E9), 0x20202041};
  int32_t codes[2];
  // The lowest byte of each word is taken as unsigned: 0xE9 gives 233, where a signed char would
  // give -23.
  izhnum(hi, codes, 2);
  EXPECT_EQ(codes[0], 233);  // a byte above 127 is positive
  EXPECT_EQ(codes[1], 65);

  // The characters @ [ ` { stand next to the letter ranges in ASCII, so a range one too wide would
  // change them.
  char s[] = "AZaz@[`{09 Mq";
  cutol(s, int(sizeof s - 1));
  EXPECT_STREQ(s, "azaz@[`{09 mq");
}

TEST(KernelChars, CleftRemovesBlanks) {
  char s[] = " A B Q";
  // Positions count from 1, and the Q at 6 lies outside. w[0] is the number of characters kept and
  // w[1] is jl + w[0], here 1 + 2 = 3, a relation the two cases below also keep.
  cleft(s, 1, 5);
  EXPECT_STREQ(s, "AB   Q");
  EXPECT_EQ(slate.w[0], 2);
  EXPECT_EQ(slate.w[1], 3);

  char t[] = "xx  yx";
  cleft(t, 3, 4);  // all blank
  EXPECT_STREQ(t, "xx  yx");
  EXPECT_EQ(slate.w[0], 0);
  EXPECT_EQ(slate.w[1], 3);

  cleft(t, 5, 3);  // jl > jr
  EXPECT_EQ(slate.w[0], -1);
  EXPECT_EQ(slate.w[1], 4);
}

// Digits are set right-aligned in jl to jr. For -123 in 1 to 5 they take 3 to 5 and the sign 2, so
// the words are 3 digits, 2 before the digits, 1 before the sign and 0 for a full fit. The last
// word is 1 when the sign is lost and 2 when a positive number is cut; the smallest integer loses
// both and gives 1.
TEST(KernelChars, CsetdiDigitsAndSign) {
  struct Case {
    int32_t value;
    int jl, jr;
    const char* text;  // positions 1..6 after the call, '.' untouched
    int w1, w2, w3, w4;
  } cases[] = {
      {-123, 1, 3, "123...", 3, 0, 0, 1},  // the sign does not fit
      {-123, 1, 5, ".-123.", 3, 2, 1, 0},
      {4507, 2, 6, "..4507", 4, 2, 2, 0},
      {0, 1, 6, ".....0", 1, 5, 5, 0},
      {12345, 2, 4, ".345..", 3, 1, 1, 2},  // digits cut at jl
      {-2147483647 - 1, 1, 6, "483648", 6, 0, 0, 1},
  };
  for (const Case& c : cases) {
    char s[7] = "......";
    // Cleared so that results of the previous case cannot pass for those of this one.
    vzero(slate.w, 4);
    csetdi(c.value, s, c.jl, c.jr);
    EXPECT_STREQ(s, c.text) << c.value;
    EXPECT_EQ(slate.w[0], c.w1) << c.value;
    EXPECT_EQ(slate.w[1], c.w2) << c.value;
    EXPECT_EQ(slate.w[2], c.w3) << c.value;
    EXPECT_EQ(slate.w[3], c.w4) << c.value;
  }
}

TEST(KernelChars, OptionLetters) {
  int32_t flags[5];
  // Each letter of the second string gets one flag, and case counts: c is among the options and C
  // is not.
  uoptc("AcX", "ABCXc", flags);
  EXPECT_EQ(std::vector<int32_t>(flags, flags + 5), (std::vector<int32_t>{1, 0, 0, 1, 1}));
  uoptc("", "AB", flags);
  EXPECT_EQ(flags[0] + flags[1], 0);
}

TEST(KernelBits, FieldsAtAndPastBit32) {
  const int32_t x = int32_t(0x9ABCDEF1);
  EXPECT_EQ(jbit(-1, 33), 0);
  EXPECT_EQ(jbit(-1, 0), 0);
  EXPECT_EQ(jbit(int32_t(0x80000000), 32), 1);
  EXPECT_EQ(jbit(x, 1), 1);
  EXPECT_EQ(jbit(x, 2), 0);
  // Bits count from 1 at the low end, so 13 to 32 is a shift by 12, giving 0x9ABCD.
  EXPECT_EQ(jbyt(x, 13, 20), int32_t(0x9ABCDEF1u >> 12));
  EXPECT_EQ(jbyt(x, 29, 8), 0x9);  // past bit 32: only bits 29-32
  EXPECT_EQ(jbyt(x, 1, 32), x);
  EXPECT_EQ(jbyt(x, 5, 0), 0);
  EXPECT_EQ(jbyt(x, 33, 4), 0);
  EXPECT_EQ(jbyt(-1, 1, 31), 0x7FFFFFFF);  // never negative below 32 bits

  int32_t w = 0x12345678;
  sbyt(15, w, 30, 4);  // the fourth bit is lost
  EXPECT_EQ(uint32_t(w), (0x12345678u & 0x1FFFFFFFu) | 0xE0000000u);
  w = 0x12345678;
  // 5 is binary 0101; its low three bits, 101, go to bits 30 to 32 as 0xA0000000.
  sbyt(5, w, 30, 4);
  EXPECT_EQ(uint32_t(w), (0x12345678u & 0x1FFFFFFFu) | 0xA0000000u);
  w = 0;
  sbyt(-1, w, 1, 32);
  EXPECT_EQ(w, -1);
  sbyt(0, w, 9, 8);
  EXPECT_EQ(uint32_t(w), 0xFFFF00FFu);
  // A start outside 1 to 32 leaves the word unchanged.
  sbyt(3, w, 33, 2);
  sbyt(3, w, 0, 2);
  EXPECT_EQ(uint32_t(w), 0xFFFF00FFu);

  w = 0;
  sbit(3, w, 32);  // bit 1 of the value
  EXPECT_EQ(uint32_t(w), 0x80000000u);
  sbit(2, w, 32);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(sbit1(w, 7), 64);
  EXPECT_EQ(w, 64);
  sbit0(w, 7);
  EXPECT_EQ(w, 0);
  sbit1(w, 33);
  EXPECT_EQ(w, 0);

  // The result is the top nine bits, except that 511, all of them set, gives 0.
  EXPECT_EQ(iumode(int32_t(511u << 23) | 0x7FFFFF), 0);
  EXPECT_EQ(iumode(int32_t(5u << 23) | 0x12345), 5);
  EXPECT_EQ(iumode(int32_t(0x80000000u)), 256);
}

TEST(KernelSort, SortzvOrderAndReversal) {
  const float keys[3] = {3, 1, 2};
  int32_t index[3];
  // The keys stay in place and index receives their positions from 1: 2, 3, 1 picks the keys 1, 2,
  // 3. The fourth argument is 1 for float keys, -1 for signed and 0 for unsigned words, and a
  // nonzero fifth reverses the order.
  sortzv(keys, index, 3, 1, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{2, 3, 1}));
  sortzv(keys, index, 3, 1, 1, 0);
  EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{1, 3, 2}));

  // Equal keys: the order the heap steps give, traced by hand.
  const float same[3] = {5, 5, 5};
  // The sort is not stable, so callers cannot count on equal keys keeping their input order.
  sortzv(same, index, 3, 1, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{2, 3, 1}));
  const float pair[2] = {1, 1};
  sortzv(pair, index, 2, 1, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(index, index + 2), (std::vector<int32_t>{2, 1}));

  // An index that is not initialised is sorted as it stands.
  int32_t sub[2] = {1, 3};  // keys 3 and 2
  sortzv(keys, sub, 2, 1, 0, 1);
  EXPECT_EQ(std::vector<int32_t>(sub, sub + 2), (std::vector<int32_t>{3, 1}));

  int32_t one[1] = {42};
  sortzv(keys, one, 1, 1, 0, 1);
  EXPECT_EQ(one[0], 42);
  sortzv(keys, one, 0, 1, 0, 0);
  EXPECT_EQ(one[0], 42);
}

TEST(KernelSort, IntegerAndUnsignedKeys) {
  // The words compare as unsigned: -1 is 0xFFFFFFFF and so lies above 1, while -2 is still below
  // -1.
  EXPECT_EQ(icmpch(1, -1), -1);
  EXPECT_EQ(icmpch(-1, 1), 1);
  EXPECT_EQ(icmpch(-5, -5), 0);
  EXPECT_EQ(icmpch(-2, -1), -1);
  EXPECT_EQ(icmpch(0x7FFFFFFF, int32_t(0x80000000)), -1);

  std::vector<int32_t> keys(1000);
  uint32_t s = 1;
  // The arithmetic is unsigned, where overflow wraps by definition, and the fixed seed gives the
  // same keys in every run.
  for (auto& k : keys) k = int32_t(s = s * 1103515245u + 12345u);
  std::vector<int32_t> index(keys.size());
  const int n = int(keys.size());

  sortzv(keys.data(), index.data(), n, -1, 0, 0);
  // Each position must occur exactly once, since the order check alone would accept a repeated
  // one. The extra element is there because positions start at 1.
  std::vector<int> seen(n + 1, 0);
  for (int i = 0; i < n; ++i) ++seen[index[i]];
  for (int i = 1; i <= n; ++i) ASSERT_EQ(seen[i], 1);
  for (int i = 1; i < n; ++i) ASSERT_LE(keys[index[i - 1] - 1], keys[index[i] - 1]);

  sortzv(keys.data(), index.data(), n, 0, 0, 0);
  for (int i = 1; i < n; ++i)
    ASSERT_LE(uint32_t(keys[index[i - 1] - 1]), uint32_t(keys[index[i] - 1]));

  sortzv(keys.data(), index.data(), n, 0, 1, 0);  // descending
  for (int i = 1; i < n; ++i)
    ASSERT_GE(uint32_t(keys[index[i - 1] - 1]), uint32_t(keys[index[i] - 1]));

  const int32_t mixed[4] = {-1, 2, -3, 0};
  int32_t ix[4];
  // Signed order is -3, -1, 0, 2, at positions 3, 1, 4, 2.
  sortzv(mixed, ix, 4, -1, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(ix, ix + 4), (std::vector<int32_t>{3, 1, 4, 2}));
  sortzv(mixed, ix, 4, 0, 0, 0);  // negative words after the others
  EXPECT_EQ(std::vector<int32_t>(ix, ix + 4), (std::vector<int32_t>{4, 2, 3, 1}));
}

}  // namespace
