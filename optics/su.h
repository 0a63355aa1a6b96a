// SURVEY, and the local geometry of elements and sub-lines (displacement
// and rotation), their composition and the survey angles of a rotation
// matrix.
//
// Displacement v: 3 doubles (x, y, z). Orientation w: 3x3 column-major,
// w(i,j) at w[(j-1)*3 + i-1]; column j is local axis j in the outer frame.
#pragma once

// SURVEY (process 15): subprocess 1 runs survey, 2-10 nothing, others go to
// usercm; the work stack and working space are emptied afterwards.
void sumain(int ipr, int isp);
// Global geometry of the working line on the current command bank: listing,
// closing lines, optional file (TFS or structure form).
void survey();
// Adds n to the line count nline; at 56 or more starts listing page npage+1.
void suhead(int n, int& nline, int& npage);
// Head of the TFS form of the survey file on unit.
void sutfsf(int unit);

// Geometry of the current element (refer word 7): length attribute, path
// length, exit point and exit frame in the entry frame.
void suelem(double& el, double& arc, double* ve, double* we);
// A LUMP made by MAKELUMP has no line to walk: its transfer-map bank
// (LMAP, 516 words of kick, R and T) carries the geometry of the range it
// replaced behind the map, from word kSuLumpGeo: el, arc, ve (3) and we (9)
// as doubles, kSuLumpWords data words in all.
inline constexpr int kSuLumpGeo = 517, kSuLumpWords = 544;
// Geometry words from kSuLumpGeo (doubles):
//   from +0 +2  +4     +10
//        +--+---+------+--------+
//        |el|arc|ve (3)|we (3x3)|
//        +--+---+------+--------+
inline constexpr int kSuGeoEl = 0;   // length attribute (m)
inline constexpr int kSuGeoArc = 2;  // path length (m)
inline constexpr int kSuGeoV = 4;    // exit displacement ve (m)
inline constexpr int kSuGeoW = 10;   // exit orientation we, column-major
// Geometry of the sub-line whose end marker is at position ipos of the
// working line.
void suline(int ipos, double& el, double& arc, double* ve, double* we);
// v = v + w ve, then w = w we.
void sutrak(double* v, double* w, const double* ve, const double* we);
// v = transpose(we) v; w = transpose(we) w we.
void sutran(double* w, double* v, const double* we);
// w = Theta(theta) Phi(phi) Psi(psi).
void sumtrx(double theta, double phi, double psi, double* w);
// Survey angles of w, continuous with the incoming theta and psi.
void suangl(const double* w, double& theta, double& phi, double& psi);
void suiden(double* v, double* w);
void sucopy(const double* v, const double* w, double* vc, double* wc);
// Hook for user elements: keeps what suelem set.
void suuser(double& el, double& arc, double* ve, double* we);
