// Eigenvalues and eigenvectors of a real general matrix: Householder
// reduction to Hessenberg form, accumulation of the transformation, and the
// QR iteration with back-substitution for the eigenvectors. Matrices are
// column-major with leading dimension nm; indices low..igh count from 1.
#pragma once

#include <cstdint>

// a (in/out): reduced to Hessenberg form in rows/columns low..igh, the
// transformation data below the subdiagonal; ort (out, n doubles).
void orthes(int nm, int n, int low, int igh, double* a, double* ort);
// z (out, nm x n): the accumulated orthogonal transformation; ort is destroyed.
void ortran(int nm, int n, int low, int igh, const double* a, double* ort, double* z);
// h (in, destroyed): Hessenberg matrix; z (in: transformation, out:
// eigenvectors; a complex pair with positive imaginary part at column j has
// real part in column j and imaginary part in column j+1); wr, wi (out)
// the eigenvalues; ierr (out) 0, or the index whose iteration failed.
void hqr2(int nm, int n, int low, int igh, double* h, double* wr, double* wi, double* z,
          int32_t& ierr);
