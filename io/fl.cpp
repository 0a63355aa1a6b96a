// Stand-ins of the file commands until they come: CALL levels are not
// kept (every input is the main input), and the file-command process does
// nothing.
#include "io/fl.h"

#include "io/sv.h"
#include "io/tp.h"
#include "lang/aa.h"

void flcall(int code) {
  if (code == 1) return;
  aawarn("FLCALL", "RETURN on main input file --- Replaced by STOP.");
  zend();
  zoqstop(0);
}

void flmain(int ipr, int isp) {
  switch (isp) {
    case 10: svmain(); break;
    case 13: svhelp(); break;
    case 14: svshow(); break;
    case 16: svslin(); break;
    case 17: flstrc(); break;
    default: break;
  }
}
