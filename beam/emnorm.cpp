// NORMAL: the old command that ran EMIT and, on request, EIGEN, TWISS3 and
// ENVELOPE. emnorm warns that it is obsolete, lists the commands it runs,
// and runs their workers in that order.
#include "beam/em.h"

#include <cstring>
#include <span>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "platform/fio.h"

void emnorm() {
  // The workers walk the used line: without one nothing runs.
  int ierr = 0;
  lnchck("EMNORM", ierr);
  if (ierr) return;
  if (!enready("EMNORM")) return;
  const int32_t lcmd = refer[kRfCmd];
  int32_t itype[64] = {0};
  utgtyp(lcmd, itype);
  double deltap = 0.0;
  utgflt(lcmd, 3, 3, &deltap);
  bool sel[3] = {false, false, false};  // EIGEN, TWISS3, ENVELOPE
  utglog(lcmd, 4, 6, sel);
  char tab[16];
  std::memset(tab, ' ', 16);
  utgnam(lcmd, 7, 7, tab);
  if (itype[0] != 0 || itype[1] != 0)
    aawarn("EMNORM", "Attributes \"ORDER\" and/or \"RFCAVITY\" ignored.");

  char lines[5 * 120];
  std::memset(lines, ' ', sizeof lines);
  int n = 0;
  auto line = [&](std::string_view text) {
    aafill(lines + 120 * n, 120, text);
    ++n;
  };
  line("Command \"NORMAL\" is now obsolete, using the sequence:");
  if (itype[2] != 0)
    line(fio::sformat("('     EMIT, DELTAP = ',f10.6)", {deltap}));
  else
    line("     EMIT");
  if (sel[0]) {
    if (itype[6] != 0)
      line(fio::sformat("('     EIGEN, SAVE = ',a)", {std::string_view(tab, 16)}));
    else
      line("     EIGEN");
  }
  if (sel[1]) line("     TWISS3");
  if (sel[2]) line("     ENVELOPE");
  aawarn("EMNORM", n, lines, 120);

  ememgo(deltap);
  if (sel[0]) emevgo(tab);
  const int32_t none[64] = {0};
  const char blank[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (sel[1]) emtwgo(none, blank, 0);
  if (sel[2]) emengo(none, blank, blank, 0, false, 0);
}
