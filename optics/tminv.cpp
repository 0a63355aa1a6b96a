// Inverse and reflection of second-order maps, symmetric-line completion
// and the momentum derivative of a line map.
#include "optics/tm.h"

#include <cstring>

#include "optics/m66.h"

namespace {

// Offsets are zero-based and column-major: r2(1, 0) is 1, r2(0, 1) is 6.
inline int r2(int i, int k) { return i + 6 * k; }
inline int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }

}  // namespace

// Substituting the inverse R into T and negating gives the second-order inverse; T must be
// symmetric in its last two indices.
void tminv(const double* ra, const double* ta, double* ri, double* ti) {
  double rw[36], ts[216], tw[216];
  m66inv(ra, rw);
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j <= k; ++j)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int l = 0; l < 6; ++l)
          for (int m = 0; m < 6; ++m) s += ta[t3(i, l, m)] * rw[r2(m, j)] * rw[r2(l, k)];
        // Only j <= k is filled, which is all the next loop reads.
        ts[t3(i, j, k)] = s;
      }
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j <= k; ++j)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int l = 0; l < 6; ++l) s += rw[r2(i, l)] * ts[t3(l, j, k)];
        tw[t3(i, j, k)] = -s;
        tw[t3(i, k, j)] = -s;
      }
  // Copying last lets the outputs overlay the inputs.
  std::memcpy(ri, rw, sizeof rw);
  std::memcpy(ti, tw, sizeof tw);
}

void tmrefl(const double* ra, const double* ta, double* rr, double* tr) {
  // Reversal flips coordinates 1, 3 and 4, so R(0,1) changes sign while R(1,3) keeps it.
  static constexpr double sgn[6] = {1, -1, 1, -1, -1, 1};
  double rw[36], tw[216];
  tminv(ra, ta, rw, tw);
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 6; ++j) {
      rw[r2(j, k)] *= sgn[j] * sgn[k];
      for (int i = 0; i < 6; ++i) tw[t3(i, j, k)] *= sgn[i] * sgn[j] * sgn[k];
    }
  }
  std::memcpy(rr, rw, sizeof rw);
  std::memcpy(tr, tw, sizeof tw);
}

void tmmksm(bool fsec) {
  if (fsec) {
    // This overwrites mapelm, keeping maptrn intact for the product.
    tmrefl(maptrn.rt, maptrn.tt, mapelm.re, mapelm.te);
    tmcat(true, mapelm.re, mapelm.te, maptrn.rt, maptrn.tt, maptrn.rt, maptrn.tt);
  } else {
    m66ref(maptrn.rt, mapelm.re);
    m66mpy(mapelm.re, maptrn.rt, maptrn.rt);
  }
  optic1.w[kOwS] *= 2.0;
}

void tmderi(const double* t, const double* d, double* dr) {
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += t[t3(i, j, k)] * d[j];
      // Differentiating the quadratic form gives two equal terms by symmetry: d = (0,0,0,0,0,1)
      // yields 2 T(i,5,k).
      dr[r2(i, k)] = 2.0 * s;
    }
}
