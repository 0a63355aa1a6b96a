// Plot: the web constraint compiler and its evaluation, the variable
// directory's lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/pl.h"

namespace {

// Operators and variables have codes above 100000, while a number in the text stands for itself in
// the same list. That is why 99999 compiles below but 100001 and 123456 are refused: they could be
// mistaken for codes.
constexpr int32_t A = 100001, S = 100002, M = 100003, KX = 100005, KY = 100006, KS = 100007;

// Compiles one constraint with bounds 0, 0, 1 and drops the six values before its postfix code. An
// error, or output too short to hold those six, gives an empty list.
std::vector<int32_t> compile(const std::string& text, int& err) {
  std::vector<int32_t> code;
  err = plgarw({text}, {{0, 0, 1}}, code);
  if (err != 0 || code.size() < 6) return {};
  return std::vector<int32_t>(code.begin() + 6, code.end());
}

// Operands come first and the operator follows, so KX+2*KY puts the product's code before the
// sum's. Case and blanks are ignored, and the K may be left out: X, Y and S mean KX, KY and KS,
// while a bare K means KX.
TEST(Plgarw, PostfixCode) {
  struct Case {
    const char* text;
    std::vector<int32_t> code;
  } cases[] = {
      {"KX+KY", {KX, KY, A}},
      {"KX+2*KY", {KX, 2, KY, M, A}},
      {"2*KX+KY", {2, KX, M, KY, A}},
      {"KX+KY+KS", {KX, KY, A, KS, A}},
      {"(KX-KY)*3", {KX, KY, S, 3, M}},
      {" kx + ky ", {KX, KY, A}},
      {"K-X+Y*S", {KX, KX, S, KY, KS, M, A}},
      {"99999", {99999}},
  };
  for (const Case& c : cases) {
    int err;
    EXPECT_EQ(compile(c.text, err), c.code) << c.text;
    EXPECT_EQ(err, 0) << c.text;
  }
  for (const char* bad : {"2A", "QX", "100001", "KX+123456"}) {
    int err;
    compile(bad, err);
    EXPECT_EQ(err, 1) << bad;
  }
  // Blank strings are skipped; the count and the record layout.
  std::vector<int32_t> code;
  // The blank string takes its bounds 5, 5, 5 with it. The bounds 0, 0, 1 of the second string sit
  // at indexes 2 to 4, and its code starts at index 6, where compile() begins to copy.
  ASSERT_EQ(plgarw({"  ", "KS"}, {{5, 5, 5}, {0, 0, 1}}, code), 0);
  EXPECT_EQ(code, (std::vector<int32_t>{0, 1, 0, 0, 1, 1, KS}));
}

TEST(Plqcon, Constraints) {
  std::vector<int32_t> code;
  ASSERT_EQ(plgarw({"KS"}, {{0, 0, 1}}, code), 0);
  code[0] = 1;
  int k[3] = {1, 2, 0}, sel, err;
  plqcon(1, 2, k, code, sel, err);
  EXPECT_EQ(sel, 1);
  k[2] = 1;
  plqcon(1, 2, k, code, sel, err);
  EXPECT_EQ(sel, 0);
  // KX + KY in 0, 2, 4 (step 2); kx and ky swap the plot order.
  ASSERT_EQ(plgarw({"KX+2*KY"}, {{0, 4, 2}}, code), 0);
  // The first two arguments are 1-based positions in the array. With (1, 2) KX is 2 and KY is 1;
  // with (2, 1) they trade values, and KS is the third element, 0.
  int a[3] = {2, 1, 0};
  plqcon(1, 2, a, code, sel, err);
  EXPECT_EQ(sel, 1);  // 2 + 2
  plqcon(2, 1, a, code, sel, err);
  EXPECT_EQ(sel, 0);  // 1 + 4 = 5
  // Reversed bounds select nothing; a division by zero is error 2.
  ASSERT_EQ(plgarw({"KX"}, {{3, 1, 1}}, code), 0);
  // KX is 2 here, which would lie between the bounds if they were put in order.
  plqcon(1, 2, a, code, sel, err);
  EXPECT_EQ(sel, 0);
  ASSERT_EQ(plgarw({"KX/KS"}, {{0, 9, 1}}, code), 0);
  plqcon(1, 2, a, code, sel, err);
  EXPECT_EQ(err, 2);
}

TEST(Plgetn, Directory) {
  int codes[2];
  std::string src[2], text;
  plgetn(0, "BET", 1, codes, src, text);
  EXPECT_EQ(text, "BETX");
  EXPECT_EQ(src[0], "BETX");
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 1);
  plgetn(1, "BET", 1, codes, src, text);
  EXPECT_EQ(text, "<G>b<G><?> <?> (m)");
  plgetn(0, "RBETY", 1, codes, src, text);
  EXPECT_EQ(src[0], "BETY");
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], 106);
  plgetn(0, "WX", 3, codes, src, text);
  EXPECT_EQ(src[0], "X");
  EXPECT_EQ(src[1], "PX");
  EXPECT_EQ(codes[0], 10);
  plgetn(0, "WX", 1, codes, src, text);
  EXPECT_EQ(src[0], "WX");
  plgetn(1, "DDY", 1, codes, src, text);
  EXPECT_EQ(text, "dD<?>y<?>/d<G>d<G> (m)");
  plgetn(1, "ANYNAME", 4, codes, src, text);
  EXPECT_EQ(text, "ANYNAME");
  EXPECT_EQ(src[0], "ANYNAME");
  // src still holds ANYNAME from the call before, so this also checks that a failed lookup clears
  // it.
  plgetn(0, "NOSUCH", 1, codes, src, text);
  EXPECT_TRUE(src[0].empty());
  plgetn(1, "S", 1, codes, src, text);
  EXPECT_EQ(text, "s (m)");
}

TEST(Plgetv, Numbers) {
  struct Case {
    const char* text;
    int kind, used;
    double value;
  } cases[] = {
      {"-12", 1, 3, -12},
      {".5", 2, 2, 0.5},
      {"1.5E-2", 3, 6, 0.015},
      {"3-4", 1, 1, 3},
      {"x1", 1, 0, 0},
      {"+7d2", 3, 4, 700},
      {"4294967296", 2, 10, 4294967296.0},
  };
  for (const Case& c : cases) {
    int64_t i = 0;
    double r = 0;
    int kind, used;
    std::string t = c.text;
    plgetv(t, 1, int(t.size()), i, r, kind, used);
    EXPECT_EQ(used, c.used) << c.text;
    // With nothing consumed there is no number, so kind and value are not compared.
    if (used == 0) continue;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_DOUBLE_EQ(kind == 1 ? double(i) : r, c.value) << c.text;
  }
  int kind;
  double r;
  int64_t i;
  plgfia("1e999", kind, r, i);
  EXPECT_EQ(kind, 0);
  plgfia("\"quoted\"", kind, r, i);
  EXPECT_EQ(kind, 4);
  // plgfia judges the whole text, so trailing letters spoil the number, whereas plgetv above
  // accepts the 3 of "3-4" and stops.
  plgfia("12abc", kind, r, i);
  EXPECT_EQ(kind, 0);
  std::vector<std::string> items;
  // The first argument limits the number of items, so "three" is dropped.
  plgitn(2, "  one two three ", items);
  EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));
  plgitn(3, "a \"b c\" d", items);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "\"b c\"", "d"}));
  // items still holds three entries, so a blank line must empty the list.
  plgitn(2, "    ", items);
  EXPECT_TRUE(items.empty());
}

}  // namespace
