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

TEST_F(Eval, TruncatedGaussNeverPassesItsCut) {
  for (int k = 0; k < 2000; ++k) {
    double s[3] = {0.0, 0.3, 0.0};
    int lev = 1;
    exoper(24, s, lev);
    ASSERT_EQ(lev, 1);
    EXPECT_LE(std::fabs(s[1]), 0.3);
  }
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
