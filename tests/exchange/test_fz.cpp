// Exchange files: the native record layout, dump and load of the root
// structure with relocation, failed loads that keep the old structure, the
// event sequence of fzin, and the option decoding of fzfile; the native
// record writers, the text in the pilot, and a structure without a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

constexpr int kLun = 31;

// Root with a chain of three banks at link 1, a bank of doubles at link 2,
// a reference link 3 to that bank, and a foreign bank between them.
void build_structure() {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 3, 2, 20, 2, 0);
  for (int k = 1; k <= 20; ++k) IQ(LQ(1) + k) = 100 + k;
  int32_t a = 0;
  for (int k = 0; k < 3; ++k) {
    mzbook(2, a, LQ(1), -1, "DEPA", 1, 0, 5, 2, 0);
    for (int j = 1; j <= 5; ++j) IQ(a + j) = 10 * k + j;
  }
  int32_t foreign = 0;
  mzbook(2, foreign, 0, 2, "OUTS", 0, 0, 3, 2, 0);
  int32_t b = 0;
  mzbook(2, b, LQ(1), -2, "DEPB", 2, 1, 4, 4, 0);
  QD(b + 1) = 0.1;
  QD(b + 3) = -2.5e300;
  int32_t c = 0;
  mzbook(2, c, b, -1, "DEPC", 0, 0, 2, 3, 0);
  Q(c + 1) = 1.5f;
  Q(c + 2) = -0.25f;
  LQ(LQ(1) - 3) = LQ(LQ(1) - 2);    // reference inside the structure
  LQ(LQ(LQ(1) - 1) - 1) = foreign;  // reference outside: 0 after a load
}

const double kCoest[7] = {1e-3, -2e-4, 0, 0, 0, 0, 1e-8};

void dump_to(const char* file) {
  ASSERT_EQ(fio::open(kLun, file, fio::Status::Replace, fio::Form::Unformatted), 0);
  EXPECT_EQ(fzdump(kLun, "8.51/18", kCoest), 0);
  fio::close(kLun);
}

int load_from(const char* file, int& check, std::string version = "8.51/18") {
  if (fio::open(kLun, file, fio::Status::Old, fio::Form::Unformatted) != 0) return 99;
  double co[7] = {};
  char fv[8];
  int r = fzload(kLun, version, co, check, fv);
  fio::close(kLun);
  if (r == 0) {
    for (int k = 0; k < 7; ++k) EXPECT_EQ(co[k], kCoest[k]);
  }
  return r;
}

using zoqtest::bytes_of;
using zoqtest::records_of;

void put_bytes(const std::string& file, const std::vector<char>& b) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(b.data(), std::streamsize(b.size()));
}

class Fz : public ::testing::Test {
 protected:
  void SetUp() override { zoqtest::fresh_fz_store(); }
};

TEST_F(Fz, DumpLayoutAndFixedBytes) {
  build_structure();
  dump_to("pooldump");
  auto recs = records_of("pooldump");
  ASSERT_EQ(recs.size(), 4u);
  // Pilot: type 2, 12345.0, 37900, kind 0, 0, no text, no segment table.
  const auto& p = recs[0];
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(uint32_t(p[2]), 0x4640E400u);
  EXPECT_EQ(p[3], 37900);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[6], 0);  // NWTXT
  EXPECT_EQ(p[7], 0);  // NWSEG: one division
  EXPECT_EQ(p[8], 4);  // two stretches around the foreign bank
  EXPECT_EQ(p[10], LQ(1));
  EXPECT_EQ(p[11], 0);
  EXPECT_EQ(p[0], 10 + 4);  // the table stands in the pilot
  // Material in one type-8 record; then end of run and package end of file.
  EXPECT_EQ(recs[1][1], 8);
  EXPECT_EQ(recs[1][0], p[9]);
  EXPECT_EQ(recs[2], (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(recs[3], (std::vector<int32_t>{4, 1, -1, 0, 0, 1}));
  // The same bytes in both builds: a checked-in fixture.
  const std::string fixture = std::string(ZOQ_TEST_DATA) + "/fz_pooldump.bin";
  if (std::getenv("ZOQ_WRITE_FIXTURES")) put_bytes(fixture, bytes_of("pooldump"));
  EXPECT_EQ(bytes_of("pooldump"), bytes_of(fixture));
}

TEST_F(Fz, FixtureLoadsAndRelocates) {
  build_structure();
  dump_to("scratch");  // stamps the root as the fixture's was
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  // Something else grows the store first, so the load lands elsewhere.
  int32_t junk = 0;
  mzbook(2, junk, 0, 2, "JUNK", 0, 0, 500, 2, 0);
  const int32_t oldroot = LQ(1);
  int check = -1;
  const std::string fixture = std::string(ZOQ_TEST_DATA) + "/fz_pooldump.bin";
  ASSERT_EQ(load_from(fixture.c_str(), check), 0);
  EXPECT_EQ(check, 0);
  ASSERT_NE(LQ(1), 0);
  (void)oldroot;
  EXPECT_EQ(LQ(LQ(1) + kBkOrig), 1);  // origin: the root link
  std::vector<int64_t> after = zoqtest::signature(LQ(1));
  // The reference to the foreign bank is 0 now; the rest is the same.
  std::vector<int64_t> expect = before;
  ASSERT_EQ(after.size(), expect.size());
  EXPECT_EQ(LQ(LQ(LQ(1) - 1) - 1), 0);
  EXPECT_EQ(LQ(LQ(1) - 3), LQ(LQ(1) - 2));
  int diffs = 0;
  for (size_t k = 0; k < after.size(); ++k) diffs += after[k] != expect[k];
  EXPECT_EQ(diffs, 1) << "only the outside reference changed";
  EXPECT_EQ(double(QD(LQ(LQ(1) - 2) + 3)), -2.5e300);
  // Division 2 holds only the loaded structure (the old banks were dropped).
  int nbanks = 0;
  for (int32_t p = mzcc.lqsta[2]; p < mzcc.lqend[2];) {
    int32_t l = p + (LQ(p) & 0xFFFF) - 11;
    ++nbanks;
    p = l + IQ(l + kBkNd) + kBkTail;
  }
  EXPECT_EQ(nbanks, 6);
}

TEST_F(Fz, FailedLoadsKeepThePreviousStructure) {
  build_structure();
  dump_to("pooldump");
  const std::vector<char> good = bytes_of("pooldump");
  auto recs = records_of("pooldump");
  const size_t pilot_bytes = 8 + 4 * recs[0].size();
  const size_t mat = pilot_bytes + 4;  // first word of the material record
  // A different structure is in place when the bad files are loaded.
  int32_t extra = 0;
  mzbook(2, extra, LQ(1), -1, "XTRA", 0, 0, 7, 2, 0);
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  const int32_t sta = mzcc.lqsta[2], root = LQ(1);
  struct Case {
    const char* name;
    std::vector<char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}});
  cases.push_back(
      {"cut in the material", std::vector<char>(good.begin(), good.begin() + mat + 40)});
  cases.push_back(
      {"material missing", std::vector<char>(good.begin(), good.begin() + pilot_bytes)});
  {
    std::vector<char> b = good;
    b[mat + 8 + 8 * 4 + 1] ^= 0x40;  // ND of the first bank
    cases.push_back({"damaged bank", b});
  }
  {
    // The root's first link points one word into its target.
    std::vector<char> b = good;
    const int32_t idx = (recs[0][13] - recs[0][12]) + (LQ(1) - 1 - recs[0][14]);
    int32_t v;
    std::memcpy(&v, &b[mat + 8 + 4 * idx], 4);
    v += 1;
    std::memcpy(&b[mat + 8 + 4 * idx], &v, 4);
    cases.push_back({"link into a bank", b});
  }
  {
    std::vector<char> b = good;
    b[13] = 0;  // pilot check word
    cases.push_back({"pilot check word", b});
  }
  {
    std::vector<char> b = good;
    b[pilot_bytes + 4] = 7;  // record length word disagrees with the record
    cases.push_back({"record length", b});
  }
  {
    std::vector<char> b = good;
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(&b[12 + 4 * 7], &huge, 4);  // NWBK beyond any store
    cases.push_back({"word count of the material", b});
  }
  {
    std::vector<char> b = good;
    const int32_t longer = 1 << 20;
    std::memcpy(&b[pilot_bytes], &longer, 4);  // record length marker beyond the file
    cases.push_back({"record marker", b});
  }
  for (const Case& c : cases) {
    put_bytes("bad", c.bytes);
    int check = -1;
    const int r = load_from("bad", check);
    EXPECT_NE(r, 0) << c.name;
    EXPECT_EQ(zoqtest::signature(LQ(1)), before) << c.name;
    EXPECT_EQ(LQ(1), root) << c.name;
    EXPECT_EQ(mzcc.lqsta[2], sta) << c.name;
  }
  // The unit is free again, and a good file still loads.
  int check = -1;
  EXPECT_EQ(load_from("pooldump", check), 0);
}

TEST_F(Fz, CheckValueAndVersion) {
  build_structure();
  dump_to("pooldump");
  int check = -1;
  EXPECT_EQ(load_from("pooldump", check, "8.51/19"), 0);
  EXPECT_EQ(check, 3);
  EXPECT_EQ(load_from("pooldump", check, "8.52/18"), 0);
  EXPECT_EQ(check, 2);
  Q(LQ(1) + 2) = 99.0f;
  fzfile(kLun, 0, "IOR");
  ASSERT_EQ(fio::open(kLun, "pooldump", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  fio::close(kLun);
  EXPECT_EQ(load_from("pooldump", check), 0);
  EXPECT_EQ(check, 1) << "the structure is loaded all the same";
  EXPECT_NE(LQ(1), 0);
}

// A dump the system refuses (past the buffer, on a full device) comes
// back as -2, condition 19, with the reason on the unit, instead of ending
// the run; the unit is no exchange file afterwards, so it takes a dump
// again.
TEST_F(Fz, RefusedDumpReturnsAndFreesTheUnit) {
  build_structure();
  int32_t big = 0;
  mzbook(2, big, LQ(1), -2, "BIG ", 0, 0, 20000, 2, 0);
  ASSERT_EQ(fio::open(kLun, "/dev/full", fio::Status::Replace, fio::Form::Unformatted), 0);
  EXPECT_EQ(fzdump(kLun, "8.51/18", kCoest), -2);
  EXPECT_EQ(IQUEST(2), 19);
  EXPECT_EQ(fio::reason(kLun), std::strerror(ENOSPC));
  EXPECT_EQ(fzloc(kLun, -1), 0);
  fio::close(kLun);
  dump_to("pooldump");
  int check = -1;
  EXPECT_EQ(load_from("pooldump", check), 0);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(IQ(LQ(LQ(1) - 2) + kBkNd), 20000);
}

TEST_F(Fz, RecordCuttingAndTablePlace) {
  // Banks of 10 + ND words; LREC 100 data words (given 102).
  struct Case {
    std::vector<int> nds;  // the chain at root link 1, foreign bank between each
    bool foreign;
    std::vector<int> types, lens;
    int pilot_len;
  };
  // Root: NL 1, ND 8, 19 words; a chain bank 10 + ND words.
  const std::vector<Case> cases = {
      {{71}, false, {8}, {100}, 12},        // exactly LREC
      {{72}, false, {7, 8}, {100, 1}, 12},  // LREC + 1: one word left
      {{}, false, {8}, {19}, 12},           // the root alone
  };
  for (const Case& c : cases) {
    zoqtest::fresh_fz_store();
    int32_t root = 0;
    mzbook(2, root, 1, 1, "ROOT", 1, 1, 8, 2, 0);
    int32_t l = 0;
    for (int nd : c.nds) mzbook(2, l, LQ(1), -1, "CHN", 0, 0, nd, 2, 0);
    ASSERT_EQ(fio::open(kLun, "f", fio::Status::Replace, fio::Form::Unformatted), 0);
    fzfile(kLun, 102, "IOR");
    fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
    fzendo(kLun, "T");
    fio::close(kLun);
    auto recs = records_of("f");
    ASSERT_EQ(recs.size(), c.types.size() + 3);
    EXPECT_EQ(recs[0][0], c.pilot_len);
    for (size_t k = 0; k < c.types.size(); ++k) {
      EXPECT_EQ(recs[1 + k][1], c.types[k]);
      EXPECT_EQ(recs[1 + k][0], c.lens[k]);
    }
  }
  // 20 stretches (40 table words) stand in the pilot, 21 (42) do not.
  for (int n : {20, 21}) {
    zoqtest::fresh_fz_store();
    int32_t root = 0, l = 0, f = 0;
    mzbook(2, root, 1, 1, "ROOT", 1, 1, 0, 2, 0);
    for (int k = 1; k < n; ++k) {
      mzbook(2, f, 0, 2, "OUT", 0, 0, 0, 2, 0);
      mzbook(2, l, LQ(1), -1, "CHN", 0, 0, 0, 2, 0);
    }
    ASSERT_EQ(fio::open(kLun, "f", fio::Status::Replace, fio::Form::Unformatted), 0);
    fzfile(kLun, 0, "IOR");
    fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
    fzendo(kLun, "T");
    fio::close(kLun);
    auto recs = records_of("f");
    EXPECT_EQ(recs[0][8], 2 * n);
    if (n == 20) {
      EXPECT_EQ(recs[0][0], 10 + 40);
      EXPECT_EQ(recs[1][1], 8);
    } else {
      EXPECT_EQ(recs[0][0], 10);
      EXPECT_EQ(recs[1][1], 4);
      EXPECT_EQ(recs[1][0], 42);
    }
    // And it reads back.
    const std::vector<int64_t> s = zoqtest::signature(LQ(1));
    int check;
    double co[7];
    char fv[8];
    ASSERT_EQ(fio::open(kLun, "f", fio::Status::Old, fio::Form::Unformatted), 0);
    EXPECT_EQ(fzload(kLun, "8.51/18", co, check, fv), -3) << "a root without the stamp words";
    fio::close(kLun);
    int32_t e = 0;
    int nuh = 0;
    ASSERT_EQ(fio::open(kLun, "f", fio::Status::Old, fio::Form::Unformatted), 0);
    fzfile(kLun, 0, "IOR");
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 0);
    fzendi(kLun, "T");
    fio::close(kLun);
    const int32_t keep = LQ(1);
    LQ(1) = e;
    EXPECT_EQ(zoqtest::signature(LQ(1)), s);
    LQ(1) = keep;
  }
}

TEST_F(Fz, EventsOfAFileWithoutData) {
  // Only end of run and package end of file: 2, 3, then end of file and
  // end of data (NEOF 0); with NEOF 1 the end of file comes once more.
  ASSERT_EQ(fio::open(kLun, "ev", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "O");
  fzout(kLun, 0, 0, -1, ".", 0, 0, nullptr);  // start of run 1
  fzendo(kLun, "T");
  fio::close(kLun);
  auto recs = records_of("ev");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0], (std::vector<int32_t>{1, 1, 1}));
  for (int neof : {0, 1}) {
    ASSERT_EQ(fio::open(kLun, "ev", fio::Status::Old, fio::Form::Unformatted), 0);
    fzfile(kLun, 0, neof == 0 ? "I" : "I1");
    int32_t e = 0;
    int nuh = 0;
    std::vector<int> got;
    for (int k = 0; k < 5; ++k) {
      fzin(kLun, 2, e, 2, ".", nuh, nullptr);
      got.push_back(IQUEST(kQuCode));
    }
    const std::vector<int> want0 = {1, 2, 3, 5, 6};
    const std::vector<int> want1 = {1, 2, 3, 4, 5};
    EXPECT_EQ(got, neof == 0 ? want0 : want1);
    fzendi(kLun, "T");
    fio::close(kLun);
  }
}

TEST_F(Fz, HeaderAndEmptyStructure) {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 0, 0, 3, 2, 0);
  ASSERT_EQ(fio::open(kLun, "h", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "IO");
  int32_t head[20];
  for (int k = 0; k < 20; ++k) head[k] = 1000 + k;
  fzout(kLun, 2, LQ(1), 0, "Z", 0, 20, head);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(IQUEST(11), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
  auto recs = records_of("h");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0][1], 3);
  EXPECT_EQ(recs[0][11], 21);  // NUH + one characteristic word
  EXPECT_EQ(recs[0][12], 3);   // IOCH 0 written as 3
  ASSERT_EQ(fio::open(kLun, "h", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "I");
  int32_t got[10] = {};
  int nuh = 10;
  int32_t e = -1;
  fzin(kLun, 2, e, 2, "E", nuh, got);  // written with IEVENT 0: skipped
  EXPECT_EQ(IQUEST(kQuCode), 2);
  fzendi(kLun, "T");
  fio::close(kLun);
  ASSERT_EQ(fio::open(kLun, "h", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "I");
  nuh = 10;
  fzin(kLun, 2, e, 2, ".", nuh, got);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(nuh, 10);
  EXPECT_EQ(got[9], 1009);
  fzendi(kLun, "T");
  fio::close(kLun);
}

TEST_F(Fz, WholeDivisionSkipsDroppedBanks) {
  // A chain A -> B -> C whose B is dropped in place: written with D, the
  // next link of A names C and C's origin is A's next word.
  int32_t a = 0, b = 0, c = 0;
  mzbook(2, c, 1, 1, "CCCC", 0, 0, 2, 2, 0);
  mzbook(2, b, 1, 1, "BBBB", 0, 0, 2, 2, 0);
  mzbook(2, a, 1, 1, "AAAA", 0, 0, 2, 2, 0);
  a = LQ(1);
  b = LQ(a);
  c = LQ(b);
  IQ(b) |= 1 << 24;
  ASSERT_EQ(fio::open(kLun, "w", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "O");
  fzout(kLun, 2, 0, 1, "D", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
  EXPECT_EQ(LQ(a), c);
  EXPECT_EQ(LQ(c + kBkOrig), a);
  auto recs = records_of("w");
  EXPECT_EQ(recs[0][8], 4) << "two stretches around the dropped bank";
  EXPECT_EQ(recs[0][9], 2 * 12);
  // Read back stand-alone: no entry, the banks land with A -> C relocated.
  ASSERT_EQ(fio::open(kLun, "w", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "I");
  int32_t e = -1;
  int nuh = 0;
  const int32_t sta = mzcc.lqsta[2];
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(mzcc.lqsta[2], sta - 24);
  const int32_t na = sta - 24 + 1, nc = na + 12;  // A lies lowest, then C
  EXPECT_EQ(IQ(na + kBkId), ztext("AAAA"));
  EXPECT_EQ(IQ(nc + kBkId), ztext("CCCC"));
  EXPECT_EQ(LQ(na), nc);
  EXPECT_EQ(LQ(nc + kBkOrig), na);
  fzendi(kLun, "T");
  fio::close(kLun);
}

TEST_F(Fz, PilotFirstThenSegmentsSelected) {
  // Root in division 2 with one dependant in division 1: two segments.
  int32_t root = 0, d1 = 0, d2 = 0;
  mzbook(2, root, 1, 1, "ROOT", 2, 2, 3, 2, 0);
  mzbook(1, d1, LQ(1), -1, "DIV1", 0, 0, 4, 2, 0);
  mzbook(2, d2, LQ(1), -2, "DIV2", 0, 0, 5, 2, 0);
  ASSERT_EQ(fio::open(kLun, "s", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "O");
  fzout(kLun, 0, LQ(1), 1, ".", 2, 0, nullptr);
  fzendo(kLun, "T");
  fio::close(kLun);
  auto recs = records_of("s");
  ASSERT_EQ(recs[0][7], 6) << "NWSEG: two segments";
  ASSERT_EQ(fio::open(kLun, "s", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "I");
  int32_t e = -1;
  int nuh = 0;
  fzin(kLun, 2, e, 2, "S", nuh, nullptr);  // the pilot only
  EXPECT_EQ(IQUEST(kQuCode), 0);
  fzin(kLun, 2, e, 2, "T", nuh, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  ASSERT_EQ(fzcseg.nseg, 2);
  EXPECT_EQ(fzcseg.name[0][0], ztext("QDIV"));
  EXPECT_EQ(fzcseg.name[0][1], ztext("1"));
  EXPECT_EQ(fzcseg.count[0], 14);
  EXPECT_EQ(fzcseg.count[1], (10 + 2 + 3) + (10 + 5));
  fzcseg.select[0] = -1;  // skip division 1's part
  const int32_t end1 = mzcc.lqend[1];
  fzin(kLun, 2, e, 2, "D", nuh, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  ASSERT_NE(e, 0);
  EXPECT_EQ(IQ(e + kBkId), ztext("ROOT"));
  EXPECT_EQ(LQ(e - 1), 0) << "its target was skipped";
  EXPECT_EQ(IQ(LQ(e - 2) + kBkId), ztext("DIV2"));
  EXPECT_EQ(mzcc.lqend[1], end1) << "nothing taken in division 1";
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 2) << "then the end of run";
  fzendi(kLun, "T");
  fio::close(kLun);
}

TEST_F(Fz, ExchangeFormatRoundTrip) {
  build_structure();
  int32_t undef = 0;
  mzbook(2, undef, LQ(1) - 0, -2, "UNDF", 0, 0, 3, 0, 0);  // I/O characteristic 0
  for (int k = 1; k <= 3; ++k) IQ(undef + k) = 77;
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  // Physical records of 60 words: the material runs over several records.
  ASSERT_EQ(fio::open(kLun, "x", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 60, "XO");
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
  const std::vector<char> b = bytes_of("x");
  ASSERT_GT(b.size(), 4u + 240u);
  EXPECT_EQ(int32_t(b.size() % (8 + 240)), 0) << "records of 60 words";
  const unsigned char stamp[4] = {0x01, 0x23, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(&b[4], stamp, 4), 0) << "most significant byte first";
  EXPECT_NE(std::string(b.begin(), b.end()).find("DEPB"), std::string::npos)
      << "text in reading order";
  // Read back into the same store beside the original.
  ASSERT_EQ(fio::open(kLun, "x", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 60, "XI");
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 2) << "end of run";
  fzendi(kLun, "T");
  fio::close(kLun);
  int32_t e2 = 0;
  ASSERT_EQ(fio::open(kLun, "x", fio::Status::Old, fio::Form::Unformatted), 0);
  fzfile(kLun, 60, "XI");
  fzin(kLun, 2, e2, 2, ".", nuh, nullptr);
  fzendi(kLun, "T");
  fio::close(kLun);
  ASSERT_NE(e2, 0);
  const int32_t keep = LQ(1);
  LQ(1) = e2;
  const std::vector<int64_t> after = zoqtest::signature(LQ(1));
  LQ(1) = keep;
  ASSERT_EQ(after.size(), before.size());
  int diffs = 0;
  for (size_t k = 0; k < after.size(); ++k) diffs += after[k] != before[k];
  EXPECT_EQ(diffs, 1 + 3) << "the outside reference, and the undefined words now 0";
  const int32_t ub = LQ(e2 - 2), depb = LQ(ub);  // UNDF went in front of DEPB
  EXPECT_EQ(IQ(ub + kBkId), ztext("UNDF"));
  EXPECT_EQ(IQ(ub + 1), 0);
  EXPECT_EQ(double(QD(depb + 1)), 0.1);
  EXPECT_EQ(double(QD(depb + 3)), -2.5e300);
  EXPECT_EQ(float(Q(LQ(depb - 1) + 2)), -0.25f);
}

TEST_F(Fz, ExchangePhysicalRecords) {
  // A pilot of 3 x LREC words starting at word 11 of its physical record
  // runs 2 x LREC + 10 words beyond it: 2 fast records announced, 3 with S.
  constexpr int kL = 120;
  std::vector<int32_t> head(349);
  for (size_t k = 0; k < head.size(); ++k) head[k] = int32_t(k);
  struct Case {
    const char* opts;
    int fast;
    bool reversed;
  } cases[] = {{"XO", 2, true}, {"XOS", 3, true}, {"XON", 2, false}};
  for (const Case& c : cases) {
    zoqtest::fresh_fz_store();
    ASSERT_EQ(fio::open(kLun, "p", fio::Status::Replace, fio::Form::Unformatted), 0);
    fzfile(kLun, kL, c.opts);
    fzout(kLun, 0, 0, 1, "Z", 2, int(head.size()), head.data());
    fzendo(kLun, "T");
    fio::close(kLun);
    auto recs = records_of("p");
    ASSERT_GE(recs.size(), 4u) << c.opts;
    auto word = [&](size_t r, int k) {
      const int32_t w = recs[r][size_t(k - 1)];
      return c.reversed ? int32_t(__builtin_bswap32(uint32_t(w))) : w;
    };
    for (const auto& r : recs) EXPECT_EQ(r.size(), size_t(kL)) << c.opts;
    EXPECT_EQ(uint32_t(word(0, 1)), 0x0123CDEFu) << c.opts;
    EXPECT_EQ(word(0, 5), kL) << c.opts;
    EXPECT_EQ(word(0, 7), 8) << c.opts;
    EXPECT_EQ(word(0, 8), c.fast) << c.opts;
    EXPECT_EQ(word(0, 9), 3 * kL) << c.opts;  // NWRL
    EXPECT_EQ(word(0, 10), 2) << c.opts;      // LRTYP
    // The fast records hold header words straight on.
    EXPECT_EQ(word(1, 1), head[size_t(kL - 10 - 11)]) << c.opts;
    // The last record ends the file: bit 32, one padding record.
    const size_t last = recs.size() - 1;
    EXPECT_EQ(uint32_t(word(last, 5)), uint32_t(kL) | 0x80000000u) << c.opts;
    EXPECT_EQ(word(last, 9), kL - 10) << c.opts;
    EXPECT_EQ(word(last, 10), 5) << c.opts;
    // And it reads back.
    ASSERT_EQ(fio::open(kLun, "p", fio::Status::Old, fio::Form::Unformatted), 0);
    fzfile(kLun, kL, std::string(c.opts).replace(std::string(c.opts).find('O'), 1, "I"));
    std::vector<int32_t> got(400, -1);
    int nuh = 400;
    int32_t e = -1;
    fzin(kLun, 0, e, 2, ".", nuh, got.data());
    EXPECT_EQ(IQUEST(kQuCode), 0) << c.opts;
    EXPECT_EQ(nuh, 349) << c.opts;
    EXPECT_EQ(got[348], 348) << c.opts;
    fzin(kLun, 0, e, 2, ".", nuh, got.data());
    EXPECT_EQ(IQUEST(kQuCode), 2) << c.opts;
    fzin(kLun, 0, e, 2, ".", nuh, got.data());
    EXPECT_EQ(IQUEST(kQuCode), 3) << c.opts;
    fzin(kLun, 0, e, 2, ".", nuh, got.data());
    EXPECT_EQ(IQUEST(kQuCode), 5) << c.opts << ": past the end-of-file record";
    fzendi(kLun, "T");
    fio::close(kLun);
  }
}

TEST_F(Fz, DirectAccessRoundTrip) {
  build_structure();
  const std::vector<int64_t> before = zoqtest::signature(LQ(1));
  constexpr int kL = 90;
  ASSERT_EQ(fio::open(kLun, "da", fio::Status::Replace, fio::Form::Unformatted, fio::Access::Direct,
                      4 * kL),
            0);
  fzfile(kLun, kL, "DO");
  fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
  EXPECT_EQ(IQUEST(kQuCode), 0);
  fzendo(kLun, "T");
  fio::close(kLun);
  ASSERT_EQ(fio::open(kLun, "da", fio::Status::Old, fio::Form::Unformatted, fio::Access::Direct,
                      4 * kL),
            0);
  fzfile(kLun, kL, "DI");
  int32_t e = 0;
  int nuh = 0;
  fzin(kLun, 2, e, 2, ".", nuh, nullptr);
  ASSERT_EQ(IQUEST(kQuCode), 0);
  std::vector<int> events;
  for (int k = 0; k < 3; ++k) {
    int32_t x = 0;
    fzin(kLun, 2, x, 2, ".", nuh, nullptr);
    events.push_back(IQUEST(kQuCode));
  }
  EXPECT_EQ(events, (std::vector<int>{2, 3, 5})) << "end of run, end of file, end of data";
  fzendi(kLun, "T");
  fio::close(kLun);
  const int32_t keep = LQ(1);
  LQ(1) = e;
  const std::vector<int64_t> after = zoqtest::signature(LQ(1));
  LQ(1) = keep;
  ASSERT_EQ(after.size(), before.size());
  int diffs = 0;
  for (size_t k = 0; k < after.size(); ++k) diffs += after[k] != before[k];
  EXPECT_EQ(diffs, 1) << "only the outside reference";
}

TEST(FzOptions, CompatibilityTable) {
  struct Case {
    const char* opts;
    const char* set;  // letters counted as set afterwards
    const char* unset;
    int dropped;
  } cases[] = {
      {"XA", "XA", "", 0},
      {"MA", "M", "A", 1},
      {"D", "DXI", "O*", 0},
      {"IOR", "IOR*", "XMADT", 0},
  };
  for (const Case& c : cases) {
    fzficr(0, c.opts, nullptr);
    constexpr std::string_view letters = "0123MCADT*KLYFXNSUIORPQ";
    for (const char* p = c.set; *p; ++p) EXPECT_NE(fzcf.opt[letters.find(*p)], 0) << c.opts << *p;
    for (const char* p = c.unset; *p; ++p) EXPECT_EQ(fzcf.opt[letters.find(*p)], 0) << c.opts << *p;
    EXPECT_EQ(fzcf.ndrop, c.dropped) << c.opts;
  }
}

TEST_F(Fz, DeclarationOfTheDumpFile) {
  ASSERT_EQ(fio::open(kLun, "d", fio::Status::Replace, fio::Form::Unformatted), 0);
  IQUEST(kQuCode) = 0;
  fzfile(kLun, 0, "IOR");
  EXPECT_EQ(IQUEST(kQuCode), 0);
  const int32_t l = fzfind(kLun);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l + 5), 2438);
  EXPECT_EQ(IQ(l + kBkNd), 170);
  EXPECT_EQ(fzbits(IQ(l), 11, 1), 1);
  EXPECT_EQ(fzbits(IQ(l), 12, 1), 1);
  EXPECT_EQ(fzbits(IQ(l), 16, 1), 1);
  EXPECT_EQ(fzbits(IQ(l), 1, 10), 0);
  fzfile(kLun, 0, "IORP");
  EXPECT_EQ(IQUEST(kQuCode), 1) << "already declared";
  fzendo(kLun, "T");
  EXPECT_EQ(fzfind(kLun), 0);
  fio::close(kLun);
  // Ending a unit that was never declared only says so.
  fio::open(zunit.w[kZuStore], "msg", fio::Status::Replace);
  fzendo(kLun + 1, "T");
  fzendi(kLun + 1, "T");
  fio::close(zunit.w[kZuStore]);
  std::ifstream in("msg");
  std::vector<std::string> lines;
  for (std::string x; std::getline(in, x);) lines.push_back(x);
  EXPECT_EQ(lines, (std::vector<std::string>{"", " FZENDO.  LUN= 32 is not a valid output file", "",
                                             " FZENDI.  LUN= 32 is not a valid input file"}));
}

// fzon1 .. fzon6 write one native record: NWRL (the sum of the lengths),
// LRTYP, the vectors in order; the file's word counter grows by NWRL + 3
// and its record counter by 1.
TEST_F(Fz, NativeRecordWriters) {
  ASSERT_EQ(fio::open(kLun, "n", fio::Status::Replace, fio::Form::Unformatted), 0);
  fzfile(kLun, 0, "O");
  fzout(kLun, 2, 1, -1, ".", 2, 0, nullptr);  // start of run: the file is located
  const int32_t l = fzfind(kLun);
  ASSERT_NE(l, 0);
  const int32_t words = IQ(l + 20), recs = IQ(l + 21);
  int32_t v[6][6];
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j) v[k][j] = 10 * (k + 1) + j;
  fzcx.lrtyp = 5;
  fzon6(v[0], 1, v[1], 2, v[2], 3, v[3], 4, v[4], 5, v[5], 6);
  EXPECT_EQ(IQ(l + 20), words + 24);
  EXPECT_EQ(IQ(l + 21), recs + 1);
  fzcx.lrtyp = 6;
  fzon1(v[2], 3);
  EXPECT_EQ(IQ(l + 20), words + 30);
  EXPECT_EQ(IQ(l + 21), recs + 2);
  fzendo(kLun, "T");
  fio::close(kLun);
  auto r = records_of("n");
  ASSERT_GE(r.size(), 3u);
  std::vector<int32_t> want{21, 5};
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j <= k; ++j) want.push_back(v[k][j]);
  EXPECT_EQ(r[1], want);
  EXPECT_EQ(r[2], (std::vector<int32_t>{3, 6, 30, 31, 32}));
}

// A text bank at link 2 of the control bank goes into the pilot (its
// length in pilot word 5); with LREC 100 a text of three lines of 40 words
// is cut to the two lines (82 words) that fit.
TEST_F(Fz, TextInThePilot) {
  int32_t root = 0;
  mzbook(2, root, 1, 1, "ROOT", 0, 0, 3, 2, 0);
  for (int lines : {1, 3}) {
    const std::string name = "t" + std::to_string(lines);
    ASSERT_EQ(fio::open(kLun, name, fio::Status::Replace, fio::Form::Unformatted), 0);
    fzfile(kLun, 102, "O");
    const int32_t l = fzfind(kLun);
    ASSERT_NE(l, 0);
    ASSERT_GE(IQ(l + kBkNl), 2);
    const int n = 41 * lines;
    int32_t t = 0;
    mzbook(24, t, 0, 2, "TEXT", 0, 0, 4 + n, 2, 0);
    LQ(l - 2) = t;
    IQ(t + 1) = n;
    for (int k = 0; k < lines; ++k) {
      IQ(t + 5 + 41 * k) = 40;
      for (int j = 1; j <= 40; ++j) IQ(t + 5 + 41 * k + j) = 1000 * (k + 1) + j;
    }
    fzout(kLun, 2, LQ(1), 1, ".", 2, 0, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 0);
    fzendo(kLun, "T");
    fio::close(kLun);
    auto r = records_of(name);
    ASSERT_GE(r.size(), 2u);
    const int nw = lines == 1 ? 41 : 82;
    EXPECT_EQ(r[0][2 + 4], nw) << lines;
    // Ten pilot words, then the text: its first line's length and words.
    ASSERT_GE(int(r[0].size()), 12 + nw);
    EXPECT_EQ(r[0][12], 40);
    EXPECT_EQ(r[0][13], 1001);
    EXPECT_EQ(r[0][11 + nw], lines == 1 ? 1040 : 2040);
  }
}

// Written without a bank table (option N), natively and in the exchange
// format, the banks are read back as one linear chain in address order:
// links, up and origin cleared, each bank's next link to the following one,
// its origin to the one before. (Natively the bank material was once left
// out whenever the table was: the pilot announced 41 words that never came.)
TEST_F(Fz, StructureWithoutATableIsChained) {
  for (std::string fmt : {"", "X"}) {
    zoqtest::fresh_fz_store();
    int32_t root = 0, a = 0, b = 0;
    mzbook(2, root, 1, 1, "ROOT", 2, 2, 3, 2, 0);
    mzbook(2, a, LQ(1), -1, "DEPA", 0, 0, 2, 2, 0);
    mzbook(2, b, LQ(1), -2, "DEPB", 0, 0, 4, 2, 0);
    IQ(a + 1) = 7;
    IQ(b + 4) = 9;
    ASSERT_EQ(fio::open(kLun, "c", fio::Status::Replace, fio::Form::Unformatted), 0);
    fzfile(kLun, 0, (fmt + "O").c_str());
    fzout(kLun, 2, LQ(1), 1, "N", 2, 0, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 0) << fmt;
    EXPECT_EQ(IQUEST(12), 0) << fmt << " NWTAB";
    EXPECT_EQ(IQUEST(11), 41) << fmt << " NWBK";
    fzendo(kLun, "T");
    fio::close(kLun);
    ASSERT_EQ(fio::open(kLun, "c", fio::Status::Old, fio::Form::Unformatted), 0);
    fzfile(kLun, 0, (fmt + "I").c_str());
    int32_t e = 0;
    int nuh = 0;
    fzin(kLun, 2, e, 2, ".", nuh, nullptr);
    EXPECT_EQ(IQUEST(kQuCode), 0) << fmt;
    fzendi(kLun, "T");
    fio::close(kLun);
    ASSERT_NE(e, 0) << fmt;
    std::vector<std::string> ids;
    int32_t prev = 0;
    for (int32_t x = e; x != 0; x = LQ(x)) {
      char id[5] = {};
      std::memcpy(id, &IQ(x + kBkId), 4);
      ids.push_back(id);
      for (int k = 1; k <= IQ(x + kBkNl); ++k)
        EXPECT_EQ(LQ(x - k), 0) << fmt << id << " link " << k;
      EXPECT_EQ(LQ(x + kBkUp), 0) << fmt << id;
      EXPECT_EQ(LQ(x + kBkOrig), prev) << fmt << id;
      if (std::string(id) == "DEPA") {
        EXPECT_EQ(IQ(x + 1), 7);
      }
      if (std::string(id) == "DEPB") {
        EXPECT_EQ(IQ(x + 4), 9);
      }
      prev = x;
    }
    // Three banks, each once, in increasing address order.
    ASSERT_EQ(ids.size(), 3u) << fmt;
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"DEPA", "DEPB", "ROOT"})) << fmt;
    for (int32_t x = e; LQ(x) != 0; x = LQ(x)) EXPECT_LT(x, LQ(x)) << fmt;
  }
}

}  // namespace
