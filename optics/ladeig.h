// Eigen-analysis of one-turn matrices: eigenvalues and symplectically
// normalised eigenvectors sorted into modes (1 horizontal, 2 vertical,
// 3 longitudinal).
#pragma once

// rt (in, 6x6): the one-turn matrix. reeig, aieig (out, 6): eigenvalues,
// positions 2m-1, 2m for mode m. em (out, 6x6): columns 2m-1, 2m the real
// and imaginary parts of the eigenvector of eigenvalue 2m-1, with
// transpose(col 2m-1)*J*col 2m = 1 and em(2m-1,2m) = 0, em(2m-1,2m-1) > 0.
// Failure: an error message under "LADEIG", the statement's error flag set,
// reeig and aieig unchanged.
void ladeig(const double* rt, double* reeig, double* aieig, double* em);
// The same for a map without longitudinal coupling: only the transverse
// 4x4 block is analysed; mode 3 is the unit pair with eigenvalues 1.
void laseig(const double* rt, double* reeig, double* aieig, double* em);
