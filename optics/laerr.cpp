// Error report of the eigen-analysis (see laerr.h).
#include "optics/laerr.h"

#include "platform/fio.h"

// Until the message routines exist this prints the lines on standard output.
void lafail_matrix(const char* text, const double* rt) {
  fio::write(6, "(' '/' ',a,'.',t11,'*** Error *** ',a)", {"LADEIG", text});
  for (int i = 0; i < 6; ++i) {
    double row[6];
    for (int j = 0; j < 6; ++j) row[j] = rt[j * 6 + i];
    const double* r = row;
    fio::write(6, "(t11,6f12.6)", {fio::arr(r, 6)});
  }
  fio::write(6, "(' ')");
}
