// Error report of the eigen-analysis (see laerr.h).
#include "optics/laerr.h"

#include <cstring>

#include "lang/aa.h"
#include "platform/fio.h"

// Packs the message and the matrix rows into seven blank-padded, 120-character lines for a single
// aafail call.
void lafail_matrix(const char* text, const double* rt) {
  char lines[7][120];
  std::memset(lines, ' ', sizeof lines);
  std::memcpy(lines[0], text, std::strlen(text) < 120 ? std::strlen(text) : 120);
  for (int i = 0; i < 6; ++i) {
    double row[6];
    // Column-major storage puts neighbours in a row six elements apart.
    for (int j = 0; j < 6; ++j) row[j] = rt[j * 6 + i];
    const double* r = row;
    fio::swrite(std::span<char>(lines[i + 1], 120), "(6f12.6)", {fio::arr(r, 6)});
  }
  aafail("LADEIG", 7, &lines[0][0], 120);
}
