// The table store and its paging file: items and keys, row buffers
// reassigned in turn, rows paged out and read back unchanged, segments,
// spilling of closed tables, descriptors and column lookup, the collection
// of replaced tables.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cstring>

#include "tests/io/iotest.h"

using iotest::logged;

namespace {

// The paging file goes to a directory of this run's own.
std::string page_dir;
class PageDir : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/zoqpageXXXXXX";
    page_dir = mkdtemp(tmpl);
    setenv("TMPDIR", page_dir.c_str(), 1);
  }
  void TearDown() override { rmdir(page_dir.c_str()); }
};
const auto* const page_env = ::testing::AddGlobalTestEnvironment(new PageDir);

int entries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

// Three columns: an integer, a double and a string (row width 7 words).
struct Layout {
  char names[3 * 16];
  int32_t formats[3] = {kTbInt, kTbDouble, kTbText};
  Layout() {
    std::memset(names, ' ', sizeof names);
    std::memcpy(names, "N", 1);
    std::memcpy(names + 16, "BETX", 4);
    std::memcpy(names + 32, "NAME", 4);
  }
};

// The values row r of segment s holds.
double value_of(int s, int r) { return s * 1000.0 + r * 0.5; }

void fill(int32_t b, int s, int r) {
  IQ(b + 1) = s * 100000 + r;
  QD(b + 2) = value_of(s, r);
  char t[16];
  std::memset(t, ' ', 16);
  std::snprintf(t, 16, "S%dR%d", s, r);
  t[std::strlen(t)] = ' ';
  std::memcpy(&IQ(b + 4), t, 16);
}

::testing::AssertionResult holds(int32_t b, int s, int r) {
  if (b == 0) return ::testing::AssertionFailure() << "row " << r << " has no buffer";
  char t[17];
  std::snprintf(t, 17, "S%dR%d", s, r);
  if (IQ(b + 1) != s * 100000 + r || double(QD(b + 2)) != value_of(s, r) ||
      std::memcmp(&IQ(b + 4), t, std::strlen(t)) != 0)
    return ::testing::AssertionFailure() << "row " << r << " of segment " << s << " differs";
  return ::testing::AssertionSuccess();
}

class Tables : public ::testing::Test {
 protected:
  LinkArea links;  // the tests' own table links, relocated by collections
  void SetUp() override { start(56000009); }
  void start(int32_t last) {
    iotest::fresh_store(last);
    optlog.w[kOptWarn] = true;
    links = mzlink(0, "/IOTEST/", 0, 4);
  }
  // Create a table of nseg x nrow rows with nbuf buffers into links[0].
  void create(std::string_view name, int nseg, int nrow, int nbuf, int k = 0) {
    Layout lay;
    tbcrea(name, nseg, nrow, 3, lay.names, lay.formats, nbuf, links[k]);
  }
  int buffers(int32_t l) {
    int n = 0;
    for (int32_t b = LQ(l - kTabBuff); b != 0; b = LQ(b)) ++n;
    return n;
  }
};

TEST_F(Tables, ItemKeysAndBlockCrossing) {
  int32_t words[6000];
  for (int k = 0; k < 6000; ++k) words[k] = k * 7 + 1;
  int32_t key = 0, n = 10, st = 9;
  tboutp(key, n, words, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(key, 1);  // base 0, offset field 1
  int32_t key2 = 0;
  n = 5;
  tboutp(key2, n, words + 100, st);
  EXPECT_EQ(key2, 12);  // offset field n + 2
  // An item longer than the rest of the block continues in the next one.
  int32_t key3 = 0;
  n = 6000;
  tboutp(key3, n, words, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(tbcomm[kTbWBase], 10);
  EXPECT_EQ(tbcomm[kTbFBase], 0);
  int32_t back[6000] = {};
  n = 6000;
  tbinpt(key3, n, back, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::memcmp(back, words, sizeof back), 0);
  // Rewriting the first item in place (now in block 0 on the file).
  int32_t other[10];
  for (int k = 0; k < 10; ++k) other[k] = -k;
  int32_t same = key;
  n = 10;
  tboutp(same, n, other, st);
  EXPECT_EQ(same, key);
  n = 10;
  tbinpt(key, n, back, st);
  EXPECT_EQ(std::memcmp(back, other, sizeof other), 0);
  // Count mismatch: the shorter count is moved, status -1.
  n = 20;
  tbinpt(key2, n, back, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(n, 5);
  n = 4;
  tbinpt(0, n, back, st);
  EXPECT_EQ(st, 1);
}

TEST_F(Tables, CreateLeavesOpenTableWithDescriptors) {
  create("TWISS", 1, 10, 1);
  const int32_t l = links[0];
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l + kTabWidth), 7);
  EXPECT_EQ(IQ(LQ(l - kTabCpos) + 3), 3);
  EXPECT_EQ(IQ(LQ(l - kTabBkey) + kBkIdn), 1);
  const char* order[] = {"COMMENT", "ORIGIN", "DATE", "TIME"};
  int k = 0;
  for (int32_t d = LQ(l - kTabDesc); d != 0; d = LQ(d), ++k)
    EXPECT_EQ(std::memcmp(&IQ(d + kDscName), order[k], std::strlen(order[k])), 0);
  EXPECT_EQ(k, 4);
  int32_t type = 0, iv = 0;
  double dv = 0;
  char text[40];
  tbgdsc(l, "ORIGIN", type, iv, dv, text, 40);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(std::string(text, 28), "ZOQ 8.51/18 Unix            ");
  // A big store gives one buffer per row whatever was asked.
  EXPECT_EQ(buffers(l), 10);

  create("TWISS", 1, 4, 1);
  EXPECT_TRUE(
      logged("W TBCREA: Table buffer \"TWISS\" already exists --- previous version deleted."));
  EXPECT_EQ(tbcomm[kTbTabs], links[0]);
  EXPECT_EQ(LQ(links[0]), 0);  // the old one is gone from the chain

  char blank[16];
  std::memset(blank, ' ', 16);
  tbopen(blank, 1, links[1]);
  EXPECT_EQ(links[1], links[0]);
  EXPECT_EQ(std::string(blank, 5), "TWISS");
  char other[16];
  std::memset(other, ' ', 16);
  std::memcpy(other, "NONE", 4);
  tbopen(other, 1, links[1]);
  EXPECT_EQ(links[1], 0);
  EXPECT_TRUE(logged("E TBOPEN: Table \"NONE\" not found."));
}

TEST_F(Tables, ReplacedTablesAreCollectedAtOnce) {
  // A table replaced in a loop leaves no dead banks behind: division 2
  // keeps the size of one pass, the other table's rows move with their
  // links, and a link still held to the replaced table reads 0.
  create("KEEP", 1, 20, 1, 1);
  for (int r = 1; r <= 20; ++r) {
    int32_t b = 0;
    tbset(links[1], r, 3, b);
    fill(b, 1, r);
  }
  create("T", 1, 300, 1);
  const int32_t size = mzcc.lqend[2] - mzcc.lqsta[2];
  for (int pass = 0; pass < 50; ++pass) {
    links[2] = links[0];
    create("T", 1, 300, 1);
    ASSERT_EQ(links[2], 0) << pass;
    ASSERT_EQ(mzcc.lqend[2] - mzcc.lqsta[2], size) << pass;
  }
  int32_t ok = 0;
  tbchck("TEST", links[0], ok);
  EXPECT_EQ(ok, 1);
  for (int r = 1; r <= 20; ++r) {
    int32_t b = 0;
    tbset(links[1], r, 1, b);
    EXPECT_TRUE(holds(b, 1, r));
  }
}

TEST_F(Tables, RowModesAndColumns) {
  create("T", 1, 5, 5);
  const int32_t l = links[0];
  int32_t b = 1;
  tbset(l, 3, 1, b);
  EXPECT_EQ(b, 0);  // never written
  tbset(l, 3, 2, b);
  ASSERT_NE(b, 0);
  EXPECT_EQ(IQ(b + 1), 0);
  EXPECT_TRUE((IQ(b) & 1) != 0);
  IQ(b + 1) = 42;
  int32_t b2 = 0;
  tbset(l, 3, 1, b2);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(IQ(b2 + 1), 42);
  tbset(l, 3, 3, b2);
  EXPECT_EQ(IQ(b2 + 1), 0);  // overwrite zeroes a buffered row too
  tbset(l, 6, 2, b2);
  EXPECT_EQ(b2, 0);
  EXPECT_TRUE(logged("E TBSET: Table buffer \"T\" has no row no.          6"));

  int32_t f = 0, p = 0;
  tbcol(l, "BETX", f, p);
  EXPECT_EQ(f, kTbDouble);
  EXPECT_EQ(p, 1);
  tbcol(l, "NA", f, p);
  EXPECT_EQ(f, kTbText);
  EXPECT_EQ(p, 3);
  tbcol(l, "Q", f, p);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(p, 0);

  int32_t open = links[0];
  tbclos(open);
  EXPECT_EQ(open, 0);
  tbset(l, 1, 2, b2);
  EXPECT_TRUE(logged("E TBSET: Table buffer \"T\" is not active."));
}

TEST_F(Tables, AmbiguousAbbreviation) {
  char names[2 * 16];
  std::memset(names, ' ', sizeof names);
  std::memcpy(names, "BETX", 4);
  std::memcpy(names + 16, "BETY", 4);
  int32_t fm[2] = {kTbReal, kTbReal};
  tbcrea("B", 1, 1, 2, names, fm, 1, links[0]);
  int32_t f = 9, p = 9;
  tbcol(links[0], "BE", f, p);
  EXPECT_EQ(f, 0);
  tbcol(links[0], "BETY", f, p);
  EXPECT_EQ(p, 1);
}

TEST_F(Tables, DescriptorsOfEveryType) {
  create("D", 1, 1, 1);
  const int32_t l = links[0];
  tbpdsc(l, "I", 2, 17, 0, "");
  tbpdsc(l, "R", 3, 0, 0.1, "");
  tbpdsc(l, "X", 4, 0, 0.1, "");
  tbpdsc(l, "S", 5, 0, 0, "abcde");
  tbpdsc(l, "I", 1, 18, 0, "");
  int32_t t = 0, iv = 0;
  double dv = 0;
  char text[12];
  tbgdsc(l, "I", t, iv, dv, text, 12);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(iv, 18);  // the later of two of the same name
  tbgdsc(l, "R", t, iv, dv, text, 12);
  EXPECT_EQ(t, 3);
  EXPECT_EQ(dv, double(0.1f));
  tbgdsc(l, "X", t, iv, dv, text, 12);
  EXPECT_EQ(dv, 0.1);
  tbgdsc(l, "S", t, iv, dv, text, 12);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(std::string(text, 12), "abcde       ");
  EXPECT_EQ(IQ(tbcomm[kTbCurDesc] + kDscCtl), 2 * 16 + 5);  // two words
  t = 77;
  tbgdsc(l, "MISSING_ONE", t, iv, dv, text, 12);
  EXPECT_EQ(t, 77);
  EXPECT_TRUE(logged("W TBGDSC: Table descriptor \"MISSING_ONE\" not found in table \"D\"."));
  tbqdsc(l, "X", t);
  EXPECT_EQ(t, 4);
  tbqdsc(l, "NONE", t);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(tbcomm[kTbCurDesc], 0);

  // Both check the link before using it.
  tbqdsc(12345, "X", t);
  EXPECT_EQ(t, 0);
  EXPECT_TRUE(logged("W TBQDSC: Invalid table bank pointer     12345."));
  t = 3;
  tbgdsc(0, "X", t, iv, dv, text, 12);
  EXPECT_EQ(t, 3);
  EXPECT_TRUE(logged("W TBGDSC: Invalid table bank pointer         0."));
  // A link kept past the drop is refused too.
  int32_t kept = links[0];
  tbdrop(links[0]);
  tbgdsc(kept, "X", t, iv, dv, text, 12);
  EXPECT_TRUE(logged("W TBGDSC: Invalid table bank pointer"));
}

TEST_F(Tables, SegmentsComeBackUnchanged) {
  create("SEG", 3, 20, 20);
  const int32_t l = links[0];
  for (int s = 1; s <= 3; ++s) {
    int32_t err = 0;
    tbseg(l, s, err);
    ASSERT_EQ(err, 0);
    for (int r = 1; r <= 20; ++r) {
      int32_t b = 0;
      tbset(l, r, 2, b);
      fill(b, s, r);
    }
  }
  // Back to segment 1 and 2 twice: unmodified buffers on the way.
  for (int s : {1, 2, 1, 3, 2}) {
    int32_t err = 0;
    tbseg(l, s, err);
    for (int r = 1; r <= 20; ++r) {
      int32_t b = 0;
      tbset(l, r, 1, b);
      EXPECT_TRUE(holds(b, s, r));
    }
  }
  int32_t err = 0;
  tbseg(l, 4, err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("E TBSEG: Table buffer \"SEG\" has no segment no.          4"));
}

// A store far too small for one segment: the table gets the buffers asked
// for, and every other row goes through the paging file.
TEST_F(Tables, RowsBeyondTheBuffersArePaged) {
  start(200009);
  create("BIG", 2, 8000, 3);
  const int32_t l = links[0];
  EXPECT_EQ(buffers(l), 3);
  for (int s = 1; s <= 2; ++s) {
    int32_t err = 0;
    tbseg(links[0], s, err);
    for (int r = 1; r <= 8000; ++r) {
      int32_t b = 0;
      tbset(links[0], r, 3, b);
      ASSERT_NE(b, 0);
      fill(b, s, r);
    }
  }
  EXPECT_GT(tbcomm[kTbFBase], 0);  // blocks went to the file
  // The file is open but has no name that anyone could meet.
  EXPECT_EQ(tbcomm[kTbFOpen], 123456);
  EXPECT_EQ(entries(page_dir), 0);
  for (int s : {2, 1}) {
    int32_t err = 0;
    tbseg(links[0], s, err);
    for (int r = 8000; r >= 1; r -= 7) {
      int32_t b = 0;
      tbset(links[0], r, 1, b);
      ASSERT_TRUE(holds(b, s, r));
    }
    int32_t b = 0;
    tbset(links[0], 1, 2, b);  // update: read back, then marked
    ASSERT_TRUE(holds(b, s, 1));
  }
  EXPECT_EQ(status.w[kStFail], 0);
}

TEST_F(Tables, ClosedTablesSpillWhenTheStoreRunsShort) {
  start(200009);
  create("FIRST", 1, 2000, 1);
  EXPECT_EQ(buffers(links[0]), 2000);  // fits twice: one buffer per row
  for (int r = 1; r <= 2000; ++r) {
    int32_t b = 0;
    tbset(links[0], r, 2, b);
    fill(b, 1, r);
  }
  tbclos(links[0]);
  create("SECOND", 1, 5000, 4, 1);
  // FIRST was spilled to make room.
  char name[16];
  std::memset(name, ' ', 16);
  std::memcpy(name, "FIRST", 5);
  int32_t first = 0;
  for (int32_t t = tbcomm[kTbTabs]; t != 0; t = LQ(t))
    if (std::memcmp(&IQ(t + kTabName), "FIRST", 5) == 0) first = t;
  ASSERT_NE(first, 0);
  EXPECT_EQ(IQ(first) & 2, 0);
  tbclos(links[1]);
  tbopen(name, 2, links[0]);
  ASSERT_NE(links[0], 0);
  EXPECT_EQ(IQ(LQ(links[0] - kTabBkey) + kBkIdn), 1);
  for (int r = 1; r <= 2000; ++r) {
    int32_t b = 0;
    tbset(links[0], r, 1, b);
    ASSERT_TRUE(holds(b, 1, r));
  }
}

TEST_F(Tables, AskingMoreBuffersRebuildsThem) {
  start(200009);
  create("T", 1, 8000, 2);
  EXPECT_EQ(buffers(links[0]), 2);
  for (int r = 1; r <= 5; ++r) {
    int32_t b = 0;
    tbset(links[0], r, 2, b);
    fill(b, 1, r);
  }
  char name[16];
  std::memset(name, ' ', 16);
  name[0] = 'T';
  tbopen(name, 5, links[0]);
  EXPECT_EQ(buffers(links[0]), 5);
  for (int r = 1; r <= 5; ++r) {
    int32_t b = 0;
    tbset(links[0], r, 1, b);
    EXPECT_TRUE(holds(b, 1, r));
  }
}

TEST_F(Tables, InsufficientMemoryLeavesNoRows) {
  start(200009);
  create("HUGE", 1, 20000, 20000);
  EXPECT_TRUE(logged("E TBBUFF: Insufficient memory for loading table \"HUGE\"."));
  int32_t b = 5;
  tbset(links[0], 1, 2, b);
  EXPECT_EQ(b, 0);
  int32_t err = 0;
  tbseg(links[0], 1, err);
  EXPECT_EQ(err, 1);
}

TEST_F(Tables, DroppingTheLastTableResetsThePaging) {
  start(200009);
  create("A", 1, 8000, 2);
  for (int r = 1; r <= 8000; ++r) {
    int32_t b = 0;
    tbset(links[0], r, 2, b);
    fill(b, 1, r);
  }
  EXPECT_GT(tbcomm[kTbWBase], 0);
  tbdrop(links[0]);
  EXPECT_EQ(links[0], 0);
  EXPECT_EQ(tbcomm[kTbTabs], 0);
  EXPECT_EQ(tbcomm[kTbWBase], 0);
  EXPECT_EQ(tbcomm[kTbFBase], -1);
  int32_t key = 0, n = 1, st = 0, w = 5;
  tboutp(key, n, &w, st);
  EXPECT_EQ(key, 1);
}

}  // namespace
