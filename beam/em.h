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
inline constexpr int kEdC = 0;  // word 1 radiation constant
inline constexpr int kEdI = 1;  // words 2-4 excitation sum of mode m at kEdI + m - 1
inline constexpr int kEdU = 4;  // word 5 RF energy gain, GeV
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

// ------------------------------------------------------------ NORMAL
// NORMAL command (optics subprocess 3): used line, beam energy; warns that
// it is obsolete and runs the EMIT worker, then as selected the EIGEN,
// TWISS3 and ENVELOPE workers.
void emnorm();

// ------------------------------------------------------------ EIGEN
// EIGEN command (optics subprocess 5): used line, beam energy, attribute 1
// the table name (blank: no table); then emevgo.
void emevdo();
// EIGEN worker: tabnam (16 characters, blank for no table). Prints the
// "Eigenmodes." listing, fills the table at the OPTICS-selected positions,
// stores SIGMA0 points, sets the total phase advances into beaaux.
void emevgo(const char* tabnam);
// One listing entry (code 0 starts the listing; 1 element, 2 begin, 3 end
// of a sub-line) for the command name cmd.
void emevpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* em, const double* amu);
// EIGEN table: mode 1 create (name the table), 2 row ipos (name the
// element), 3 close with the information message.
void emevsv(int mode, const char* name, int ipos, const double* em, const double* amu);

// ------------------------------------------------------------ ENVELOPE
// ENVELOPE command (optics subprocess 6): used line, beam energy; 1 table
// name, 2 initial SIGMA0 bank, 3 LINE, 4 structure file; then emengo and the
// file's closing message.
void emendo();
// ENVELOPE worker: itype the attribute types, tabnam the table, signam the
// SIGMA0 start (16 characters, blank: periodic start), iline the LINE
// position (0: none), tape/stream the structure file. Prints "Beam
// envelope." with its statistics; false when it ended before the walk (a
// failed start or table, a suppressed unstable map).
bool emengo(const int32_t* itype, const char* tabnam, const char* signam, int iline, bool tape,
            int stream);
// One listing entry (code 0 starts the listing).
void emenpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* sigma);
// ENVELOPE table: mode 1 create, 2 row, 3 close.
void emensv(int mode, const char* name, int ipos, const double* sigma);
// Structure-file records: 1 head, INITIAL record and its data; 2 the
// element record and data (sigma row after row, then s); 3 nothing.
void ementp(int mode, const char* name, int stream, const double* sigma, double s);

// ------------------------------------------------------------ TWISS3
// TWISS3 command (optics subprocess 7): used line, beam energy, attribute 1
// the table name, 3 LINE; then emtwgo.
void emtwdo();
// TWISS3 worker: itype the command's attribute types (utgtyp), tabnam the
// table name (blank for none), iline the position of the LINE attribute
// (0 for none). Prints "Mais-Ripken functions." with its summary, fills the
// table, sets the total phase advances into beaaux.
void emtwgo(const int32_t* itype, const char* tabnam, int iline);
// One listing entry (code 0 starts the listing).
void emtwpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* em, const double* amu);
// TWISS3 table: mode 1 create, 2 row, 3 close.
void emtwsv(int mode, const char* name, int ipos, const double* em, const double* amu);

// ------------------------------------------------------------ IBS
// IBS command (optics subprocess 22): attribute 1 the TWISS table of the
// used line (default "TWISS"); prints "Intrabeam scattering." with the
// ring-averaged growth rates. A missing table or row ends it with an error.
void twibs();
// Bjorken/Mtingwa integrals for one set of lattice functions: tx, ty, tl
// (out) the horizontal, vertical and longitudinal rates over the constant.
void twsint(double betx, double bety, double alfx, double dx, double dpx, double& tx, double& ty,
            double& tl);
// Coulomb logarithm and the scaling constant cnst (out) for the ring
// averages betx, bety; prints the beam block.
void twclog(double betx, double bety, double& cnst);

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
