// Environment and beam (the part the command language needs now): the
// records it clears at start and the calls made before every command.
#pragma once

#include <cstdint>

struct Seqinfi {
  int32_t w[2];  // used sequences, current index
};
struct Seqinfc {
  char name[100][16];  // sequence names, first the current one
};
struct Beaint {
  int32_t w[4];  // longitudinal choice, current/NPART choice, sequence beams, last booked
};
struct Erdata {
  bool add;  // error-option add flag
};
extern Seqinfi seqinfi;
extern Seqinfc seqinfc;
extern Beaint beaint;
extern Erdata erdata;

// Load the current sequence's beam; store the current one as the first.
void enget();
void enput();
// Process codes 13 (environment) and 20 (errors).
void enmain(int ipr, int isp);
void ermain(int ipr, int isp);
