// Dense linear algebra of any order: Gauss-Jordan solution of linear
// systems, inversion of a symmetric positive matrix, eigenvalues of a
// symmetric matrix. Matrices are column-major with a leading dimension:
// A(i,j) (1-based) is a[(j-1)*ld + i-1].
#pragma once

#include <cstdint>

// Solves the n x n system held in columns 1..n of the augmented n x (n+m)
// array for the m right-hand sides in columns n+1..n+m (in place).
// irank (out): elimination steps completed, n when the matrix is regular;
// on success columns n+1..n+m hold inverse(matrix)*right-hand sides.
void solver(double* augmat, int n, int m, int32_t& irank);
// Inverts the symmetric matrix A (n x n, leading dimension n) in place,
// reading only its upper triangle and diagonal; both triangles are filled.
// eflag (out) true on failure (a non-positive diagonal element, a zero pivot).
void symsol(double* a, int n, bool& eflag);
// Eigenvalues in ascending order of the symmetric matrix A (order n inside
// an array of leading dimension nd; only the lower triangle and diagonal are
// read, the lower triangle is overwritten for n >= 3). nval (out): the
// number of valid eigenvalues, n on success.
void symeig(double* a, int nd, int n, double* eigen, int32_t& nval);
