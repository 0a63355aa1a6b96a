// The definition writer and the expression code it writes back: svreal's
// short form, svname's quoting, svstrg's escapes and line breaks, svexpr's
// parentheses (written text read again gives the same text), and global
// parameters read by an expression.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "io/sv.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

// Scratch files of this process (the 64- and 32-bit tests run side by side).
std::string scratch(const char* stem) {
  return std::string(stem) + std::to_string(getpid()) + ".txt";
}

class Writer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    // The parameter keyword: one real attribute VALUE.
    keywdi.type[0] = 3;
    keywdi.dim1[0] = keywdi.dim2[0] = keywdi.dim3[0] = 1;
    aafill(keywdc.name[0], 16, "VALUE");
    kwmake("PARAMETER", 2, 2, 1);
    refer[kRfCmd] = refer[kRfKey] = 0;
  }
};

// Put text (ending in ";") in the statement buffer.
void statement(const std::string& text) {
  std::memcpy(stbufc.c, text.data(), text.size());
  stbufi.len = int(text.size());
  stbufi.cursor = 1;
}

// Read an expression and store it as value 1 of a new parameter named
// name; the kind read.
int define(const std::string& name, const std::string& text, int mode = 2) {
  int num;
  int32_t lk;
  difind(kDirKey, "PARAMETE", num, lk);
  refer[kRfKey] = lk;
  int iln, ipr, isp, m;
  kwget(lk, iln, ipr, isp, m);
  aabook(refer[kRfCmd], name, ipr, isp, lk, 1);
  statement(text + ";");
  double v;
  int kind;
  exread(mode, v, kind);
  if (kind) {
    exmake(refer[kRfCmd], 1, 10, v, kind);
    IQ(refer[kRfCmd] + kCmCell * 1 + kCmType) = 30 + kind;
  }
  didefi(kDirBank, name, refer[kRfCmd]);
  refer[kRfCmd] = 0;
  return kind;
}

using zoqtest::bank;

// Lines written to unit 41 by f, read back from the file.
template <class F>
std::vector<std::string> lines_of(F f) {
  fio::open(41, scratch("svlines"), fio::Status::Unknown, fio::Form::Formatted,
            fio::Access::Sequential, 0, fio::Action::Write);
  svinfo.w[kSvStream] = 41;
  f();
  fio::close(41);
  svinfo.w[kSvStream] = 6;
  return zoqtest::take_lines(scratch("svlines"));
}

// Define keyword name with the attributes (name, type, dim1) and make the
// command "label: name" + phrases through the attribute parser.
void keyword(const char* name, std::initializer_list<std::tuple<const char*, int, int>> attrs) {
  int k = 0;
  for (auto& [an, t, d] : attrs) {
    keywdi.type[k] = t;
    keywdi.dim1[k] = d;
    keywdi.dim2[k] = keywdi.dim3[k] = 1;
    aafill(keywdc.name[k], 16, an);
    ++k;
  }
  kwmake(name, 27, 1, k);
  refer[kRfCmd] = refer[kRfKey] = 0;
}

int32_t command(const char* label, const char* key, const std::string& phrases) {
  int num;
  int32_t lk;
  char k16[16], l16[16];
  aafill(k16, 16, key);
  aafill(l16, 16, label);
  difind(kDirKey, std::string_view(k16, 16), num, lk);
  refer[kRfKey] = lk;
  refer[kRfCmd] = refer[kRfSource] = 0;
  statement(phrases + ";");
  aacmnd(l16, k16);
  refer[kRfCmd] = 0;
  return bank(label);
}

// The line the writer holds after writing the expression of name.
std::string written(const std::string& name) {
  svbegn();
  svexpr(LQ(bank(name) - 1));
  return std::string(svbuff.c, svinfo.w[kSvCol]);
}

std::string real_text(double x) {
  char t[32];
  int n;
  svrtxt(x, t, n);
  return std::string(t, n);
}

TEST_F(Writer, RealShortForm) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0.0, "0.0"},
      {14.0, "14.0"},
      {0.15e-2, "0.15E-2"},
      {1.5, "1.5"},
      {0.25, "0.25"},
      {2.0, "2.0"},
      {150.0, "1.5E2"},
      {0.005, "0.5E-2"},
      {0.002, "0.2E-2"},
      {123456789.0, "1.23456789E8"},
      {100.0, "1.0E2"},
      {0.01, "0.01"},
      {-2.5, "-2.5"},
      {-150.0, "-1.5E2"},
      {1.0e-5, "1.0E-5"},
      {2.0e-5, "0.2E-4"},
      {1.0 / 3.0, "0.333333333333"},
      {1.0e-310, "1.0E-310"},
      {-2.5e300, "-2.5E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(real_text(c.x), c.want) << c.x;
}

TEST_F(Writer, NameQuoting) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"QF", "QF"},       {"Q.F'_1", "Q.F'_1"},   {"1QF", "\"1QF\""},     {"Q F", "\"Q F\""},
      {"Q-F", "\"Q-F\""}, {"A\"B", "\"A\"\"B\""}, {"lower", "\"lower\""},
  };
  for (const Case& c : cases) {
    svbegn();
    svname(c.name);
    EXPECT_EQ(std::string(svbuff.c, svinfo.w[kSvCol]), c.want) << c.name;
  }
}

TEST_F(Writer, StringEscapesReadBack) {
  // A quote and a backslash are doubled; the reader gives the text back.
  const std::string text = "say \"hi\" \\ end";
  svbegn();
  svstrg(text, int(text.size()));
  std::string out(svbuff.c, svinfo.w[kSvCol]);
  EXPECT_EQ(out, "\"say \"\"hi\"\" \\\\ end\"");
  statement(out + ";");
  char back[64];
  int len;
  rdstrg(back, len, 64);
  EXPECT_EQ(std::string(back, len), text);
}

TEST_F(Writer, LongStringRunsOnWithoutAmpersand) {
  // 200 characters start a fresh line, fill column 80 and go on at column 1.
  fio::open(41, scratch("svlong"), fio::Status::Unknown, fio::Form::Formatted,
            fio::Access::Sequential, 0, fio::Action::Write);
  svinfo.w[kSvStream] = 41;
  svbegn();
  svlitt("X: STRING, TEXT=");
  std::string text(200, 'A');
  svstrg(text, 200);
  svdump();
  fio::close(41);
  FILE* f = std::fopen(scratch("svlong").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[200];
  std::string lines[4];
  int n = 0;
  while (n < 4 && std::fgets(line, sizeof line, f)) {
    lines[n] = line;
    while (!lines[n].empty() && lines[n].back() == '\n') lines[n].pop_back();
    ++n;
  }
  std::fclose(f);
  std::remove(scratch("svlong").c_str());
  ASSERT_EQ(n, 4);
  EXPECT_EQ(lines[0], "X: STRING, TEXT=&");
  EXPECT_EQ(lines[1], "\"" + std::string(79, 'A'));
  EXPECT_EQ(lines[2], std::string(80, 'A'));
  EXPECT_EQ(lines[3], std::string(41, 'A') + "\"");
  svinfo.w[kSvStream] = 6;
}

TEST_F(Writer, ExpressionsWrittenBack) {
  define("A", "1");
  define("B", "2");
  define("C", "3");
  struct Case {
    const char* text;
    const char* want;
    int mode;
  } cases[] = {
      {"A*2+1", "A*2.0+1.0", 2},
      {"-(A+B)", "-(A+B)", 2},
      {"-A*B", "-A*B", 2},
      {"-A^2", "-A^2.0", 2},
      {"(-A)^2", "(-A)^2.0", 2},
      {"A-(B-C)", "A-(B-C)", 2},
      {"(A-B)-C", "A-B-C", 2},
      {"A^(B^C)", "A^(B^C)", 2},
      {"(A^B)^C", "A^B^C", 2},
      {"A/(B*C)", "A/(B*C)", 2},
      {"(A+B)*C", "(A+B)*C", 2},
      {"A*(-B)", "A*(-B)", 2},
      {"A^(-2)", "A^(-2.0)", 2},
      {"A+(-2)*B", "A+(-2.0)*B", 2},
      {"A-(-B)", "A-(-B)", 2},
      {"A+(-B)*C", "A+(-B)*C", 2},
      {"-A+B", "-A+B", 2},
      {"MAX(-A,-2)", "MAX(-A,-2.0)", 2},
      {"SQRT(A)", "SQRT(A)", 2},
      {"SIN(A+B)*2", "SIN(A+B)*2.0", 2},
      {"MAX(A,B+1)", "MAX(A,B+1.0)", 2},
      {"A+RANF()", "A+RANF()", 3},
      {"0.001*GAUSS()", "1.0E-3*GAUSS()", 3},
      {"TGAUSS(A)", "TGAUSS(A)", 2},
      {"A[VALUE]+1", "A[VALUE]+1.0", 2},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string name = "E" + std::to_string(++k);
    ASSERT_GE(define(name, c.text, c.mode), 2) << c.text;
    std::string out = written(name);
    EXPECT_EQ(out, c.want) << c.text;
    // Reading what was written gives the same text again.
    std::string again = "F" + std::to_string(k);
    ASSERT_GE(define(again, out, c.mode), 2) << out;
    EXPECT_EQ(written(again), out) << c.text;
  }
}

TEST_F(Writer, GlobalParameterReadByExpression) {
  double v = 5.0;
  aagetp("QXG", v);
  EXPECT_EQ(v, 0.0);  // never defined: 0, and the name is entered
  int pos, num;
  dilook(kDirBank, "QXG             ", pos, num);
  EXPECT_NE(num, 0);
  aasetp("QXG", 0.25);
  aagetp("QXG", v);
  EXPECT_EQ(v, 0.25);
  ASSERT_EQ(define("TWICE", "QXG*2+1"), 2);
  exfill();
  exordr();
  exupdt();
  double t = 0.0;
  utgflt(bank("TWICE"), 1, 1, &t);
  EXPECT_EQ(t, 1.5);
  aasetp("QXG", 1.0);
  exupdt();
  utgflt(bank("TWICE"), 1, 1, &t);
  EXPECT_EQ(t, 3.0);
}

TEST_F(Writer, BankStatement) {
  keyword(
      "TK",
      {{"N", 1, 1}, {"I", 2, 1}, {"R", 3, 5}, {"L", 5, 1}, {"S", 6, 1}, {"C", 9, 1}, {"V", 10, 1}});
  define("QQ", "2");
  ASSERT_NE(command("LBL", "TK", ",N=QF,I=3,R=1,2,R(4)=QQ*2,L,S=\"A\"\"B\",C>1<2,V=QQ[VALUE]"), 0);
  auto out = lines_of([] { svbank(bank("LBL")); });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0],
            "LBL: TK, N=QF, I=3, R(1)=1.0, 2.0, R(4)=QQ*2.0, L=.TRUE., S=\"A\"\"B\", C>1.0<2.0&");
  // The ", " piece would pass column 77: it starts the next line.
  EXPECT_EQ(out[1], ", V=QQ[VALUE]");
}

TEST_F(Writer, LongStatementContinued) {
  keyword("TL", {{"X", 3, 30}});
  std::string ph = ",X=";
  for (int k = 1; k <= 30; ++k) ph += (k > 1 ? "," : "") + std::to_string(k) + ".125";
  ASSERT_NE(command("LONG", "TL", ph), 0);
  auto out = lines_of([] { svbank(bank("LONG")); });
  ASSERT_GT(out.size(), 2u);
  std::string joined;
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_LE(out[k].size(), 80u) << k;
    bool last = k + 1 == out.size();
    EXPECT_EQ(!out[k].empty() && out[k].back() == '&', !last) << out[k];
    joined += last ? out[k] : out[k].substr(0, out[k].size() - 1);
  }
  std::string want = "LONG: TL, X(1)=";
  for (int k = 1; k <= 30; ++k) want += (k > 1 ? ", " : "") + std::to_string(k) + ".125";
  EXPECT_EQ(joined, want);
}

TEST_F(Writer, ParameterStatements) {
  define("PN", "QQ*3+1");
  int num;
  int32_t lk;
  difind(kDirKey, "PARAMETE", num, lk);
  auto out = lines_of([] {
    svparm(bank("PN"));
    // The same bank as a constant: the value is written.
    IQ(bank("QQ") + 5) = 1;
    svparm(bank("QQ"));
    IQ(bank("QQ") + 5) = 2;
  });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "PN := QQ*3.0+1.0");
  EXPECT_EQ(out[1], "QQ: CONSTANT = 2.0");
}

TEST_F(Writer, ManyExpressionsOrdered) {
  // More expressions and references than the lists hold at first (1000),
  // defined in the reverse of their dependency order.
  const int n = 1200;
  for (int k = n - 1; k >= 0; --k)
    ASSERT_EQ(
        define("MM" + std::to_string(k), k ? "MM" + std::to_string(k - 1) + "+1" : "UNSET0+1"), 2);
  const int fail = status.w[kStFail];
  exfill();
  exordr();
  exupdt();
  EXPECT_EQ(status.w[kStFail], fail);
  double v = 0.0;
  utgflt(bank("MM" + std::to_string(n - 1)), 1, 1, &v);
  EXPECT_EQ(v, double(n));
}

}  // namespace
