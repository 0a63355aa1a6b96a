// Truncated polynomials in six (and three) phase-space variables up to
// order 6: the monomial index tables and the polynomial operations.
//
// A polynomial is a plain vector of doubles; coefficient i (counted from 1)
// of monomial i sits at f[i - 1]. Monomials are numbered by increasing
// order, inside one order by descending lexicographic order of their
// exponents (x, px, y, py, t, pt): 1 x .. 6 pt, 7 x^2, 8 x px, .., 923 pt^6.
// Order selector k: k > 0 the order k alone, k < 0 orders 1 to |k|, 0 none.
//
// The tables are plain static arrays built once by painit; the bounds are
// the records pa6lnk and pa3lnk (index k + 6 for k = -6..6).
#pragma once

#include <cstdint>

// ------------------------------------------------------------ tables
// Build every table for top order n (always 6); later calls return at once.
void painit(int n);
// Six-variable bounds and tables; three-variable bounds and tables.
void pa6ini(int n);
void pa3ini(int n);
// Index of the monomial with the p exponents e (p = 6 or 3); 0 for all zero.
int paxind(const int* e, int p);
// C(i + j, j + 1) for i = 0..12, j = 1..5.
int ibin(int i, int j);

struct Pa6lnk {
  int32_t bottom[13];  // bottom(k) at [k + 6]
  int32_t top[13];     // top(k) at [k + 6]
};
struct Pa3lnk {
  int32_t bottom[13];
  int32_t top[13];
};
extern Pa6lnk pa6lnk;
extern Pa3lnk pa3lnk;

inline int pabot(int k) { return pa6lnk.bottom[k + 6]; }
inline int patop(int k) { return pa6lnk.top[k + 6]; }
inline int pa3bot(int k) { return pa3lnk.bottom[k + 6]; }
inline int pa3top(int k) { return pa3lnk.top[k + 6]; }

// The tables (monomial indices counted from 1; index 0 the constant).
struct Patab {
  int8_t exp6[6][924];    // exponent of variable v in monomial i
  int16_t prd6[84][924];  // index of monomial j (order 1-3) times monomial i
  int16_t id61[462];      // lowest variable of monomial i (orders 2-5)
  int16_t id62[462];      // monomial i divided by that variable
  int16_t arrq[462];      // three-variable index of the (x, y, t) part
  int16_t arrp[462];      // three-variable index of the (px, py, pt) part
  int8_t exp3[3][84];
  int16_t prd3[20][84];
  int16_t id31[56];
  int16_t id32[56];
};
extern Patab patab;

// ------------------------------------------------------------ operations
void pa6clr(double* f, int k);
void pa6cpy(const double* f, int k, double* g);
void pa6add(const double* f, const double* g, int k, double* h);
void pa6sub(const double* f, const double* g, int k, double* h);
void pa6scl(double s, const double* f, int k, double* g);
void pa6sum(double s, const double* f, int k, double* g);
double pa6nrm(const double* f, int k);
// g = df/dz_v: order k - 1 (k > 0) or orders 1 to |k| - 1 (k < 0).
void pa6dif(const double* f, int v, int k, double* g);
void pa3dif(const double* f, int v, int k, double* g);
// h += (order kf of f) x (order kg of g); the lower order 1 to 3.
void pa6prd(const double* f, int kf, const double* g, int kg, double* h);
// Order kf + kg - 2 of h = [order kf of f, order kg of g].
void pa6brk(const double* f, int kf, const double* g, int kg, double* h);
// Order k of g = (order k of f)(R z); g must not be f.
void pa6xfm(const double* f, int k, const double* r, double* g);
// Value of orders 1 to n (n <= 5) of f at z.
double pa6val(const double* f, int n, const double* z);
// Orders 1 to n of f on the stream unit.
void pa6prt(const double* f, int n, int unit);

// Index of the six-variable monomial x^a px^b y^c py^d t^e pt^g, at
// compile time (0 for the constant).
constexpr int pamono(int a, int b, int c, int d, int e, int g) {
  const int ex[6] = {a, b, c, d, e, g};
  int index = 0;
  for (int j = 1; j <= 6; ++j) {
    int s = 0;
    for (int m = j; m <= 6; ++m) s += ex[m - 1];
    // C(s + 6 - j, 7 - j)
    const int nn = s + 6 - j, kk = 7 - j;
    if (nn < kk) continue;
    long long c = 1;
    for (int i = 1; i <= kk; ++i) c = c * (nn - kk + i) / i;
    index += int(c);
  }
  return index;
}
static_assert(pamono(1, 0, 0, 0, 0, 0) == 1 && pamono(0, 0, 0, 0, 0, 1) == 6);
static_assert(pamono(2, 0, 0, 0, 0, 0) == 7 && pamono(0, 2, 0, 0, 0, 0) == 13);
static_assert(pamono(3, 0, 0, 0, 0, 0) == 28 && pamono(0, 0, 0, 0, 0, 6) == 923);
