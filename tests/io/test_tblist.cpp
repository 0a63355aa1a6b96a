// The table listing: page heads, the names line, cells by column format,
// continuation lines for more than six quantities, rows of sums only, and
// the sums over all segments. Table expressions are stood in for by a
// compiler that knows plain columns and numbers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "tests/io/iotest.h"

// Stand-in table expressions: a column of format 2-4 becomes a bank
// holding its format and position; a number is a constant.
void exstrg(const char* name, int32_t ltab, int32_t lbank, int k, double& value, int& ierr) {
  // Failure is assumed at the start; only a numeric column or a complete number sets this to 0.
  ierr = 1;
  // The name is 16 characters without a terminator, so the length must be given. For an all-blank
  // name the search returns npos, npos + 1 wraps to 0, and the erase leaves an empty string.
  std::string n(name, 16);
  n.erase(n.find_last_not_of(' ') + 1);
  int32_t f = 0, p = 0;
  tbcol(ltab, n, f, p);
  if (f >= 2 && f <= 4) {
    int32_t e = 0;
    // The bank hangs at link -k of the work bank, where the caller can find it. A number books
    // nothing and is returned through value alone.
    mzbook(2, e, lbank, -k, "EXPR", 0, 0, 2, 2, 0);
    IQ(e + 1) = f;
    IQ(e + 2) = p;
    ierr = 0;
    return;
  }
  char* end = nullptr;
  value = std::strtod(n.c_str(), &end);
  // The whole name must be used up: 2.5 passes, 2.5X does not. The empty name is excluded
  // separately, because strtod would stop at its terminator too.
  if (!n.empty() && *end == '\0')
    ierr = 0;
  else
    aawarn("EXSTRG", "Name \"" + n + "\" is not table column or string.");
}

// Positions count from 0 and row data from word 1, hence the + 1: BETX at position 2 is read from
// word 3 of the row. A format other than 2 to 4 would leave value unchanged, but exstrg books no
// such bank.
void exevl1(int32_t e, int32_t ltab, int32_t row, double& value) {
  const int32_t* w = &IQ(row + IQ(e + 2) + 1);
  if (IQ(e + 1) == 2) value = *w;
  if (IQ(e + 1) == 3) value = std::bit_cast<float>(*w);
  if (IQ(e + 1) == 4) std::memcpy(&value, w, 8);
}

namespace {

// Only lengthens, never cuts. In names below, an entry over 16 characters would therefore shift
// every entry after it.
std::string pad(std::string s, size_t n) {
  s.resize(std::max(n, s.size()), ' ');
  return s;
}

std::string names(std::initializer_list<const char*> v) {
  std::string s;
  for (auto n : v) s += pad(n, 16);
  return s;
}

// Table L has two segments of two rows, but only three rows are written: both of segment 1 and the
// first of segment 2. The unwritten one must not appear in a listing or a sum.
class Listing : public ::testing::Test {
 protected:
  LinkArea links;
  void SetUp() override {
    iotest::fresh_store();
    links = mzlink(0, "/IOTEST/", 0, 2);
    std::string cols = names({"N", "X", "BETX", "NAME"});
    int32_t f[4] = {kTbInt, kTbReal, kTbDouble, kTbText};
    tbcrea("L", 2, 2, 4, cols.data(), f, 1, links[0]);
    struct {
      int32_t n;
      float x;
      double betx;
      const char* name;
    } rows[3] = {{3, 0.5f, 12.5, "QF"}, {4, -1.25f, 1e35, "~"}, {5, 2.0f, 0.125, "D"}};
    for (int k = 0; k < 3; ++k) {
      int32_t b = 0, err = 0;
      // The segment is switched before its first row: k = 0, 1, 2 go to rows 1 and 2 of segment 1
      // and row 1 of segment 2.
      if (k == 0 || k == 2) tbseg(links[0], k == 0 ? 1 : 2, err);
      tbset(links[0], k == 2 ? 1 : k + 1, 2, b);
      // N takes word 1, X word 2, BETX words 3-4 and NAME words 5-8, following the order of the
      // column formats above.
      IQ(b + 1) = rows[k].n;
      Q(b + 2) = rows[k].x;
      QD(b + 3) = rows[k].betx;
      std::memcpy(&IQ(b + 5), pad(rows[k].name, 16).data(), 16);
    }
    tbclos(links[0]);
    ASSERT_EQ(fio::open(41, "listing.out", fio::Status::Replace), 0);
    zunit.w[kZuPrint] = 41;
  }
  std::vector<std::string> output() {
    // The file is closed before it is read so that all lines written are in it. It is then
    // deleted, so a test can call this only once.
    fio::close(41, true);
    auto v = iotest::lines_of("listing.out");
    unlink("listing.out");
    return v;
  }
};

TEST_F(Listing, ColumnsOfEveryFormatAndSums) {
  std::string list = names({"N", "BE", "X", "NAME", "NOPE"});
  // The blank entry in the middle yields no line, and N after it is still summed.
  std::string sums = names({"BETX", "", "N"});
  tblprt(pad("L", 16).data(), 5, list.data(), 3, sums.data());
  EXPECT_TRUE(iotest::logged("W EXSTRG: Name \"NOPE\" is not table column or string."));
  auto v = output();
  const std::string head2 = std::string(9, ' ') + "    " + pad("N", 16) + "    " + pad("BE", 16) +
                            "    " + pad("X", 16) + "    " + pad("NAME", 16);
  // A row is ten characters of row number followed by cells of 20. NOPE gets no cell, and the sums
  // come once, after the last segment: 3 + 4 + 5 = 12 for N, while 1e35 swamps the other two BETX
  // values.
  std::vector<std::string> want = {
      " Listing of table \"L               \", segment no.        1",
      head2,
      " " + std::string("       1") + " " + pad("       3", 20) + "   12.5000000000    " +
          pad("  0.500000    ", 20) + pad("  \"QF\"", 20),
      " " + std::string("       2") + " " + pad("       4", 20) + "  0.100000000000E+36" +
          pad("  -1.25000    ", 20) + pad("  \"~\"", 20),
      " Listing of table \"L               \", segment no.        2",
      head2,
      " " + std::string("       1") + " " + pad("       5", 20) + "  0.125000000000    " +
          pad("   2.00000    ", 20) + pad("  \"D\"", 20),
      " " + pad("BETX", 16) + " = 0.100000E+36",
      " " + pad("N", 16) + " = " + " 12.0000    ",
  };
  ASSERT_EQ(v.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(v[k], want[k]) << "line " << k + 1;
  EXPECT_EQ(tbcomm[kTbTexp], 0);
  EXPECT_EQ(tbcomm[kTbTsum], 0);
}

TEST_F(Listing, SevenQuantitiesContinueAtColumnEleven) {
  std::string list = names({"N", "N", "N", "N", "N", "N", "BETX"});
  tblprt(pad("L", 16).data(), 7, list.data(), 0, nullptr);
  auto v = output();
  // Each segment has a title and two head lines, and each row takes two lines: 3 + 2 * 2 = 7, then
  // 3 + 2 = 5.
  ASSERT_EQ(v.size(), 12u);             // two segments: 7 and 5 lines
  EXPECT_EQ(v[1].size(), 9u + 6 * 20);  // six names on the first line
  EXPECT_EQ(v[2], std::string(9, ' ') + "    " + pad("BETX", 16));
  EXPECT_EQ(v[3].substr(0, 30), " " + std::string("       1") + " " + pad("       3", 20));
  EXPECT_EQ(v[4], std::string(10, ' ') + "   12.5000000000    ");
}

TEST_F(Listing, OnlySumsPrintRowNumbers) {
  // With DOUBLE on, the sums show twelve digits instead of the six of the first test.
  optlog.w[kOptDouble] = true;
  std::string sums = names({"X", "2.5"});
  // The blank name selects L, the only table. With no quantities asked for, titles and heads are
  // left out as well.
  tblprt(std::string(16, ' ').data(), 0, nullptr, 2, sums.data());
  auto v = output();
  // X sums to 0.5 - 1.25 + 2 = 1.25. The constant is added once per written row, 3 * 2.5 = 7.5.
  std::vector<std::string> want = {
      "        1 ",
      "        2 ",
      "        1 ",
      " " + pad("X", 16) + " = " + "   1.25000000000    ",
      " " + pad("2.5", 16) + " = " + "   7.50000000000    ",
  };
  ASSERT_EQ(v.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(v[k], want[k]) << "line " << k + 1;
}

}  // namespace
