// Evaluation of stored code: TGAUSS's cut (never passed, and refused when
// no draw can meet it), damaged expression banks reported instead of
// overrunning the value stack, and a deferred value drawn afresh at every
// read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "store/kernel.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

class Eval : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    optlog.w[kOptWarn] = true;  // warnings are counted
    keywdi.type[0] = 4;         // one deferred real
    keywdi.dim1[0] = keywdi.dim2[0] = keywdi.dim3[0] = 1;
    aafill(keywdc.name[0], 16, "D");
    kwmake("TD", 27, 1, 1);
    refer[kRfCmd] = refer[kRfKey] = 0;
  }
  void SetUp() override { status.w[kStErr] = 0; }
};

// A command bank of TD (one value) in refer[kRfCmd].
void book() {
  int num;
  int32_t lk;
  difind(kDirKey, "TD              ", num, lk);
  int iln, ipr, isp, m;
  kwget(lk, iln, ipr, isp, m);
  aabook(refer[kRfCmd], "TDX", ipr, isp, lk, 1);
}

// Each operation at the edges of its domain, on both sides: inside, the
// value of the closed form; outside, a warning and 0. Negative bases take
// integer powers only (within 1e-15 of an integer), negative ones too.
TEST_F(Eval, OperationsAtTheEdgesOfTheirDomains) {
  const double up1 = std::nextafter(1.0, 2.0), dn1 = std::nextafter(-1.0, -2.0);
  const double ulp3 = std::nextafter(3.0, 4.0) - 3.0;
  const double pi = 3.14159265358979323846;
  struct Case {
    const char* what;
    int op, args;
    double a, b, want;
    bool refused;
  } cases[] = {
      {"(-2)^(-3)", 5, 2, -2, -3, -0.125, false},
      {"(-2)^(-2)", 5, 2, -2, -2, 0.25, false},
      {"(-0.5)^(-1)", 5, 2, -0.5, -1, -2.0, false},
      {"(-3)^(-1)", 5, 2, -3, -1, 1.0 / -3.0, false},
      {"(-2)^3", 5, 2, -2, 3, -8.0, false},
      {"(-2)^(3 + 2 ulp)", 5, 2, -2, 3 + 2 * ulp3, -8.0, false},
      {"(-2)^(3 + 3 ulp)", 5, 2, -2, 3 + 3 * ulp3, 0.0, true},
      {"(-2)^0.5", 5, 2, -2, 0.5, 0.0, true},
      {"(-2)^(-0.5)", 5, 2, -2, -0.5, 0.0, true},
      {"(-2)^0", 5, 2, -2, 0, 1.0, false},
      {"0^0", 5, 2, 0, 0, 1.0, false},
      {"0^2", 5, 2, 0, 2, 0.0, false},
      {"0^1e-300", 5, 2, 0, 1e-300, 0.0, false},
      {"0^(-1e-300)", 5, 2, 0, -1e-300, 0.0, true},
      {"0^(-1)", 5, 2, 0, -1, 0.0, true},
      {"4^(-0.5)", 5, 2, 4, -0.5, 0.5, false},
      {"1/1e-300", 4, 2, 1, 1e-300, 1e300, false},
      {"1/0", 4, 2, 1, 0, 0.0, true},
      {"1/(-0)", 4, 2, 1, -0.0, 0.0, true},
      {"1/1e-310 (overflow)", 4, 2, 1, 1e-310, 0.0, true},
      {"SQRT(0)", 8, 1, 0, 0, 0.0, false},
      {"SQRT(1e-300)", 8, 1, 1e-300, 0, 1e-150, false},
      {"SQRT(-1e-300)", 8, 1, -1e-300, 0, 0.0, true},
      {"LOG(5e-324)", 9, 1, 5e-324, 0, -744.44007192138126, false},
      {"LOG(1)", 9, 1, 1, 0, 0.0, false},
      {"LOG(0)", 9, 1, 0, 0, 0.0, true},
      {"LOG(-5e-324)", 9, 1, -5e-324, 0, 0.0, true},
      {"EXP(709)", 10, 1, 709, 0, 8.218407461554972e307, false},
      {"EXP(710)", 10, 1, 710, 0, 0.0, true},
      {"ASIN(1)", 15, 1, 1, 0, pi / 2, false},
      {"ASIN(-1)", 15, 1, -1, 0, -pi / 2, false},
      {"ASIN(1 + ulp)", 15, 1, up1, 0, 0.0, true},
      {"ASIN(-1 - ulp)", 15, 1, dn1, 0, 0.0, true},
      {"ACOS(1)", 16, 1, 1, 0, 0.0, false},
      {"ACOS(-1)", 16, 1, -1, 0, pi, false},
      {"ACOS(1 + ulp)", 16, 1, up1, 0, 0.0, true},
      {"ACOS(-1 - ulp)", 16, 1, dn1, 0, 0.0, true},
      {"ATAN2(0,0)", 18, 2, 0, 0, 0.0, true},
      {"ATAN2(0,1e-300)", 18, 2, 0, 1e-300, 0.0, false},
      {"ATAN2(1e-300,0)", 18, 2, 1e-300, 0, pi / 2, false},
      {"ATAN2(0,-1)", 18, 2, 0, -1, pi, false},
      {"ATAN2(-1e-300,0)", 18, 2, -1e-300, 0, -pi / 2, false},
  };
  for (const Case& c : cases) {
    double s[4] = {0, c.a, c.b, 0};
    int lev = c.args;
    if (c.args == 1) s[1] = c.a;
    const int warnings = status.w[kStWarn];
    exoper(c.op, s, lev);
    EXPECT_EQ(lev, 1) << c.what;
    EXPECT_EQ(status.w[kStWarn], warnings + (c.refused ? 1 : 0)) << c.what;
    EXPECT_DOUBLE_EQ(s[1], c.want) << c.what;
  }
}

// A number whose exponent letter has no digits after it (nor after its
// sign) is refused, and so is one with a point or a second exponent after
// its exponent; with digits it is read, D as E.
TEST_F(Eval, ExponentWithoutDigitsIsRefused) {
  const struct {
    const char* text;
    bool ok;
    double want;
  } cases[] = {{"1E", false, 0}, {"2.5E+", false, 0}, {"3D", false, 0}, {"4E-", false, 0},
               {"1E;", false, 0}, {"2.5E+,1", false, 0}, {"3D)", false, 0}, {"1E2", true, 100},
               {"2.5E+1", true, 25}, {"3D-1", true, 0.3}, {".5e1", true, 5},
               {"1E5.3", false, 0}, {"2E+3D", false, 0}, {"1E2E3", false, 0}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    std::memcpy(stbufc.c, text.data(), text.size());
    stbufi.len = int(text.size());
    stbufi.cursor = 1;
    double v = -1;
    int ierr = -1;
    rdnumb(v, ierr);
    EXPECT_EQ(ierr == 0, c.ok) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
}

// Both ends of the 32-bit range read as integers; one past either end is
// refused.
TEST_F(Eval, IntegerLiteralsAtThe32BitEnds) {
  const struct {
    const char* text;
    bool ok;
    int32_t want;
  } cases[] = {{"2147483647", true, 2147483647},
               {"-2147483648", true, -2147483647 - 1},
               {"2147483648", false, 0},
               {"-2147483649", false, 0}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    std::memcpy(stbufc.c, text.data(), text.size());
    stbufi.len = int(text.size());
    stbufi.cursor = 1;
    int32_t v = -1;
    int ierr = -1;
    rdint(v, ierr);
    EXPECT_EQ(ierr == 0, c.ok) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
}

// Every draw is a value inside the cut: never past it, never the refusal's
// zero, never a warning.
TEST_F(Eval, TruncatedGaussNeverPassesItsCut) {
  const int warn = status.w[kStWarn];
  for (int k = 0; k < 2000; ++k) {
    double s[3] = {0.0, 0.3, 0.0};
    int lev = 1;
    exoper(24, s, lev);
    ASSERT_EQ(lev, 1);
    EXPECT_LE(std::fabs(s[1]), 0.3);
    EXPECT_NE(s[1], 0.0);
  }
  EXPECT_EQ(status.w[kStWarn], warn);
}

TEST_F(Eval, TruncatedGaussRefusesCutsNoDrawMeets) {
  const int warn = status.w[kStWarn];
  for (double cut : {0.0, -0.0, 1.0e-300}) {
    double s[3] = {0.0, cut, 0.0};
    int lev = 1;
    exoper(24, s, lev);
    EXPECT_EQ(lev, 1);
    EXPECT_EQ(s[1], 0.0) << cut;
  }
  EXPECT_EQ(status.w[kStWarn], warn + 3);
}

TEST_F(Eval, DamagedBanksAreReportedNotOverrun) {
  // 150 constants and no operation: more values than the stack holds.
  book();
  const int n = 150;
  mzbook(2, refer[kRfExpr], refer[kRfCmd], -1, "EXPR", n, n, kExOpLen * n + kExClose, 7, 0);
  int32_t le = refer[kRfExpr];
  for (int k = 1; k <= n; ++k) {
    IQ(le + kExOpLen * k + kExCode) = kGetCon;
    QD(le + kExOpLen * k + kExConst) = k;
  }
  IQ(le + kExOpLen * n + kExOwner) = 10;
  const int fail = status.w[kStFail];
  exeval(le);
  EXPECT_EQ(status.w[kStFail], fail + 1);
  // An operator without its operands, and an unknown operation code.
  for (int code : {3, 27}) {
    IQ(le + kExOpLen * 1 + kExCode) = code;  // operation 1
    status.w[kStErr] = 0;
    const int before = status.w[kStFail];
    exeval(le);
    EXPECT_GE(status.w[kStFail], before + 1) << code;
  }
  aadrop(refer[kRfCmd]);
  refer[kRfExpr] = 0;
}

TEST_F(Eval, DeferredValueDrawnAtEveryRead) {
  book();

  const std::string text = "0.001*GAUSS();";
  std::memcpy(stbufc.c, text.data(), text.size());
  stbufi.len = int(text.size());
  stbufi.cursor = 1;
  double v;
  int kind;
  exread(3, v, kind);
  ASSERT_EQ(kind, 3);
  exmake(refer[kRfCmd], 1, 10, v, kind);
  IQ(refer[kRfCmd] + kCmCell * 1 + kCmType) = 33;
  double a = 0.0, b = 0.0;
  utgflt(refer[kRfCmd], 1, 1, &a);
  utgflt(refer[kRfCmd], 1, 1, &b);
  EXPECT_NE(a, b);
  EXPECT_EQ(double(QD(refer[kRfCmd] + kCmCell * 1 + kCmVal)), b);  // the cell holds the last draw
  EXPECT_LT(std::fabs(a), 0.01);
  aadrop(refer[kRfCmd]);
}

}  // namespace
