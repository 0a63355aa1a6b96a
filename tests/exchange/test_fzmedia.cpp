// Exchange files on their other media: the alphanumeric lines (exact text
// worked out by hand from the encoding rules, decoding, damaged files),
// memory buffers, byte-stream descriptors and user routines, and the
// direct-access jump over fast records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/fz.h"
#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"
#include "tests/exchange/fzstore.h"

namespace {

constexpr int kLun = 33;

// Root with a chain of two banks of integers, a bank of doubles holding a
// bank of text holding a bank of reals, and a reference link inside the
// structure.
void build_structure() {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 3, 2, 6, 2, 0);
  for (int k = 1; k <= 6; ++k) IQ(LQ(1) + k) = k * k - 10;
  int32_t a = 0;
  for (int k = 0; k < 2; ++k) {
    mzbook(2, a, LQ(1), -1, "DEPA", 1, 0, 40, 2, 0);
    for (int j = 1; j <= 40; ++j) IQ(a + j) = 1000 * k + j;
  }
  int32_t b = 0;
  mzbook(2, b, LQ(1), -2, "DEPB", 1, 1, 4, 4, 0);
  QD(b + 1) = 0.1;
  QD(b + 3) = -2.5e300;
  int32_t c = 0;
  mzbook(2, c, b, -1, "DEPC", 1, 1, 3, 5, 0);
  IQ(c + 1) = ztext("ABCD");
  IQ(c + 2) = ztext("EFGH");
  IQ(c + 3) = ztext("IJ");
  int32_t r = 0;
  mzbook(2, r, c, -1, "REAL", 0, 0, 3, 3, 0);
  Q(r + 1) = 1.5f;
  Q(r + 2) = -0.25f;
  Q(r + 3) = 3.0e-30f;
  LQ(LQ(1) - 3) = LQ(LQ(1) - 2);
}

std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string x; std::getline(in, x);) out.push_back(x);
  return out;
}

void put_lines(const std::string& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::trunc);
  for (const auto& x : lines) out << x << '\n';
}

std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

void open_alpha(const std::string& file) {
  EXPECT_EQ(fio::open(kLun, file, fio::Status::Old), 0);
  fzfile(kLun, 0, "AI");
}

// Read one data structure stand-alone from the "A" file opened.
int32_t read_alpha(int& code) {
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  code = IQUEST(kQuCode);
  return e;
}

void end_alpha() {
  fzendi(kLun, "T");
  fio::close(kLun);
}

class FzMedia : public ::testing::Test {
 protected:
  void SetUp() override { zoqtest::fresh_fz_store(); }
};

// One bank ROOT (no links, data 100 and -1) at the root link, written with
// "A". Its four physical records of 900 words, encoded by hand:
//  1 header 900,0,8,0; pilot record 24 words: 12345.0, 37900, 0,0,0,0,
//    NWTAB 2, NWBK 12, LENTRY 398859, 0; table 398858 398870; the bank
//    0x2000C,0,0,1,1,"ROOT",0,0,2,0,100,-1; padding 865,5 and 864 zeros;
//  2 end of run: header 0x40000384,0,8,0; 1,1,0; padding 888,5, zeros;
//  3 package end of file: 0x40000384,0,8,0; 4,1,-1,0,0,3; 885,5, zeros;
//  4 end-of-file record: 0x80000384,3,8,0; 890,5 and 890 zeros.
// Record 1 word by word: 900 "X2E"; 0 "0"; 8 "8"; 0 "0"; 24 "YY"; 2 "2";
// 12345.0 = 0x4640E400, m 1, groups 3,4,1,25,0,0 "HDEBZ"; 37900 groups
// 0,1,5,0,12 "VBFAM"; four zeros "0=2"; 2 "2"; 12 "YM"; 398859, groups
// 0,12,5,16,11 "VMFQL"; 0 "0"; three words of type character V open a run
// "[VMFQK" "MFQW"
// "EAAM"; a digit ends it "]0"; "0" "1" "1"; "ROOT" in reading order
// 0x524F4F54, m 1, groups 9,4,30,19,26,20 "FJE4T0U"; "0020"; 100 "XDE";
// -1 "(5"; 865 "X1B"; 5 "5"; 864 zeros "0=X04". Sums of the upper halves
// 104610 "VDGFC", of the lower halves 201848 "VGFDY".
TEST_F(FzMedia, AlphanumericTextOfATinyStructure) {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 0, 0, 2, 2, 0);
  IQ(root + 1) = 100;
  IQ(root + 2) = -1;
  ASSERT_EQ(fio::open(kLun, "alpha", fio::Status::Replace), 0);
  fzfile(kLun, 0, "AO");
  ASSERT_EQ(LQ(1), 398859) << "the store's layout the text below assumes";
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
  const std::vector<std::string> want = {
      ">>1X2E080YY2HDEBZVBFAM0=22YMVMFQL0[VMFQKMFQWEAAM]0011FJE4T0U0020XDE(5X1B50=X04<V",
      pad80("<DGFCVGFDY"),
      pad80("<>1FAAAA2E080110X1Y50=X1V<WQAAWCUA"),
      pad80("<>1FAAAA2E08041(5003X1V50=X1S<VCP55VCCT5"),
      pad80("<>1KAAAA2E380X1050=X1Y<VBAAAWCUG"),
  };
  EXPECT_EQ(lines_of("alpha"), want);
  // Read back: the bank and then the events of the file.
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  int code = 0;
  open_alpha("alpha");
  const int32_t e = read_alpha(code);
  ASSERT_EQ(code, 0);
  EXPECT_NE(e, LQ(1));
  EXPECT_EQ(zoqtest::signature(e), before);
  std::vector<int> events;
  for (int k = 0; k < 3; ++k) {
    int32_t x = 0;
    int nuh = 0;
    fzin(kLun, 2, x, 2, ".", nuh, nullptr);
    events.push_back(IQUEST(kQuCode));
  }
  EXPECT_EQ(events, (std::vector<int>{2, 3, 5}));
  end_alpha();
}

// Single fast records of 900 words (the rest zeros), encoded by hand.
TEST(FzAlpha, WordEncodings) {
  zoqtest::fresh_fz_store();
  struct Case {
    std::vector<uint32_t> words;
    const char* line;
  } cases[] = {
      // 0 and 899 copies (count 898 "X2C"); sums 0 and 898.
      {{}, "<>00=X2C<0X2C"},
      // m 2 and every group 0: t 4, "O" with g1 g2.
      {{0x80000000u}, "<>0OAA0=X2B<VBAAAX2B"},
      // All ones: type 6 with s 4, "(" and the group 31.
      {{0xFFFFFFFFu}, "<>0(50=X2B<VB555VCA2A"},
      // Five words of type character X: a run of two groups each; 895
      // zeros (count 893 "X13").
      {{100, 200, 300, 400, 500}, "<>0[XDEGIJMMQPU]0=X13<0WCKZ"},
      // A run of Y takes a digit as its group, and zeros too.
      {{20, 21, 22, 5, 23}, "<>0[YUVWFXA=X13<0X4Y"},
      // A Y word between X words keeps the run with its zero group.
      {{100, 200, 300, 25, 400}, "<>0[XDEGIJMAZMQ]0=X13<0WB14"},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> w(900, 0);
    for (size_t k = 0; k < c.words.size(); ++k) w[k] = int32_t(c.words[k]);
    ASSERT_EQ(fio::open(kLun, "words", fio::Status::Replace), 0);
    fzoasc(kLun, w.data(), 900, 1);
    fio::close(kLun);
    EXPECT_EQ(lines_of("words"), std::vector<std::string>{pad80(c.line)}) << c.line;
    ASSERT_EQ(fio::open(kLun, "words", fio::Status::Old), 0);
    std::vector<int32_t> back(900, -7);
    fziasc(kLun, back.data(), 900, 0);
    fio::close(kLun);
    EXPECT_EQ(IQUEST(kQuCode), 0) << c.line;
    EXPECT_EQ(IQUEST(92), 7) << c.line;
    EXPECT_EQ(back, w) << c.line;
  }
}

TEST_F(FzMedia, DamagedAlphanumericFileKeepsTheStore) {
  build_structure();
  ASSERT_EQ(fio::open(kLun, "good", fio::Status::Replace), 0);
  fzfile(kLun, 0, "AO");
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  fio::close(kLun);
  const std::vector<std::string> good = lines_of("good");
  ASSERT_GT(good.size(), 4u);
  // The structure's record spans the first lines up to the first "<".
  size_t last = 0;
  while (good[last][0] != '<') ++last;
  ASSERT_GT(last, 1u);
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  struct Case {
    const char* name;
    int code;  // the reader's error code
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* name, int code, size_t line, size_t col, char ch) {
    std::vector<std::string> b = good;
    b[line][col] = ch;
    cases.push_back({name, code, b});
  };
  {
    // A check sum one lower: its last group character one lower.
    std::vector<std::string> b = good;
    std::string& x = b[last];
    size_t p = x.find_last_not_of(' ');
    const char* set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    const char* at = std::strchr(set, x[p]);
    ASSERT_NE(at, nullptr);
    x[p] = at == set ? 'B' : at[-1];
    cases.push_back({"check sum", 319, b});
  }
  edit("letter Z as a type", 312, 0, 3, 'Z');
  edit("a blank inside a word", 313, 0, 4, ' ');
  edit("column 1 of a middle line", 310, 1, 0, '*');
  {
    std::vector<std::string> b(good.begin(), good.begin() + long(last));
    cases.push_back({"last line missing", 311, b});
  }
  for (const Case& c : cases) {
    put_lines("bad", c.lines);
    open_alpha("bad");
    const int32_t sta = mzcc.lqsta[2], end = mzcc.lqend[2];
    int code = 0;
    const int32_t e = read_alpha(code);
    EXPECT_LT(code, 0) << c.name;
    EXPECT_EQ(IQUEST(12), c.code) << c.name;
    EXPECT_EQ(e, 0) << c.name;
    EXPECT_EQ(zoqtest::signature(LQ(1)), before) << c.name;
    EXPECT_EQ(mzcc.lqsta[2], sta) << c.name;
    EXPECT_EQ(mzcc.lqend[2], end) << c.name;
    // The reader finds the next record's first line: the end of run.
    if (c.code != 311) {
      int32_t x = 0;
      int nuh = 0;
      fzin(kLun, 2, x, 2, ".", nuh, nullptr);
      EXPECT_EQ(IQUEST(kQuCode), 2) << c.name;
    }
    end_alpha();
  }
}

// A record of 2422 words: block 1 stamped, block 2 fast (column 3 "0"),
// its last 632 words in the stamped block 3. A missing fast block leaves
// a stamped one where the fast one is due (308); one fast block too many
// stands where the stamped one is due (303).
TEST_F(FzMedia, AlphanumericFastRecords) {
  int32_t big = 0;
  mzbook(2, big, 1, 1, "BIG", 0, 0, 2400, 2, 0);
  for (int k = 1; k <= 2400; ++k) IQ(big + k) = k % 7 == 0 ? -k : k % 5;
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  ASSERT_EQ(fio::open(kLun, "fast", fio::Status::Replace), 0);
  fzfile(kLun, 0, "AO");
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  fio::close(kLun);
  const std::vector<std::string> good = lines_of("fast");
  std::vector<size_t> first;  // first line of each record
  for (size_t k = 0; k < good.size(); ++k)
    if (good[k][1] == '>') first.push_back(k);
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(good[first[0]][2], '1');
  EXPECT_EQ(good[first[1]][2], '0');
  EXPECT_EQ(good[first[2]][2], '1');
  std::vector<std::string> fast_gone(good.begin(), good.begin() + long(first[1]));
  fast_gone.insert(fast_gone.end(), good.begin() + long(first[2]), good.end());
  std::vector<std::string> fast_twice(good.begin(), good.begin() + long(first[2]));
  fast_twice.insert(fast_twice.end(), good.begin() + long(first[1]), good.end());
  struct Case {
    const char* name;
    const std::vector<std::string>& lines;
    int code;
  } cases[] = {{"good", good, 0},
               {"fast block missing", fast_gone, 308},
               {"fast block twice", fast_twice, 303}};
  for (const Case& c : cases) {
    put_lines("f", c.lines);
    open_alpha("f");
    const int32_t sta = mzcc.lqsta[2];
    int code = 0;
    const int32_t e = read_alpha(code);
    if (c.code == 0) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(zoqtest::signature(e), before);
    } else {
      EXPECT_LT(code, 0) << c.name;
      EXPECT_EQ(IQUEST(12), c.code) << c.name;
      EXPECT_EQ(mzcc.lqsta[2], sta) << c.name;
    }
    end_alpha();
  }
}

// ------------------------------------------------------------ media
// A user routine keeping the blocks in memory, and the blocks it was asked for.
std::vector<std::vector<int32_t>> g_blocks;
std::vector<int32_t> g_asked;

int32_t user_io(int32_t* buffer, int32_t* code) {
  const int32_t n = IQUEST(kQuUsWords), rec = IQUEST(kQuUsRec);
  if (*code == 1) {
    if (rec > 0) {
      if (g_blocks.size() < size_t(rec)) g_blocks.resize(size_t(rec));
      g_blocks[size_t(rec - 1)].assign(buffer, buffer + n);
    } else {
      g_blocks.emplace_back(buffer, buffer + n);
    }
    IQUEST(kQuCode) = 0;
    return 0;
  }
  static size_t next = 0;
  if (IQUEST(kQuUsRec) == 0 && g_asked.empty()) next = 0;
  const size_t k = rec > 0 ? size_t(rec - 1) : next++;
  g_asked.push_back(rec > 0 ? rec : int32_t(k + 1));
  if (k >= g_blocks.size()) {
    IQUEST(kQuCode) = -1;
    return 0;
  }
  std::memcpy(buffer, g_blocks[k].data(), 4 * size_t(n));
  IQUEST(kQuCode) = 0;
  IQUEST(kQuUsWords) = n;
  return 0;
}

FzRoutine user_routine() { return &user_io; }

TEST_F(FzMedia, RoundTripsThroughEachMedium) {
  build_structure();
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  struct Case {
    const char* name;
    const char* out;
    const char* in;
    int lrec;
  } cases[] = {
      {"byte stream", "LO", "LI", 60},  {"byte stream, direct access", "LDO", "LDI", 90},
      {"user routine", "CO", "CI", 60}, {"user routine, direct access", "CDO", "CDI", 90},
      {"memory", "MO", "MI", 60},       {"memory, no conversion", "MNO", "MNI", 120},
      {"alphanumeric", "AO", "AI", 0},
  };
  for (const Case& c : cases) {
    const std::string opts = c.out;
    const bool bytes = opts[0] == 'L', user = opts[0] == 'C', memory = opts[0] == 'M';
    std::vector<int32_t> mem(4000, 0);
    int32_t fd = -1, st = 0;
    g_blocks.clear();
    g_asked.clear();
    if (bytes) {
      cfopen(fd, 0, 0, "w+", 0, "media", st);
      ASSERT_EQ(st, 0);
      IQUEST(kQuCode) = fd;
    } else if (!user && !memory) {
      ASSERT_EQ(fio::open(kLun, "media", fio::Status::Replace), 0);
    }
    fzfile(kLun, c.lrec, c.out);
    ASSERT_EQ(IQUEST(kQuCode), 0) << c.name;
    if (user) fzuser(kLun, user_routine());
    if (memory) fzmemb(kLun, mem.data(), int32_t(mem.size()));
    fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 0) << c.name;
    if (memory) {
      EXPECT_GT(IQUEST(9), 0) << c.name;
    }
    fzendo(kLun, "T");
    if (bytes) {
      cfclos(fd, 0);
      cfopen(fd, 0, 0, "r", 0, "media", st);
      IQUEST(kQuCode) = fd;
    } else if (!user && !memory) {
      fio::close(kLun);
      ASSERT_EQ(fio::open(kLun, "media", fio::Status::Old), 0);
    }
    fzfile(kLun, c.lrec, c.in);
    if (user) fzuser(kLun, user_routine());
    if (memory) fzmemb(kLun, mem.data(), int32_t(mem.size()));
    int32_t e = 0;
    int nuh = 0;
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    ASSERT_EQ(IQUEST(kQuCode), 0) << c.name;
    ASSERT_NE(e, 0) << c.name;
    EXPECT_EQ(zoqtest::signature(e), before) << c.name;
    EXPECT_EQ(double(QD(LQ(e - 2) + 3)), -2.5e300) << c.name;
    EXPECT_EQ(Q(LQ(LQ(LQ(e - 2) - 1) - 1) + 3), 3.0e-30f) << c.name;
    if (!memory) {
      fzin(kLun, 2, e, 2, ".", nuh, nullptr);
      EXPECT_EQ(IQUEST(kQuCode), 2) << c.name << ": then the end of run";
    }
    fzendi(kLun, "T");
    if (bytes) cfclos(fd, 0);
    if (!bytes && !user && !memory) fio::close(kLun);
  }
}

TEST_F(FzMedia, MemoryBufferRoomAndBlockLength) {
  build_structure();
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  std::vector<int32_t> mem(4000, 0);
  // Blocks of 120 words, words as they stand ("N"). The structure's record
  // of 175 words (pilot 10, table 2, banks 19 + 2 x 51 + 15 + 14 + 13) runs
  // from word 9 of block 1 into one fast block (memory implies "S"): 120 +
  // 65 words and the padding record's two header words.
  fzfile(kLun, 120, "MNO");
  fzmemb(kLun, mem.data(), 186);
  fzout(kLun, 2, LQ(1), 1, "P", 2, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), -2) << "a buffer one word too small";
  EXPECT_EQ(IQUEST(2), 14);
  EXPECT_EQ(IQUEST(8), 186);
  EXPECT_EQ(IQUEST(9), 187);
  fzmemb(kLun, mem.data(), int32_t(mem.size()));
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(IQUEST(9), 187);
  fzendo(kLun, "T");
  EXPECT_EQ(uint32_t(mem[0]), 0x0123CDEFu);
  EXPECT_EQ(mem[4], 120);
  EXPECT_EQ(mem[7], 1) << "one fast block";
  EXPECT_EQ(mem[185], 120 - 65 - 1) << "padding length word";
  EXPECT_EQ(mem[186], 5);
  // Read with the default length 900: the first header sets it to 120.
  fzfile(kLun, 0, "MNI");
  fzmemb(kLun, mem.data(), 187);
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(zoqtest::signature(e), before);
  fzendi(kLun, "T");
  // Blocks written elsewhere without "S" and put into a buffer: the record
  // ends in the stamped block 2. That block with another length is
  // refused, and so is a first block longer than the file's length.
  g_blocks.clear();
  fzfile(kLun, 120, "CNO");
  fzuser(kLun, user_routine());
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  std::vector<int32_t> seq;
  for (const auto& b : g_blocks) seq.insert(seq.end(), b.begin(), b.end());
  ASSERT_GE(seq.size(), 240u);
  EXPECT_EQ(uint32_t(seq[120]), 0x0123CDEFu);
  struct Case {
    int32_t at, length;
    int lrec, result, code;
  } cases[] = {{0, 0, 120, 0, 0}, {124, 100, 120, -4, 522}, {4, 120, 60, -4, 523}};
  for (const Case& c : cases) {
    std::vector<int32_t> bad = seq;
    if (c.length != 0) bad[size_t(c.at)] = c.length;
    fzfile(kLun, c.lrec, "MNI");
    fzmemb(kLun, bad.data(), int32_t(bad.size()));
    const int32_t sta = mzcc.lqsta[2];
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), c.result) << c.code;
    if (c.result != 0) {
      EXPECT_EQ(IQUEST(12), c.code);
      EXPECT_EQ(mzcc.lqsta[2], sta);
    } else {
      EXPECT_EQ(zoqtest::signature(e), before);
    }
    fzendi(kLun, "T");
  }
}

// A structure passed over on a direct-access file is jumped: its fast
// records are not read. A jump that lands on a stamped block reads the
// blocks in between one by one: 508 at a stamped one, 501 if none.
TEST_F(FzMedia, DirectAccessJumpsOverFastRecords) {
  // LREC 30; a pilot of 405 words starts at word 9 of block 1, runs on
  // through 13 fast blocks and ends in the last of them (5 words left).
  std::vector<int32_t> head(394);
  for (size_t k = 0; k < head.size(); ++k) head[k] = int32_t(k);
  g_blocks.clear();
  fzfile(kLun, 30, "CDO");
  fzuser(kLun, user_routine());
  fzout(kLun, 0, 0, 0, "Z", 2, int(head.size()), head.data());  // IEVENT 0
  fzout(kLun, 0, 0, 1, "Z", 2, 3, head.data());                 // IEVENT 1
  fzendo(kLun, "T");
  ASSERT_GE(g_blocks.size(), 16u);
  EXPECT_EQ(int32_t(__builtin_bswap32(uint32_t(g_blocks[0][7]))), 13) << "fast blocks";
  EXPECT_EQ(uint32_t(g_blocks[14][0]), __builtin_bswap32(0x0123CDEFu)) << "block 15 stamped";
  const std::vector<std::vector<int32_t>> good = g_blocks;
  struct Case {
    const char* name;
    std::vector<int> stamped;  // blocks made stamped copies of block 1
    int result, code;
  } cases[] = {
      {"good file", {}, 0, 0},
      {"landing block stamped", {14}, -4, 501},
      {"stamped block on the way", {5, 14}, -3, 508},
  };
  for (const Case& c : cases) {
    g_blocks = good;
    for (int b : c.stamped) g_blocks[size_t(b - 1)] = good[0];
    g_asked.clear();
    fzfile(kLun, 30, "CDI");
    fzuser(kLun, user_routine());
    int32_t got[8] = {};
    int nuh = 8;
    int32_t e = 0;
    fzin(kLun, 0, e, 2, "E", nuh, got);
    EXPECT_EQ(IQUEST(kQuCode), c.result) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(IQUEST(12), c.code) << c.name;
    } else {
      EXPECT_EQ(nuh, 3);
      EXPECT_EQ(got[2], 2);
      EXPECT_EQ(g_asked, (std::vector<int32_t>{1, 14, 15})) << "blocks 2-13 never read";
    }
    fzendi(kLun, "T");
  }
}

// A structure read with S on a direct-access file is jumped over; A then
// sends the reader back to the block where its record began and reads it
// again, without the sequence check that block would fail there (the
// blocks of a direct-access unit carry sequence numbers, those of a user
// routine show which blocks were read).
TEST_F(FzMedia, DirectAccessGoesBackForAPendingStructure) {
  // LREC 30. First a pilot of 51 words (header of 40): blocks 1, 2 (fast)
  // and 1 word in block 3 (sequence number 1), where the second record
  // starts at offset 9: pilot 10, table 2, the bank 10 + 60, 82 words from
  // offset 11: 19 there, fast blocks 4 and 5, its last 3 words in block 6
  // (sequence number 2).
  std::vector<int32_t> head(40, 7);
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 0, 0, 60, 2, 0);
  for (int k = 1; k <= 60; ++k) IQ(root + k) = k * k;
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  for (const bool user : {true, false}) {
    const std::string out = user ? "CDO" : "DO", in = user ? "CDI" : "DI";
    g_blocks.clear();
    if (!user) {
      ASSERT_EQ(fio::open(kLun, "back", fio::Status::Replace, fio::Form::Unformatted,
                          fio::Access::Direct, 4 * 30),
                0);
    }
    fzfile(kLun, 30, out);
    if (user) fzuser(kLun, user_routine());
    fzout(kLun, 0, 0, 1, "Z", 2, int(head.size()), head.data());
    fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
    fzendo(kLun, "T");
    if (user) {
      auto word = [&](size_t blk, int k) {
        return int32_t(__builtin_bswap32(uint32_t(g_blocks[blk - 1][size_t(k - 1)])));
      };
      ASSERT_GE(g_blocks.size(), 6u);
      ASSERT_EQ(word(3, 7), 9);
      ASSERT_EQ(word(3, 8), 2) << "fast blocks 4 and 5";
    } else {
      std::vector<int32_t> b3(30), b6(30);
      ASSERT_EQ(fio::dread(kLun, 3, {fio::arr(b3.data(), 30)}), 0);
      ASSERT_EQ(fio::dread(kLun, 6, {fio::arr(b6.data(), 30)}), 0);
      ASSERT_EQ(__builtin_bswap32(uint32_t(b3[5])), 1u) << "sequence numbers";
      ASSERT_EQ(__builtin_bswap32(uint32_t(b6[5])), 2u);
    }
    g_asked.clear();
    fzfile(kLun, 30, in);
    if (user) fzuser(kLun, user_routine());
    int32_t e = 0;
    int nuh = 0;
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    ASSERT_EQ(IQUEST(kQuCode), 0) << in << ": the first pilot";
    fzin(kLun, 2, e, 2, "S", nuh, nullptr);
    ASSERT_EQ(IQUEST(kQuCode), 0) << in;
    EXPECT_EQ(IQUEST(kQuFzRec), 3) << in << ": its record began in block 3";
    EXPECT_EQ(IQUEST(kQuFzOff), 9) << in;
    if (user) {
      EXPECT_EQ(g_asked, (std::vector<int32_t>{1, 2, 3, 6})) << "blocks 4 and 5 jumped";
    }
    const int32_t sta = mzcc.lqsta[2];
    fzin(kLun, 2, e, 2, "A", nuh, nullptr);
    ASSERT_EQ(IQUEST(kQuCode), 0) << in;
    if (user) {
      EXPECT_EQ(g_asked, (std::vector<int32_t>{1, 2, 3, 6, 3, 4, 5, 6}));
    }
    ASSERT_NE(e, 0) << in;
    EXPECT_NE(mzcc.lqsta[2], sta) << in;
    const int32_t keep = LQ(1);
    LQ(1) = e;
    EXPECT_EQ(zoqtest::signature(LQ(1)), before) << in;
    LQ(1) = keep;
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 2) << in << ": then the end of run";
    fzendi(kLun, "T");
    if (!user) fio::close(kLun);
  }
}

// Each open file keeps the structure that S left pending: a sequential
// file (native or byte stream) and a direct-access one, S on the first, a
// whole read on the second, then A on the first gives the first file's
// structure, its event type and header; both files then go on to their
// end of run. The direct-access file is sent back for its pending record.
TEST_F(FzMedia, PendingStructureSurvivesReadingAnotherFile) {
  constexpr int kSeq = 33, kDir = 34;
  // The direct-access file: a root of 60 squares holding a bank of 3
  // doubles, written as an event of type 0 with a 2-word header.
  int32_t root = 0;
  mzbook(2, root, 1, 1, "TWO ", 1, 1, 60, 2, 0);
  for (int k = 1; k <= 60; ++k) IQ(root + k) = k * k;
  int32_t d = 0;
  mzbook(2, d, root, -1, "DBLE", 0, 0, 6, 4, 0);
  QD(d + 1) = 1.25;
  QD(d + 5) = -7e-200;
  const std::vector<int64_t> sig_dir = zoqtest::signature(LQ(1));
  const int32_t head_dir[2] = {21, 22};
  ASSERT_EQ(fio::open(kDir, "pend_d", fio::Status::Replace, fio::Form::Unformatted,
                      fio::Access::Direct, 4 * 30),
            0);
  fzfile(kDir, 30, "DO");
  fzout(kDir, 2, LQ(1), 0, ".", 2, 2, head_dir);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  fzendo(kDir, "T");
  fio::close(kDir);
  mzdrop(0, LQ(1), ".");
  LQ(1) = 0;
  // The sequential files: the structure of build_structure, type 1, a
  // 3-word header.
  build_structure();
  const std::vector<int64_t> sig_seq = zoqtest::signature(LQ(1));
  const int32_t head_seq[3] = {11, 12, 13};
  struct Medium {
    const char* name;
    const char* file;
    const char* out;
    const char* in;
    int lrec;
  } media[] = {{"native", "pend_n", "O", "I", 0}, {"byte stream", "pend_l", "LO", "LI", 60}};
  int32_t fd = -1, st = 0;
  auto open_seq = [&](const Medium& m, bool write) {
    if (m.out[0] == 'L') {
      cfopen(fd, 0, 0, write ? "w" : "r", 0, m.file, st);
      ASSERT_EQ(st, 0);
      IQUEST(kQuCode) = fd;
    } else {
      ASSERT_EQ(fio::open(kSeq, m.file, write ? fio::Status::Replace : fio::Status::Old,
                          fio::Form::Unformatted),
                0);
    }
    fzfile(kSeq, m.lrec, write ? m.out : m.in);
    ASSERT_EQ(IQUEST(kQuCode), 0) << m.name;
  };
  auto close_seq = [&](const Medium& m) {
    if (m.out[0] == 'L')
      cfclos(fd, 0);
    else
      fio::close(kSeq);
  };
  for (const Medium& m : media) {
    open_seq(m, true);
    fzout(kSeq, 2, LQ(1), 1, ".", 2, 3, head_seq);
    ASSERT_EQ(IQUEST(kQuCode), 0) << m.name;
    fzendo(kSeq, "T");
    close_seq(m);
  }
  struct File {
    int lun;
    const std::vector<int64_t>* sig;
    int event;
    std::vector<int32_t> head;
  };
  const File seq{kSeq, &sig_seq, 1, {11, 12, 13}}, dir{kDir, &sig_dir, 0, {21, 22}};
  for (const Medium& m : media) {
    for (const bool seq_first : {true, false}) {
      const File& one = seq_first ? seq : dir;
      const File& two = seq_first ? dir : seq;
      const std::string what = std::string(m.name) + (seq_first ? ", S on it" : ", S on direct");
      open_seq(m, false);
      ASSERT_EQ(fio::open(kDir, "pend_d", fio::Status::Old, fio::Form::Unformatted,
                          fio::Access::Direct, 4 * 30),
                0);
      fzfile(kDir, 30, "DI");
      int32_t h[4] = {};
      int nuh = 4;
      int32_t e = 0;
      fzin(one.lun, 2, e, 2, "S", nuh, h);
      ASSERT_EQ(IQUEST(kQuCode), 0) << what;
      EXPECT_EQ(std::vector<int32_t>(h, h + nuh), one.head) << what;
      nuh = 4;
      fzin(two.lun, 2, e, 2, ".", nuh, h);
      ASSERT_EQ(IQUEST(kQuCode), 0) << what;
      ASSERT_NE(e, 0) << what;
      EXPECT_EQ(zoqtest::signature(e), *two.sig) << what;
      EXPECT_EQ(std::vector<int32_t>(h, h + nuh), two.head) << what;
      nuh = 0;
      e = 0;
      fzin(one.lun, 2, e, 2, "A", nuh, nullptr);
      ASSERT_EQ(IQUEST(kQuCode), 0) << what;
      EXPECT_EQ(IQUEST(kQuFzEvent), one.event) << what;
      ASSERT_NE(e, 0) << what;
      EXPECT_EQ(zoqtest::signature(e), *one.sig) << what;
      for (const File* f : {&one, &two}) {
        fzin(f->lun, 2, e, 2, ".", nuh, nullptr);
        EXPECT_EQ(IQUEST(kQuCode), 2) << what << ": then the end of run on " << f->lun;
      }
      fzendi(kSeq, "T");
      fzendi(kDir, "T");
      close_seq(m);
      fio::close(kDir);
    }
  }
}

TEST_F(FzMedia, UnconnectedMediaAreRefused) {
  struct Case {
    const char* opts;
  } cases[] = {{"CI"}, {"MI"}};
  for (const Case& c : cases) {
    fzfile(kLun, 0, c.opts);
    int32_t e = 0;
    int nuh = 0;
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), -1) << c.opts << ": bad calling";
    EXPECT_EQ(IQUEST(12), 240) << c.opts;
    fzendi(kLun, "T");
  }
  // A special event without a routine returns -2 and writes nothing.
  fzfile(kLun, 0, "CO");
  fzout(kLun, 0, 0, -1, ".", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), -2);
  fzendo(kLun, "T");
}

// clang-format off
// Above log level 2 the readers name each block and dump its first words.
TEST_F(FzMedia, BlockDumpAboveLogLevelTwo) {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 0, 0, 2, 2, 0);
  std::vector<int32_t> mem(200, 0);
  fzfile(kLun, 30, "MNO");
  fzmemb(kLun, mem.data(), int32_t(mem.size()));
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  fzfile(kLun, 30, "MNI");
  fzmemb(kLun, mem.data(), int32_t(mem.size()));
  IQ(fzfind(kLun) + 4) = 3;
  const int echo = zunit.w[kZuStore];
  ASSERT_EQ(fio::open(echo, "dump", fio::Status::Replace), 0);
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  fio::close(echo);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  fzendi(kLun, "T");
  const std::vector<std::string> out = lines_of("dump");
  auto at = [&](const std::string& text) {
    for (size_t k = 0; k < out.size(); ++k)
      if (out[k] == text) return int(k);
    return -1;
  };
  const int r = at(" FZIPHM-  Reading Block      1, NW32,NWmach,NRfast,NRskip=    30    30     0     0");
  ASSERT_GE(r, 0);
  const int d = at(" FZIPHx-  Dump first    16 words of block:");
  ASSERT_GT(d, r);
  ASSERT_GT(out.size(), size_t(d) + 2);
  EXPECT_GE(at(" FZIN-    exit for d/s with NWTB,NWBK,IEVENT=     2    12        1"), 0);
  // Header: length 30, sequence 0, offset 8, one fast block (the record
  // of 24 words runs 4 words beyond block 1); then NWRL 24, type 2.
  EXPECT_EQ(out[size_t(d) + 1],
            "             1   123CDEF  80708070  4321ABCD  80618061        1E         0         8         1");
  EXPECT_EQ(out[size_t(d) + 2].substr(0, 34), "             9        18         2");
  // A header without its stamp is dumped as error 201 from log level -1.
  mem[1] = 0;
  fzfile(kLun, 30, "MNI");
  fzmemb(kLun, mem.data(), int32_t(mem.size()));
  IQ(fzfind(kLun) + 4) = -1;
  ASSERT_EQ(fio::open(echo, "dump", fio::Status::Replace), 0);
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  fio::close(echo);
  EXPECT_EQ(IQUEST(12), 521);
  fzendi(kLun, "T");
  const std::vector<std::string> bad = lines_of("dump");
  const std::vector<std::string> head(bad.begin(), bad.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "",
                      " FZIPHx.  LUN=  33, Error 201, dump Block Header :",
                      "    Must be:          123CDEF         80708070         4321ABCD         80618061",
                      "    Hex 1-4:          123CDEF                0         4321ABCD         80618061",
                      "        5-8:               1E                0                8                1",
                      "    Dec 5-8:               30                0                8                1"}));
}
// clang-format on

}  // namespace
