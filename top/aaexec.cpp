// Executing a command: aaexec brings expressions, cached maps and the beam
// up to date and calls the process routine of the command's process code.
// PROCESS-CODES: the table below, dict and the process routines agree.
#include "top/top.h"

#include <span>

#include "exchange/dz.h"
#include "fit/fi.h"
#include "io/fl.h"
#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lie/la.h"
#include "lie/lm.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "plot/pl.h"
#include "store/kernel.h"
#include "track/tr.h"

void aaexec(const char* label, const char* keyword) {
  if (status.w[kStErr] || status.w[kStScan]) return;
  exfill();
  if (!status.w[kStErr]) exordr();
  if (!status.w[kStErr]) exupdt();
  // A reference that cannot be resolved or ordered stops the command.
  if (status.w[kStErr]) return;
  aapmod();
  enget();
  if (beaint.w[kBiCount] == 0) enput();
  float t1;
  timex(t1);
  std::string_view lab(label, 16), key(keyword, 16);
  if (optlog.w[kOptTrace]) {
    fio::swrite(std::span<char>(message.l[0], 120), "(f12.3,' begin \"',a,':',a,'\"')",
                {t1, lab, key});
    aainfo("AAEXEC", 1, message.l[0]);
  }
  int lev = optint.w[kDumpCommand];
  if (lev == 1 || lev == 3) aadump(refer[kRfCmd]);
  if (lev == 2 || lev == 3) {
    dzshow("keyword", 0, refer[kRfKey], "V", 0, 0, 0, 0);
    dzshow("command", 0, refer[kRfCmd], "V", 0, 0, 0, 0);
  }
  int32_t l = refer[kRfCmd];
  int ipr = IQ(l + kCmProc), isp = IQ(l + kCmSub);
  lmreset();  // the Lie-map code warns once per command
  // What the run has said (echo, messages, listing) goes out before the
  // command starts its work: a run killed in a long command keeps it.
  for (int u : {zunit.w[kZuEcho], zunit.w[kZuStdout], 0, zunit.w[kZuPrint]}) fio::flush(u);
  switch (ipr) {
    case 11: aaserv(ipr, isp); break;
    case 12: flmain(ipr, isp); break;
    case 13: enmain(ipr, isp); break;
    case 14: plmain(ipr, isp); break;
    case 15: sumain(ipr, isp); break;
    case 16: twmain(ipr, isp); break;
    case 17: mtmain(ipr, isp); break;
    case 18: trmain(ipr, isp); break;
    case 19: hamain(ipr, isp); break;
    case 20: ermain(ipr, isp); break;
    case 21: comain(ipr, isp); break;
    case 22: lamain(ipr, isp); break;
    case 23: lnedit(ipr, isp); break;
    case 24: spmain(ipr, isp); break;
    default:
      if (ipr < 1 || ipr > 30) usercm(ipr, isp);
      break;  // 1-10 definitions, 25-30 nothing
  }
  if (optlog.w[kOptTrace]) {
    float t2;
    timex(t2);
    fio::swrite(std::span<char>(message.l[0], 120),
                "(f12.3,' end   \"',a,':',a,'\",',f12.3,' seconds used.')",
                {t2, lab, key, t2 - t1});
    aainfo("AAEXEC", 1, message.l[0]);
  }
}
