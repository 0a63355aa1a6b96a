// Statements run through the command loop from a file, then the banks they
// made are inspected: ranges, constraints, variable references, beam-line
// lists and anonymous lists, typed getters and setters, and the statement
// buffer's capacity.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"
#include "tests/support/langrun.h"
#include "top/top.h"

namespace {

// run() makes this unit both the current input and the standard input, so the end of the file ends
// the command loop.
constexpr int kUnit = 21;

// The language state is started once for the suite, so banks, directory entries and counters
// outlive each test. Tests therefore use their own labels and compare counters with a value read
// beforehand.
class Decode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    optlog.w[kOptWarn] = true;
    // STOP is declared first because run() ends each text with a STOP statement, and this text
    // needs it too.
    run("STOP: KEYWORD, PR=11, SP=3;\nEND_FILE: KEYWORD, PR=10, SP=2;\n"
        "T: KEYWORD, PR=27, SP=1, R=(R*3), I=(I,), S=(S,), B=(B,), P=(P,), K=(C,), V=(V,);\n"
        "LINE: KEYWORD, PR=6, SP=1;\nLIST: KEYWORD, PR=6, SP=3;\n");
  }
  // Run the statements (a STOP is appended) through the command loop.
  static void run(const std::string& text) {
    // One file per build: both test executables run in the same folder.
    const std::string file = "decode_input" + std::to_string(8 * sizeof(void*)) + ".txt";
    {
      // The inner block closes the stream, so the whole text is on disk before the unit is opened
      // for reading.
      std::ofstream f(file);
      f << text << "STOP;\n";
    }
    // A fatal assertion leaves only run(); the calling test goes on and then fails on the banks it
    // cannot find.
    ASSERT_EQ(fio::open(kUnit, file, fio::Status::Old), 0);
    zunit.w[kZuCur] = kUnit;
    zunit.w[kZuStdin] = kUnit;  // its end returns like the end of the main input
    aamain();
    fio::close(kUnit);
  }
  // Gives the bank defined under the name, 0 if there is none. Tests call it again after running
  // statements instead of keeping an old link.
  static int32_t bank(const char* name) {
    int num;
    int32_t l;
    difind(kDirBank, std::string(name), num, l);
    return l;
  }
  // Type word of value j, counted from 1. For a value kept in a bank of its own, that bank hangs
  // from link -j.
  static int code(int32_t l, int j) { return IQ(l + kCmCell * j + kCmType); }
};

// Value positions of T: R 1-3, I 4, S 5, B 6, P 7, K 8, V 9.

TEST_F(Decode, Ranges) {
  run("R1: T, P=QF[2/4]; R2: T, P=#S/E; R3: T, P=QF[2]/QD; R4: T, P=QF; R5: T, P=#3/#L;\n");
  int qf, qd;
  // A range stores directory numbers, not banks, so QF and QD need no definition; direfe returns
  // the number the range already entered.
  direfe(kDirBank, "QF", qf);
  direfe(kDirBank, "QD", qd);
  struct Case {
    const char* name;
    // Two ends of three words each: code, name number, then occurrence or position. QF[2/4] gives
    // 7, qf, 2 and 7, qf, 4; a bare QF gives occurrence 0 at both ends.
    int w[6];
  } cases[] = {
      {"R1", {7, qf, 2, 7, qf, 4}}, {"R2", {1, 0, 0, 2, 0, 0}}, {"R3", {6, qf, 2, 6, qd, 0}},
      {"R4", {7, qf, 0, 7, qf, 0}}, {"R5", {5, 0, 3, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    int32_t l = bank(c.name);
    ASSERT_NE(l, 0) << c.name;
    EXPECT_EQ(code(l, 7), 81) << c.name;
    int32_t r = LQ(l - 7);
    ASSERT_NE(r, 0);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(IQ(r + kRgCode + k), c.w[k]) << c.name << " word " << k + 1;
  }
}

TEST_F(Decode, Constraints) {
  // C5 writes the bounds of C3 in the other order and must give the same kind, 3.
  run("C1: T, K>1; C2: T, K<2; C3: T, K>1<2; C4: T, K=3; C5: T, K<2>1;\n");
  const char* names[] = {"C1", "C2", "C3", "C4", "C5"};
  const int kinds[] = {1, 2, 3, 4, 3};
  for (int i = 0; i < 5; ++i) {
    int32_t l = bank(names[i]);
    ASSERT_NE(l, 0);
    EXPECT_EQ(code(l, 8), 90 + kinds[i]) << names[i];
    int32_t c = LQ(l - 8);
    EXPECT_EQ(IQ(c + kCnsKind), kinds[i]);
  }
  // With both bounds given, the lower one is in the first cell and the upper one in the second,
  // each a plain constant of type 31.
  int32_t c3 = LQ(bank("C3") - 8);
  EXPECT_EQ(IQ(c3 + kCnsCell1 + kCmType), 31);
  EXPECT_EQ(double(QD(c3 + kCnsCell1 + kCmVal)), 1.0);
  EXPECT_EQ(IQ(c3 + kCnsCell2 + kCmType), 31);
  EXPECT_EQ(double(QD(c3 + kCnsCell2 + kCmVal)), 2.0);
  int nfail = status.w[kStFail];
  // Two lower bounds are refused: one failure is counted and no bank is left under the label.
  run("C6: T, K>1>2;\n");
  EXPECT_EQ(status.w[kStFail], nfail + 1);
  EXPECT_EQ(bank("C6"), 0);
}

TEST_F(Decode, VariableReferencesAreListed) {
  int32_t vdir = LQ(lroot() - kRootVdir);
  int before = IQ(vdir + kEdCount);
  run("V1: T, V=QF[K1(2)]; V2: T, V=QD;\n");
  int32_t v1 = LQ(bank("V1") - 9), v2 = LQ(bank("V2") - 9);
  ASSERT_NE(v1, 0);
  EXPECT_EQ(code(bank("V1"), 9), 102);
  EXPECT_EQ(std::string(textp(v1, kVrBank), 16), "QF              ");
  EXPECT_EQ(std::string(textp(v1, kVrAttr), 16), "K1              ");
  EXPECT_EQ(IQ(v1 + kVrKind), 2);
  EXPECT_EQ(IQ(v1 + kVrIdx), 2);
  // The index not written in K1(2) is stored as 1, whereas V2, which names no attribute, keeps 0.
  EXPECT_EQ(IQ(v1 + kVrIdx + 1), 1);
  EXPECT_EQ(code(bank("V2"), 9), 101);
  EXPECT_EQ(IQ(v2 + kVrKind), 1);
  EXPECT_EQ(IQ(v2 + kVrIdx), 0);
  // The directory link is read afresh after the statements have run; the newest reference sits at
  // the link numbered by the count.
  vdir = LQ(lroot() - kRootVdir);
  EXPECT_EQ(IQ(vdir + kEdCount), before + 2);
  EXPECT_EQ(LQ(vdir - (before + 2)), v2);
}

TEST_F(Decode, RepeatedExpressionsAreSeparateAndListed) {
  int32_t edir = LQ(lroot() - kRootEdir);
  int before = IQ(edir + kEdCount);
  // The repeat count fills R(1) and R(2) with an expression bank each; R(3) gets nothing and shows
  // type 30.
  run("E1: T, R=2~A+1;\n");
  int32_t l = bank("E1");
  EXPECT_EQ(code(l, 1), 32);
  EXPECT_EQ(code(l, 2), 32);
  EXPECT_EQ(code(l, 3), 30);
  int32_t e1 = LQ(l - 1), e2 = LQ(l - 2);
  ASSERT_NE(e1, 0);
  ASSERT_NE(e2, 0);
  EXPECT_NE(e1, e2);
  // GETPAR A, GETCON 1, "+"; the closing group names the owner's word 10.
  EXPECT_EQ(IQ(e1 + kBkNl), 3);
  // Operations are stored in postfix order: -2 fetches the parameter, -1 the constant, and 1 adds
  // the two.
  EXPECT_EQ(IQ(e1 + kExOpLen * 1 + kExCode), -2);
  EXPECT_EQ(IQ(e1 + kExOpLen * 2 + kExCode), -1);
  EXPECT_EQ(double(QD(e1 + kExOpLen * 2 + kExConst)), 1.0);
  EXPECT_EQ(IQ(e1 + kExOpLen * 3 + kExCode), 1);
  EXPECT_EQ(IQ(e1 + kExOpLen * 3 + kExOwner), 10);
  edir = LQ(lroot() - kRootEdir);
  EXPECT_EQ(IQ(edir + kEdCount), before + 2);
}

TEST_F(Decode, BeamLineLists) {
  run("B1: T, B=(A,-B,2*C,-3*(D,E)); B2: T, B=S(X,2*Y); B3: T, B=NAMED;\n");
  int32_t l1 = bank("B1");
  EXPECT_EQ(code(l1, 6), 73);
  char name[16];
  diname(kDirBank, IQ(l1 + kCmCell * 6 + kCmVal), name);
  // Only the prefix is compared, since the number after it depends on how many anonymous lists
  // came before.
  EXPECT_EQ(std::string(name, 5), "*LIN.");
  int32_t line = dibank(kDirBank, IQ(l1 + kCmCell * 6 + kCmVal));
  ASSERT_NE(line, 0);
  EXPECT_EQ(IQ(line + 8), 10);
  // Head at 10; members at 16, 22, 28, 34; the sub-ring of D, E from 40.
  struct Cell {
    // Cells are six words apart. From its start p, a cell has its type at p+1, previous cell at
    // p+2, next at p+3, signed repeat count at p+4 and reference at p+5. A minus sign makes the
    // count negative, so -B is stored as -1.
    int p, type, count;
    const char* name;
  } cells[] = {{16, 6, 1, "A"}, {22, 6, -1, "B"}, {28, 6, 2, "C"}, {34, 4, -3, nullptr}};
  EXPECT_EQ(IQ(line + 11), 1);
  EXPECT_EQ(IQ(line + 13), 16);
  EXPECT_EQ(IQ(line + 12), 34);
  for (const Cell& c : cells) {
    EXPECT_EQ(IQ(line + c.p + 1), c.type) << c.p;
    EXPECT_EQ(IQ(line + c.p + 4), c.count) << c.p;
    if (c.name) {
      diname(kDirBank, IQ(line + c.p + 5), name);
      EXPECT_EQ(aatrim(name, 16), c.name);
    }
  }
  // For a type 4 cell the reference is the position of another ring's head in the same bank, not a
  // directory number.
  int sub = IQ(line + 34 + 5);
  EXPECT_EQ(IQ(line + sub + 1), 2);
  int d = IQ(line + sub + 3), e = IQ(line + d + 3);
  diname(kDirBank, IQ(line + d + 5), name);
  EXPECT_EQ(aatrim(name, 16), "D");
  diname(kDirBank, IQ(line + e + 5), name);
  EXPECT_EQ(aatrim(name, 16), "E");
  // The last member points back to the head, so a walk ends on returning to it.
  EXPECT_EQ(IQ(line + e + 3), sub);
  EXPECT_EQ(IQ(line + kBkNd), 40 + 18);  // trimmed to the words used

  int32_t l2 = bank("B2");
  // The type tells the three forms apart: 71 a bare name, 72 a name with actual arguments, 73 a
  // list in parentheses.
  EXPECT_EQ(code(l2, 6), 72);
  int32_t args = LQ(l2 - 6);
  ASSERT_NE(args, 0);
  // The actual arguments form the main ring of their own line bank.
  int head = IQ(args + 8), x = IQ(args + head + 3), y = IQ(args + x + 3);
  EXPECT_EQ(IQ(args + x + 1), 6);
  EXPECT_EQ(IQ(args + x + 4), 1);
  EXPECT_EQ(IQ(args + y + 4), 2);
  EXPECT_EQ(IQ(args + y + 3), head);
  EXPECT_EQ(code(bank("B3"), 6), 71);
}

TEST_F(Decode, FormalArgumentsAndLists) {
  run("LF(X,Y): LINE=(X,2*Y); LL: LIST=(A,B);\n");
  int32_t l = bank("LF");
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l + 9), 10);
  // Two formals of two cells each take 2 * 12 = 24 words, 10 to 33, so the main ring's head
  // follows at 34.
  EXPECT_EQ(IQ(l + 10), 33);
  EXPECT_EQ(IQ(l + 8), 34);
  int32_t f = LQ(l - 1);
  ASSERT_NE(f, 0);
  EXPECT_EQ(std::string(textp(f, 1), 16), "X               ");
  EXPECT_EQ(std::string(textp(f, 5), 16), "Y               ");
  for (int p : {10, 22}) {
    EXPECT_EQ(IQ(l + p + 1), 2);
    EXPECT_EQ(IQ(l + p + 3), p + 6);
    EXPECT_EQ(IQ(l + p + 6 + 1), 0);
  }
  int m1 = IQ(l + 34 + 3), m2 = IQ(l + m1 + 3);
  EXPECT_EQ(IQ(l + m1 + 1), 4);
  // A member naming a formal refers to that formal's own ring, X at 10 and Y at 22, so it needs no
  // directory number.
  EXPECT_EQ(IQ(l + m1 + 5), 10);
  EXPECT_EQ(IQ(l + m2 + 1), 4);
  EXPECT_EQ(IQ(l + m2 + 5), 22);
  EXPECT_EQ(IQ(l + m2 + 4), 2);
  int32_t ll = bank("LL");
  ASSERT_NE(ll, 0);
  // A LIST has one two-cell ring at 10 and 16 ahead of its main ring, which therefore starts at
  // 22.
  EXPECT_EQ(IQ(ll + 8), 22);
  EXPECT_EQ(IQ(ll + 10 + 1), 1);
  EXPECT_EQ(IQ(ll + 10 + 3), 16);
  EXPECT_EQ(IQ(ll + 16 + 3), 10);
  EXPECT_EQ(IQ(ll + 22 + 1), 1);
}

TEST_F(Decode, AnonymousListNamesWidenPast99) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "T, B=(A);\n";
  run(text);
  int n = 0;
  for (const char* nm : {"*LIN.99*", "*LIN.100*", "*LIN.101*"}) {
    int pos, num;
    // The name is padded to 16 characters so that only an exact match counts, not an abbreviation.
    dilook(kDirBank, std::string(nm) + std::string(16 - std::strlen(nm), ' '), pos, num);
    if (num) ++n;
  }
  // Where the numbering stands depends on the lists made by earlier tests, so two of the three
  // names are enough.
  EXPECT_GE(n, 2);
  int pos, num;
  dilook(kDirBank, "*LIN.100*       ", pos, num);
  EXPECT_NE(num, 0);
}

TEST_F(Decode, TypedGetters) {
  run("G: T, R=1.5, 2:3:1, I=7, S='ABCDEFG';\n");
  int32_t l = bank("G");
  // The filler values show which elements a getter wrote; one whose stored type does not fit keeps
  // its filler.
  double r[4] = {-1, -1, -1, -1};
  utgflt(l, 1, 3, r);
  EXPECT_EQ(r[0], 1.5);
  EXPECT_EQ(r[1], 2.0);
  EXPECT_EQ(r[2], 3.0);
  int32_t iv[2] = {-5, -5};
  utgint(l, 3, 4, iv);  // value 3 is real: default kept
  EXPECT_EQ(iv[0], -5);
  EXPECT_EQ(iv[1], 7);
  double rd = -9;
  // Value 4 is an integer, and the real getter does not convert it.
  utgflt(l, 4, 4, &rd);
  EXPECT_EQ(rd, -9);
  char s4[4], s10[10];
  utgstr(l, 5, 5, s4, 4);
  utgstr(l, 5, 5, s10, 10);
  EXPECT_EQ(std::string(s4, 4), "ABCD");
  EXPECT_EQ(std::string(s10, 10), "ABCDEFG   ");
  int32_t types[9];
  utgtyp(l, types);
  // Entry 0 describes value 1: 3 is real, 2 integer, and 0 marks B, which the statement left out.
  EXPECT_EQ(types[0], 3);
  EXPECT_EQ(types[3], 2);
  EXPECT_EQ(types[5], 0);
  // utpflt drops an expression, stores 31 and marks only a changed bank.
  run("H: T, R=A*2;\n");
  int32_t h = bank("H");
  ASSERT_NE(LQ(h - 1), 0);
  // Defining the bank may have set the bit, so it is cleared to show the effect of utpflt alone.
  sbit0(IQ(h), kBitModified);
  double zero = 0.0;
  // The cell already holds 0, so storing 0.0 drops the expression without marking the bank;
  // storing 2.0 afterwards does mark it.
  utpflt(h, 1, 1, &zero);
  h = bank("H");
  EXPECT_EQ(LQ(h - 1), 0);
  EXPECT_EQ(code(h, 1), 31);
  EXPECT_EQ(jbit(IQ(h), kBitModified), 0);
  double two = 2.0;
  utpflt(h, 1, 1, &two);
  EXPECT_EQ(jbit(IQ(bank("H")), kBitModified), 1);
}

// start:end:step takes round((end - start) / step) + 1 values: 0.2 / 0.1
// falls just short of 2 in binary and still gives three.
TEST_F(Decode, RunCountIsRounded) {
  run("RUN: T, R=0.1:0.3:0.1;\n");
  int32_t l = bank("RUN");
  ASSERT_NE(l, 0);
  double r[3] = {-1, -1, -1};
  utgflt(l, 1, 3, r);
  EXPECT_EQ(r[0], 0.1);
  EXPECT_EQ(r[1], 0.1 + 0.1);
  // Values are start + k * step, so the last is compared with 0.1 + 2 * 0.1, which in binary is
  // not the literal 0.3.
  EXPECT_EQ(r[2], 0.1 + 2 * 0.1);
}

TEST_F(Decode, OverlongStatementIsCutAndReported) {
  std::string text = "T, R=1";
  // The continuation lines add up to well over 100,000 characters in a single statement.
  for (int i = 0; i < 2200; ++i)
    text += " &\n  +0000000000000000000000000000000000000000000000000000000000000000000001";
  text += ";\nAFTER: T, R=5;\n";
  int nfail = status.w[kStFail];
  run(text);
  EXPECT_GE(status.w[kStFail], nfail + 1);
  // The rest of the cut statement must be skipped up to its semicolon, or AFTER would be lost with
  // it.
  int32_t l = bank("AFTER");
  ASSERT_NE(l, 0);
  double r = 0;
  utgflt(l, 1, 1, &r);
  EXPECT_EQ(r, 5.0);
}

}  // namespace
