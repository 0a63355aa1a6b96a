// Numerical routines of the ring-parameter calculation: the root finder
// (bmfdz1, bmfdz2) and the adaptive Gauss-Legendre quadrature (bmgau1,
// bmgau2). Each pair shares one re-entrant body: all working state lives
// in the call, so one instance may run inside a function that the other
// evaluates.
#include "beam/bm.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a bracket xa to xb around the zero while a parabola through the last three points proposes
// the next x. Bisection takes over whenever the proposal is unusable.
void findzero(BmFunc f, void* par, double a, double b, double eps, int maxf, double& x, int& ierr) {
  const double epsi = std::max(eps, 1e-15);
  double xa = std::min(a, b), xb = std::max(a, b);
  double fa = f(xa, par), fb = f(xb, par);
  // A zero exactly at an end passes this test, and the bracket then shrinks towards that end.
  if (fa * fb > 0.0) {
    x = (a + b) / 2.0;
    ierr = 1;
    return;
  }
  ierr = 0;
  int count = 0;
  double f1 = 0, x1 = 0, f2 = 0, x2 = 0, f3 = 0, x3 = 0, fx = 0, ff = 0, xx = 0, r = 0, ee = 0;
  enum Step { kBisect, kEvaluate, kInterpolate, kCheck } step = kBisect;
  for (;;) {
    switch (step) {
      case kBisect:
        x = (xa + xb) / 2.0;
        r = x - xa;
        // Relative for large x, absolute near 0, so a zero at the origin can still be reached.
        ee = epsi * (std::fabs(x) + 1.0);
        if (r <= ee) return;
        f1 = fa;
        x1 = xa;
        f2 = fb;
        x2 = xb;
        [[fallthrough]];
      case kEvaluate:
        // The two end evaluations are not counted.
        if (++count > maxf) {
          ierr = 2;
          return;
        }
        fx = f(x, par);
        if (fx * fa > 0.0) {
          xa = x;
          fa = fx;
        } else {
          xb = x;
          fb = fx;
        }
        [[fallthrough]];
      case kInterpolate: {
        double u1 = f1 - f2, u2 = x1 - x2, u3 = f2 - fx, u4 = x2 - x;
        // Coinciding points have no slope between them.
        if (u2 == 0.0 || u4 == 0.0) {
          step = kBisect;
          continue;
        }
        f3 = fx;
        x3 = x;
        u1 = u1 / u2;
        u2 = u3 / u4;
        // Coefficients of the parabola times a common factor, which leaves its roots unchanged.
        // For x**2 - 2 with points 0, 2 and 1 they are -1, 0 and 2, giving sqrt(2) at once.
        const double ca = u1 - u2;
        const double cb = (x1 + x2) * u2 - (x2 + x) * u1;
        const double cc = (x1 - x) * f1 - x1 * (ca * x1 + cb);
        if (ca == 0.0) {
          if (cb == 0.0) {
            step = kBisect;
            continue;
          }
          x = -cc / cb;
        } else {
          u3 = cb / (2.0 * ca);
          u4 = u3 * u3 - cc / ca;
          if (u4 < 0.0) {
            step = kBisect;
            continue;
          }
          // Of the two roots, takes the one on the same side of the vertex as the current x.
          x = -u3 + std::copysign(std::sqrt(u4), x + u3);
        }
        if (x < xa || x > xb) {
          step = kBisect;
          continue;
        }
        // A proposal close to either of the latest two points suggests convergence, which kCheck
        // must confirm.
        r = std::min(std::fabs(x - x3), std::fabs(x - x2));
        ee = epsi * (std::fabs(x) + 1.0);
        if (r > ee) {
          f1 = f2;
          x1 = x2;
          f2 = f3;
          x2 = x3;
          step = kEvaluate;
          continue;
        }
        step = kCheck;
        continue;
      }
      case kCheck:
        fx = f(x, par);
        if (fx == 0.0) return;
        // The zero lies between xa and x, so the probe goes one tolerance to the left; the other
        // branch mirrors this.
        if (fx * fa < 0.0) {
          xx = x - ee;
          if (xx <= xa) return;
          ff = f(xx, par);
          fb = ff;
          xb = xx;
        } else {
          xx = x + ee;
          if (xx >= xb) return;
          ff = f(xx, par);
          fa = ff;
          xa = xx;
        }
        // No sign change within the tolerance: the probe becomes the bracket end and the newest
        // point, and both evaluations are charged to the budget.
        if (fx * ff > 0.0) {
          count += 2;
          if (count > maxf) {
            ierr = 2;
            return;
          }
          f1 = f3;
          x1 = x3;
          f2 = fx;
          x2 = x;
          x = xx;
          fx = ff;
          step = kInterpolate;
          continue;
        }
        return;
    }
  }
}

// Positive halves of the 8- and 16-point Gauss-Legendre rules on [-1, 1],
// outermost node first.
constexpr double kX8[4] = {0.96028985649753623, 0.79666647741362674, 0.52553240991632899,
                           0.18343464249564980};
// Weights in the order of the nodes; each half sums to 1, so both halves together give the length
// 2 of the interval.
constexpr double kW8[4] = {0.10122853629037626, 0.22238103445337447, 0.31370664587788729,
                           0.36268378337836198};
constexpr double kX16[8] = {0.98940093499164993, 0.94457502307323258, 0.86563120238783174,
                            0.75540440835500303, 0.61787624440264375, 0.45801677765722739,
                            0.28160355077925891, 0.09501250983763744};
constexpr double kW16[8] = {0.027152459411754095, 0.062253523938647893, 0.095158511682492785,
                            0.12462897125553387,  0.14959598881657673,  0.16915651939500254,
                            0.18260341504492359,  0.18945061045506850};

// Works from a towards b, adding accepted pieces to h. A piece is halved until the two rules
// agree, at 24 evaluations per attempt. With b below a the half-widths are negative and so is the
// sign of the integral.
double integrate(BmFunc f, void* par, double a, double b, double eps, int& ierr) {
  ierr = 0;
  double h = 0.0;
  if (b == a) return 0.0;
  const double c = 0.005 / (b - a);
  double bb = a;
  for (;;) {
    const double aa = bb;
    // After each accepted piece the whole remainder is tried again: if 0 to 0.25 passes on 0 to 1,
    // the next attempt is 0.25 to 1.
    bb = b;
    for (;;) {
      const double c1 = (bb + aa) / 2.0, c2 = (bb - aa) / 2.0;
      double s8 = 0.0, s16 = 0.0;
      for (int i = 0; i < 4; ++i)
        s8 += kW8[i] * (f(c1 + c2 * kX8[i], par) + f(c1 - c2 * kX8[i], par));
      s8 *= c2;
      for (int i = 0; i < 8; ++i)
        s16 += kW16[i] * (f(c1 + c2 * kX16[i], par) + f(c1 - c2 * kX16[i], par));
      s16 *= c2;
      // Absolute accuracy for small pieces, relative for large ones; the test applies to each
      // piece, not to the total.
      if (std::fabs(s16 - s8) <= eps * (1.0 + std::fabs(s16))) {
        h += s16;
        break;
      }
      // True once the half-width is so small against b - a that its scaled value vanishes beside
      // 1, which ends the halving.
      if (1.0 + std::fabs(c * c2) == 1.0) {
        ierr = 1;
        return 0.0;
      }
      bb = c1;
    }
    // Exact comparison works because bb is a copy of b unless the piece was halved.
    if (bb == b) return h;
  }
}

}  // namespace

void bmfdz1(BmFunc f, void* par, double a, double b, double eps, int maxf, double& x, int& ierr) {
  findzero(f, par, a, b, eps, maxf, x, ierr);
}
void bmfdz2(BmFunc f, void* par, double a, double b, double eps, int maxf, double& x, int& ierr) {
  findzero(f, par, a, b, eps, maxf, x, ierr);
}
// A result of 0 also comes from an empty interval with ierr 0, so failure shows only in ierr.
double bmgau1(BmFunc f, void* par, double a, double b, double eps, int& ierr) {
  return integrate(f, par, a, b, eps, ierr);
}
double bmgau2(BmFunc f, void* par, double a, double b, double eps, int& ierr) {
  return integrate(f, par, a, b, eps, ierr);
}
