// Real general eigenproblem by orthogonal reduction and the shifted QR
// algorithm, after the published EISPACK routines. The relative precision is
// fixed at 1e-16 so that both builds iterate identically.
#include "optics/eispack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEps = 1e-16;
// Iterations allowed for one search; the count starts again after each root or pair found.
constexpr int kMaxIts = 30;

double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// (ar + i ai) / (br + i bi), written out with scaling.
void cdiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
  // Dividing both numbers by |br| + |bi| keeps the squares from overflowing; br and bi must not
  // both be zero. The inputs are passed by value, so the results may be written to the cells the
  // inputs came from.
  double s = std::fabs(br) + std::fabs(bi);
  double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
  s = brs * brs + bis * bis;
  cr = (ars * brs + ais * bis) / s;
  ci = (ais * brs - ars * bis) / s;
}

}  // namespace

// The three routines run in the order orthes, ortran, hqr2 on column-major arrays with leading
// dimension nm and indices from 1. Here one reflection per column clears it below the subdiagonal;
// the tail of the vector stays in those cells and its first component in ort, where ortran needs
// them before hqr2 overwrites the matrix.
void orthes(int nm, int n, int low, int igh, double* a_, double* ort_) {
  auto a = [a_, nm](int i, int j) -> double& { return a_[(j - 1) * nm + (i - 1)]; };
  auto ort = [ort_](int i) -> double& { return ort_[i - 1]; };
  const int la = igh - 1;
  const int kp1 = low + 1;
  for (int m = kp1; m <= la; ++m) {
    double h = 0.0;
    ort(m) = 0.0;
    double scale = 0.0;
    for (int i = m; i <= igh; ++i) scale += std::fabs(a(i, m - 1));
    // A column already zero from row m down needs no reflection; its zero subdiagonal element
    // tells ortran to pass it over.
    if (scale == 0.0) continue;
    for (int i = igh; i >= m; --i) {
      ort(i) = a(i, m - 1) / scale;
      h += ort(i) * ort(i);
    }
    // g takes the sign opposite to ort(m), so ort(m) - g adds magnitudes and loses no digits. For
    // a column (3, 4): scale is 7, g = -5/7, ort(m) becomes 8/7, h becomes 40/49, half of u'u, and
    // the new subdiagonal element is -5.
    double g = -sign(std::sqrt(h), ort(m));
    h -= ort(m) * g;
    ort(m) -= g;
    // (I - u u'/h) * A
    for (int j = m; j <= n; ++j) {
      double f = 0.0;
      for (int i = igh; i >= m; --i) f += ort(i) * a(i, j);
      f /= h;
      for (int i = m; i <= igh; ++i) a(i, j) -= f * ort(i);
    }
    // (I - u u'/h) * A * (I - u u'/h)
    for (int i = 1; i <= igh; ++i) {
      double f = 0.0;
      for (int j = igh; j >= m; --j) f += ort(j) * a(i, j);
      f /= h;
      for (int j = m; j <= igh; ++j) a(i, j) -= f * ort(j);
    }
    // Back to unscaled size, to match the column entries still stored below the subdiagonal: 8/7
    // becomes 8, beside the 4.
    ort(m) *= scale;
    a(m, m - 1) = scale * g;
  }
}

void ortran(int nm, int n, int low, int igh, const double* a_, double* ort_, double* z_) {
  auto a = [a_, nm](int i, int j) { return a_[(j - 1) * nm + (i - 1)]; };
  auto z = [z_, nm](int i, int j) -> double& { return z_[(j - 1) * nm + (i - 1)]; };
  auto ort = [ort_](int i) -> double& { return ort_[i - 1]; };
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) z(i, j) = 0.0;
    z(j, j) = 1.0;
  }
  // Going from the last reflection to the first, each one need only touch rows and columns mp to
  // igh, since z outside that block is still the identity.
  for (int mp = igh - 1; mp >= low + 1; --mp) {
    if (a(mp, mp - 1) == 0.0) continue;
    for (int i = mp + 1; i <= igh; ++i) ort(i) = a(i, mp - 1);
    // This product is -h in unscaled terms, so the reflection is added below, not subtracted: for
    // the column (3, 4) it is -5 * 8 = -40.
    const double divisor = a(mp, mp - 1) * ort(mp);
    for (int j = mp; j <= igh; ++j) {
      double g = 0.0;
      for (int i = mp; i <= igh; ++i) g += ort(i) * z(i, j);
      g /= divisor;
      for (int i = mp; i <= igh; ++i) z(i, j) += g * ort(i);
    }
  }
}

// On entry h is upper Hessenberg and z the transformation that made it so; on return z holds the
// vectors, not normalised, and h is overwritten. A complex pair has its positive imaginary part
// first in wi, and its two columns of z hold the real and imaginary parts of that root's vector.
// If ierr is not 0, the search stopped at that index and no vectors were computed.
void hqr2(int nm, int n, int low, int igh, double* h_, double* wr_, double* wi_, double* z_,
          int32_t& ierr) {
  auto h = [h_, nm](int i, int j) -> double& { return h_[(j - 1) * nm + (i - 1)]; };
  auto z = [z_, nm](int i, int j) -> double& { return z_[(j - 1) * nm + (i - 1)]; };
  auto wr = [wr_](int i) -> double& { return wr_[i - 1]; };
  auto wi = [wi_](int i) -> double& { return wi_[i - 1]; };

  ierr = 0;
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= igh) continue;
    wr(i) = h(i, i);
    wi(i) = 0.0;
  }

  int en = igh;
  // Sum of the exceptional shifts taken off the diagonal, added back when a root is stored.
  double t = 0.0;
  double p = 0, q = 0, r = 0, s = 0, w = 0, x = 0, y = 0, zz = 0;
  while (en >= low) {
    int its = 0;
    int na = en - 1;
    int enm2 = na - 1;
    for (;;) {
      // Look for a single small subdiagonal element.
      int l = en;
      for (; l > low; --l) {
        if (std::fabs(h(l, l - 1)) <= kEps * (std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l))))
          break;
      }
      x = h(en, en);
      if (l == en) {  // one root
        h(en, en) = x + t;
        wr(en) = h(en, en);
        wi(en) = 0.0;
        en = na;
        break;
      }
      y = h(na, na);
      w = h(en, na) * h(na, en);
      if (l == na) {  // two roots
        p = (y - x) / 2.0;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        h(en, en) = x + t;
        x = h(en, en);
        h(na, na) = y + t;
        if (q > 0.0) {  // real pair
          // zz is added with the sign of p to avoid cancellation, and the other root follows from
          // the product of the two. For y = 4, x = 1, w = 4 and no shift: p = 1.5, zz = 1.5 + 2.5
          // = 4, so the roots are 1 + 4 = 5 and 1 - 4/4 = 0.
          zz = p + sign(zz, p);
          wr(na) = x + zz;
          wr(en) = wr(na);
          if (zz != 0.0) wr(en) = x - w / zz;
          wi(na) = 0.0;
          wi(en) = 0.0;
          x = h(en, na);
          s = std::fabs(x) + std::fabs(zz);
          p = x / s;
          q = zz / s;
          r = std::sqrt(p * p + q * q);
          p /= r;
          q /= r;
          // The rotation covers columns up to n and rows from 1, not just the active block,
          // because back-substitution needs the whole triangular form.
          for (int j = na; j <= n; ++j) {
            zz = h(na, j);
            h(na, j) = q * zz + p * h(en, j);
            h(en, j) = q * h(en, j) - p * zz;
          }
          for (int i = 1; i <= en; ++i) {
            zz = h(i, na);
            h(i, na) = q * zz + p * h(i, en);
            h(i, en) = q * h(i, en) - p * zz;
          }
          for (int i = low; i <= igh; ++i) {
            zz = z(i, na);
            z(i, na) = q * zz + p * z(i, en);
            z(i, en) = q * z(i, en) - p * zz;
          }
        } else {  // complex pair
          wr(na) = x + p;
          wr(en) = x + p;
          wi(na) = zz;
          wi(en) = -zz;
        }
        en = enm2;
        break;
      }
      if (its == kMaxIts) {
        ierr = en;
        return;
      }
      if (its == 10 || its == 20) {  // exceptional shift
        t += x;
        for (int i = low; i <= en; ++i) h(i, i) -= x;
        s = std::fabs(h(en, na)) + std::fabs(h(na, enm2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      ++its;
      // Look for two consecutive small subdiagonal elements.
      int m = enm2;
      for (; m >= l; --m) {
        zz = h(m, m);
        r = x - zz;
        s = y - zz;
        p = (r * s - w) / h(m + 1, m) + h(m, m + 1);
        q = h(m + 1, m + 1) - zz - r - s;
        r = h(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        // This must come before the next test, which reads h(m, m - 1): at m = l = 1 there is no
        // such column.
        if (m == l) break;
        if (std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <=
            kEps * std::fabs(p) *
                (std::fabs(h(m - 1, m - 1)) + std::fabs(zz) + std::fabs(h(m + 1, m + 1))))
          break;
      }
      // These cells can still hold remains of the reflection vectors from orthes, and the step
      // below reads them as part of the matrix.
      for (int i = m + 2; i <= en; ++i) {
        h(i, i - 2) = 0.0;
        if (i != m + 2) h(i, i - 3) = 0.0;
      }
      // Double QR step on rows l..en and columns m..en.
      for (int k = m; k <= na; ++k) {
        const bool notlas = k != na;
        if (k != m) {
          p = h(k, k - 1);
          q = h(k + 1, k - 1);
          r = notlas ? h(k + 2, k - 1) : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0.0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = sign(std::sqrt(p * p + q * q + r * r), p);
        if (k != m)
          h(k, k - 1) = -s * x;
        else if (l != m)
          h(k, k - 1) = -h(k, k - 1);
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        // The column operations stop at row k + 3, the lowest row of the active block that the
        // three columns reach.
        const int jmax = std::min(en, k + 3);
        if (!notlas) {
          for (int j = k; j <= n; ++j) {
            p = h(k, j) + q * h(k + 1, j);
            h(k, j) -= p * x;
            h(k + 1, j) -= p * y;
          }
          for (int i = 1; i <= jmax; ++i) {
            p = x * h(i, k) + y * h(i, k + 1);
            h(i, k) -= p;
            h(i, k + 1) -= p * q;
          }
          for (int i = low; i <= igh; ++i) {
            p = x * z(i, k) + y * z(i, k + 1);
            z(i, k) -= p;
            z(i, k + 1) -= p * q;
          }
        } else {
          for (int j = k; j <= n; ++j) {
            p = h(k, j) + q * h(k + 1, j) + r * h(k + 2, j);
            h(k, j) -= p * x;
            h(k + 1, j) -= p * y;
            h(k + 2, j) -= p * zz;
          }
          for (int i = 1; i <= jmax; ++i) {
            p = x * h(i, k) + y * h(i, k + 1) + zz * h(i, k + 2);
            h(i, k) -= p;
            h(i, k + 1) -= p * q;
            h(i, k + 2) -= p * r;
          }
          for (int i = low; i <= igh; ++i) {
            p = x * z(i, k) + y * z(i, k + 1) + zz * z(i, k + 2);
            z(i, k) -= p;
            z(i, k + 1) -= p * q;
            z(i, k + 2) -= p * r;
          }
        }
      }
    }
  }

  // Back-substitution for the vectors of the upper quasi-triangular form.
  double norm = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(i - 1, 1); j <= n; ++j) norm += std::fabs(h(i, j));
  if (norm == 0.0) return;
  // Vectors are written into h itself, in the column of their root. Going from n down works
  // because the vector of root e uses only columns up to e.
  for (int en2 = n; en2 >= 1; --en2) {
    const int e = en2;
    p = wr(e);
    q = wi(e);
    const int na = e - 1;
    if (q == 0.0) {  // real vector
      int m = e;
      h(e, e) = 1.0;
      for (int i = na; i >= 1; --i) {
        w = h(i, i) - p;
        r = 0.0;
        for (int j = m; j <= e; ++j) r += h(i, j) * h(j, e);
        // Lower row of a 2x2 block: its values are kept in zz and s, and both unknowns are solved
        // at the row above.
        if (wi(i) < 0.0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (wi(i) == 0.0) {
          t = w;
          // A root equal to p would divide by zero; a tiny pivot relative to the matrix takes its
          // place.
          if (t == 0.0) t = kEps * norm;
          h(i, e) = -r / t;
        } else {  // solve the real 2x2 equations
          x = h(i, i + 1);
          y = h(i + 1, i);
          q = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i);
          t = (x * s - zz * r) / q;
          h(i, e) = t;
          if (std::fabs(x) > std::fabs(zz))
            h(i + 1, e) = (-r - w * t) / x;
          else
            h(i + 1, e) = (-s - y * t) / zz;
        }
      }
    } else if (q < 0.0) {  // complex vector: real part in column na, imaginary in e
      int m = na;
      // The larger off-diagonal element decides which row gives component na. The last component
      // is set to 0 + 1i below, only after its cells have been read here.
      if (std::fabs(h(e, na)) > std::fabs(h(na, e))) {
        h(na, na) = q / h(e, na);
        h(na, e) = -(h(e, e) - p) / h(e, na);
      } else {
        cdiv(0.0, -h(na, e), h(na, na) - p, q, h(na, na), h(na, e));
      }
      h(e, na) = 0.0;
      h(e, e) = 1.0;
      for (int i = na - 1; i >= 1; --i) {
        w = h(i, i) - p;
        double ra = 0.0, sa = 0.0;
        for (int j = m; j <= e; ++j) {
          ra += h(i, j) * h(j, na);
          sa += h(i, j) * h(j, e);
        }
        if (wi(i) < 0.0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        if (wi(i) == 0.0) {
          cdiv(-ra, -sa, w, q, h(i, na), h(i, e));
        } else {  // solve the complex 2x2 equations
          x = h(i, i + 1);
          y = h(i + 1, i);
          double vr = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i) - q * q;
          double vi = (wr(i) - p) * 2.0 * q;
          if (vr == 0.0 && vi == 0.0)
            vr = kEps * norm *
                 (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
          cdiv(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, h(i, na), h(i, e));
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            h(i + 1, na) = (-ra - w * h(i, na) + q * h(i, e)) / x;
            h(i + 1, e) = (-sa - w * h(i, e) - q * h(i, na)) / x;
          } else {
            cdiv(-r - y * h(i, na), -s - y * h(i, e), zz, q, h(i + 1, na), h(i + 1, e));
          }
        }
      }
    }
  }
  // Vectors of the isolated roots.
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= igh) continue;
    for (int j = i; j <= n; ++j) z(i, j) = h(i, j);
  }
  // Multiply by the transformation to get the vectors of the original matrix.
  for (int j = n; j >= low; --j) {
    // Columns are replaced from the last down because column j is built from columns up to j,
    // which must still hold the transformation.
    const int m = std::min(j, igh);
    for (int i = low; i <= igh; ++i) {
      zz = 0.0;
      for (int k = low; k <= m; ++k) zz += z(i, k) * h(k, j);
      z(i, j) = zz;
    }
  }
}
