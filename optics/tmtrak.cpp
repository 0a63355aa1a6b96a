// Helpers shared by the element maps: focusing functions, orbit tracking
// with re-expansion, symplectification, symmetrisation and rotation about s.
#include "optics/tm.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "optics/m66.h"

namespace {

inline int r2(int i, int k) { return (i - 1) + 6 * (k - 1); }
inline int t3(int i, int j, int k) { return (i - 1) + 6 * (j - 1) + 36 * (k - 1); }

// Mixes a pair of values (a, b) -> (c a - s b, s a + c b).
inline void rot(double& a, double& b, double c, double s) {
  const double x = a, y = b;
  a = c * x - s * y;
  b = s * x + c * y;
}

void symplectify(double* r);

// Memo of the last symplectified matrices, compared bit for bit.
struct SympMemo {
  double in[36], out[36];
  bool used = false;
};
constexpr int kMemo = 4;
SympMemo memo[kMemo];
int memo_next = 0;

bool recall(double* r) {
  for (const SympMemo& m : memo)
    if (m.used && std::memcmp(m.in, r, sizeof m.in) == 0) {
      std::memcpy(r, m.out, sizeof m.out);
      return true;
    }
  return false;
}

void remember(const double* in, const double* out) {
  SympMemo& m = memo[memo_next];
  memo_next = (memo_next + 1) % kMemo;
  std::memcpy(m.in, in, sizeof m.in);
  std::memcpy(m.out, out, sizeof m.out);
  m.used = true;
}

}  // namespace

void tmfoc(double el, double sk, double& c, double& s, double& d, double& f) {
  const double qk = std::sqrt(std::fabs(sk));
  const double qkl = qk * el;
  const double qkl2 = sk * el * el;
  if (std::fabs(qkl2) <= double(0.01f)) {
    c = 1.0 - qkl2 / 2.0 * (1.0 - qkl2 / 12.0);
    s = el * (1.0 - qkl2 / 6.0 * (1.0 - qkl2 / 20.0));
    d = el * el / 2.0 * (1.0 - qkl2 / 12.0 * (1.0 - qkl2 / 30.0));
    f = el * el * el / 6.0 * (1.0 - qkl2 / 20.0 * (1.0 - qkl2 / 42.0));
    return;
  }
  if (qkl2 > 0.0) {
    c = std::cos(qkl);
    s = std::sin(qkl) / qk;
  } else {
    c = std::cosh(qkl);
    s = std::sinh(qkl) / qk;
  }
  d = (1.0 - c) / sk;
  f = (el - s) / sk;
}

void tmtrak(const double* ek, double* re, const double* te, const double* orb1, double* orb2) {
  // Formed a column (rows i = 1..6) at a time, two rows per register, each
  // sum over the plain terms in the plain order. In sum1 a column of T that
  // is all zero adds x*(+-0) with x = orb1(l): nothing, for a finite orbit,
  // to a sum that starts at +0 (never -0 in round-to-nearest); so those
  // columns are skipped then.
  bool finite = true;
  for (int l = 0; l < 6; ++l) finite &= orb1[l] - orb1[l] == 0.0;
  const __m128d zero = _mm_setzero_pd();
  __m128d o0 = _mm_loadu_pd(ek), o1 = _mm_loadu_pd(ek + 2), o2 = _mm_loadu_pd(ek + 4);
  for (int k = 0; k < 6; ++k) {
    __m128d s0 = zero, s1 = zero, s2 = zero;
    for (int l = 0; l < 6; ++l) {
      const double* t = te + 6 * k + 36 * l;
      const __m128d t0 = _mm_loadu_pd(t), t1 = _mm_loadu_pd(t + 2), t2 = _mm_loadu_pd(t + 4);
      if (finite &&
          _mm_movemask_pd(_mm_or_pd(_mm_or_pd(_mm_cmpneq_pd(t0, zero), _mm_cmpneq_pd(t1, zero)),
                                    _mm_cmpneq_pd(t2, zero))) == 0)
        continue;
      const __m128d f = _mm_set1_pd(orb1[l]);
      s0 = _mm_add_pd(s0, _mm_mul_pd(t0, f));
      s1 = _mm_add_pd(s1, _mm_mul_pd(t1, f));
      s2 = _mm_add_pd(s2, _mm_mul_pd(t2, f));
    }
    double* r = re + 6 * k;
    const __m128d r0 = _mm_loadu_pd(r), r1 = _mm_loadu_pd(r + 2), r2v = _mm_loadu_pd(r + 4);
    const __m128d f = _mm_set1_pd(orb1[k]);
    o0 = _mm_add_pd(o0, _mm_mul_pd(_mm_add_pd(r0, s0), f));
    o1 = _mm_add_pd(o1, _mm_mul_pd(_mm_add_pd(r1, s1), f));
    o2 = _mm_add_pd(o2, _mm_mul_pd(_mm_add_pd(r2v, s2), f));
    const __m128d two = _mm_set1_pd(2.0);
    _mm_storeu_pd(r, _mm_add_pd(r0, _mm_mul_pd(two, s0)));
    _mm_storeu_pd(r + 2, _mm_add_pd(r1, _mm_mul_pd(two, s1)));
    _mm_storeu_pd(r + 4, _mm_add_pd(r2v, _mm_mul_pd(two, s2)));
  }
  double out[6];
  _mm_storeu_pd(out, o0);
  _mm_storeu_pd(out + 2, o1);
  _mm_storeu_pd(out + 4, o2);
  std::memcpy(orb2, out, sizeof out);
  if (optlog.w[kOptSymplec]) tmsymp(re);
}

void tmsymp(double* r) {
  // The result is a function of r alone: a matrix met again (the same
  // element about the same orbit, as on an ideal closed orbit) takes it from
  // the memo.
  if (recall(r)) return;
  double in[36];
  std::memcpy(in, r, sizeof in);
  symplectify(r);
  remember(in, r);
}

namespace {

void symplectify(double* r) {
  double a[36], b[36], v[36], w[36];
  m66one(b);
  m66sub(b, r, a);  // A = I - R
  m66add(b, r, b);  // B = I + R
  bool ef1 = false, ef2 = false;
  m66div(a, b, v, ef1);
  if (ef1) return;
  m66inv(v, w);
  for (int k = 0; k < 36; ++k) a[k] = (w[k] - v[k]) / 2.0;
  m66one(b);
  m66sub(b, a, b);  // B = I - A
  double one[36];
  m66one(one);
  m66add(one, a, a);  // A = I + A
  double res[36];
  m66div(a, b, res, ef2);
  if (ef2) return;
  std::memcpy(r, res, sizeof res);
}

}  // namespace

void tmsymm(double* t) {
  // Column T(., k, l) to T(., l, k): fifteen fixed 48-byte copies, unrolled,
  // so the copy runs the same wherever the linker places it.
#pragma GCC unroll 16
  for (int k = 1; k <= 5; ++k)
#pragma GCC unroll 16
    for (int l = k + 1; l <= 6; ++l)
      std::memcpy(t + t3(1, l, k), t + t3(1, k, l), 6 * sizeof(double));
}

void tmtilt(bool fsec, double tilt, double* ek, double* re, double* te) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  // Entrance: R * Rot(-tilt) on the columns (second and third index of T).
  for (int i = 1; i <= 6; ++i) {
    rot(re[r2(i, 1)], re[r2(i, 3)], c, s);
    rot(re[r2(i, 2)], re[r2(i, 4)], c, s);
  }
  if (fsec) {
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) {
        rot(te[t3(i, 1, k)], te[t3(i, 3, k)], c, s);
        rot(te[t3(i, 2, k)], te[t3(i, 4, k)], c, s);
      }
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) {
        rot(te[t3(i, j, 1)], te[t3(i, j, 3)], c, s);
        rot(te[t3(i, j, 2)], te[t3(i, j, 4)], c, s);
      }
  }
  // Exit: Rot(tilt) on the rows (the kick and the first index of T).
  rot(ek[0], ek[2], c, s);
  rot(ek[1], ek[3], c, s);
  for (int j = 1; j <= 6; ++j) {
    rot(re[r2(1, j)], re[r2(3, j)], c, s);
    rot(re[r2(2, j)], re[r2(4, j)], c, s);
  }
  if (fsec)
    for (int j = 1; j <= 6; ++j)
      for (int k = 1; k <= 6; ++k) {
        rot(te[t3(1, j, k)], te[t3(3, j, k)], c, s);
        rot(te[t3(2, j, k)], te[t3(4, j, k)], c, s);
      }
}
