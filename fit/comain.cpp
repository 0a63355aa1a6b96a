// comain: the process routine of orbit correction (code 21), and the two
// commands that correct the orbit: CORRECT (closed orbit, MICADO steps per
// plane and iteration, orbit recomputed after each) and MICADO (one step
// from the readings already in the table). CORRECT owns the orbit
// threader's switches while it runs: thrcml word 3 is false again on every
// exit. Iteration lines go to the ECHO stream, listings to PRINT.
#include "fit/co.h"

#include <algorithm>
#include <cstring>

#include "fit/fi.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"

namespace {

int32_t cmd() { return refer[kRfCmd]; }
// Read at each use, so output follows the stream now assigned to ECHO.
int echo() { return zunit.w[kZuEcho]; }

// Listing mode of name attribute j: 1 NONE, 2 USED, 3 ALL, 0 otherwise.
int listmode(int j) {
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(cmd(), j, j, name);
  // The order of the words gives increasing detail. This is what lets the listings compare modes
  // with > 1 and correct_body take the larger of two.
  static const char kWords[3 * 16 + 1] = "NONE            USED            ALL             ";
  int k = 0;
  utlook(std::string_view(name, 16), kWords, 3, k);
  return k;
}

// Selected planes of name attribute j: "X" only 1, "Y" only 2, else both.
void planes(int j, bool& px, bool& py) {
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(cmd(), j, j, name);
  const std::string_view p = aatrim(name, 16);
  px = p != "Y";
  py = p != "X";
}

// The closed orbit and one-turn map at zero deviation, then the model
// readings; false when the statement's error flag is set.
bool orbit_and_readings() {
  // tmturn reports through a local flag, which is copied into the statement's error word so that
  // callers have one place to test. cofill runs only on success, as it uses the orbit and map
  // tmturn has just found.
  bool eflag = false;
  tmturn(refer[kRfLine], 0.0, eflag);
  if (eflag) status.w[kStErr] = 1;
  if (status.w[kStErr]) return false;
  cofill();
  return status.w[kStErr] == 0;
}

constexpr double kThrDefaults[6] = {0.001, 1.0e-5, 0.001, 1.0e-5, 1.0, 0.1};

// Kept apart from cocorr so that each early return here still passes through the caller's
// resetting of the threader switch.
void correct_body() {
  int ierr = 0;
  lnchck("CORRECT", ierr);
  if (ierr || !enready("CORRECT")) return;
  // Here and below, each default is stored before the fetch that may replace it.
  double tol = 1.0e-6;
  utgflt(cmd(), 1, 1, &tol);
  int32_t ints[2] = {0, 1};
  utgint(cmd(), 2, 3, ints);
  const int nkick = ints[0], niter = ints[1];
  const int modes[4] = {listmode(4), listmode(5), listmode(6), listmode(7)};
  double wts[2] = {0.0, 0.0};
  utgflt(cmd(), 8, 9, wts);
  bool px, py;
  planes(10, px, py);
  thrcmi.limit = 10000;
  thrcmi.runs = 0;
  thrcml.w[kThOn] = thrcml.w[kThFile] = false;
  // The threader's settings are shared storage, so they are put back to the defaults on each
  // command. Otherwise values given to an earlier CORRECT would carry over into this one.
  std::copy(kThrDefaults, kThrDefaults + 6, thrcmr.tol);
  utgflt(cmd(), 11, 16, thrcmr.tol);
  utglog(cmd(), 17, 18, thrcml.w);
  utgint(cmd(), 19, 19, &thrcmi.limit);
  // The tolerance and weights reach the correction step through codata rather than as arguments.
  codata.w[kCdTol] = tol;
  codata.w[kCdWx] = wts[0];
  codata.w[kCdWy] = wts[1];

  // The order is fixed: the table must exist before orbit_and_readings can store readings in its
  // monitor banks.
  cotble(status.w[kStErr]);
  if (status.w[kStErr]) return;
  enfix();
  if (status.w[kStErr]) return;
  enfreq(0.0);
  if (!orbit_and_readings()) return;

  double rrms[2] = {0.0, 0.0}, drms[2] = {0.0, 0.0};
  // With no iterations there is one state to list instead of two, so the more detailed of the
  // before and after modes is used. USED before and ALL after, for example, gives mode 3.
  if (niter <= 0) {
    copkik(std::max(modes[0], modes[1]), "(no correction made)");
    copdis(std::max(modes[2], modes[3]), "(no correction made)", rrms, drms);
    status.w[kStErr] = 0;
    return;
  }
  copkik(modes[0], "(before correction)");
  copdis(modes[2], "(before correction)", rrms, drms);
  for (int j = 1; j <= niter; ++j) {
    int nok = 0;
    for (int plane = 1; plane <= 2; ++plane) {
      if ((plane == 1 && !px) || (plane == 2 && !py)) continue;
      const char* letter = plane == 1 ? "x" : "y";
      // The y weight must directly follow the x weight in codata for this index to work. A weight
      // of exactly 0 selects the correction of the orbit alone.
      const double w = codata.w[kCdWx + plane - 1];
      bool ok = false;
      if (w == 0.0) {
        fio::write(echo(), "(' '/t11,'Beginning orbit iteration ',i4,' for plane ',a1,'.')",
                   {j, letter});
        colorb(nkick, plane, ok);
      } else {
        fio::write(echo(),
                   "(' '/t11,'Beginning orbit and dispersion iteration ',i3,"
                   "' for plane ',a1,','/"
                   "t11,'Weight for dispersion = ',f12.6)",
                   {j, letter, w});
        coldis(nkick, plane, ok);
      }
      // Adding the plane number makes the sum 3 only when both planes report ok, 1 + 2, which ends
      // the iterations.
      if (ok) nok += plane;
    }
    if (nok == 3) break;
    // The kicks have changed, so the readings are computed anew before the next pass or the final
    // listing.
    if (!orbit_and_readings()) return;
  }
  copkik(modes[1], "(after correction)");
  // Called whatever the mode, because it also computes the r.m.s. values for the closing message.
  copdis(modes[3], "(after correction)", rrms, drms);
  fio::write(echo(),
             "(t11,'Remaining r.m.s. values after iteration ',i4,':'/"
             "t11,'Orbit:     ',t31,'<x> =  ',e16.6,' mm,',"
             "t71,'<y> =  ',e16.6,' mm.'/"
             "t11,'Dispersion:',t31,'<Dx> = ',e16.6,' m,',"
             "t71,'<Dy> = ',e16.6,' m.'/' ')",
             {niter, rrms[0], rrms[1], drms[0], drms[1]});
  status.w[kStErr] = 0;
}

}  // namespace

void cocorr() {
  thrcml.w[kThAllowed] = true;
  correct_body();
  thrcml.w[kThAllowed] = false;
}

void comica() {
  int ierr = 0;
  lnchck("MICADO", ierr);
  if (ierr) return;
  // MICADO works on readings stored by earlier commands and does not build the table, so without
  // one there is nothing to correct.
  const int32_t lt = LQ(refer[kRfLine] - kSqCotb);
  if (lt == 0) {
    aafail("COMICA", "No monitor readings available.");
    return;
  }
  // codata is shared, so the counts and half phase advances are reloaded from the table of the
  // line now in use before the steps and listings read them.
  for (int k = 0; k < kCnCount; ++k) codata.n[k] = IQ(lt + kCtCount + k);
  codata.w[kCdHmux] = QD(lt + kCtHmux);
  codata.w[kCdHmuy] = QD(lt + kCtHmuy);
  double tol = 0.0;
  utgflt(cmd(), 1, 1, &tol);
  int32_t nkick = 0;
  utgint(cmd(), 2, 2, &nkick);
  // Here the mode for after comes before the one for before, the reverse of CORRECT.
  const int after = listmode(3), before = listmode(4);
  double wts[2] = {0.0, 0.0};
  utgflt(cmd(), 5, 6, wts);
  bool px, py;
  planes(7, px, py);
  codata.w[kCdTol] = tol;
  codata.w[kCdWx] = wts[0];
  codata.w[kCdWy] = wts[1];
  double rrms[2], drms[2];
  copkik(1, "(before correction)");
  copdis(before, "(before correction)", rrms, drms);
  for (int plane = 1; plane <= 2; ++plane) {
    if ((plane == 1 && !px) || (plane == 2 && !py)) continue;
    const char* letter = plane == 1 ? "X" : "Y";
    const double w = codata.w[kCdWx + plane - 1];
    bool ok = false;
    if (w == 0.0) {
      fio::write(echo(), "(' '/t11,'Beginning orbit correction for plane ',a1,'.')", {letter});
      colorb(nkick, plane, ok);
    } else {
      fio::write(echo(),
                 "(' '/"
                 "t11,'Beginning orbit and dispersion correction for plane ',"
                 "a1,','/"
                 "t11,'Weight for dispersion = ',f12.6)",
                 {letter, w});
      coldis(nkick, plane, ok);
    }
  }
  // Only the correctors are listed again. The orbit is not recomputed, so the monitor banks still
  // hold the readings from before the correction.
  copkik(after, "(after correction)");
}

void comain(int ipr, int isp) {
  wstack.top = wstack.reserve = 0;
  // The area is registered before any command runs, since the commands keep bank addresses in it
  // across calls that may move banks.
  lkreg(colink, "/COLINK/", 5);
  if (isp < 1 || isp > 20) {
    usercm(ipr, isp);
  } else {
    switch (isp) {
      case 1: cocorr(); break;
      case 2: cormon(); break;
      case 3: cowmon(); break;
      case 4: corkik(); break;
      case 5: cowkik(); break;
      case 6: comica(); break;
      case 7: cordis(); break;
      case 8: cowdis(); break;
      case 9: coukik(); break;
      case 10: coumon(); break;
      case 11: coguess(); break;
      default: break;
    }
  }
  // Every command comes through here, including those that returned early on an error, so none has
  // to release working space itself.
  mzwork(0, 0, 0, -1);
  wstack.top = wstack.reserve = 0;
}
