// Helpers shared by the element maps: focusing functions, orbit tracking
// with re-expansion, symplectification, symmetrisation and rotation about s.
#include "optics/tm.h"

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
  double out[6];
  for (int i = 1; i <= 6; ++i) {
    double sum2 = ek[i - 1];
    for (int k = 1; k <= 6; ++k) {
      double sum1 = 0.0;
      for (int l = 1; l <= 6; ++l) sum1 += te[t3(i, k, l)] * orb1[l - 1];
      sum2 += (re[r2(i, k)] + sum1) * orb1[k - 1];
      re[r2(i, k)] += 2.0 * sum1;
    }
    out[i - 1] = sum2;
  }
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
  m66sub(b, a, b);   // B = I - A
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
  for (int k = 1; k <= 5; ++k)
    for (int l = k + 1; l <= 6; ++l)
      for (int i = 1; i <= 6; ++i) t[t3(i, l, k)] = t[t3(i, k, l)];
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
