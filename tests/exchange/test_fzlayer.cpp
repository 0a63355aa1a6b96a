// The record layer of the exchange formats on damaged files: continuation
// data that do not meet the next logical record (221, 222, 224), a logical
// record in a fast block (227), short stamped blocks where a fast one is
// due (205-207); and the counting of conversion problems on both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/fz.h"
#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/exchange/fzstore.h"

namespace {

constexpr int kLun = 35;

using Records = std::vector<std::vector<int32_t>>;

using zoqtest::records_of;

void put_records(const std::string& file, const Records& recs) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& r : recs) {
    const int32_t n = int32_t(4 * r.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(reinterpret_cast<const char*>(r.data()), n);
    out.write(reinterpret_cast<const char*>(&n), 4);
  }
}

std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string x; std::getline(in, x);) out.push_back(x);
  return out;
}

// Write the structure at the root link to file with the options and
// record length given, and end the file.
void write_file(const char* file, const char* opts, int lrec) {
  ASSERT_EQ(fio::open(kLun, file, fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, lrec, opts);
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
}

// Read one structure stand-alone; IQUEST(1) tells the result.
int32_t read_one(const char* opts, int lrec) {
  fzfile(kLun, lrec, opts);
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  return e;
}

class FzLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    zoqtest::fresh_fz_store();
    // One bank of 108 integers: a record of 130 words (pilot 10, table 2,
    // bank 10 + 108). In blocks of 60 it starts at word 9 of block 1 (50
    // data words there), fills the fast block 2 and ends with 20 words in
    // block 3, stamped, where the padding starts at offset 28. With "S"
    // block 3 is a second fast block, padded from offset 20 (39, 5).
    int32_t root = 0;
    mzbook(2, root, 1, 1, "ROOT", 0, 0, 108, 2, 0);
    for (int k = 1; k <= 108; ++k) IQ(root + k) = 3 * k - 100;
  }
};

TEST_F(FzLayer, ContinuationThatMissesTheNextRecord) {
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  struct Case {
    const char* name;
    const char* opts;
    size_t rec;
    int word;  // counted from 1
    int32_t value;
    int code;
  } cases[] = {
      {"word 7 says a record starts at once", "XNO", 2, 7, 8, 224},
      {"word 7 before the continuation's end", "XNO", 2, 7, 20, 221},
      {"word 7 behind the continuation's end", "XNO", 2, 7, 40, 222},
      {"a record behind the end in a fast block", "XNSO", 2, 22, 2, 227},
  };
  for (const Case& c : cases) {
    write_file("lay", c.opts, 60);
    Records recs = records_of("lay");
    ASSERT_GE(recs.size(), 5u) << c.name;
    const bool s = std::string(c.opts).find('S') != std::string::npos;
    ASSERT_EQ(recs[0][8], 130) << "NWRL";
    ASSERT_EQ(recs[0][7], s ? 2 : 1) << c.name << ": fast blocks announced";
    if (s) {
      EXPECT_EQ(recs[2][20], 39) << "padding behind the record in the fast block";
      EXPECT_EQ(recs[2][21], 5);
    } else {
      EXPECT_EQ(recs[2][6], 28) << "continuation ends at offset 28";
    }
    recs[c.rec][size_t(c.word - 1)] = c.value;
    put_records("lay", recs);
    ASSERT_EQ(fio::open(kLun, "lay", fio::Status::Old, fio::Form::Unformatted), 0);
    int32_t e = read_one(s ? "XNSI" : "XNI", 60);
    if (s) {
      // The structure ends in the fast block; the fault is met when the
      // next logical record is looked for.
      EXPECT_EQ(IQUEST(kQuCode), 0) << c.name;
      EXPECT_NE(e, 0) << c.name;
    }
    const std::vector<int64_t> now = zoqtest::signature(LQ(1));
    const int32_t sta = mzcc.lqsta[2], end = mzcc.lqend[2];
    if (s) {
      int nuh = 0;
      e = 0;
      fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    }
    EXPECT_EQ(now, before) << c.name;
    EXPECT_EQ(IQUEST(kQuCode), -4) << c.name << ": bad construction";
    EXPECT_EQ(IQUEST(12), c.code) << c.name;
    EXPECT_EQ(e, 0) << c.name;
    EXPECT_EQ(mzcc.lqsta[2], sta) << c.name;
    EXPECT_EQ(mzcc.lqend[2], end) << c.name;
    EXPECT_EQ(zoqtest::signature(LQ(1)), before) << c.name;
    fzendi(kLun, "T");
    fio::close(kLun);
  }
}

// Block 2, the fast one, replaced by a short copy of block 4, the stamped
// block holding the end of run (header, then 1, 1, 0).
TEST_F(FzLayer, ShortStampedBlockWhereAFastOneIsDue) {
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  write_file("short", "XNO", 60);
  const Records good = records_of("short");
  ASSERT_GE(good.size(), 5u);
  ASSERT_EQ(good[3][6], 8);
  ASSERT_EQ(good[3][8], 1) << "end-of-run record";
  ASSERT_EQ(good[3][9], 1);
  struct Case {
    const char* name;
    size_t words;
    int32_t type;  // LRTYP of the record in the short block
    int result, code;
  } cases[] = {
      {"too short for the record's header", 9, 1, -3, 205},
      {"not a special record", 11, 2, -3, 206},
      {"a special record", 11, 1, -3, 207},
  };
  for (const Case& c : cases) {
    Records recs = good;
    recs[1].assign(good[3].begin(), good[3].begin() + long(c.words));
    if (c.words > 9) recs[1][9] = c.type;
    put_records("bad", recs);
    ASSERT_EQ(fio::open(kLun, "bad", fio::Status::Old, fio::Form::Unformatted), 0);
    const int32_t sta = mzcc.lqsta[2], end = mzcc.lqend[2];
    const int32_t e = read_one("XNI", 60);
    EXPECT_EQ(IQUEST(kQuCode), c.result) << c.name << ": bad data";
    EXPECT_EQ(IQUEST(12), c.code) << c.name;
    EXPECT_EQ(e, 0) << c.name;
    EXPECT_EQ(mzcc.lqsta[2], sta) << c.name;
    EXPECT_EQ(mzcc.lqend[2], end) << c.name;
    EXPECT_EQ(zoqtest::signature(LQ(1)), before) << c.name;
    if (c.code == 207) {
      // The special record stays to be read: the end of run.
      int32_t x = 0;
      int nuh = 0;
      fzin(kLun, 2, x, 2, ".", nuh, nullptr);
      EXPECT_EQ(IQUEST(kQuCode), 2) << c.name;
    }
    fzendi(kLun, "T");
    fio::close(kLun);
  }
}

std::string z17(int32_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%17X", unsigned(v));
  return b;
}

// A bank of a self-describing characteristic: one double-precision word
// alone (control 0x14), 60 integers, again one double word alone; and a
// bank whose control word has type 9. Three transfers, but the first
// bank's data cross blocks of 30 words between its two problems, so the
// reader counts that transfer twice.
TEST(FzConversion, ProblemsAreCounted) {
  zoqtest::fresh_fz_store();
  int32_t self = 0, bad = 0;
  mzbook(2, self, 1, 1, "SELF", 1, 1, 65, 7, 0);
  IQ(self + 1) = 0x14;
  IQ(self + 2) = 111;
  IQ(self + 3) = 60 * 16 + 2;
  for (int k = 1; k <= 60; ++k) IQ(self + 3 + k) = k;
  IQ(self + 64) = 0x14;
  IQ(self + 65) = 222;
  mzbook(2, bad, self, -1, "BAD", 0, 0, 3, 7, 0);
  IQ(bad + 1) = 0x19;
  IQ(bad + 2) = 5;
  IQ(bad + 3) = 6;
  const int echo = zunit.w[kZuStore];
  ASSERT_EQ(fio::open(echo, "conv", fio::Status::Replace), 0);
  ASSERT_EQ(fio::open(kLun, "x", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 30, "XO");
  IQ(fzfind(kLun) + 4) = 1;
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(IQ(fzfind(kLun) + 24), 2) << "one per transfer written";
  fzendo(kLun, "T");
  fio::close(kLun);
  ASSERT_EQ(fio::open(kLun, "x", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 30, "XI");
  IQ(fzfind(kLun) + 4) = 1;
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(IQ(fzfind(kLun) + 24), 3) << "one per piece read";
  fzendi(kLun, "T");
  fio::close(kLun);
  fio::close(echo);
  // The odd double words come back as zeros, the words behind the control
  // word of type 9 too; the rest as written.
  ASSERT_NE(e, 0);
  EXPECT_EQ(IQ(e + 1), 0x14);
  EXPECT_EQ(IQ(e + 2), 0);
  EXPECT_EQ(IQ(e + 3), 60 * 16 + 2);
  EXPECT_EQ(IQ(e + 63), 60);
  EXPECT_EQ(IQ(e + 65), 0);
  const int32_t b = LQ(e - 1);
  ASSERT_NE(b, 0);
  EXPECT_EQ(IQ(b + 1), 0x19);
  EXPECT_EQ(IQ(b + 2), 0);
  EXPECT_EQ(IQ(b + 3), 0);
  // Code, position in the transfer, the control word or the sector count.
  auto line = [](const char* who, int32_t code, int32_t pos, int32_t word) {
    return std::string(" ") + who + ".  LUN=  35, Conversion problem: " + z17(code) + z17(pos) +
           z17(word);
  };
  std::vector<std::string> got;
  for (const std::string& x : lines_of("conv"))
    if (x.find("Conversion problem") != std::string::npos) got.push_back(x);
  std::sort(got.begin(), got.end());
  std::vector<std::string> want = {
      line("FZOTRX", -2, 2, 1),  line("FZOTRX", -1, 1, 0x19), line("FZITRX", -2, 2, 1),
      line("FZITRX", -2, 65, 1), line("FZITRX", -1, 1, 0x19),
  };
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

}  // namespace
