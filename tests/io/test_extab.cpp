// Table and position expressions on the real language: columns and
// descriptors compiled into GETTAB/GETDESC operands by their formats and
// evaluated on a row; a name that is nothing of the table is refused; the
// position pushes fold constants and keep references as code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/extab.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/kernel.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

LinkArea links;  // 0 the table, 1 the owning work bank, 2 a position bank

class Extab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    tbinit(72);
    optlog.w[kOptWarn] = true;
    links = mzlink(0, "/XTTEST/", 0, 3);
    // Columns N (integer), BETX (single), S (double); descriptor LENGTH.
    std::string names = "N               BETX            S               ";
    const int32_t f[3] = {kTbInt, kTbReal, kTbDouble};
    tbcrea("T", 1, 2, 3, names.data(), f, 1, links[0]);
    tbpdsc(links[0], "LENGTH", 4, 0, 8.0, "");
    int32_t b = 0;
    tbset(links[0], 1, 3, b);
    IQ(b + 1) = 3;
    Q(b + 2) = 2.5f;
    QD(b + 3) = 0.125;
    mzbook(2, links[1], links.at(1), 1, "WORK", 4, 4, 0, 2, 0);
  }
  void SetUp() override { status.w[kStErr] = 0; }
  static int32_t expr(int k) { return LQ(links[1] - k); }
  static int code(int32_t le, int k) { return IQ(le + kExOpLen * k + kExCode); }
};

// Compile text as a table expression at work link -k.
void compile(const char* text, int k) {
  const int n = int(std::strlen(text));
  std::memcpy(stbufc.c, text, size_t(n));
  stbufc.c[n] = ';';
  stbufi.len = n + 1;
  stbufi.cursor = 1;
  double v = 0;
  int kind = 0;
  exread(2, v, kind);
  ASSERT_EQ(kind, 2);
  exmak1(links[0], links[1], k);
}

TEST_F(Extab, ColumnsAndDescriptorsByFormat) {
  struct Case {
    const char* name;
    int code;
    double value;
  };
  const Case cases[] = {{"BETX", kGetTabS, 2.5}, {"S", kGetTabD, 0.125}, {"N", kGetTabI, 3.0}};
  int k = 0;
  for (const Case& c : cases) {
    ++k;
    char name[16];
    aafill(name, 16, c.name);
    double value = -1;
    int ierr = 1;
    exstrg(name, links[0], links[1], k, value, ierr);
    ASSERT_EQ(ierr, 0) << c.name;
    const int32_t le = expr(k);
    ASSERT_NE(le, 0) << c.name;
    EXPECT_EQ(IQ(le + kBkNl), 1) << c.name;
    EXPECT_EQ(code(le, 1), c.code) << c.name;
    int32_t b = 0;
    tbset(links[0], 1, 1, b);
    double v = 0;
    exevl1(expr(k), links[0], b, v);
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST_F(Extab, ColumnOverDescriptor) {
  compile("BETX/LENGTH", 4);
  const int32_t le = expr(4);
  ASSERT_EQ(IQ(le + kBkNl), 3);
  EXPECT_EQ(code(le, 1), kGetTabS);
  EXPECT_EQ(code(le, 2), kGetDesc);
  EXPECT_EQ(code(le, 3), 4);
  int32_t b = 0;
  tbset(links[0], 1, 1, b);
  double v = 0;
  exevl1(expr(4), links[0], b, v);
  EXPECT_DOUBLE_EQ(v, 2.5 / 8.0);
  EXPECT_EQ(status.w[kStErr], 0);
}

TEST_F(Extab, UnknownNameIsRefused) {
  const int warnings = status.w[kStWarn];
  char name[16];
  aafill(name, 16, "NOTHING");
  double value = 0;
  int ierr = 0;
  mzdrop(0, LQ(links[1] - 3), "");
  exstrg(name, links[0], links[1], 3, value, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(expr(3), 0);
  EXPECT_EQ(status.w[kStWarn], warnings + 1);
}

TEST_F(Extab, PositionOperandsFoldConstants) {
  // A bank whose value at data words 1-2 is 2.0 without expression and at
  // words 3-4 is 5.0 with one (any bank at link -2 stands for it).
  mzbook(2, links[2], links.at(2), 1, "POSN", 2, 2, 4, 2, 0);
  QD(links[2] + 1) = 2.0;
  QD(links[2] + 3) = 5.0;
  int32_t lx = 0;
  mzbook(2, lx, links[2], -2, "EXPR", 0, 0, 1, 2, 0);
  char bank[16], attr[16];
  aafill(bank, 16, "POSN");
  aafill(attr, 16, "AT");

  exprsa.n = 0;
  exstki.lev = 0;
  exload(bank, attr, links[2], 1, 1);
  exfact(3.0);
  ASSERT_EQ(exprsa.n, 1);  // still one constant code
  EXPECT_EQ(exprsa.code[1], kGetCon);
  EXPECT_EQ(exprsr.c[1], 6.0);
  exload(bank, attr, links[2], 1, 1);
  exbin(1);
  ASSERT_EQ(exprsa.n, 1);  // two constants folded into one
  EXPECT_EQ(exprsr.c[1], 8.0);
  EXPECT_EQ(exstki.kind[1], 0);

  exload(bank, attr, links[2], 2, 3);  // a reference: GETATTR POSN[AT]
  exbin(2);
  ASSERT_EQ(exprsa.n, 3);
  EXPECT_EQ(exprsa.code[1], kGetCon);
  EXPECT_EQ(exprsa.code[2], kGetAttr);
  EXPECT_EQ(exprsa.code[3], 2);
  EXPECT_EQ(std::string(exprsc.bank[2], 4), "POSN");
  EXPECT_EQ(exstki.lev, 1);
  EXPECT_EQ(exstki.kind[1], 1);
  EXPECT_EQ(exstkr.val[1], 8.0 - 5.0);
  exfact(2.0);  // a reference scaled: GETCON 2 and "*" appended
  ASSERT_EQ(exprsa.n, 5);
  EXPECT_EQ(exprsa.code[4], kGetCon);
  EXPECT_EQ(exprsa.code[5], 3);
  EXPECT_EQ(exstkr.val[1], 6.0);
}

}  // namespace
