// The ring quantities of the beam that need the working line's first-order
// map (enfix, enfreq), the beam check of the commands that compute them
// (enready), and the printed blocks of the beam and ring (enprem, enprgl,
// enprrf). They stand on the beam records of model/en.h and the maps of
// tm.h; the optics, matching, tracking, Lie-map and beam-property commands
// call them.
#pragma once

#include <string_view>

// Quantities derived from the working line's RF cavities and map; stores
// the beam. Nothing without a working line or with an accelerating cavity.
void enfix();
// Off-momentum quantities for deltap (after enfix), RF frequencies.
void enfreq(double deltap);
// True when the beam records hold an energy. Otherwise an error under rout
// ("No beam energy given --- command refused.") and false: commands that
// need the beam's momentum call it right after their used-line check.
bool enready(std::string_view rout);
// Printed blocks on the print stream: emittances, global parameters, RF.
void enprem();
void enprgl();
void enprrf();
