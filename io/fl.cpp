// flmain: the file-command process (process code 12). Registers the link
// area "/FLLINK/" on its first call, then runs the command of the
// subprocess code; codes it does not know go to the user hook.
#include "io/fl.h"

#include "io/iolang.h"
#include "io/sv.h"
#include "io/tp.h"
#include "lang/lk.h"

LinkArea fllink;

void flmain(int ipr, int isp) {
  lkreg(fllink, "/FLLINK/", 2);
  switch (isp) {
    case 1: flwtfs(); break;
    case 2: flrtfs(); break;
    case 3: flassi(); break;
    case 4: flcall(1); break;
    case 5: flcall(2); break;
    case 6: flxcit(1); break;
    case 7: flxcit(2); break;
    case 10: svmain(); break;
    case 11: fltell(); break;
    case 12: flcsys(); break;
    case 13: svhelp(); break;
    case 14: svshow(); break;
    case 15: tblist(); break;
    case 16: svslin(); break;
    case 17: flstrc(); break;
    case 8: fldump(); break;
    case 9: flload(); break;
    case 18: flseq(); break;
    case 19:
    case 20: break;
    default: usercm(ipr, isp); break;
  }
}
