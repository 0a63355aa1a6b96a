// hamain: the process routine of HARMON (process 19). It guards the mode
// (status word 5, shared with matching), starts it (habegn: beam, range,
// lattice tables, matching state), ends it (drops the matching tree, the
// HVARY chain and both tables) and passes the sub-commands on; haweig
// reads the weights of the 21 fit quantities.
#include "fit/fi.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fit/ha.h"
#include "fit/mt.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "platform/fio.h"
#include "store/kernel.h"

LinkArea halink;
Harchr harchr;
Harflt harflt;
Hafbad hafbad;
Hatabs hatabs;

namespace {

void trace(std::string_view fmt, fio::OutList v) { aainfo("HAMAIN", fio::sformat(fmt, v)); }

// Denominators already reported by the command in hand.
std::vector<std::string> warned;

void end_mode() {
  if (mtlink.base != 0 && mtlink[kMlSmat] != 0) mzdrop(0, mtlink[kMlSmat], ".");
  // The HVARY chain goes with the mode: a later start would orphan it.
  if (mtlink.base != 0 && mtlink[kMlVar] != 0) {
    mzdrop(0, mtlink[kMlVar], "L");
    mtlink[kMlVar] = 0;
  }
  minint.w[kMiNvar] = 0;
  // A table the user replaced by READTABLE is his: it stays.
  if (halink[kHaLng] != 0 && !mzbdropped(halink[kHaLng])) tbdrop(halink[kHaLng]);
  if (halink[kHaSht] != 0 && !mzbdropped(halink[kHaSht])) tbdrop(halink[kHaSht]);
  halink[kHaLng] = halink[kHaSht] = 0;
  halink[kHaLngBuf] = halink[kHaShtBuf] = halink[kHaLine] = 0;
  hatabs.valid = false;
  timex(minflt.w[kMtTimeEnd]);
  if (optlog.w[kOptTrace])
    trace("('End HARMON mode, time = ',f12.3,', time for HARMON = ',f12.3,' seconds')",
          {double(minflt.w[kMtTimeEnd]), double(minflt.w[kMtTimeEnd] - minflt.w[kMtTimeStart])});
}

}  // namespace

void hamain(int ipr, int isp) {
  if (halink.base == 0) halink = mzlink(0, "/HALINK/", 0, 5);
  warned.clear();
  const int open = status.w[kStMode];
  if (isp != 1 && open != ipr) {
    mtmess('E', "HAMAIN",
           {"Cannot run HARMON subcommand outside a HARMON process,",
            "HARMON command required first."});
    return;
  }
  if (isp == 1 && open != 0) {
    mtmess('E', "HAMAIN",
           {"Cannot initiate HARMON while previous process not complete,",
            "Enter proper ENDxxxx command first."});
    return;
  }
  switch (isp) {
    case 1:
      habegn();
      if (status.w[kStErr]) return;
      timex(minflt.w[kMtTimeStart]);
      if (optlog.w[kOptTrace])
        trace("('Begin HARMON mode, time = ',f12.3)", {double(minflt.w[kMtTimeStart])});
      status.w[kStMode] = ipr;
      break;
    case 2:
      end_mode();
      status.w[kStMode] = 0;
      break;
    case 3:
      if (haline("HARESC")) haresc();
      break;
    case 4:
      if (haline("HACHRM")) hachrm();
      break;
    case 5:
      if (haline("HAFUNC")) hafunc();
      break;
    case 6:
      if (haline("HTUNE")) hatune();
      break;
    case 7: havary(); break;
    case 8:
      if (haline("HACELL")) hacell();
      break;
    case 9: haweig(); break;
    case 10: {
      int32_t level = minint.w[kMiLevel];
      utgint(refer[kRfCmd], 1, 1, &level);
      minint.w[kMiLevel] = level;
      break;
    }
    default: usercm(ipr, isp); break;
  }
}

void habegn() {
  int ierr = 0;
  lnchck("HARMON", ierr);
  if (ierr) return;
  if (!enready("HARMON")) return;
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  // Every HARMON sum is taken per superperiod.
  if (rngint.w[kRiSuper] < 1) {
    aafail("HARMON", "Number of superperiods must be positive --- HARMON refused.");
    return;
  }
  double f[3] = {0.0, 0.0, 0.0};
  utgflt(refer[kRfCmd], 1, 3, f);
  for (int k = 0; k < 3; ++k) harflt.w[k] = f[k] == 0.0 ? 1.0 : f[k];
  // The scaled emittances and momentum spread must stay numbers.
  const double fx = harflt.w[kHrFx], fy = harflt.w[kHrFy];
  if (!std::isfinite(fx * fx * beaflt.w[kBfEx]) || !std::isfinite(fy * fy * beaflt.w[kBfEy]) ||
      !std::isfinite(harflt.w[kHrFp] * beaflt.w[kBfSige])) {
    aafail("HARMON", "Factors too large for the beam's emittances --- HARMON refused.");
    return;
  }
  std::memset(harchr.name, ' ', sizeof harchr.name);
  std::memcpy(harchr.name[0], "HARM-LNG", 8);
  hatabs.valid = false;
  halong();
  if (status.w[kStErr]) return;
  std::memcpy(harchr.name[1], "HARM-SHT", 8);
  hashrt();
  // Strengths so large that the harmonic sums overflow (a K2L of 1e300)
  // would fill every listing and table with Infinity and NaN: the 21 fit
  // quantities are evaluated once here, silently, and must be numbers.
  {
    const bool warn = optlog.w[kOptWarn];
    optlog.w[kOptWarn] = false;
    hathin(0);
    optlog.w[kOptWarn] = warn;
    warned.clear();
    bool finite = true;
    for (int k = 0; k < 21; ++k) finite = finite && std::isfinite(hafbad.w[kHfValue + k]);
    if (!finite) {
      aafail("HARMON", "Element strengths too large for the analysis --- HARMON refused.");
      for (int kl : {kHaLng, kHaSht})
        if (halink[kl] != 0 && !mzbdropped(halink[kl])) tbdrop(halink[kl]);
      halink[kHaLng] = halink[kHaSht] = halink[kHaLngBuf] = halink[kHaShtBuf] = 0;
      hatabs.valid = false;
      return;
    }
  }
  dmatchi.w[kDmNseq] = 0;
  mtinit();
  for (int k = 0; k < 21; ++k) hafbad.w[kHfDesign + k] = hafbad.w[kHfWeight + k] = 0.0;
  hafbad.w[kHfWeight] = hafbad.w[kHfWeight + 1] = 1.0;
  halink[kHaLine] = refer[kRfLine];
}

void haweig() {
  double w[21];
  for (double& v : w) v = 0.0;
  w[0] = w[1] = 1.0;
  utgflt(refer[kRfCmd], 1, 21, w);
  for (int k = 0; k < 21; ++k) hafbad.w[kHfWeight + k] = w[k];
}

bool haline(const char* rout) {
  const int32_t ls = refer[kRfLine];
  if (!hatabs.valid || ls == 0 || ls != halink[kHaLine] || mzbdropped(ls) ||
      lnnpos(ls) != hatabs.npos) {
    aafail(rout, "HARMON line has changed --- command refused.");
    return false;
  }
  return true;
}

void hazero(const char* rout, const char* what) {
  for (const std::string& w : warned)
    if (w == what) return;
  warned.emplace_back(what);
  aawarn(rout, std::string("Vanishing denominator for ") + what + " --- term set to zero.");
}

double hadiv(double s, const char* rout, const char* what) {
  if (std::fabs(s) < 1.0e-10) {
    hazero(rout, what);
    return 0.0;
  }
  return 1.0 / s;
}
