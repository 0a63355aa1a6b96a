// Concatenation of second-order maps, with and without kicks.
#include "optics/tm.h"

#include <cstring>

namespace {

inline int r2(int i, int k) { return i + 6 * k; }                 // 0-based R(i,k)
inline int t3(int i, int j, int k) { return i + 6 * j + 36 * k; }  // 0-based T(i,j,k)

}  // namespace

void tmcat(bool fsec, const double* rb, const double* tb, const double* ra, const double* ta,
           double* rd, double* td) {
  double rw[36];
  double tw[216];
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
      rw[r2(i, k)] = s;
    }
  if (fsec) {
    double ts[216];
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
          ts[t3(i, j, k)] = s;
        }
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j <= k; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += rb[r2(i, m)] * ta[t3(m, j, k)];
          for (int m = 0; m < 6; ++m) s += ts[t3(i, m, j)] * ra[r2(m, k)];
          tw[t3(i, j, k)] = s;
          tw[t3(i, k, j)] = s;
        }
  }
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}

void tmcat1(bool fsec, const double* eb, const double* rb, const double* tb, const double* ea,
            const double* ra, const double* ta, double* ed, double* rd, double* td) {
  double ew[6], rw[36], tw[216];
  if (fsec) {
    double es[36], ts[216];
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j) s += tb[t3(i, j, k)] * ea[j];
        es[r2(i, k)] = s;
      }
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += tb[t3(i, j, m)] * ra[r2(m, k)];
          ts[t3(i, j, k)] = s;
        }
    for (int k = 0; k < 6; ++k) {
      double s = eb[k];
      for (int m = 0; m < 6; ++m) s += (rb[r2(k, m)] + es[r2(k, m)]) * ea[m];
      ew[k] = s;
    }
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j) {
        double s = 0.0;
        for (int m = 0; m < 6; ++m) s += (rb[r2(j, m)] + 2.0 * es[r2(j, m)]) * ra[r2(m, k)];
        rw[r2(j, k)] = s;
      }
    for (int k = 0; k < 6; ++k)
      for (int j = k; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
          double s = 0.0;
          for (int m = 0; m < 6; ++m) s += (rb[r2(i, m)] + 2.0 * es[r2(i, m)]) * ta[t3(m, j, k)];
          for (int m = 0; m < 6; ++m) s += ts[t3(i, m, j)] * ra[r2(m, k)];
          tw[t3(i, j, k)] = s;
          tw[t3(i, k, j)] = s;
        }
  } else {
    for (int k = 0; k < 6; ++k) {
      double s = eb[k];
      for (int m = 0; m < 6; ++m) s += rb[r2(k, m)] * ea[m];
      ew[k] = s;
    }
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int j = 0; j < 6; ++j) s += rb[r2(i, j)] * ra[r2(j, k)];
        rw[r2(i, k)] = s;
      }
  }
  std::memcpy(ed, ew, sizeof ew);
  std::memcpy(rd, rw, sizeof rw);
  if (fsec) std::memcpy(td, tw, sizeof tw);
}
