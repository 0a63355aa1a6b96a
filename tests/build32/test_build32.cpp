// Extras of the 32-bit build: ishftr and the call-by-address members for
// five to nine arguments.
#include <gtest/gtest.h>

#include <vector>

#include "build32/build32.h"
#include "store/kernel.h"

namespace {

TEST(Build32, Ishftr) {
  // The top bit is set, so a shift that copied the sign would show: by 4 it would give 0xFF012345.
  const int32_t x = int32_t(0xF0123456);
  struct Case {
    int32_t word, n, want;
  } cases[] = {
      {-1, 28, 15},
      {x, 32, x},  // only the low five bits of n count
      {x, 33, int32_t(0xF0123456u >> 1)},
      {x, -1, 1},  // -1 is a shift by 31
      {x, 0, x},
      {x, 4, 0x0F012345},  // zeros come in from the left
      {int32_t(0x80000000), 31, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ishftr(c.word, c.n), c.want) << c.word << " " << c.n;
  EXPECT_EQ(ishftr(x, 33), ishftr(x, 1));
}

// What the last routine read through its addresses, in parameter order. Each call replaces it;
// five leaves it alone and shows the order in its result.
std::vector<int32_t> seen;

int32_t seven(int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6,
              int32_t* a7) {
  // Copied before the write below, so seen keeps the 7 while the caller's a[6] turns to -1.
  seen = {*a1, *a2, *a3, *a4, *a5, *a6, *a7};
  *a7 = -1;  // by reference
  return 77;
}

int32_t nine(int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6,
             int32_t* a7, int32_t* a8, int32_t* a9) {
  seen = {*a1, *a2, *a3, *a4, *a5, *a6, *a7, *a8, *a9};
  return 99;
}

int32_t six(int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6) {
  seen = {*a1, *a2, *a3, *a4, *a5, *a6};
  return 66;
}

int32_t eight(int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6,
              int32_t* a7, int32_t* a8) {
  seen = {*a1, *a2, *a3, *a4, *a5, *a6, *a7, *a8};
  *a1 = -8;  // by reference
  return 88;
}

// Each argument gets its own decimal digit, so 1 to 5 in order give 1 + 20 + 300 + 4000 + 50000 =
// 54321 and two swapped arguments change the number.
int32_t five(int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5) {
  return *a1 + 10 * *a2 + 100 * *a3 + 1000 * *a4 + 10000 * *a5;
}

TEST(Build32, JumpxPassesArgumentsInOrder) {
  int32_t a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // In this build the number is the routine's address itself.
  EXPECT_EQ(jumpad(reinterpret_cast<KRoutine>(&seven)), reinterpret_cast<intptr_t>(&seven));
  // jumpx7 is given only the arguments, so the target has to be set by jumpst first. The different
  // return values (77, 99, 66, 88) tell which routine ran.
  jumpst(jumpad(reinterpret_cast<KRoutine>(&seven)));
  EXPECT_EQ(jumpx7(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]), 77);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(a[6], -1);
  // Restored because the call of nine reads a[6] as its third argument.
  a[6] = 7;

  jumpst(jumpad(reinterpret_cast<KRoutine>(&nine)));
  EXPECT_EQ(jumpx9(&a[8], &a[7], &a[6], &a[5], &a[4], &a[3], &a[2], &a[1], &a[0]), 99);
  EXPECT_EQ(seen, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  jumpst(jumpad(reinterpret_cast<KRoutine>(&six)));
  // A mixed order, which neither a straight nor a reversed passing of the addresses would
  // reproduce.
  EXPECT_EQ(jumpx6(&a[5], &a[0], &a[4], &a[1], &a[3], &a[2]), 66);
  EXPECT_EQ(seen, (std::vector<int32_t>{6, 1, 5, 2, 4, 3}));

  jumpst(jumpad(reinterpret_cast<KRoutine>(&eight)));
  EXPECT_EQ(jumpx8(&a[1], &a[3], &a[5], &a[7], &a[0], &a[2], &a[4], &a[6]), 88);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 6, 8, 1, 3, 5, 7}));
  EXPECT_EQ(a[1], -8);
  // five reads a[1] as its tens digit; with -8 left there the sum would be 54221.
  a[1] = 2;

  jumpst(jumpad(reinterpret_cast<KRoutine>(&five)));
  EXPECT_EQ(jumpx5(&a[0], &a[1], &a[2], &a[3], &a[4]), 54321);
}

}  // namespace
