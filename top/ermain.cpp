// The error process (code 20): ermain dispatches each subprocess code to
// its command (in model/; ESAVE, which writes through the definition
// writer, in io/).
#include "top/top.h"

#include "io/sv.h"
#include "lang/aa.h"
#include "model/er.h"

void ermain(int ipr, int isp) {
  switch (isp) {
    case 1: eralig(); break;
    case 2: erfiel(); break;
    case 3: eropt(); break;
    case 4: erprnt(); break;
    case 5: ersave(); break;
    case 6: erfcom(); break;
    case 7:
    case 8:
    case 9:
    case 10: break;
    default: usercm(ipr, isp); break;
  }
}
