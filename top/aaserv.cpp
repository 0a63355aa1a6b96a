// The service process (code 11): aaserv dispatches each subprocess code to
// its command (OPTION and SET in lang/, VALUE and the "SPECIAL" table in
// io/); garbage collection is carried out here.
#include "top/top.h"

#include "io/sv.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "store/mz.h"

void aaserv(int ipr, int isp) {
  switch (isp) {
    case 1: mzgarb(2, 1); break;
    case 2: aaopts(); break;
    case 4: aaset(); break;
    case 5: aavalu(); break;
    case 7: aapush(); break;
    case 8: aaepush(); break;
    case 3:
    case 6:
    case 9:
    case 10: break;
    default: usercm(ipr, isp); break;
  }
}
