// 6x6 matrix kit and small vector routines of the optics code.
//
// Matrices are 36 doubles, column-major: R(i,j) (1-based) is a[(j-1)*6 + i-1].
// Vectors are 6 doubles in the phase-space order x, px, y, py, t, pt.
// Routines marked "aliasing allowed" build their result in a scratch copy,
// so the output may be one of the inputs; the others write directly and
// need distinct arrays. Nothing allocates; only m66div and m66exp can fail.
#pragma once

#include <cstdint>

// C = A + B; C = A - B; B = f*A (element by element, aliasing allowed).
void m66add(const double* a, const double* b, double* c);
void m66sub(const double* a, const double* b, double* c);
void m66scl(double f, const double* a, double* b);
// B = A; A = unit; A = zero.
void m66cpy(const double* a, double* b);
void m66one(double* a);
void m66zro(double* a);
// B = transpose(A) (aliasing allowed).
void m66tp(const double* a, double* b);
// C = A*B (aliasing allowed).
void m66mpy(const double* a, const double* b, double* c);
// C = A*transpose(B); C = transpose(A)*B (C distinct from the inputs).
void m66mtr(const double* a, const double* b, double* c);
void m66trm(const double* a, const double* b, double* c);
// y = A*x (aliasing allowed).
void m66byv(const double* a, const double* x, double* y);
// C = inverse(B)*A; eflag true and C untouched when B is singular.
void m66div(const double* a, const double* b, double* c, bool& eflag);
// E = Cayley exponential of A: (I - X)^-1 (I + X), X = A/2 - A^3/24.
void m66exp(const double* a, double* e, bool& eflag);
// B = -J*transpose(A)*J, the inverse of a symplectic A (aliasing allowed).
void m66inv(const double* a, double* b);
// B = the map of the same element traversed backwards (aliasing allowed).
void m66ref(const double* a, double* b);
// M = -J*H, H the Hessian of the quadratic part of polynomial c
// (coefficients 7-27, 1-based, of the monomial layout).
void m66mak(const double* c, double* m);
// True when row 6 of A is the unit row within 1e-12.
bool m66sta(const double* a);
// Largest column sum of absolute values.
void m66nrm(const double* a, double& anorm);
// Prints A row by row on a unit, "(' ',6f12.6)".
void m66prt(const double* a, int unit);

// Sum of a(i)*b(i), i = 1..n; Euclidean norm. (n! as a double, factor, is
// in model/er.h, where the field-error scaling reads it.)
double vdot(int n, const double* a, const double* b);
double vmod(int n, const double* a);
