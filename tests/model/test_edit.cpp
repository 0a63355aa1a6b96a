// The sequence editor on members whose positions are expressions, read in
// the store: after each edit and a garbage collection every member's
// expression hangs at its member's link with its owner, origin and target
// word, the expression list holds no dropped bank, and the positions follow
// a changed parameter as hand-derived formulas say. The order of moved
// members, ties included. Also a large INSTALL
// (room for every new member) and a position expression that outgrows the
// code buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

class Edit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(ZOQ_DICT);
    optlog.w[kOptWarn] = optlog.w[kOptInfo] = true;
    run("A: MARKER; M: MARKER; B: QUADRUPOLE, L=0.2; Q: QUADRUPOLE, L=0.1; END: MARKER;\n"
        "STOP;\n");
  }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

int32_t bank_of(const std::string& name) {
  int n;
  int32_t lb;
  difind(kDirBank, name, n, lb);
  return lb;
}

std::string name_of(int number) {
  char n[16];
  diname(kDirBank, number, n);
  return std::string(aatrim(n, 16));
}

bool in_edir(int32_t e) {
  int32_t ld = LQ(lroot() - kRootEdir);
  for (int k = 1; k <= IQ(ld + 1); ++k)
    if (exentry(ld, k) == e) return true;
  return false;
}

// The sequence's layout and links; returns its members' names and
// positions.
void members(int32_t seq, std::vector<std::string>& names, std::vector<double>& pos) {
  names.clear();
  pos.clear();
  int32_t ml = LQ(seq - kSbList);
  int kl = IQ(ml + kSmLast);
  ASSERT_GE(IQ(seq + kBkNl), kl);
  ASSERT_GE(IQ(seq + kBkNd), 2 * kl + 12);
  ASSERT_GE(IQ(ml + kBkNd), kl);
  if (LQ(ml - kSbSel)) {
    ASSERT_GE(IQ(LQ(ml - kSbSel) + kBkNd), kl);
  }
  for (int k = 2; k <= kl; ++k) {
    names.push_back(name_of(IQ(ml + k)));
    pos.push_back(QD(seq + 2 * k + kSbPos));
    int32_t e = LQ(seq - k);
    if (e == 0) continue;
    EXPECT_FALSE(mzbdropped(e)) << k;
    EXPECT_EQ(LQ(e + kBkUp), seq) << k;
    EXPECT_EQ(LQ(e + kBkOrig), seq - k) << k;
    EXPECT_EQ(IQ(e + 5 * IQ(e + kBkNl) + 4), 2 * k + kSbPos) << k;
    EXPECT_TRUE(in_edir(e)) << k;
  }
  int32_t ld = LQ(lroot() - kRootEdir);
  for (int k = 1; k <= IQ(ld + 1); ++k)
    if (exentry(ld, k)) {
      EXPECT_FALSE(mzbdropped(exentry(ld, k))) << "expression list entry " << k;
    }
}

void update() {
  exfill();
  exordr();
  exupdt();
}

TEST_F(Edit, PositionExpressionsFollowTheirMembers) {
  struct Case {
    const char* name;
    const char* text;  // definition and edits of sequence name
    std::vector<std::string> want;
    std::function<std::vector<double>(double x, double len)> at;
  } cases[] = {
      {"S1",
       "S1: SEQUENCE; A, AT=1; B, AT=X; Q, AT=X+2; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=S1; MOVE, ELEMENT=B, BY=D; MOVE, ELEMENT=Q, TO=1, FROM=B;"
       "MOVE, ELEMENT=A, TO=X*2; ENDEDIT;",
       {"B", "Q", "A", "END"},
       [](double x, double) {
         return std::vector<double>{x + 0.5, x + 1.5, 2 * x, 10};
       }},
      {"S2",
       "S2: SEQUENCE; A, AT=1; B, AT=X; Q, AT=X+1; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=S2; SELECT, FLAG=SEQEDIT, CLASS=QUADRUPOLE;"
       "INSTALL, ELEMENT=M, AT=D, FROM=SELECTED; REMOVE, ELEMENT=B; ENDEDIT;",
       {"A", "M", "Q", "M", "END"},
       [](double x, double) {
         return std::vector<double>{1, x + 0.5, x + 1, x + 1.5, 10};
       }},
      {"S3",
       "S3: SEQUENCE; A, AT=D; M, AT=X-1; B, AT=X; END, AT=LEN; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=S3; CYCLE, START=M; ENDEDIT;",
       {"M", "B", "A", "END"},
       [](double x, double len) {
         return std::vector<double>{0, 1, 0.5 + len - (x - 1), len};
       }},
      // The end marker as START: the ring closes there, nothing changes.
      {"S5",
       "S5: SEQUENCE; A, AT=1; B, AT=X; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=S5; CYCLE, START=END; ENDEDIT;",
       {"A", "B", "END"},
       [](double x, double) {
         return std::vector<double>{1, x, 10};
       }},
      {"S4",
       "S4: SEQUENCE; A, AT=1; B, AT=X; Q, AT=X+D; END, AT=LEN; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=S4; REFLECT; REPLACE, ELEMENT=B, BY=M; ENDEDIT;",
       {"Q", "M", "A", "END"},
       [](double x, double len) {
         return std::vector<double>{len - x - 0.5, len - x, len - 1, len};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string("X = 3; D = 0.5; LEN = 10;") + c.text + "GC; STOP;", true);
    EXPECT_EQ(status.w[kStScan], 0);
    for (double x : {3.0, 4.25}) {
      run("X = " + std::to_string(x) + "; LEN = " + std::to_string(x + 9) + "; STOP;", true);
      update();
      std::vector<std::string> names;
      std::vector<double> pos;
      members(bank_of(c.name), names, pos);
      EXPECT_EQ(names, c.want);
      std::vector<double> want = c.at(x, x + 9);
      ASSERT_EQ(pos.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(pos[i], want[i]) << i;
    }
  }
}

TEST_F(Edit, InstallAfterEveryMemberOfALongSequence) {
  // 600 members and an end marker; one new member after each of them.
  std::string text = "X = 0.25; L1: SEQUENCE;";
  for (int i = 1; i <= 600; ++i) text += "A, AT=" + std::to_string(i) + ";";
  text +=
      "END, AT=1000; ENDSEQUENCE; SEQEDIT, SEQUENCE=L1; SELECT, FLAG=SEQEDIT, CLASS=A;"
      "INSTALL, ELEMENT=Q, AT=X, FROM=SELECTED; ENDEDIT; GC; X = 0.5; STOP;";
  run(text, true);
  update();
  std::vector<std::string> names;
  std::vector<double> pos;
  members(bank_of("L1"), names, pos);
  ASSERT_EQ(names.size(), 1201u);
  for (int i = 1; i <= 600; ++i) {
    EXPECT_EQ(names[2 * i - 2], "A");
    EXPECT_EQ(names[2 * i - 1], "Q");
    EXPECT_DOUBLE_EQ(pos[2 * i - 2], i);
    EXPECT_DOUBLE_EQ(pos[2 * i - 1], i + 0.5);
  }
  EXPECT_EQ(names.back(), "END");
}

TEST_F(Edit, MovedMembersTakeTheirPlaceInTurn) {
  // Selected members move one after another in their old order: one moved
  // up goes after the last member at or below its new position, one moved
  // down in front of the first member at or above it.
  struct Case {
    const char* name;
    const char* text;  // members of sequence name, then the edits
    std::vector<std::string> want;
    std::vector<double> at;
  } cases[] = {
      {"M1",
       "A, AT=1; B, AT=2; Q, AT=3; M, AT=4; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=M1; SELECT, FLAG=SEQEDIT, CLASS=QUADRUPOLE;"
       "MOVE, ELEMENT=SELECTED, BY=2;",
       {"A", "M", "B", "Q", "END"},
       {1, 4, 4, 5, 10}},
      {"M2",
       "A, AT=1; M, AT=2; B, AT=3; Q, AT=5; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=M2; SELECT, FLAG=SEQEDIT, CLASS=QUADRUPOLE;"
       "MOVE, ELEMENT=SELECTED, BY=-1;",
       {"A", "B", "M", "Q", "END"},
       {1, 2, 2, 4, 10}},
      // Passing several members, to either end.
      {"M3",
       "A, AT=1; B, AT=2; M, AT=3; Q, AT=4; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=M3; MOVE, ELEMENT=B, BY=7; MOVE, ELEMENT=Q, BY=-4;",
       {"Q", "A", "M", "B", "END"},
       {0, 1, 3, 9, 10}},
      // At equal positions a member moved by 0 goes after the others there.
      {"M4",
       "A, AT=1; B, AT=1; Q, AT=1; M, AT=1; END, AT=10; ENDSEQUENCE;"
       "SEQEDIT, SEQUENCE=M4; SELECT, FLAG=SEQEDIT, CLASS=QUADRUPOLE;"
       "MOVE, ELEMENT=SELECTED, BY=0;",
       {"A", "M", "B", "Q", "END"},
       {1, 1, 1, 1, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string(c.name) + ": SEQUENCE;" + c.text + "ENDEDIT; GC; STOP;", true);
    EXPECT_EQ(status.w[kStScan], 0);
    std::vector<std::string> names;
    std::vector<double> pos;
    members(bank_of(c.name), names, pos);
    EXPECT_EQ(names, c.want);
    ASSERT_EQ(pos.size(), c.at.size());
    for (size_t i = 0; i < pos.size(); ++i) EXPECT_DOUBLE_EQ(pos[i], c.at[i]) << i;
  }
}

TEST_F(Edit, OverlongPositionKeepsItsValue) {
  // Each reflection adds two operations to LEN - (...); past the code
  // buffer the position keeps its value and the editor warns.
  run("X = 3; LEN = 10; L2: SEQUENCE; A, AT=1; B, AT=X; END, AT=LEN; ENDSEQUENCE; STOP;", true);
  std::string text = "SEQEDIT, SEQUENCE=L2;";
  for (int i = 0; i < 60; ++i) text += "REFLECT;";
  text += "ENDEDIT; STOP;";
  const int warned = status.w[kStWarn];
  run(text, true);
  EXPECT_EQ(status.w[kStScan], 0);
  // A and B both reach 101 operations at the 50th reflection.
  EXPECT_EQ(status.w[kStWarn], warned + 2);
  run("X = 5; STOP;");
  update();
  std::vector<std::string> names;
  std::vector<double> pos;
  members(bank_of("L2"), names, pos);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "END"}));
  // B left X behind when its expression was cut short; A = LEN - (LEN - 1)
  // over an even number of reflections.
  ASSERT_EQ(pos.size(), 3u);
  EXPECT_DOUBLE_EQ(pos[0], 1);
  EXPECT_DOUBLE_EQ(pos[1], 3);
  EXPECT_DOUBLE_EQ(pos[2], 10);
}

}  // namespace
