// mtmain: the process routine of matching (process 17). It guards the mode
// (status word 5 holds the open mode's process code), dispatches on the
// subprocess code and passes unknown codes to the user hook.
#include "fit/fi.h"

#include "fit/mt.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/mz.h"

void mtmain(int ipr, int isp) {
  if (isp <= 2 && status.w[kStMode] != 0) {
    mtmess('E', "MTMAIN",
           {"Cannot initiate matching while previous process not complete,",
            "Enter proper ENDxxxx command first."});
    return;
  }
  if (isp >= 3 && status.w[kStMode] != ipr) {
    mtmess('E', "MTMAIN",
           {"Cannot run match subcommand outside matching process,",
            "CELL or MATCH command required first."});
    return;
  }
  switch (isp) {
    case 1:
    case 2:
      wstack.top = wstack.reserve = 0;
      if (isp == 1)
        mtmtch();
      else
        mtcell();
      if (status.w[kStErr] == 0) status.w[kStMode] = ipr;
      break;
    case 3:
      mtend();
      status.w[kStMode] = 0;
      break;
    case 4: mtmigr(); break;
    case 5: mtsimp(); break;
    case 6: mtcons(); break;
    case 7: mtcple(); break;
    case 8: mtfix(); break;
    case 9: {
      int32_t level = minint.w[kMiLevel];
      utgint(refer[kRfCmd], 1, 1, &level);
      minint.w[kMiLevel] = level;
      break;
    }
    case 10: mtvary(); break;
    case 11: mtweig(); break;
    case 12: mtlmdf(); break;
    case 13: mtrmat(); break;
    case 14: mttmat(); break;
    case 15: mtucon(); break;
    case 16: mtgwgt(); break;
    default: usercm(ipr, isp); break;
  }
}
