// Page routines of the printed listings: prpage (run head), prline
// (separator), prhead (command listing head on the PRINT stream).
#include "lang/aa.h"

#include "platform/fio.h"

void prpage(int stream) {
  // The finished page goes out before the next begins.
  fio::flush(stream);
  fio::write(stream, "('1',a80,'  \"ZOQ\" Version: ',a8,'  Run: ',a8,'  ',a8)",
             {std::string_view(header.c, 80), std::string_view(header.c + kHdVersion, 8),
              std::string_view(header.c + kHdDate, 8), std::string_view(header.c + kHdTime, 8)});
}

void prline(int stream) { fio::write(stream, "(' ',13('----------'))"); }

void prhead(std::string_view command, std::string_view title, double deltap, int mode, int& nline,
            int page) {
  int u = zunit.w[kZuPrint];
  prpage(u);
  fio::write(u, "(' ',a,t31,a,t51,'line: ',a,t84,'range: ',a)",
             {title, command, std::string_view(rngchr.c, 16),
              std::string_view(rngchr.c + kRcRange, 40)});
  bool symm = rnglog.w[kRlSymm];
  if (mode < 0) {
    fio::write(u, "(t31,'symm: ',l1,t51,'super:',i4,t122,'page',i6)",
               {symm, rngint.w[kRiSuper], page});
  } else if (mode == 0) {
    fio::write(u, "(' Delta(p)/p: ',f12.6,t31,'symm: ',l1,t51,'super:',i4,t122,'page',i6)",
               {deltap, symm, rngint.w[kRiSuper], page});
  } else {
    fio::write(
        u, "(' Delta(p)/p: ',f12.6,t31,'symm: ',l1,t51,'super:',i4,t84,'nord:',i4,t122,'page',i6)",
        {deltap, symm, rngint.w[kRiSuper], mode, page});
  }
  prline(u);
  nline = 4;
}
