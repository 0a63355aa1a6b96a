// Monomial tables and polynomial operations against hand results and
// algebraic identities (Jacobi, Leibniz, substitution by composition).
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/fio.h"
#include "tests/lie/lietest.h"

namespace {

// Checks the monomial index tables and the polynomial operations on arrays of 923 coefficients,
// which hold six-variable monomials of orders 1 to 6 grouped by order. Monomial index i is counted
// from 1 and its coefficient sits at element i - 1, so f[6] is x^2 (index 7). The tests build
// sparse or seeded random polynomials, apply an operation and compare with hand results or with an
// identity that must hold for arbitrary input. The fixture runs the shared start-up once, before
// the first test of the suite.
class Pa : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lietest::start(); }
};

// Returns the index counted from 1, so callers subtract 1 to reach the coefficient.
int ix(int a, int b, int c, int d, int e, int g) {
  const int x[6] = {a, b, c, d, e, g};
  return paxind(x, 6);
}

// Fills order k alone and leaves the other orders zero; the same seed gives the same polynomial on
// each run.
std::vector<double> random_poly(int k, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> f(923, 0.0);
  for (int i = pabot(k); i <= patop(k); ++i) f[i - 1] = u(gen);
  return f;
}

TEST_F(Pa, IndexTablesHoldTheHandValues) {
  struct Case {
    int e[6];
    int index;
  };
  const Case six[] = {{{1, 0, 0, 0, 0, 0}, 1},  {{0, 0, 0, 0, 0, 1}, 6},   {{2, 0, 0, 0, 0, 0}, 7},
                      {{1, 1, 0, 0, 0, 0}, 8},  {{0, 2, 0, 0, 0, 0}, 13},  {{0, 0, 0, 0, 0, 2}, 27},
                      {{3, 0, 0, 0, 0, 0}, 28}, {{0, 0, 0, 0, 0, 6}, 923}, {{0, 0, 0, 0, 0, 0}, 0}};
  for (const Case& c : six) EXPECT_EQ(paxind(c.e, 6), c.index);
  const int t1[3] = {1, 0, 0}, t2[3] = {0, 0, 1}, t3[3] = {2, 0, 0}, t4[3] = {0, 0, 6};
  EXPECT_EQ(paxind(t1, 3), 1);
  EXPECT_EQ(paxind(t2, 3), 3);
  EXPECT_EQ(paxind(t3, 3), 4);
  EXPECT_EQ(paxind(t4, 3), 83);
  // The three values fit C(a + b, a - 1): C(5, 3) = 10, C(8, 2) = 28, C(9, 3) = 84.
  EXPECT_EQ(ibin(4, 1), 10);
  EXPECT_EQ(ibin(3, 5), 28);
  EXPECT_EQ(ibin(4, 5), 84);
  // Last index of each order, C(k + 6, 6) - 1 in six variables and C(k + 3, 3) - 1 in three; for k
  // = 2 that is 27 and 9.
  const int tops[7] = {0, 6, 27, 83, 209, 461, 923};
  const int tops3[7] = {0, 3, 9, 19, 34, 55, 83};
  for (int k = 0; k <= 6; ++k) {
    EXPECT_EQ(patop(k), tops[k]);
    EXPECT_EQ(pa3top(k), tops3[k]);
    // A negative order means all orders from 1 up to its magnitude, so the range starts at 1 and
    // keeps the same top.
    EXPECT_EQ(pabot(-k), 1);
    EXPECT_EQ(patop(-k), tops[k]);
  }
  EXPECT_EQ(pabot(0), 1);
  EXPECT_EQ(patop(0), 0);
  // Exponent tables agree with the index formula everywhere.
  for (int i = 1; i <= 923; ++i) {
    int e[6];
    for (int v = 0; v < 6; ++v) e[v] = patab.exp6[v][i];
    ASSERT_EQ(paxind(e, 6), i);
  }
  for (int i = 1; i <= 83; ++i) {
    int e[3];
    for (int v = 0; v < 3; ++v) e[v] = patab.exp3[v][i];
    ASSERT_EQ(paxind(e, 3), i);
  }
  EXPECT_EQ(patab.prd6[1][1], 7);
  // px (2) times pt (6) is px pt, index 17.
  EXPECT_EQ(patab.prd6[2][6], 17);
  // These two tables split a monomial into a first variable and the remaining factor: x^3 (28) is
  // x (1) times x^2 (7).
  EXPECT_EQ(patab.id61[28], 1);
  EXPECT_EQ(patab.id62[28], 7);
  EXPECT_EQ(patab.id61[13], 2);
  EXPECT_EQ(patab.id62[13], 2);
  EXPECT_EQ(patab.arrq[2], 0);
  EXPECT_EQ(patab.arrp[2], 1);
  // Index 11 is x t: its coordinate part is index 6 among the three-variable monomials, and it has
  // no momentum part, hence 0.
  EXPECT_EQ(patab.arrq[11], 6);
  EXPECT_EQ(patab.arrp[11], 0);
  // A second call changes nothing.
  const int16_t before = patab.prd6[3][100];
  painit(6);
  EXPECT_EQ(patab.prd6[3][100], before);
}

TEST_F(Pa, BracketsDerivativesAndSubstitutionByHand) {
  std::vector<double> f(923, 0.0), g(923, 0.0), h(923, 7.0);
  f[0] = 1.0;
  g[1] = 1.0;
  pa6brk(f.data(), 1, g.data(), 1, h.data());
  for (double v : h) EXPECT_EQ(v, 7.0);  // order 0: nothing written
  f.assign(923, 0.0);
  f[ix(1, 1, 0, 0, 0, 0) - 1] = 1.0;  // x px
  g.assign(923, 0.0);
  g[0] = 1.0;  // x
  pa6brk(f.data(), 2, g.data(), 1, h.data());
  // [x px, x] = -(d(x px)/dpx)(dx/dx) = -x, which fixes the sign convention of the bracket.
  EXPECT_EQ(h[0], -1.0);
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(h[i - 1], 0.0);
  f.assign(923, 0.0);
  g.assign(923, 0.0);
  f[6] = 0.5;   // x^2 / 2
  g[12] = 0.5;  // px^2 / 2
  pa6brk(f.data(), 2, g.data(), 2, h.data());
  for (int i = 7; i <= 27; ++i) EXPECT_EQ(h[i - 1], i == 8 ? 1.0 : 0.0);
  // Derivative of x^3.
  f.assign(923, 0.0);
  f[27] = 1.0;
  f[6] = 2.0;  // 2 x^2
  f[0] = 5.0;
  std::vector<double> d(923, 0.0);
  pa6dif(f.data(), 1, 3, d.data());
  EXPECT_EQ(d[6], 3.0);
  pa6dif(f.data(), 1, -3, d.data());
  EXPECT_EQ(d[6], 3.0);
  // Order -3 differentiates orders 1 to 3 together: 2 x^2 gives 4 x, while 5 x would give a
  // constant, which has no coefficient slot.
  EXPECT_EQ(d[0], 4.0);
  // Product accumulates.
  f.assign(923, 0.0);
  g.assign(923, 0.0);
  h.assign(923, 0.0);
  f[0] = 1.0;
  g[1] = 1.0;
  pa6prd(f.data(), 1, g.data(), 1, h.data());
  pa6prd(f.data(), 1, g.data(), 1, h.data());
  EXPECT_EQ(h[7], 2.0);
  // Substitutions: unit, scaling, drift.
  f = random_poly(3, 5);
  double r[36];
  for (int k = 0; k < 36; ++k) r[k] = k % 7 == 0 ? 1.0 : 0.0;
  pa6xfm(f.data(), 3, r, g.data());
  for (int i = 28; i <= 83; ++i) EXPECT_EQ(g[i - 1], f[i - 1]);
  r[0] = 2.0;
  pa6xfm(f.data(), 3, r, g.data());
  EXPECT_DOUBLE_EQ(g[27], 8.0 * f[27]);
  r[0] = 1.0;
  // The matrix is stored by columns, so element 6 is row 1, column 2. Here x becomes x + 0.75 px,
  // and x^2 becomes x^2 + 1.5 x px + 0.5625 px^2.
  r[6] = 0.75;  // R(1, 2) = L
  f.assign(923, 0.0);
  f[6] = 1.0;
  pa6xfm(f.data(), 2, r, g.data());
  EXPECT_EQ(g[6], 1.0);
  EXPECT_EQ(g[7], 1.5);
  EXPECT_EQ(g[12], 0.5625);
  // Value.
  f.assign(923, 0.0);
  f[0] = 1.0;
  f[6] = 1.0;
  const double z[6] = {2, 0, 0, 0, 0, 0};
  // The value sums all orders up to 2: 2 + 2^2 = 6.
  EXPECT_EQ(pa6val(f.data(), 2, z), 6.0);
}

TEST_F(Pa, JacobiLeibnizAndCompositionHold) {
  const auto f = random_poly(3, 1), g = random_poly(3, 2), h = random_poly(3, 3);
  std::vector<double> a(923), b(923), sum(923, 0.0);
  // [f, [g, h]] + [g, [h, f]] + [h, [f, g]] = 0 (order 5).
  const std::vector<double>* p[3] = {&f, &g, &h};
  for (int c = 0; c < 3; ++c) {
    pa6brk(p[(c + 1) % 3]->data(), 3, p[(c + 2) % 3]->data(), 3, a.data());
    // A bracket lowers the summed order by two: 3 + 3 gives 4 for the inner one, then 3 + 4 gives
    // 5.
    pa6brk(p[c]->data(), 3, a.data(), 4, b.data());
    pa6sum(1.0, b.data(), 5, sum.data());
  }
  for (int i = pabot(5); i <= patop(5); ++i) EXPECT_NEAR(sum[i - 1], 0.0, 1e-13);
  // [f, g u] = [f, g] u + g [f, u] with u of order 2.
  const auto u = random_poly(2, 4);
  std::vector<double> gu(923, 0.0), lhs(923), t(923), rhs(923, 0.0);
  pa6prd(u.data(), 2, g.data(), 3, gu.data());
  pa6brk(f.data(), 3, gu.data(), 5, lhs.data());
  pa6brk(f.data(), 3, g.data(), 3, t.data());
  pa6prd(u.data(), 2, t.data(), 4, rhs.data());
  pa6brk(f.data(), 3, u.data(), 2, t.data());
  // Adds to the product already in rhs, since pa6prd accumulates; rhs must therefore start at
  // zero. t can be reused because pa6brk overwrites the order it yields.
  pa6prd(t.data(), 3, g.data(), 3, rhs.data());
  for (int i = pabot(6); i <= patop(6); ++i) EXPECT_NEAR(lhs[i - 1], rhs[i - 1], 1e-13);
  // Substitution: value at z of f(R z) equals the value of f at R z.
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> ud(-1.0, 1.0);
  double r[36], z[6], rz[6];
  for (double& v : r) v = ud(gen);
  for (double& v : z) v = ud(gen);
  for (int i = 0; i < 6; ++i) {
    rz[i] = 0.0;
    for (int j = 0; j < 6; ++j) rz[i] += r[j * 6 + i] * z[j];
  }
  const auto q = random_poly(5, 7);
  std::vector<double> qr(923);
  pa6xfm(q.data(), 5, r, qr.data());
  EXPECT_NEAR(pa6val(qr.data(), 5, z), pa6val(q.data(), 5, rz), 1e-11);
  EXPECT_DOUBLE_EQ(pa6nrm(f.data(), 2), 0.0);
}

TEST_F(Pa, PrintedFormSkipsSmallTermsAndEmptyOrders) {
  std::vector<double> f(923, 0.0);
  f[0] = 1.0e-8;  // not printed
  f[27] = -0.5;   // x^3
  // Fifth printed term of order 3, so it wraps to a second row after four columns.
  f[82] = 2.0;    // pt^3
  f[29] = 1.25e-3;
  f[30] = 3.0;
  f[31] = 4.0;
  fio::open(61, "pa6prt.out", fio::Status::Unknown);
  pa6prt(f.data(), 4, 61);
  // Closed before the file is read back, so that the whole output is there to compare.
  fio::close(61);
  std::ifstream in("pa6prt.out");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(),
            " Terms of order 3:\n"
            " C300000 =  -5.000000E-01      C201000 =   1.250000E-03      C200100 =   3.000000E+00"
            "      C200010 =   4.000000E+00\n"
            " C000003 =   2.000000E+00\n");
}

}  // namespace
