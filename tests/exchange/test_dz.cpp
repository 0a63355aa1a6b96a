// Bank dump: the header, link and data layouts of one small bank, the walk
// of a structure with V and L, self-describing data, a broken origin link,
// link word lists under D (copied or in place), the column layout of the
// data under D, and the page header.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/dz.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/smallstore.h"

namespace {

void fresh_store() {
  zoqtest::small_store();
  zunitz.w[kZzLines] = 0;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Run a dump with the print unit on a file and return its lines.
template <class F>
std::vector<std::string> capture(F f) {
  const int unit = zunit.w[kZuStore];
  fio::open(unit, "dzout", fio::Status::Replace);
  f();
  fio::close(unit);
  std::ifstream in("dzout");
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(rtrim(s));
  return lines;
}

std::string fmt(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return rtrim(buf);
}

// The expected header line of bank l (built with printf, not our formats).
std::string header(int32_t l, const char* div = "QDIV2") {
  char id[5] = {};
  std::memcpy(id, &IQ(l + kBkId), 4);
  const int32_t first = l - IQ(l + kBkNl) - int32_t((IQ(l) >> (kBitNio - 1)) & kNioMask) - 1;
  const int32_t o = LQ(l + kBkOrig);
  std::string oc = o == 0 ? "0" : (o > mzcc.lqstor + 1 ? "_" : fmt("%8d", LQ(o)));
  return fmt("  %s.%6d%9d(%-8s) SY/US/IO %4X/%5X/%4X NL/NS/ND%5d/%5d/%8d N/U/O/@O%8d/%8d/%8d/%s",
             id, IQ(l + kBkIdn), l, div, unsigned(uint32_t(IQ(l)) >> kBitUserLast),
             unsigned(IQ(l) & kStUser), unsigned(uint32_t(LQ(first)) >> 16), IQ(l + kBkNl),
             IQ(l + kBkNs), IQ(l + kBkNd), LQ(l), LQ(l + kBkUp), o, oc.c_str());
}

class Dz : public ::testing::Test {
 protected:
  void SetUp() override { fresh_store(); }
};

TEST_F(Dz, OneBankTableLayout) {
  int32_t l = 0;
  mzbook(2, l, 1, 1, "BANK", 12, 1, 12, 2, 0);
  IQ(l + kBkIdn) = 7;
  for (int k = 1; k <= 12; ++k) IQ(l + k) = k * 1000 - 5;
  for (int k = 2; k <= 12; ++k) LQ(l - k) = l;  // reference links to itself
  auto out = capture([&] { dzshow("", 0, l, ".", 0, 0, 0, 0); });
  std::vector<std::string> want = {header(l), " --------  LINK part of bank  --------"};
  std::string s1 = fmt(" %7d /%12d", 1, 0), s2 = fmt(" %7d /", 11);
  for (int k = 2; k <= 10; ++k) s1 += fmt("%12d", l);
  for (int k = 11; k <= 12; ++k) s2 += fmt("%12d", l);
  want.push_back(s1);
  want.push_back(s2);
  want.push_back(" --------  DATA part of bank  --------");
  std::string d1 = fmt(" %7d /", 1), d2 = fmt(" %7d /", 11);
  for (int k = 1; k <= 10; ++k) d1 += fmt("%12d", k * 1000 - 5);
  for (int k = 11; k <= 12; ++k) d2 += fmt("%12d", k * 1000 - 5);
  want.push_back(d1);
  want.push_back(d2);
  EXPECT_EQ(out, want);
  // The header line holds exactly 130 characters.
  EXPECT_EQ(header(l).size(), 130u);
  // Ranges: links 11 to 12, data 3 only.
  out = capture([&] { dzshow("", 0, l, ".", 11, 0, 3, 3); });
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2], s2);
  EXPECT_EQ(out[4], fmt(" %7d /%12d", 3, 2995));
  // Address 0 and a dropped bank print only the heading.
  out = capture([&] { dzshow("command", 0, 0, "V", 0, 0, 0, 0); });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], rtrim(fmt(" DZSHOW --- %-88sOPTIONS : %-20s", "command", "V")));
}

TEST_F(Dz, SelfDescribingRealsAndDoubles) {
  int32_t l = 0;
  mzbook(2, l, 1, 1, "SELF", 0, 0, 10, 7, 0);
  const int32_t w[10] = {3 * 16 + 2, 1, 2, 3, 2 * 16 + 3, 0, 0, 0, 99, 99};
  for (int k = 0; k < 10; ++k) IQ(l + 1 + k) = w[k];
  Q(l + 6) = 1.5f;
  Q(l + 7) = 2.5f;
  auto out = capture([&] { dzshow("", 0, l, "", 0, 0, 0, 0); });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2], std::string("       1 / *S(I,    3)           1           2           3"
                                " *S(F,    2)   1.500       2.500     *S(U,    0)"));
  // A double split over two lines: a marker and 7 integers, a marker, then
  // the first half ends line 1 and the second starts line 2.
  int32_t d = 0;
  mzbook(2, d, 0, 2, "DBLE", 0, 0, 11, 7, 0);
  IQ(d + 1) = 7 * 16 + 2;
  for (int k = 2; k <= 8; ++k) IQ(d + k) = k;
  IQ(d + 9) = 2 * 16 + 4;
  QD(d + 10) = 0.1;
  out = capture([&] { dzshow("", 0, d, "", 0, 0, 0, 0); });
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].substr(10 + 8 * 12), " *S(D,    2) D( 0.100000");
  EXPECT_EQ(out[3], "      11 /0000000D+00)");
  // Option Z: every word in hexadecimal.
  out = capture([&] { dzshow("", 0, l, "Z", 0, 0, 1, 2); });
  EXPECT_EQ(out[2], "       1 /  Z       32  Z        1");
}

TEST_F(Dz, StructureWalkAndChecks) {
  int32_t root = 0, a = 0, b = 0;
  mzbook(2, root, 1, 1, "ROOT", 2, 2, 0, 2, 0);
  mzbook(2, a, root, -1, "AAAA", 0, 0, 0, 2, 0);
  mzbook(2, a, root, -1, "AAAB", 0, 0, 0, 2, 0);  // in front of AAAA
  mzbook(2, b, root, -2, "BBBB", 0, 0, 0, 2, 0);
  int32_t r2 = 0;
  mzbook(2, r2, 1, 1, "ROT2", 0, 0, 0, 2, 0);  // the new first bank at the root link
  // With V: level 0 the bank, level 1 its chain at link 1 and link 2.
  root = LQ(LQ(1));
  auto ids = [](const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& x : lines) {
      if (x.rfind(" DZSHOW  +++++ LEVEL", 0) == 0) s += "L" + x.substr(21, 5) + ";";
      if (x.size() > 6 && x[6] == '.') s += x.substr(2, 4) + ";";
    }
    return s;
  };
  auto out = capture([&] { dzshow("", 0, root, "V", 0, 0, 0, 0); });
  EXPECT_EQ(ids(out), "L    0;ROOT;L    1;AAAB;AAAA;BBBB;");
  // L without V: the bank and its next banks, no level headers.
  out = capture([&] { dzshow("", 0, LQ(1), "L", 0, 0, 0, 0); });
  EXPECT_EQ(ids(out), "ROT2;ROOT;");
  // A broken origin: message -13 first, then the header and the rest.
  const int32_t aab = LQ(root - 1);
  LQ(aab + kBkOrig) = root - 2;
  out = capture([&] { dzshow("", 0, aab, "", 0, 0, 0, 0); });
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].substr(0, 81), fmt("0DZSHOW/DZBKUP ?? %-63s|",
                                      "Contents @OR not equal to LS -- LORIG/(LORIG),@LORIG/LS")
                                      .substr(0, 81));
  EXPECT_EQ(out[0].substr(86, 8), fmt("%8d", root - 2));
  EXPECT_EQ(out[1], header(aab));
}

TEST_F(Dz, LinkListsUnderD) {
  int32_t t = 0, l = 0;
  mzbook(2, t, 0, 2, "TARG", 0, 0, 0, 2, 0);
  mzbook(2, l, 1, 1, "LNKS", 100, 0, 0, 2, 0);
  for (int k = 1; k <= 100; ++k) LQ(l - k) = t;
  auto out = capture([&] { dzshow("", 0, l, "D", 0, 0, 0, 0); });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], rtrim(fmt(" %-58s%s", "REFERENCE links", "--------------------")));
  EXPECT_EQ(out[2], fmt("%29s=====%9d WORDS from%9d to%9d all contain%18X", "", 100, 1, 100, t));
  // 45 distinct links, then 35 equal: 45 items, then one run from 46 to 80.
  int32_t c[46] = {};
  for (int k = 1; k <= 45; ++k) mzbook(2, c[k], 0, 2, "CCCC", 0, 0, 0, 2, 0);
  int32_t m = 0;
  mzbook(2, m, 0, 2, "MIXD", 80, 0, 0, 2, 0);
  for (int k = 1; k <= 45; ++k) LQ(m - k) = c[k];
  for (int k = 46; k <= 80; ++k) LQ(m - k) = t;
  out = capture([&] { dzshow("", 0, m, "D", 0, 0, 0, 0); });
  EXPECT_EQ(out.back(), fmt("%29s=====%9d WORDS from%9d to%9d all contain%18X", "", 35, 46, 80, t));
  // Nine rows of five columns: row 1 holds links 1, 10, 19, 28, 37.
  std::string row1 = "      ";
  for (int k : {1, 10, 19, 28, 37}) row1 += fmt("%6d    CCCC  %8d", k, c[k]);
  int found = 0;
  for (const auto& x : out) found += x == row1;
  EXPECT_EQ(found, 1);
}

// More reference links than the work table holds (2600): the list is
// printed in place, in storage order (word j is link 2601 - j), under the
// title "-- to be inverted --": the run of equal links 2600 .. 41 as words
// 1 to 2560, then links 40 .. 1 in a group of 8 rows after a blank line.
TEST_F(Dz, LinkListInPlace) {
  int32_t t = 0, l = 0;
  mzbook(2, t, 0, 2, "TARG", 0, 0, 0, 2, 0);
  int32_t c[41] = {};
  for (int k = 1; k <= 40; ++k) mzbook(2, c[k], 0, 2, "CCCC", 0, 0, 0, 2, 0);
  mzbook(2, l, 1, 1, "MANY", 2600, 0, 0, 2, 0);
  for (int k = 1; k <= 2600; ++k) LQ(l - k) = k <= 40 ? c[k] : t;
  auto out = capture([&] { dzshow("", 0, l, "D", 0, 0, 0, 0); });
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[1],
            rtrim(fmt(" %-58s%s", "REFERENCE links -- to be inverted --", "--------------------")));
  EXPECT_EQ(out[2], fmt("%29s=====%9d WORDS from%9d to%9d all contain%18X", "", 2560, 1, 2560, t));
  std::string row1 = "      ";
  for (int j : {2561, 2569, 2577, 2585, 2593}) row1 += fmt("%6d    CCCC  %8d", j, c[2601 - j]);
  EXPECT_EQ(out[3], "");
  EXPECT_EQ(out[4], row1);
  EXPECT_EQ(out.size(), 4u + 8u);
}

// Data under option D: blocks of five columns of 24 characters, filled
// down each column; 12 words give one block of 3 rows, 110 words two full
// blocks of 10 rows and, since more than 50 items are out by then, a blank
// line and a block of 2 rows.
TEST_F(Dz, DataInColumns) {
  const std::string title = rtrim(fmt(" %-58s%s", "DATA part of bank", "--------------------"));
  for (int nd : {12, 110}) {
    fresh_store();
    int32_t l = 0;
    mzbook(2, l, 1, 1, "COLS", 0, 0, nd, 2, 0);
    for (int k = 1; k <= nd; ++k) IQ(l + k) = 1000 * k + 7;
    auto out = capture([&] { dzshow("", 0, l, "D", 0, 0, 0, 0); });
    auto row = [&](int first, int step, int last) {
      std::string r = "      ";
      for (int j = first; j <= last; j += step) r += fmt("%6d%18d", j, 1000 * j + 7);
      return rtrim(r);
    };
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], title) << nd;
    if (nd == 12) {
      ASSERT_EQ(out.size(), 5u);
      EXPECT_EQ(out[2], row(1, 3, 10));
      EXPECT_EQ(out[3], row(2, 3, 11));
      EXPECT_EQ(out[4], row(3, 3, 12));
    } else {
      ASSERT_EQ(out.size(), 2u + 10u + 10u + 1u + 2u);
      EXPECT_EQ(out[2], row(1, 10, 41));
      EXPECT_EQ(out[11], row(10, 10, 50));
      EXPECT_EQ(out[12], row(51, 10, 91));
      EXPECT_EQ(out[22], "");
      EXPECT_EQ(out[23], row(101, 2, 109));
      EXPECT_EQ(out[24], row(102, 2, 110));
    }
  }
}

TEST_F(Dz, PageHeaderWhenNoRoom) {
  int32_t l = 0;
  mzbook(2, l, 1, 1, "BANK", 0, 0, 1, 2, 0);
  zunitz.w[kZzLines] = 57;
  auto out = capture([&] { dzshow("", 0, l, "", 0, 0, 0, 0); });
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].substr(0, 1), "1");
  EXPECT_EQ(out[0].size(), 1u + 80 + 28 + 11 + 11);
  EXPECT_EQ(out[0].substr(out[0].size() - 11), "  PAGE    1");
  EXPECT_EQ(out[0].substr(115, 1), "/");
  zunitz.w[kZzLines] = 57;
  out = capture([&] { dzshow("", 0, l, "", 0, 0, 0, 0); });
  EXPECT_EQ(out[0].substr(out[0].size() - 11), "  PAGE    2") << "pages counted per unit";
}

}  // namespace
