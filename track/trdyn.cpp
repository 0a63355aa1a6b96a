// The dynamic-aperture search: DYNAPSTART (trinicmd) stores its settings
// and start, DYNAP (trdyncmd) runs one search and reports it, trdynrun is
// the search itself (also called by matching): the particle is tracked
// with the turn loop in the dynamic-aperture mode, its start amplitude
// lowered by STEP until it survives, smaller amplitudes checked below it,
// and the smear, tunes and Lyapunov exponent derived.
//
// trfdyn words (1-based as in tr.h) are reached through the constants
// below; the FASTUNE and LYAPUNOV areas live on the work stack for one run.
#include "track/tr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "track/trint.h"

namespace {

// trfdyn words, 0-based.
constexpr int kChk = kFdChk, kD0 = kFdD0, kDtune = kFdDtune, kFrac = kFdFrac, kFracmin = kFdFracmin,
              kSmear = kFdSmear, kStep = kFdStep, kTunx = kFdTunx, kTuny = kFdTuny,
              kWxmax = kFdWxmax, kWxmin = kFdWxmin, kWymax = kFdWymax, kWymin = kFdWymin,
              kWxymax = kFdWxymax, kWxymin = kFdWxymin, kWxstart = kFdWxstart,
              kWystart = kFdWystart, kWxystart = kFdWxystart, kLyap = kFdLyap, kStart = kFdStart,
              kEnd = kFdEnd;
// trinicmd publishes the start under these names and trdynrun reads it back through them, so a
// value given to one of them in between is the one the search uses.
constexpr const char* kStartNames[6] = {"XSTART",  "PXSTART", "YSTART",
                                        "PYSTART", "TSTART",  "PTSTART"};
constexpr const char* kEndNames[6] = {"XEND", "PXEND", "YEND", "PYEND", "TEND", "PTEND"};

// CONTINUE of the last DYNAPSTART.
bool cont = false;

double* fd() { return trfdyn.w; }

// Restarts the amplitude ranges at the ray z. The maxima are zeroed before wmaxmin so that nothing
// of an earlier run survives, and the minima are then set equal to them, which makes each range a
// single point that tracking can widen.
void clear_max_then_start(const double* z) {
  fd()[kWxmax] = fd()[kWymax] = fd()[kWxymax] = 0.0;
  wmaxmin(z);
  fd()[kWxmin] = fd()[kWxmax];
  fd()[kWymin] = fd()[kWymax];
  fd()[kWxymin] = fd()[kWxymax];
}

// The result is true in every case, so that a caller can join it to its test with && and leave the
// command in one statement.
bool refuse(const char* attr, const char* rule) {
  aafail("TRINIC", std::string("Value of ") + attr + " " + rule + " --- command refused.");
  return true;
}

}  // namespace

void trinicmd() {
  const int32_t lcmd = refer[kRfCmd];
  const int n = IQ(lcmd + kCmNval);
  // Caps the last attribute to fetch at the number of values in the bank. With n = 4 only
  // attributes 1 to 4 are read and v[4] to v[11] keep their zeros.
  auto upto = [n](int k) { return n < k ? n : k; };
  double v[12] = {0};
  utgflt(lcmd, 1, upto(12), v);
  int32_t types[100] = {0};
  utgtyp(lcmd, types);
  // These defaults stand for attributes beyond the end of the command bank, since each fetch below
  // is made only when n reaches its number.
  double turnsv = 64.0, step = 0.05, chk = 0.0, fmin = 0.1, d0 = 1e-7;
  bool fastune = false, damp = false, quantum = false, cnt = false, orbit = true;
  if (n >= 13) utgflt(lcmd, 13, 13, &turnsv);
  if (n >= 14) utgflt(lcmd, 14, 14, &step);
  if (n >= 15) utgflt(lcmd, 15, 15, &chk);
  if (n >= 16) utgflt(lcmd, 16, 16, &fmin);
  if (n >= 17) utglog(lcmd, 17, 17, &fastune);
  if (n >= 18) utgflt(lcmd, 18, 18, &d0);
  // Attribute 18 serves twice: giving it a value at all switches the Lyapunov analysis on, and the
  // value itself is the initial separation D0.
  const bool lyap = n >= 18 && types[17] != 0;
  if (n >= 19) utglog(lcmd, 19, 19, &damp);
  if (n >= 20) utglog(lcmd, 20, 20, &quantum);
  if (n >= 21) utglog(lcmd, 21, 21, &cnt);
  aafill(trcdyn.c[0], 16, "TRANSPORT");
  aafill(trcdyn.c[1], 16, "");
  if (n >= 22) utgnam(lcmd, 22, 22, trcdyn.c[0]);
  if (n >= 23) utgnam(lcmd, 23, 23, trcdyn.c[1]);
  if (n >= 24) utglog(lcmd, 24, 24, &orbit);
  // The work areas take up to 5 doubles a turn: more turns than the store
  // can hold are refused below.
  const bool huge = !(turnsv < kStoreWords / 10.0);
  // Settings under which the search would never end or divide by zero; they
  // never reach the records, so a later DYNAP keeps the last good settings.
  if (!(step > 0.0 && step < 1.0) && refuse("STEP", "outside (0, 1)")) return;
  // The comparison is negated so that a NaN, which fails every ordering test, is refused too. The
  // other range checks are written the same way.
  if (!(fmin > 0.0) && refuse("FRACMIN", "not above 0")) return;
  // CHKBELOW must stay below 1 because trdynrun takes the logarithm of 1 - CHKBELOW to count its
  // check runs.
  if (!(chk >= 0.0 && chk < 1.0) && refuse("CHKBELOW", "outside [0, 1)")) return;
  // A zero separation matters only with the Lyapunov analysis on, as no twin particle is started
  // otherwise.
  if (lyap && d0 == 0.0 && refuse("D0", "zero")) return;
  if (huge && refuse("TURNS", "beyond what the store holds")) return;
  if (!(turnsv >= 1.0) && refuse("TURNS", "below 1")) return;
  tridyn.w[kIdTurns] = int32_t(turnsv);
  fd()[kStep] = step;
  fd()[kChk] = chk;
  fd()[kFracmin] = fmin;
  fd()[kD0] = d0;
  trldyn.w[kLdFastune] = fastune;
  trldyn.w[kLdLyap] = lyap;
  trldyn.w[kLdOrbit] = orbit;
  trkflg.w[kTfDamp] = damp;
  trkflg.w[kTfQuantum] = quantum;
  cont = cnt;
  beaaux.w[kBaDeltap] = trkdp.dp;
  // This has to come before the start is computed, which needs the eigenvectors in troptc and the
  // closed orbit in optic0.
  trbegn(0, orbit);
  if (status.w[kStErr] != 0) return;
  double a[3], b[3];
  constexpr double kTwoPi = 6.283185307179586;
  // Attributes 7 to 12 are three pairs of amplitude and phase, the phase in units of 2 pi. An
  // amplitude of 2 with phase 0.25 gives a = 0 and b = -2.
  for (int m = 0; m < 3; ++m) {
    a[m] = v[6 + 2 * m] * std::cos(kTwoPi * v[7 + 2 * m]);
    b[m] = -v[6 + 2 * m] * std::sin(kTwoPi * v[7 + 2 * m]);
  }
  const double eps[3] = {beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt]};
  // Each mode contributes through its own pair of eigenvector columns, six words per column: for k
  // = 0 and m = 1 these are words 12 and 18 of troptc. The sum is added to the absolute
  // coordinates, so both forms of input may be mixed.
  for (int k = 0; k < 6; ++k) {
    double sum = 0.0;
    for (int m = 0; m < 3; ++m)
      sum += trseps(eps[m]) *
             (troptc.w[k + 6 * (2 * m)] * a[m] + troptc.w[k + 6 * (2 * m + 1)] * b[m]);
    fd()[kStart + k] = v[k] + sum;
  }
  bool absol = false, norm = false;
  for (int k = 0; k < 6 && k < n; ++k) absol = absol || types[k] != 0;
  for (int k = 6; k < 12 && k < n; ++k) norm = norm || types[k] != 0;
  if (absol && norm)
    trmsg2(2, "START", "Absolute and normalized coordinates given,", "Superposition used.");
  // The end coordinates of the last search are kept relative to the closed orbit, as the start is,
  // so they can be added directly.
  if (cont)
    for (int k = 0; k < 6; ++k) fd()[kStart + k] += fd()[kEnd + k];
  double z[6];
  // The stored start is a deviation from the closed orbit, while wmaxmin is given the full
  // coordinates.
  for (int k = 0; k < 6; ++k) z[k] = optic0.w[kOwX + k] + fd()[kStart + k];
  clear_max_then_start(z);
  // Kept separately because every main run of the search resets the maxima. These are the
  // amplitudes at fraction 1.
  fd()[kWxstart] = fd()[kWxmax];
  fd()[kWystart] = fd()[kWymax];
  fd()[kWxystart] = fd()[kWxymax];
  // A start whose amplitude overflows the reals overflows in the first
  // element at every fraction: its search would publish NaN.
  if (!std::isfinite(fd()[kWxystart])) {
    aafail("TRINIC", "Start amplitude beyond the range of reals --- command refused.");
    return;
  }
  const int u = zunit.w[kZuPrint];
  fio::write(u,
             "(' '/' Initial conditions w.r.t. closed orbit',"
             "' for dynamic aperture search'/"
             "' XSTART =',t10,f14.12,t36,'PXSTART =',f14.12/"
             "' YSTART =',t10,f14.12,t36,'PYSTART =',f14.12/"
             "' TSTART =',t10,f14.12,t36,'PTSTART =',f14.12/"
             "' Tracking over:',t17,'TURNS =',i7,t36,'FRACMIN =',f14.12/"
             "' Fractional step for downward search:',t39,'STEP =',f14.12/"
             "' Stability analysis below dynap:',t35,'CHKBELOW =',f14.12)",
             {fd()[kStart], fd()[kStart + 1], fd()[kStart + 2], fd()[kStart + 3], fd()[kStart + 4],
              fd()[kStart + 5], tridyn.w[kIdTurns], fmin, step, chk});
  fio::write(u,
             "(' FASTUNE = ',l1, ', LYAPUNOV = ',l1,', DAMPING = ',l1,"
             "', QUANTUM = ',l1,', CONTINUE = ',l1)",
             {fastune, lyap, damp, quantum, cnt});
  fio::write(u, "(' METHOD = ',a,', TABLE = ',a)",
             {std::string_view(trcdyn.c[0], 16), std::string_view(trcdyn.c[1], 16)});
  for (int k = 0; k < 6; ++k) aasetp(kStartNames[k], fd()[kStart + k]);
  aasetp("TURNS", double(tridyn.w[kIdTurns]));
  aasetp("STEP", step);
  aasetp("CHKBELOW", chk);
  aasetp("FRACMIN", fmin);
  aasetp("WXSTART", fd()[kWxstart]);
  aasetp("WYSTART", fd()[kWystart]);
  aasetp("WXYSTART", fd()[kWxystart]);
  aasetp("D0", d0);
  // Set last, so that a first DYNAPSTART that fails on the way leaves DYNAP refused.
  trkflg.w[kTfDynDone] = true;
}

void trdyncmd() {
  if (!trkflg.w[kTfDynDone]) {
    aafail("DYNAP", "Requires a \"DYNAPSTART\" command.");
    return;
  }
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate];
  stflag.w[kSfDamp] = trkflg.w[kTfDamp];
  stflag.w[kSfQuantum] = trkflg.w[kTfQuantum];
  beaaux.w[kBaDeltap] = trkdp.dp;
  // The orbit and eigenvectors are computed again rather than taken over from DYNAPSTART, since
  // other commands may have run in between.
  trbegn(0, trldyn.w[kLdOrbit]);
  // No search on an orbit or eigenvectors the set-up could not provide.
  if (status.w[kStErr] != 0) return;
  trdynrun();
  const int u = zunit.w[kZuPrint];
  const double f = fd()[kFrac];
  fio::write(u,
             "(' '/' Fractional dynamic aperture:',"
             "t34,'DYNAPFRAC =',f14.12/"
             "'BEGIN X =',t10,f14.12,t41,'PX =',f14.12/"
             "'      Y =',t10,f14.12,t41,'PY =',f14.12/"
             "'      T =',t10,f14.12,t41,'PT =',f14.12/"
             "' Fractional step for downward search:',t39,'STEP =',f14.12/"
             "'END   X =',t10,f14.12,t41,'PX =',f14.12/"
             "'      Y =',t10,f14.12,t41,'PY =',f14.12/"
             "'      T =',t10,f14.12,t41,'PT =',f14.12/"
             "' Survival over:',t17,'TURNS =',i7,t38,'SMEAR =', f14.12/"
             "' WXYMIN =',t10,f14.12,t37,'WXYMAX =',f14.12)",
             {f, f * fd()[kStart], f * fd()[kStart + 1], f * fd()[kStart + 2], f * fd()[kStart + 3],
              fd()[kStart + 4], fd()[kStart + 5], fd()[kStep], fd()[kEnd], fd()[kEnd + 1],
              fd()[kEnd + 2], fd()[kEnd + 3], fd()[kEnd + 4], fd()[kEnd + 5], tridyn.w[kIdDone],
              fd()[kSmear], fd()[kWxymin], fd()[kWxymax]});
  if (trldyn.w[kLdFastune])
    fio::write(u,
               "(' Fast tune determination:  DTUNE =',f14.12/"
               "'   TUNX =',t10,f14.12,t39,'TUNY =',f14.12)",
               {fd()[kDtune], fd()[kTunx], fd()[kTuny]});
  if (trldyn.w[kLdLyap])
    fio::write(u, "(' Interpolated Lyapunov exponent:  LYAPUNOV =',f14.12)", {fd()[kLyap]});
  aasetp("DYNAPFRAC", f);
  // Replaces the requested number of turns that DYNAPSTART published under this name. The request
  // itself stays in tridyn, so a repeated DYNAP still tracks the full number.
  aasetp("TURNS", double(tridyn.w[kIdDone]));
  for (int k = 0; k < 6; ++k) aasetp(kEndNames[k], fd()[kEnd + k]);
  aasetp("WXMIN", fd()[kWxmin]);
  aasetp("WXMAX", fd()[kWxmax]);
  aasetp("WYMIN", fd()[kWymin]);
  aasetp("WYMAX", fd()[kWymax]);
  aasetp("WXYMIN", fd()[kWxymin]);
  aasetp("WXYMAX", fd()[kWxymax]);
  aasetp("SMEAR", fd()[kSmear]);
  // With FASTUNE off the tune words are not computed by this search, so the parameters are left
  // alone.
  if (trldyn.w[kLdFastune]) {
    aasetp("TUNX", fd()[kTunx]);
    aasetp("TUNY", fd()[kTuny]);
    aasetp("DTUNE", fd()[kDtune]);
  }
  if (trldyn.w[kLdLyap]) aasetp("LYAPUNOV", fd()[kLyap]);
}

void trdynrun() {
  // Matching calls this routine directly, so it creates the link area itself when none exists yet
  // and repeats the DYNAPSTART check.
  if (trlink.base == 0) {
    trlink = mzlink(0, "/TRLINK/", 6, 10);
  }
  // Without the settings of a DYNAPSTART there is nothing to search.
  if (!trkflg.w[kTfDynDone]) {
    aafail("DYNAP", "Requires a \"DYNAPSTART\" command.");
    return;
  }
  // Each name fills 16 characters, and its position in the table gives the method number, 1 to 3;
  // 0 means no match.
  static const char kMethods[] = "TRANSPORT       LIE3            LIE4            ";
  int method = 0;
  const std::string_view given = aatrim(trcdyn.c[0], 16);
  utlook(given, kMethods, 3, method);
  if (method == 0) {
    aawarn("TRRUN", "Unknown method \"" + std::string(given) + "\" --- \"TRANSPORT\" assumed.");
    method = 1;
  }
  TrElement routine = ttelem;
  // Order 3 serves TRANSPORT and LIE3; only LIE4 with its element routine set raises it to 4.
  int order = 3;
  if (method >= 2 && trlmel != nullptr) {
    routine = trlmel;
    order = method == 2 ? 3 : 4;
  }
  const int nturn = tridyn.w[kIdTurns] < 1 ? 1 : tridyn.w[kIdTurns];
  const int32_t top = wstack.top;
  int need = 0;
  // Sizes count doubles: four columns of nturn for x, px, y and py, then one for the twin's
  // distance. With both options on, 100 turns need 500.
  if (trldyn.w[kLdFastune]) need += 4 * nturn;
  if (trldyn.w[kLdLyap]) need += nturn;
  wsneed(top + need + 1);
  wstack.top = top + need;
  double* area = reinterpret_cast<double*>(&IQ(2 * top + 1));
  // Gives trexec valid addresses for the options that are off.
  double dummy[2] = {0.0, 0.0};
  double* fast = trldyn.w[kLdFastune] ? area : dummy;
  double* lyap = trldyn.w[kLdLyap] ? area + (trldyn.w[kLdFastune] ? 4 * nturn : 0) : dummy + 1;
  trkflg.w[kTfDynap] = true;
  // Inside the tracking mode the ray count belongs to the mode's rays
  // (TNUM, TRAK): the search's own slot count holds only while it runs.
  const int32_t mode_count = trkint.w[kTkCount];
  trkint.w[kTkUnit] = 0;
  trkint.w[kTkPrint] = 0;
  const double chk = fd()[kChk], step = fd()[kStep];
  // Number of downward steps that stay within CHKBELOW of the surviving amplitude. With 0.2 and
  // STEP 0.05 the ratio is 0.2231 / 0.0513 = 4.35, so 4 checks are made, the lowest at 0.8145 of
  // it. CHKBELOW 0 gives none.
  const int nbelow = int(std::log(1.0 - chk) / std::log(1.0 - step));
  fd()[kFrac] = 1.0;
  for (int k = 0; k < 6; ++k) aagetp(kStartNames[k], fd()[kStart + k]);
  // Records the closed-orbit beam-beam kicks that ttbb subtracts, so it must precede the first
  // trexec.
  if (!optlog.w[kOptBbKick]) bbstore();
  const bool coray = bealog.w[kBlRadiate] && !trkflg.w[kTfDamp];
  // nt is both the particle's slot, counted from 1, and the number of rays without the twin. The
  // array below has room for orbit ray, particle and twin.
  const int nt = coray ? 2 : 1;
  const double* orb = &optic0.w[kOwX];
  const double* st = &fd()[kStart];
  double rays[18];
  int32_t numbers[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    // Main run at the fraction DYNAPFRAC (t and pt unscaled).
    const double f = fd()[kFrac];
    std::memcpy(rays, orb, 6 * sizeof(double));
    double* p = rays + 6 * (nt - 1);
    for (int k = 0; k < 6; ++k) p[k] = orb[k] + (k < 4 ? f * st[k] : st[k]);
    // The order matters: with nt = 1 both lines address the same element, and the particle's
    // number must win.
    numbers[0] = 0;
    numbers[nt - 1] = 1;
    count = nt;
    if (trldyn.w[kLdLyap]) {
      // The twin takes the slot after the particle and starts displaced by D0 in x alone.
      std::memcpy(p + 6, p, 6 * sizeof(double));
      p[6] += fd()[kD0];
      numbers[nt] = 2;
      count = nt + 1;
    }
    // Each try starts fresh ranges, so a lost try adds nothing to the smear of the one that
    // survives.
    clear_max_then_start(p);
    trkint.w[kTkCount] = count;
    if (aatrim(trcdyn.c[1], 16) != " ") trtbop(orb, troptc.w, trcdyn.c[1], nturn, count);
    trkflg.w[kTfCheck] = false;
    trexec(routine, order, nturn, rays, numbers, count, fast, lyap);
    // No ray left means the try failed. The bound is tested before lowering, so the last try may
    // lie below FRACMIN: with STEP 0.5 and FRACMIN 0.3 the fractions are 1, 0.5 and 0.25, and the
    // search then ends even if that one is lost.
    if (count == 0 && fd()[kFrac] > fd()[kFracmin]) {
      fd()[kFrac] *= 1.0 - step;
      continue;
    }
    const double den = fd()[kWxymax] + fd()[kWxymin];
    // Spread of the amplitude over its mean: a maximum of 1.2 and a minimum of 0.8 give 2 * 0.4 /
    // 2 = 0.4. A particle without amplitude gets 0 instead of a division by zero.
    fd()[kSmear] = den != 0.0 ? 2.0 * (fd()[kWxymax] - fd()[kWxymin]) / den : 0.0;
    // Must be read here, because p points into rays and the check runs below overwrite it.
    for (int k = 0; k < 6; ++k) fd()[kEnd + k] = p[k] - orb[k];
    bool restart = false;
    if (tridyn.w[kIdDone] == nturn && nbelow != 0 && fd()[kFrac] > fd()[kFracmin]) {
      const int survived = tridyn.w[kIdDone];
      // The ranges, tunes and Lyapunov exponent reported at the end belong to the main run, so the
      // runs below it only track.
      trkflg.w[kTfCheck] = true;
      double frac = fd()[kFrac];
      for (int c = 0; c < nbelow; ++c) {
        int cnt = nt;
        frac *= 1.0 - step;
        std::memcpy(rays, orb, 6 * sizeof(double));
        for (int k = 0; k < 6; ++k) p[k] = orb[k] + frac * st[k];
        numbers[0] = 0;
        numbers[nt - 1] = 1;
        trexec(routine, order, nturn, rays, numbers, cnt, fast, lyap);
        if (cnt == 0) {
          // A loss below a surviving amplitude discards that result, and the main run resumes one
          // step under the lost fraction. With STEP 0.05, survival at 1 and loss at 0.95 restart
          // it at 0.9025.
          fd()[kFrac] = frac * (1.0 - step);
          restart = true;
          break;
        }
      }
      // trexec stores its own turn count on each check run, so the main run's count is put back
      // for the report.
      tridyn.w[kIdDone] = survived;
      if (restart) continue;
    }
    break;
  }
  trkint.w[kTkCount] = mode_count;
  const int ns = tridyn.w[kIdDone];
  if (trldyn.w[kLdFastune]) {
    // The limit picks the estimator, windowed above 64 turns, and m is the sample length. For 128
    // surviving turns the whole sample is windowed, but its halves of 64 use the plain one.
    auto tune = [nturn](const double* x, const double* px, int m, int limit) {
      return limit > 64 ? tuneabt2(x, px, m) : tuneabt(x, px, m);
    };
    fd()[kTunx] = tune(fast, fast + nturn, ns, nturn);
    fd()[kTuny] = tune(fast + 2 * nturn, fast + 3 * nturn, ns, nturn);
    // DTUNE compares the tunes of two equal halves. With 101 turns h is 50, the second half starts
    // at index 50 and the last turn is unused.
    const int h = ns / 2;
    const double x1 = tune(fast, fast + nturn, h, h);
    const double y1 = tune(fast + 2 * nturn, fast + 3 * nturn, h, h);
    const double x2 = tune(fast + h, fast + nturn + h, h, h);
    const double y2 = tune(fast + 2 * nturn + h, fast + 3 * nturn + h, h, h);
    // Distance between the two points in the tune plane: shifts of 0.003 and 0.004 give 0.005.
    fd()[kDtune] = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  }
  if (trldyn.w[kLdLyap]) fd()[kLyap] = fitlyap(lyap, ns);
  if (trlink[kTlTable] != 0) trtbcl(trlink[kTlTable]);
  // Releases the per-turn area, so the tune and Lyapunov fits have to be finished before this.
  wstack.top = top;
  trkflg.w[kTfDynap] = false;
}
