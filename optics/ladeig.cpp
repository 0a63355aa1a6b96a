// Eigen-analysis of one-turn matrices through orthes, ortran and hqr2,
// followed by symplectic normalisation, mode selection and phase rotation.
#include "optics/ladeig.h"

#include <cmath>
#include <cstring>

#include "optics/eispack.h"
#include "optics/laerr.h"
#include "optics/m66.h"

namespace {

double& E(double* em, int i, int j) { return em[(j - 1) * 6 + (i - 1)]; }

// Common part of ladeig (n = 6) and laseig (n = 4).
void eigen(const double* rt, double* reeig, double* aieig, double* em, int n) {
  double a[36];
  double ort[6] = {0}, wr[6] = {0}, wi[6] = {0};
  std::memcpy(a, rt, sizeof a);
  m66one(em);
  int32_t ierr = 0;
  orthes(6, n, 1, n, a, ort);
  ortran(6, n, 1, n, a, ort, em);
  hqr2(6, n, 1, n, a, wr, wi, em, ierr);
  if (ierr != 0) {
    lafail_matrix("Unable to find eigenvalues for matrix:", rt);
    return;
  }
  if (n == 4) {
    wr[4] = wr[5] = 1.0;
    wi[4] = wi[5] = 0.0;
  }
  // Symplectic normalisation of each pair of columns.
  for (int k = 1; k <= 5; k += 2) {
    double pb = 0.0;
    double na = 0.0, nb = 0.0;
    for (int i = 1; i <= 5; i += 2)
      pb += E(em, i, k) * E(em, i + 1, k + 1) - E(em, i + 1, k) * E(em, i, k + 1);
    for (int i = 1; i <= 6; ++i) {
      na += E(em, i, k) * E(em, i, k);
      nb += E(em, i, k + 1) * E(em, i, k + 1);
    }
    // A product at rounding level (a double eigenvalue with one vector, as
    // the longitudinal plane without RF) cannot be normalised either.
    if (std::fabs(pb) <= 1e-14 * std::sqrt(na * nb)) {
      lafail_matrix("Eigenvectors cannot be normalised for matrix:", rt);
      return;
    }
    double s = std::sqrt(std::fabs(pb));
    if (pb < 0.0) {
      wi[k - 1] = -wi[k - 1];
      wi[k] = -wi[k];
    }
    for (int i = 1; i <= 6; ++i) {
      E(em, i, k) /= s;
      E(em, i, k + 1) *= s / pb;
    }
  }
  // Mode selection: the most vertical pair, then the most horizontal of the others.
  auto content = [em](int p, int r) {
    return E(em, r, p) * E(em, r, p) + E(em, r, p + 1) * E(em, r, p + 1) +
           E(em, r + 1, p) * E(em, r + 1, p) + E(em, r + 1, p + 1) * E(em, r + 1, p + 1);
  };
  const int last = n == 6 ? 5 : 3;
  int pv = 1;
  double best = 0.0;
  for (int p = 1; p <= last; p += 2)
    if (content(p, 3) > best) {
      best = content(p, 3);
      pv = p;
    }
  int ph = pv == 1 ? 3 : 1;
  best = 0.0;
  bool found = false;
  for (int p = 1; p <= last; p += 2) {
    if (p == pv) continue;
    if (!found) {
      ph = p;
      found = true;
    }
    if (content(p, 1) > best) {
      best = content(p, 1);
      ph = p;
    }
  }
  int pl = 5;
  if (n == 6)
    for (int p = 1; p <= 5; p += 2)
      if (p != pv && p != ph) pl = p;
  const int pick[3] = {ph, pv, pl};
  double out[36];
  double re[6], ai[6];
  for (int m = 1; m <= 3; ++m) {
    const int p = pick[m - 1];
    re[2 * m - 2] = wr[p - 1];
    ai[2 * m - 2] = wi[p - 1];
    re[2 * m - 1] = wr[p];
    ai[2 * m - 1] = wi[p];
    for (int i = 1; i <= 6; ++i) {
      out[(2 * m - 2) * 6 + (i - 1)] = E(em, i, p);
      out[(2 * m - 1) * 6 + (i - 1)] = E(em, i, p + 1);
    }
  }
  // Phase rotation: component 2m-1 of mode m real and positive.
  double rot[36];
  m66zro(rot);
  for (int m = 1; m <= 3; ++m) {
    const double a1 = out[(2 * m - 2) * 6 + (2 * m - 2)];
    const double b1 = out[(2 * m - 1) * 6 + (2 * m - 2)];
    if (m == 3 && n == 4) {
      E(rot, 5, 5) = E(rot, 6, 6) = 1.0;
      continue;
    }
    const double d = std::sqrt(a1 * a1 + b1 * b1);
    if (d == 0.0) {
      lafail_matrix("Eigenvectors cannot be normalised for matrix:", rt);
      return;
    }
    const double c = a1 / d, s = b1 / d;
    E(rot, 2 * m - 1, 2 * m - 1) = c;
    E(rot, 2 * m, 2 * m - 1) = s;
    E(rot, 2 * m - 1, 2 * m) = -s;
    E(rot, 2 * m, 2 * m) = c;
  }
  m66mpy(out, rot, em);
  std::memcpy(reeig, re, sizeof re);
  std::memcpy(aieig, ai, sizeof ai);
}

}  // namespace

void ladeig(const double* rt, double* reeig, double* aieig, double* em) {
  eigen(rt, reeig, aieig, em, 6);
}

void laseig(const double* rt, double* reeig, double* aieig, double* em) {
  eigen(rt, reeig, aieig, em, 4);
}
