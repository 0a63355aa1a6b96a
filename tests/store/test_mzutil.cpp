// Linear-structure utilities, structure marking, I/O characteristics, the
// end-of-run map and the fatal report's layout.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "store/mz.h"
#include "store/mzint.h"
#include "tests/store/test_mzfix.h"

namespace {

// Each test starts from a fresh store, runs the routines on a few banks, I/O words or a report,
// and compares the outcome with values worked out by hand. In the chain tests, chain() stores a
// key and its starting position in every bank, and order() reads the positions back while checking
// origin links, so order and linkage are tested together. The map tests point the echo unit at a
// file; the fatal report ends the program, so it runs in a child process.
class MzChain : public ::testing::Test {
 protected:
  void SetUp() override { lk = mz_fresh_store(200009); }
  // A chain at structural word `slot` with the given keys in data word 1,
  // first key first.
  std::vector<int32_t> chain(int slot, std::vector<int32_t> keys) {
    std::vector<int32_t> banks;
    // Each bank is booked at the head of the chain, so the keys are taken last to first to make
    // the chain run as given.
    for (size_t k = keys.size(); k-- > 0;) {
      mzbook(2, lk[slot], lk.at(slot), 1, "K", 0, 0, 2, 2, 0);
      IQ(lk[slot] + 1) = keys[k];
      IQ(lk[slot] + 2) = int32_t(k);
    }
    for (int32_t l = lk[slot]; l != 0; l = LQ(l)) banks.push_back(l);
    return banks;
  }
  std::vector<int32_t> order(int slot) {
    std::vector<int32_t> o;
    int32_t prev = lk.at(slot);
    for (int32_t l = lk[slot]; l != 0; l = LQ(l)) {
      // The origin link must hold the address of the link pointing to this bank: the structural
      // word for the first, the previous bank for the others.
      EXPECT_EQ(LQ(l + kBkOrig), prev);
      prev = l;
      o.push_back(IQ(l + 2));
    }
    return o;
  }
  LinkArea lk;
};

TEST_F(MzChain, SortIsStable) {
  // The sorted keys -7, -2, 0, 5, 5 come from positions 4, 1, 3, 0, 2; the equal keys keep 0
  // before 2.
  chain(0, {5, -2, 5, 0, -7});
  zsorti(0, lk[0], 1);
  EXPECT_EQ(order(0), (std::vector<int32_t>{4, 1, 3, 0, 2}));
}

TEST_F(MzChain, SortedChainUntouched) {
  std::vector<int32_t> b = chain(0, {-3, -1, 2, 4});
  std::vector<int32_t> before;
  for (int32_t l : b) {
    before.push_back(LQ(l));
    before.push_back(LQ(l + kBkOrig));
  }
  zsorti(0, lk[0], 1);
  std::vector<int32_t> after;
  for (int32_t l : b) {
    after.push_back(LQ(l));
    after.push_back(LQ(l + kBkOrig));
  }
  EXPECT_EQ(before, after);
  EXPECT_EQ(lk[0], b[0]);
}

TEST_F(MzChain, ReverseAndSearch) {
  std::vector<int32_t> b = chain(0, {10, 20, 30});
  EXPECT_EQ(nzbank(0, lk[0]), 3);
  EXPECT_EQ(lzlast(0, lk[0]), b[2]);
  EXPECT_EQ(lzfind(0, lk[0], 20, 1), b[1]);
  EXPECT_EQ(lzfind(0, lk[0], 99, 1), 0);
  // Two key words are compared with data words 1 and 2, here key 20 and position 1.
  int32_t key[2] = {20, 1};
  EXPECT_EQ(lzlong(0, lk[0], 2, key, 1), b[1]);
  EXPECT_EQ(lzlong(0, lk[0], 1, key, 1), lzfind(0, lk[0], 20, 1));
  EXPECT_EQ(nzbank(0, 0), 0);
  EXPECT_EQ(lzlast(0, 0), 0);
  ztopsy(0, lk[0]);
  EXPECT_EQ(order(0), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(LQ(b[0]), 0);
  chain(1, {1});
  int32_t one = lk[1];
  ztopsy(0, lk[1]);
  EXPECT_EQ(lk[1], one);
  EXPECT_EQ(LQ(one + kBkOrig), lk.at(1));
}

TEST_F(MzChain, ShuntRestOfChain) {
  std::vector<int32_t> b = chain(0, {1, 2, 3, 4});
  // With a last argument of 1 the banks after b[1] move along with it; with 0 a single bank moves.
  zshunt(0, b[1], lk.at(1), 1, 1);
  EXPECT_EQ(LQ(b[0]), 0);
  EXPECT_EQ(order(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(order(1), (std::vector<int32_t>{1, 2, 3}));
  // Shunting to where it already is changes nothing.
  zshunt(0, b[1], lk.at(1), 1, 0);
  EXPECT_EQ(order(1), (std::vector<int32_t>{1, 2, 3}));
  // One bank to a structural link of another bank.
  int32_t host = 0;
  mzbook(2, host, lk.at(2), 1, "HOST", 2, 2, 0, 2, 0);
  zshunt(0, b[2], host, -2, 0);
  EXPECT_EQ(LQ(host - 2), b[2]);
  EXPECT_EQ(LQ(b[2] + kBkUp), host);
  EXPECT_EQ(LQ(b[2] + kBkOrig), host - 2);
  EXPECT_EQ(order(1), (std::vector<int32_t>{1, 3}));
}

// ---------------------------------------------------------------- marking, characteristics
TEST(MzMark, WordsAndIdentifierLists) {
  LinkArea lk = mz_fresh_store(200009);
  int32_t top = 0, a = 0, b = 0;
  // The expected counts are links plus data words plus 10 for each bank: TOP 3 + 4 + 10 = 17, KEEP
  // 5 + 10 = 15, SKIP 6 + 10 = 16.
  mzbook(2, lk[0], lk.at(0), 1, "TOP", 3, 2, 4, 2, 0);
  top = lk[0];
  mzbook(2, a, top, -1, "KEEP", 0, 0, 5, 2, 0);
  mzbook(2, b, top, -2, "SKIP", 0, 0, 6, 2, 0);
  mzmark(0, a, "V", 0, nullptr);
  EXPECT_EQ(IQUEST(2), 0);
  mzmark(0, a, "", 0, nullptr);
  EXPECT_EQ(IQUEST(2), 15);
  EXPECT_EQ((IQ(a) >> (kBitMark - 1)) & 1, 1);
  // Marks are cleared between calls, since a bank already marked is not counted again.
  mzflag(0, top, kBitMark, "Z");
  int32_t id = ztext("KEEP");
  // The start bank counts although TOP is not in the list; the list selects among the banks below
  // it, and "-" turns it into a list of exclusions.
  mzmark(0, top, "", 1, &id);
  EXPECT_EQ(IQUEST(2), 17 + 15);
  EXPECT_EQ((IQ(b) >> (kBitMark - 1)) & 1, 0);
  EXPECT_EQ(zlimit.low, a < top ? a : top);
  mzflag(0, top, kBitMark, "Z");
  mzmark(0, top, "-", 1, &id);
  EXPECT_EQ(IQUEST(2), 17 + 16);
  // Two links to one chain: marked once.
  mzflag(0, top, kBitMark, "Z");
  LQ(top - 2) = a;  // both structural links hold the KEEP chain
  mzmark(0, top, "", 0, nullptr);
  // SKIP is no longer reachable from TOP, and KEEP adds 15 once, not once for each link.
  EXPECT_EQ(IQUEST(2), 17 + 15);
}

struct IocrCase {
  const char* name;
  std::vector<int32_t> words;
  std::vector<int32_t> pairs;
  int32_t restart;
  int32_t result;
};

TEST(MzIocr, Decoding) {
  mz_fresh_store(20009);
  // In class0 the upper half of the word holds 3 in bits 0-3, 2 in bits 4-6 and 3 in bits 7-9,
  // giving type 2 with count 3, then type 3 with count -1. In class5 the same fields hold types 2,
  // 3, 5, and the second word gives counts 4, 6, 8 in ten-bit steps, so the result is 2 words.
  const std::vector<IocrCase> cases = {
      {"integer", {(2 << 16) | 12}, {2, -1}, 2, 1},
      {"double", {(4 << 16) | 12}, {4, -1}, 2, 1},
      {"self-describing", {(7 << 16) | 12}, {7, 0}, 0, 1},
      {"class0", {((3 | (2 << 4) | (3 << 7)) << 16) | 12}, {2, 3, 3, -1}, 4, 1},
      {"class5",
       {((2 | (3 << 4) | (5 << 7) | (5 << 13)) << 16) | 14, 4 | (6 << 10) | (8 << 20)},
       {2, 4, 3, 6, 5, 8},
       0,
       2},
      {"class7", {(7 << 29) | 12}, {0, -1}, 2, -1},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a result that mziocr leaves unwritten fails the comparison.
    IQUEST(kQuCode) = 99;
    mziocr(c.words.data());
    std::vector<int32_t> got(mzioc.w + kIoPairs, mzioc.w + kIoPairs + mzioc.w[kIoGroups2]);
    EXPECT_EQ(got, c.pairs) << c.name;
    EXPECT_EQ(mzioc.w[kIoRestart], c.restart) << c.name;
    EXPECT_EQ(IQUEST(kQuCode), c.result) << c.name;
  }
  // A bare basic type leaves IQUEST(1) as it was.
  IQUEST(kQuCode) = 99;
  int32_t w = 3;
  mziocr(&w);
  EXPECT_EQ(IQUEST(kQuCode), 99);
  EXPECT_EQ(mzioc.w[kIoPairs], 3);
}

// ---------------------------------------------------------------- printed layouts
std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

TEST(MzMap, StartUpMap) {
  mz_fresh_store();
  ASSERT_EQ(fio::open(77, "mzmap.txt", fio::Status::Replace), 0);
  zunit.w[kZuEcho] = 77;
  mzend();
  fio::close(77);
  std::vector<std::string> got = lines_of("mzmap.txt");
  // Right-trimmed records, from the formats field by field.
  for (auto& s : got) s.erase(s.find_last_not_of(' ') + 1);
  std::vector<std::string> want = {
      "",
      " MZEND.   Usage statistics for  1 dynamic stores.",
      "",
      "   Map of store  0 / /",
      "   ------------------------",
      "",
      "   Division" + std::string(40, ' ') + "Number of times",
      std::string(14, ' ') + "Kind" + std::string(16, ' ') + "Max-size" + std::string(16, ' ') +
          "Garb-coll.",
      std::string(12, ' ') + "Mode    Position      used   allowed   Wiped  user  auto Pushd Redcd",
      "",
      "    1 QDIV1    0 1         9         0  56000006       0     0     0     0     0",
      "    2 QDIV2    1 1  55999606         0  56000006       0     0     0     0     0",
      "   20 system   1 8  56000006       111  56000006       0     0     0     0     0",
  };
  EXPECT_EQ(got, want);
}

TEST(MzMap, UsedNeverDecreasesAndCountsCap) {
  LinkArea lk = mz_fresh_store(200009);
  // The bank takes 90 + 10 = 100 words; after the drop and the collection the map must still show
  // 100 as used in division 2.
  mzbook(2, lk[0], lk.at(0), 1, "A", 0, 0, 90, 2, 0);
  mzdrop(0, lk[0], "");
  mzgarb(2, 0);
  // Index 1 is the first division; both numbers are wider than their columns and must print as
  // 99999 and 9999999.
  mzcc.ngarbu[1] = 123456;
  mzcc.nwipe[1] = 12345678;
  ASSERT_EQ(fio::open(77, "mzmap2.txt", fio::Status::Replace), 0);
  zunit.w[kZuEcho] = 77;
  mzmaps();
  fio::close(77);
  std::vector<std::string> got = lines_of("mzmap2.txt");
  ASSERT_GE(got.size(), 11u);
  EXPECT_NE(got[got.size() - 3].find(" 9999999 99999"), std::string::npos);
  EXPECT_NE(got[got.size() - 2].find("       100  "), std::string::npos);
}

TEST(MzFatalDeath, ReportLayout) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // ABCD is packed with its first letter in the low byte, hence hex 44434241; in decimal that is
  // 1145258561, ten digits, so the nine-wide field shows asterisks.
  EXPECT_EXIT(
      {
        mz_fresh_store(200009);
        mztrace_push("OUTER");
        mzfail("MZTEST", 4, {ztext("ABCD"), 5, -1});
      },
      ::testing::ExitedWithCode(7),
      "ZFATAL called from MZTEST *\n +called from OUTER *\n(.*)ZFATAL reached from MZTEST    "
      "for Case=  4\n *\n +IQUEST\\(11\\) = \\*{9}         44434241   ABCD\n +IQUEST\\(12\\) = "
      "        5                5\n +IQUEST\\(13\\) =        -1 +FFFFFFFF\n(.*)Current Store "
      "number =  0  \\(JQDIVI= ?[0-9]+\\)(.*)Program terminated\\.");
}

}  // namespace
