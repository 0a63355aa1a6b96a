// Procedures and definitions through the command loop: a body written back
// by the definition writer and read again, a body longer than its first
// bank, SET of a name used in a sequence, a redefinition in the used line,
// and generated labels, whose counter refuses the statement that would pass
// *999999* instead of repeating a label.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/fl.h"
#include "io/sv.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "store/kernel.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

class Procs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_language(nullptr);
    run("DO: KEYWORD, PR=10, SP=1, N=(I,), TIMES=(I,);\n"
        "ENDDO: KEYWORD, PR=10, SP=2;\n"
        "SUBROUTINE: KEYWORD, PR=10, SP=5, N=(I,);\n"
        "ENDSUBROUTINE: KEYWORD, PR=10, SP=6;\n"
        "EXECUTE: KEYWORD, PR=10, SP=7, NAME=(N,);\n"
        "GC: KEYWORD, PR=11, SP=1;\n"
        "VALUE: KEYWORD, PR=11, SP=5, VALUE=(R(20));\n"
        "PARAMETER: KEYWORD, PR=2, SP=2, VALUE=(R,);\n"
        "SET: KEYWORD, PR=11, SP=4, VARIABLE=(V,), VALUE=(R,);\n"
        "QUAD: KEYWORD, PR=5, SP=5, TYPE=(N,), L=(R,), K1=(R,);\n"
        "SEXT: KEYWORD, PR=5, SP=6, TYPE=(N,), L=(R,), K2=(R,);\n"
        "STRING: KEYWORD, PR=3, SP=1, VALUE=(S,);\n"
        "LUMP: KEYWORD, PR=5, SP=23, TYPE=(N,), L=(R,), ORDER=(I,), LINE=(B,);\n"
        "STOP: KEYWORD, PR=11, SP=3;\n"
        "STOP;\n");
  }
};

using zoqtest::bank;

// The lines the writer puts on stream 31 while f runs, through the file
// stem<pid>.txt.
template <class F>
std::vector<std::string> written_by(const char* stem, F f) {
  std::string file = stem + std::to_string(getpid()) + ".txt";
  char name[80];
  aafill(name, 80, file);
  int ierr;
  fltext(std::string_view(name, 80), "W", 0, 31, ierr);
  EXPECT_EQ(ierr, 0);
  svinfo.w[kSvStream] = 31;
  f();
  flclos(31, ierr);
  svinfo.w[kSvStream] = 6;
  return zoqtest::take_lines(file);
}

// The lines svsubr writes for the procedure name.
std::vector<std::string> written(const char* proc) {
  return written_by("body", [&] { svsubr(bank(proc)); });
}

TEST_F(Procs, BodyWrittenBack) {
  run("S: SUBROUTINE;\nGC;\nENDSUBROUTINE;\n"
      "L: DO, TIMES=2;\nVALUE, X*2, 3;\nEXECUTE, S;\nMINE: GC;\nENDDO;\nSTOP;\n");
  // The generated labels hold blanks: they are written in quotes. The
  // EXECUTE entry is the SUBROUTINE itself, called by its name.
  const std::vector<std::string> want = {
      "L: DO, TIMES=2", "\"VALUE   *000003*\": VALUE, VALUE(1)=X*2.0, 3.0", "S", "MINE: GC",
      "ENDDO",
  };
  std::vector<std::string> lines = written("L");
  EXPECT_EQ(lines, want);
  // Read back under another name, it is written the same.
  std::string text = "L2" + lines[0].substr(1) + "\n";
  for (size_t k = 1; k < lines.size(); ++k) text += lines[k] + "\n";
  run(text + "STOP;\n");
  std::vector<std::string> again = written("L2");
  ASSERT_EQ(again.size(), want.size());
  EXPECT_EQ(again[0], "L2: DO, TIMES=2");
  for (size_t k = 1; k < want.size(); ++k) EXPECT_EQ(again[k], want[k]);
}

TEST_F(Procs, LongBodyGrows) {
  // More commands than the body bank holds at first (20) run in order.
  std::string text = "LB: DO, TIMES=2;\n";
  for (int k = 0; k < 45; ++k) text += "GC;\n";
  run(text + "ENDDO;\nLB;\nSTOP;\n");
  int32_t lb = bank("LB");
  ASSERT_NE(lb, 0);
  EXPECT_EQ(IQ(LQ(lb - 1) + kBkNl), 46);  // the chain link and 45 commands
  EXPECT_EQ(IQ(LQ(lb - 1) + kPcIdx), 0);  // not running any more
}

TEST_F(Procs, SetRefusesNamesUsedInSequences) {
  run("PS = 1;\nSTOP;\n");
  sbit1(IQ(bank("PS")), 5);  // as a sequence marks the banks it uses
  const int fail = status.w[kStFail];
  run("SET, PS, 2;\nSTOP;\n");
  EXPECT_EQ(status.w[kStFail], fail + 1);
  double v = 0.0;
  utgflt(bank("PS"), 1, 1, &v);
  EXPECT_EQ(v, 1.0);
  sbit0(IQ(bank("PS")), 5);
  status.w[kStScan] = 0;
}

// A used line of three positions QA, QB, QA (range 1-3), with an alignment
// error at positions 1 and 3 and a cached TRANSPORT map.
void used_line() {
  mzbook(2, refer[11], 0, 2, "LINE", 11, 11, 3, 2, 0);
  IQ(refer[11] + kSqFirst) = 1;
  IQ(refer[11] + kSqLast) = 3;
  int32_t l;
  mzbook(2, l, refer[11], -1, "SDIR", 0, 0, 3, 2, 0);
  int qa, qb;
  direfe(kDirBank, "QA              ", qa);
  direfe(kDirBank, "QB              ", qb);
  l = LQ(refer[11] - kSqDir);
  IQ(l + 1) = qa;
  IQ(l + 2) = qb;
  IQ(l + 3) = qa;
  mzbook(2, l, refer[11], -3, "EALL", 3, 3, 0, 2, 0);
  mzbook(2, l, LQ(refer[11] - kSqAli), -1, "EALI", 0, 0, 6, 2, 0);
  mzbook(2, l, LQ(refer[11] - kSqAli), -3, "EALI", 0, 0, 6, 2, 0);
  mzbook(2, l, refer[11], -9, "TMAP", 0, 0, 10, 2, 0);
}

TEST_F(Procs, RedefinitionInTheUsedLine) {
  run("QA: QUAD, L=1;\nQB: QUAD, L=1;\nSTOP;\n");
  used_line();
  // Another class in the line: its alignment errors go, with the warning.
  const int warn = status.w[kStWarn];
  optlog.w[kOptWarn] = true;
  run("QA: SEXT, L=1;\nSTOP;\n");
  EXPECT_EQ(status.w[kStWarn], warn + 1);
  int32_t le = LQ(refer[11] - kSqAli);
  ASSERT_NE(le, 0);
  EXPECT_EQ(LQ(le - 1), 0);
  EXPECT_EQ(LQ(le - 3), 0);
  // The new QA is marked modified: the next look drops the cached map.
  ASSERT_NE(LQ(refer[11] - kSqTmap), 0);
  aapmod();
  EXPECT_EQ(LQ(refer[11] - kSqTmap), 0);
  EXPECT_EQ(status.w[kStStale], 0);
  mzdrop(0, refer[11], "");
  refer[11] = 0;
}

TEST_F(Procs, ElementWrittenBack) {
  // A class made from another element, a line named by a lump.
  run("QC: QUAD, L=0.5, K1=-0.25;\nQE: QC, K1=2*QC[K1];\nLU: LUMP, LINE=CELL;\nSTOP;\n");
  const int32_t ls[3] = {bank("QC"), bank("QE"), bank("LU")};
  const auto lines = written_by("el", [&] {
    for (int32_t l : ls) svbank(l);
  });
  const std::vector<std::string> want = {
      "QC: QUAD, L=0.5, K1=-0.25", "QE: QC, L=0.5, K1=2.0*QC[K1]",
      "LU: LUMP, LINE=CELL",  // the default order is a value word, not a value
  };
  EXPECT_EQ(lines, want);
}

TEST_F(Procs, LongStringReadsBack) {
  // 200 characters with quotes and backslashes: written over three lines,
  // read again through the command loop, the same text.
  std::string text;
  for (int k = 0; k < 200; ++k)
    text += k % 37 == 5 ? '"' : (k % 41 == 7 ? '\\' : char('a' + k % 26));
  std::string stmt = ",VALUE=\"";
  for (char c : text) {
    stmt += c;
    if (c == '"') stmt += c;
    if (c == '\\') stmt += c;
  }
  stmt += "\";";
  std::memcpy(stbufc.c, stmt.data(), stmt.size());
  stbufi.len = int(stmt.size());
  stbufi.cursor = 1;
  int num;
  difind(kDirKey, "STRING          ", num, refer[kRfKey]);
  refer[kRfCmd] = refer[kRfSource] = 0;
  char label[16], key[16];
  aafill(label, 16, "LS1");
  aafill(key, 16, "STRING");
  aastrg(label, key);
  ASSERT_NE(bank("LS1"), 0);
  std::string file = "str" + std::to_string(getpid()) + ".txt";
  char name[80];
  aafill(name, 80, file);
  int ierr;
  fltext(std::string_view(name, 80), "W", 0, 31, ierr);
  svinfo.w[kSvStream] = 31;
  svbank(bank("LS1"));
  flclos(31, ierr);
  svinfo.w[kSvStream] = 6;
  std::string back;
  FILE* f = std::fopen(file.c_str(), "r");
  char line[256];
  int n = 0;
  while (f && std::fgets(line, sizeof line, f)) {
    std::string t = line;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    EXPECT_LE(t.size(), 80u);
    back += (n++ == 0 ? "LS2" + t.substr(3) : t) + "\n";
  }
  if (f) std::fclose(f);
  std::remove(file.c_str());
  EXPECT_GE(n, 3);
  run(back + "STOP;\n");
  char got[512];
  utgstr(bank("LS2"), 1, 1, got, 512);
  EXPECT_EQ(std::string(got, text.size()), text);
  EXPECT_EQ(IQ(bank("LS2") + 10), int(text.size()));
}

TEST_F(Procs, LabelCounterNeverWraps) {
  IQ(lroot() + 1) = 999998;
  const int fail = status.w[kStFail];
  run("L: DO, TIMES=1;\nGC;\nGC;\nENDDO;\nSTOP;\n");
  EXPECT_EQ(status.w[kStFail], fail + 1);
  EXPECT_EQ(IQ(lroot() + 1), 999999);
  int num;
  int32_t lb;
  difind(kDirBank, "GC      *999999*", num, lb);
  EXPECT_NE(lb, 0);
  // The body holds the one command stored.
  difind(kDirBank, "L               ", num, lb);
  ASSERT_NE(lb, 0);
  EXPECT_EQ(IQ(LQ(lb - 1) + kBkNl), 2);
}

}  // namespace
