// Linear optics (the part the command language needs now): the optics and
// survey processes and the records that start-up presets.
#pragma once

struct Coesti {
  double orbit[6];  // closed-orbit guess x, px, y, py, t, pt
  double tol;       // convergence tolerance
};
struct Thrcml {
  bool w[3];  // threader on, write its orbit file, threader allowed
};
struct Tmcomm {
  double sextscale;  // sextupole scale during the closed-orbit search
};
extern Coesti coesti;
extern Thrcml thrcml;
extern Tmcomm tmcomm;

// Process codes 16 (optics family) and 15 (survey).
void twmain(int ipr, int isp);
void sumain(int ipr, int isp);
