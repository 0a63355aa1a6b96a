// Name lookups: the directories' exact and abbreviated lookup and growth,
// utlook and utocnm, the wildcard patterns (tables of cases), and a full
// directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

class Names : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::start_bare(); }
};

int look(int dir, const std::string& name) {
  int pos, num;
  dilook(dir, name, pos, num);
  return num;
}

TEST_F(Names, DirectoryExactAndAbbreviated) {
  int qf, qfa, qfb, xfa1, xfb1, yfa1, yfa2;
  direfe(kDirBank, "QF", qf);
  direfe(kDirBank, "QFA", qfa);
  direfe(kDirBank, "QFB", qfb);
  direfe(kDirBank, "XFA1", xfa1);
  direfe(kDirBank, "XFB1", xfb1);
  direfe(kDirBank, "YFA1", yfa1);
  direfe(kDirBank, "YFA2", yfa2);
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"QF", qf},
      {"QFA", qfa},
      {"QFC", 0},
      {"XFA", xfa1},
      {"YFA", 0},
      {"XF", 0},
      {"YFA2", yfa2},
      {"XFB1            ", xfb1},
      {"XFB             ", 0},  // padded to 16: exact only
  };
  for (const Case& c : cases) EXPECT_EQ(look(kDirBank, c.text), c.want) << c.text;
  // Numbers are stable and names come back in 16 characters.
  int again;
  direfe(kDirBank, "QFA", again);
  EXPECT_EQ(again, qfa);
  char name[16];
  diname(kDirBank, qfb, name);
  EXPECT_EQ(std::string(name, 16), "QFB             ");
  diname(kDirBank, 0, name);
  EXPECT_EQ(std::string(name, 16), std::string(16, ' '));
}

TEST_F(Names, AbbreviationAtTheLastPosition) {
  int zz;
  direfe(kDirBank, "ZZZLAST", zz);  // sorts after every other name here
  EXPECT_EQ(look(kDirBank, "ZZZ"), zz);
}

TEST_F(Names, DirectoryGrowsKeepingNumbers) {
  int first;
  direfe(kDirKey, "GROW0000", first);
  int last = first;
  for (int i = 1; i <= 1000; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "GROW%04d", i);
    direfe(kDirKey, t, last);
  }
  EXPECT_EQ(last, first + 1000);
  EXPECT_GE(IQ(refer[kDirKey] + kBkNd), 2000);  // INDX capacity
  EXPECT_EQ(look(kDirKey, "GROW0000"), first);
  EXPECT_EQ(look(kDirKey, "GROW0500"), first + 500);
  EXPECT_EQ(look(kDirKey, "GROW1000"), last);
}

TEST(Strings, UtlookExactThenUniqueAbbreviation) {
  auto table = [](std::initializer_list<const char*> names) {
    std::string t;
    for (const char* n : names) {
      std::string s(n);
      s.resize(16, ' ');
      t += s;
    }
    return t;
  };
  struct Case {
    const char* word;
    std::string table;
    int want;
  } cases[] = {
      {"A", table({"A", "AB"}), 1},          {"AB", table({"ABC", "ABD"}), 0},
      {"AB", table({"ABC", "XY"}), 1},       {"X", table({"XY"}), 0},
      {"SQ", table({"SIN", "SQRT"}), 2},     {"AT", table({"ATAN", "ATAN2"}), 0},
      {"ATAN", table({"ATAN", "ATAN2"}), 1},
  };
  for (const Case& c : cases) {
    int k;
    utlook(c.word, c.table.data(), int(c.table.size() / 16), k);
    EXPECT_EQ(k, c.want) << c.word;
  }
}

TEST(Strings, OccurrenceLabel) {
  char label[16];
  utocnm("QF", 3, label);
  EXPECT_EQ(std::string(label, 16), "QF[3]           ");
  utocnm("ABCDEFGHIJKLMNOP", 12, label);
  EXPECT_EQ(std::string(label, 16), "ABCDEFGHIJKL[12]");
  EXPECT_EQ(lastnb("AB  "), 2);
  EXPECT_EQ(lastnb("    "), 1);
}

TEST_F(Names, WildcardPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    int want;
  } cases[] = {
      {"QF.*", "QF", 1},
      {"QF.*", "QF1", 1},
      {"QF.*", "QFA2", 1},
      {"QF.*", "AQF", 0},
      {"QF", "QF", 1},
      {"QF", "QFA", 0},
      {"Q.D", "QFD", 1},
      {"Q.D", "QDD", 1},
      {"Q.D", "QD", 0},
      {"[QD].*", "QX", 1},
      {"[QD].*", "DX", 1},
      {"[QD].*", "X", 0},
      {"[^Q].*", "AQ", 1},
      {"[^Q].*", "QA", 0},
      {"[^Q].*", "", 0},
      {"[A-C]1", "B1", 1},
      {"[A-C]1", "C1", 1},
      {"[A-C]1", "-1", 0},
      {"[C-A]1", "A1", 1},
      {"[-A]1", "-1", 1},
      {"[-A]1", "A1", 1},
      {"\\*1", "*1", 1},
      {"A\\.B", "A.B", 1},
      {"A\\.B", "AXB", 0},
      {"Q*F", "F", 1},
      {"Q*F", "QF", 1},
      {"Q*F", "QQQF", 1},
      {"Q*F", "QQX", 0},
      {".*A.*B", "XAYAB", 1},
      {"QF", "QF              ", 1},
      // Repetitions that must give back characters; "*" repeats the item before.
      {"Q*QF", "QQQF", 1},
      {"A.*B.*C", "AXBYBZC", 1},
      {"A.*B.*C", "AXBYBZ", 0},
      {"[AB]*B", "ABAB", 1},
      {"[AB]*B", "ABA", 0},
      {"QF*", "Q", 1},
      {"QF*", "QFF", 1},
      {"QF*", "QFA", 0},
      {".*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*X", "AAAAAAAAAAAAAAAA", 0},
  };
  for (const Case& c : cases) {
    int32_t head;
    utpatt(c.pattern, head);
    refer[0] = head;
    int m;
    utmtpt(refer[0], c.name, m);
    EXPECT_EQ(m, c.want) << c.pattern << " / " << c.name;
    if (refer[0]) mzdrop(0, refer[0], "L");
    refer[0] = 0;
  }
}

TEST_F(Names, InvalidPatternsMatchEverything) {
  optlog.w[kOptWarn] = true;
  for (const char* p : {"*QF", "[QF", "QF\\", "["}) {
    int nwarn = status.w[kStWarn];
    int32_t head = 1;
    utpatt(p, head);
    EXPECT_EQ(head, 0) << p;
    EXPECT_EQ(status.w[kStWarn], nwarn + 1) << p;
    int m;
    utmtpt(head, "ANYTHING", m);
    EXPECT_EQ(m, 1);
  }
  int nwarn = status.w[kStWarn];
  int32_t head = 1;
  utpatt("   ", head);
  EXPECT_EQ(head, 0);
  EXPECT_EQ(status.w[kStWarn], nwarn);
  optlog.w[kOptWarn] = false;
}

// Last here: it fills the keyword directory. Its pointer bank holds one
// link per name, so the directory grows to exactly 64000 names; the next
// is refused with an error and number 0 (diroom says so first), the names
// in it stay found, and a definition under a refused name drops its bank.
TEST_F(Names, FullDirectoryRefusesTheNextName) {
  char t[16];
  int num = 0;
  for (int i = dicount(kDirKey) + 1; i <= kMzMaxLinks; ++i) {
    std::snprintf(t, sizeof t, "FULL%05d", i);
    direfe(kDirKey, t, num);
    ASSERT_EQ(num, i);
  }
  EXPECT_EQ(IQ(refer[kDirKey] + kBkNd), kMzMaxLinks);  // INDX capacity
  EXPECT_EQ(IQ(refer[kDirKey + kDiPntr] + kBkNl), kMzMaxLinks);
  status.w[kStErr] = 0;
  const int fails = status.w[kStFail];
  direfe(kDirKey, "ONEMORE", num);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(status.w[kStErr], 1);
  EXPECT_EQ(status.w[kStFail], fails + 1);
  EXPECT_EQ(dicount(kDirKey), kMzMaxLinks);
  EXPECT_EQ(look(kDirKey, "ONEMORE"), 0);
  std::snprintf(t, sizeof t, "FULL%05d", kMzMaxLinks);
  EXPECT_EQ(look(kDirKey, t), kMzMaxLinks);
  EXPECT_EQ(look(kDirKey, "GROW0500"), look(kDirKey, "GROW0000") + 500);
  // Known names are still looked up and defined.
  direfe(kDirKey, "GROW0001", num);
  EXPECT_NE(num, 0);
  // diroom answers before a caller books: a known name has room, a new
  // one has none and gets the same error.
  EXPECT_TRUE(diroom(kDirKey, "GROW0001"));
  EXPECT_EQ(status.w[kStFail], fails + 1);
  EXPECT_FALSE(diroom(kDirKey, "ANOTHER"));
  EXPECT_EQ(status.w[kStFail], fails + 2);
  EXPECT_EQ(dicount(kDirKey), kMzMaxLinks);
  mzbook(2, refer[0], 0, 2, "TEST", 0, 0, 10, 2, 0);
  EXPECT_FALSE(didefi(kDirKey, "ANOTHER", refer[0]));
  EXPECT_TRUE(mzbdropped(refer[0]));
  EXPECT_EQ(look(kDirKey, "ANOTHER"), 0);
  refer[0] = 0;
  status.w[kStErr] = 0;
}

}  // namespace
