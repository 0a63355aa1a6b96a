// Beam properties from the one-turn motion: EMIT (eigen-analysis, radiation
// damping and quantum excitation, summary and beam update) and the beam
// matrix conversions shared with EIGEN, ENVELOPE and TWISS3.
//
// Matrices are 6x6 doubles by columns in the order x, px, y, py, t, pt.
// Eigenvector matrices hold mode k (1 horizontal, 2 vertical, 3
// longitudinal) in columns 2k-1 (real part) and 2k (imaginary part).
#pragma once

#include <cstdint>
#include <string_view>

// ------------------------------------------------------------ emdata
// Radiation sums of one EMIT walk (eminit clears them, emdamp adds).
//   w[0] C   radiation constant gamma^3 r / 3
//   w[1..3]  I1, I2, I3 quantum-excitation sums of modes 1, 2, 3
//   w[4] U   energy gained from the RF cavities along the line, GeV
struct Emdata {
  double w[5];
};
extern Emdata emdata;

// ------------------------------------------------------------ EMIT
// EMIT command (optics subprocess 4): used line, beam energy, attribute 1
// the momentum deviation (default 0); then ememgo.
void ememdo();
// EMIT worker at deltap: closed orbit and map, eigenmodes, stability words
// and tunes, the walk with damping, then emsumm. Failures leave the
// statement's error flag set and print nothing.
void ememgo(double deltap);
// Clears the radiation sums and sets the radiation constant.
void eminit();
// Adds the current element's excitation and RF energy change to emdata and
// folds its damping into re (in/out). em1, em2 (in) eigenvectors before and
// after the element; orb1, orb2 (in) orbit at entrance and exit.
void emdamp(const double* em1, const double* em2, const double* orb1, const double* orb2,
            double* re);
// Summary page, damping results and beam update of EMIT. rd the damped
// one-turn map, em the start eigenvectors, bmax and gmax (3x3, (plane, mode)
// by columns) the maxima along the line.
void emsumm(std::string_view name, const double* rd, const double* em, const double* bmax,
            const double* gmax);

// ------------------------------------------------------------ beam matrix
// sigma = ex E1 E1' + ey E2 E2' (+ et E3 E3' when mode 3 is stable).
void emce2i(const double* em, double ex, double ey, double et, double* sigma);
// Internal to table form: sizes on the diagonal, correlations off it (0
// where the product of the two sizes is 1e-24 or less).
void emci2t(const double* sigma, double* c);
// Table to internal form.
void emct2i(const double* c, double* sigma);
// Stores orbit (6), dispersion (6) and the table form of sigma into every
// SIGMA0 bank tied to position ipos (values 1-6, 7-12, 13-33). Nothing when
// the dictionary has no SIGMA0 keyword or no bank is tied there.
void emssig(int ipos, const double* orbit, const double* disp, const double* sigma);
