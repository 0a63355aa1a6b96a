// The tracking process: the dispatcher trmain with its mode checks, TRACK
// (trtrkcmd), the end of tracking (trend), START (trstrt), TSAVE (trsave)
// and the set-up trbegn shared with the dynamic-aperture commands. Owns the
// tracking records and the ray banks TNUM and TRAK (held by trlink words 1
// and 2, booked by START, dropped by the end of the mode).
#include "track/tr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/ladeig.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "track/trint.h"

// Coordinates and setup pass between commands through these records. trtrkcmd sets the flags and
// momentum, then trbegn fills optic0 with the reference orbit and troptc with the eigenvectors.
// trstrt needs both to turn START values into a ray, and trsave subtracts the same orbit again.
// Each ray occupies one slot in two parallel banks, coordinates in TRAK and number in TNUM, so
// both must grow together. trend drops the banks, and trmain then clears the mode so that a new
// TRACK is accepted.
LinkArea trlink;
Trkint trkint;
Trkflg trkflg;
Trkchr trkchr;
Trktim trktim;
Troptc troptc;
Turns turns;
Trfdyn trfdyn;
Tridyn tridyn;
Trldyn trldyn;
Trcdyn trcdyn;
Parvec parvec;
Trkdp trkdp;
TrElement trlmel = nullptr;

namespace {

// Stored in the status record once TRACK succeeds. trmain compares it with the ipr of later
// subcommands, so it must equal the process number those commands carry.
constexpr int kProcess = 18;

// The two message rows are handed over as one block with a stride of 120, so they must stay
// contiguous and 120 characters wide.
void fail2(std::string_view rout, std::string_view a, std::string_view b) {
  aafill(message.l[0], 120, a);
  aafill(message.l[1], 120, b);
  aafail(rout, 2, &message.l[0][0], 120);
}

}  // namespace

void trmsg2(int kind, std::string_view rout, std::string_view a, std::string_view b) {
  aafill(message.l[0], 120, a);
  aafill(message.l[1], 120, b);
  if (kind == 0)
    aafail(rout, 2, &message.l[0][0], 120);
  else if (kind == 1)
    aawarn(rout, 2, &message.l[0][0], 120);
  else
    rdwarn(rout, 2, &message.l[0][0], 120);
}

void trmain(int ipr, int isp) {
  aafill(trkchr.c, 32, "Tracking");
  // The link area is set up on the first call only, before any command can store a bank address in
  // it.
  if (trlink.base == 0) {
    trlink = mzlink(0, "/TRLINK/", 6, 10);
    trkflg.w[kTfDynDone] = false;
  }
  // Codes above 20 leave here, ahead of the mode checks and with kTfDynap untouched.
  if (isp > 20) {
    if (isp == 21)
      trinicmd();
    else if (isp == 22)
      trdyncmd();
    else
      usercm(ipr, isp);
    return;
  }
  // trexec and trturn test this flag: while it is set, observation points are skipped and per-turn
  // amplitudes are computed, so an ordinary RUN must start with it off.
  trkflg.w[kTfDynap] = false;
  // For example, START (isp 5) with no TRACK before it finds mode 0, which differs from ipr, and
  // is refused.
  if (isp >= 2 && status.w[kStMode] != ipr) {
    fail2("TRMAIN", "Cannot run tracking subcommand outside tracking process,",
          "TRACK command required first.");
    return;
  }
  if (isp <= 1 && status.w[kStMode] != 0) {
    fail2("TRMAIN", "Cannot initiate tracking while previous process is not complete,",
          "Enter proper ENDxxxx command first.");
    return;
  }
  // A redefinition inside the process can drop the working line: there is
  // nothing to walk then (RUN takes the range of the line in use).
  if ((isp == 3 || isp == 4 || isp == 8) && refer[kRfLine] == 0) {
    int ierr;
    lnchck("TRMAIN", ierr);
    return;
  }
  switch (isp) {
    case 1:
      trtrkcmd();
      // After a failed TRACK the mode stays 0, so the command can be given again without ending
      // anything first.
      if (status.w[kStErr] == 0) status.w[kStMode] = kProcess;
      break;
    case 2:
      trend();
      status.w[kStMode] = 0;
      break;
    case 3: trrun(); break;
    case 4:
      trmsg2(1, "TRMAIN", "CONTINUE command is now identical to RUN,",
             "Turns will be numbered from 1 to N.");
      trrun();
      break;
    case 5: trstrt(); break;
    case 6: trsave(); break;
    case 7: trnois(); break;
    case 8: trrobs(); break;
    default: usercm(ipr, isp); break;
  }
}

void trtrkcmd() {
  const int32_t lcmd = refer[kRfCmd];
  int32_t types[7] = {0};
  const int n = IQ(lcmd + kCmNval);
  int32_t all[100] = {0};
  utgtyp(lcmd, all);
  // Entries past the attributes present stay 0, which the tests below read as not given.
  for (int k = 0; k < 7 && k < n; ++k) types[k] = all[k];
  if (types[0] != 0) aawarn("TRKCMD", "Attribute \"RFCAVITY\" is ignored.");
  bool f[3] = {false, false, false};
  bool bb = false;
  if (n >= 5) utglog(lcmd, 3, 5, f);
  if (n >= 7) utglog(lcmd, 7, 7, &bb);
  trkflg.w[kTfNoOrbit] = f[0];
  trkflg.w[kTfDamp] = f[1];
  trkflg.w[kTfQuantum] = f[2];
  optlog.w[kOptBbKick] = bb;
  // Without DELTAP the beam is tracked on momentum, not at what an earlier
  // command left behind.
  double dp = 0.0;
  if (types[1] != 0) utgflt(lcmd, 2, 2, &dp);
  trkdp.dp = dp;
  beaaux.w[kBaDeltap] = dp;
  // These flags must be set before trbegn, which runs its orbit search under them.
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate];
  stflag.w[kSfDamp] = trkflg.w[kTfDamp];
  stflag.w[kSfQuantum] = trkflg.w[kTfQuantum];
  trbegn(0, true);
  wstack.top = wstack.reserve = 0;
  trkint.w[kTkUnit] = 0;
  trkint.w[kTkPrint] = 0;
  // With radiation on and damping off, slot 1 is reserved for the closed-orbit ray, which trexec
  // reloads from optic0 before the first turn and after each one. The first START then fills slot
  // 2 with particle number 1; slot 1 keeps number 0, which the listings and TSAVE skip.
  trkint.w[kTkCount] = (stflag.w[kSfRadiate] != 0 && stflag.w[kSfDamp] == 0) ? 1 : 0;
  trkint.w[kTkStarts] = 0;
  if (optlog.w[kOptTrace]) {
    timex(trktim.w[0]);
    aainfo("TRKCMD", fio::sformat("('Begin tracking mode, time = ',f12.3)", {trktim.w[0]}));
  }
}

void trbegn(int iprint, bool forbit) {
  int ierr = 0;
  lnchck("TRACK", ierr);
  if (ierr) return;
  if (!enready("TRACK")) return;
  const int32_t lseq = refer[kRfLine];
  utbeam(lseq, rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm], rngint.w[kRiSuper],
         rngchr.c, rngchr.c + kRcRange);
  if (trkflg.w[kTfNoOrbit] || forbit) {
    // The beam quantities follow the tracked momentum also without the
    // closed-orbit search.
    const double dp = beaaux.w[kBaDeltap];
    enfix();
    enfreq(dp);
  }
  // Without an orbit search the reference orbit is zero, so START values are taken from the axis
  // and TSAVE subtracts nothing.
  if (trkflg.w[kTfNoOrbit]) {
    for (int k = kOwX; k < kOwDx; ++k) optic0.w[k] = 0.0;
    m66one(troptc.w);
    optic0.w[kOwEnergy] = beaflt.w[kBfEnergy];
    return;
  }
  if (!forbit) return;
  const double dp = beaaux.w[kBaDeltap];
  beaaux.w[kBaQx] = beaaux.w[kBaQy] = 0.0;
  // RF and radiation are off only for the twcpin and twcpgo pass. Both are set again before
  // tmclor, also when twcpin fails, so the error return further down leaves them restored.
  stflag.w[kSfRfOn] = 0;
  stflag.w[kSfRadiate] = 0;
  tmrefe(lseq);
  int cerr = 0;
  twcpin(lseq, cerr);
  if (cerr) {
    status.w[kStErr] = 1;
  } else {
    const int32_t streams[2] = {0, 0};
    twcpgo(0, false, false, streams);
  }
  stflag.w[kSfRfOn] = 1;
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate];
  bool eflag = false;
  tmclor(refer[kRfLine], dp, iprint != 0, eflag);
  if (eflag) aafail("TRACK", "Unable to find closed orbit.");
  if (status.w[kStErr] != 0) return;
  // Either routine fills the same troptc arrays, so later code need not know which one ran.
  if (m66sta(maptrn.rt))
    laseig(maptrn.rt, &troptc.w[kTxReal], &troptc.w[kTxImag], troptc.w);
  else
    ladeig(maptrn.rt, &troptc.w[kTxReal], &troptc.w[kTxImag], troptc.w);
}

void trend() {
  wstack.top = wstack.reserve = 0;
  mzwork(0, 0, 0, -1);
  // TNUM and TRAK are single banks, dropped with "."; NOIS and TOBS are chains, and "L" drops
  // every bank linked from the head.
  if (trlink[kTlNum]) mzdrop(0, trlink[kTlNum], ".");
  if (trlink[kTlTrak]) mzdrop(0, trlink[kTlTrak], ".");
  if (trlink[kTlNois]) mzdrop(0, trlink[kTlNois], "L");
  if (trlink[kTlTobs]) mzdrop(0, trlink[kTlTobs], "L");
  if (optlog.w[kOptTrace]) {
    timex(trktim.w[1]);
    trktim.w[2] = trktim.w[1] - trktim.w[0];
    aainfo("TREND", fio::sformat("('End tracking mode, time = ',f12.3,"
                                 "', time for tracking = ',f12.3,' seconds.')",
                                 {trktim.w[1], trktim.w[2]}));
  }
}

void trstrt() {
  const int32_t lcmd = refer[kRfCmd];
  double v[12] = {0};
  const int n = IQ(lcmd + kCmNval);
  utgflt(lcmd, 1, n < 12 ? n : 12, v);
  int32_t all[100] = {0};
  utgtyp(lcmd, all);
  double a[3], b[3];
  constexpr double kTwoPi = 6.283185307179586;
  // Phases are in units of a full turn: amplitude 2 with phase 0.25 gives a = 0 and b = -2. The
  // minus sign matches trptrn, which negates the angle when it prints the phase.
  for (int m = 0; m < 3; ++m) {
    const double amp = v[6 + 2 * m], ph = v[7 + 2 * m];
    a[m] = amp * std::cos(kTwoPi * ph);
    b[m] = -amp * std::sin(kTwoPi * ph);
  }
  const double eps[3] = {beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt]};
  double z[6];
  // Mode m uses columns 2m and 2m+1 of the eigenvector matrix, stored by columns: for m = 1 they
  // begin at words 12 and 18. Closed orbit, direct coordinates and normalized part are simply
  // added.
  for (int k = 0; k < 6; ++k) {
    double sum = 0.0;
    for (int m = 0; m < 3; ++m)
      sum += trseps(eps[m]) *
             (troptc.w[k + 6 * (2 * m)] * a[m] + troptc.w[k + 6 * (2 * m + 1)] * b[m]);
    z[k] = optic0.w[kOwX + k] + v[k] + sum;
  }
  bool absol = false, norm = false;
  // The test looks at type codes, not at values.
  for (int k = 0; k < 6 && k < n; ++k) absol = absol || all[k] != 0;
  for (int k = 6; k < 12 && k < n; ++k) norm = norm || all[k] != 0;
  if (absol && norm)
    trmsg2(2, "TRSTRT", "Absolute and normalized coordinates given,", "Superposition used.");
  if (trlink[kTlTrak] == 0) {
    mzbook(2, trlink[kTlTrak], trlink.at(kTlTrak), 1, "TRAK", 0, 0, kTrakSlot * kTrSlots, 4, 0);
    mzbook(2, trlink[kTlNum], trlink.at(kTlNum), 1, "TNUM", 0, 0, kTrSlots, 2, 0);
  } else if (const int have = IQ(trlink[kTlNum] + kBkNd); trkint.w[kTkCount] >= have) {
    // The banks double: a push copies them, and a fixed step made the
    // copies (and the dead banks they leave) grow with the square of the
    // starts.
    mzpush(0, trlink[kTlTrak], 0, kTrakSlot * have, "I");
    mzpush(0, trlink[kTlNum], 0, have, "I");
  }
  // Slots are reused after losses but numbers are not, because RUN lowers kTkCount to the
  // survivors and leaves kTkStarts alone. If 2 of 5 rays are lost, the next START takes slot 4 and
  // number 6.
  const int slot = ++trkint.w[kTkCount];
  const int number = ++trkint.w[kTkStarts];
  // Read only after the pushes, since mzpush can move a bank and leave an earlier address stale.
  const int32_t lt = trlink[kTlTrak];
  for (int k = 0; k < 6; ++k) QD(lt + kTrakSlot * (slot - 1) + 2 * k + kTrakZ) = z[k];
  IQ(trlink[kTlNum] + slot) = number;
}

void trsave() {
  const int32_t lcmd = refer[kRfCmd];
  char name[80];
  aafill(name, 80, "tsave");
  if (IQ(lcmd + kCmNval) >= 1) utgstr(lcmd, 1, 1, name, 80);
  const int count = trkint.w[kTkCount];
  // Counting numbered rays before flopen means that no file is created when only the closed-orbit
  // ray exists.
  int have = 0;
  for (int k = 1; k <= count && trlink[kTlNum] != 0; ++k)
    if (IQ(trlink[kTlNum] + k) != 0) ++have;
  if (have == 0) {
    aawarn("TRSAVE", "Cannot TSAVE --- no particles available.");
    return;
  }
  int32_t stream = 0, ierr = 0;
  flopen(aatrim(name, 80), "SWFD", 0, 0, stream, ierr);
  if (ierr) return;
  const fio::Format& f = fio::format(
      "('! Particle number ',i6,':'/"
      "'START, X = ',g20.12,', PX     = ',g20.12,',&'/"
      "'       Y = ',g20.12,', PY     = ',g20.12,',&'/"
      "'       T = ',g20.12,', DELTAP = ',g20.12)");
  // A value whose exponent takes three digits loses its "E" in g20.12
  // ("0.15-119"), which CALL would read as a subtraction: such values are
  // written with the exponent letter kept.
  auto g3 = [](double v) {
    // The lower limit fits the 0.1 to 1 mantissa: 1e-100 is written 0.1E-99 and keeps its letter,
    // while anything smaller needs three exponent digits. A NaN fails both comparisons and also
    // takes the wide form.
    return v != 0.0 && !(std::fabs(v) >= 1e-100 && std::fabs(v) < 9.9999999999995e98);
  };
  int written = 0;
  for (int k = 1; k <= count; ++k) {
    const int32_t number = IQ(trlink[kTlNum] + k);
    if (number == 0) continue;
    // Removing the closed orbit undoes the addition in trstrt, so a START read back under the same
    // orbit restores the ray.
    double d[6];
    for (int i = 0; i < 6; ++i)
      d[i] = double(QD(trlink[kTlTrak] + kTrakSlot * (k - 1) + 2 * i + kTrakZ)) -
             optic0.w[kOwX + i];
    bool wide = false;
    for (int i = 0; i < 6; ++i) wide = wide || g3(d[i]);
    // One wide value is enough to build a format for this ray; its other values keep g20.12.
    if (wide) {
      const char* e[6];
      for (int i = 0; i < 6; ++i) e[i] = g3(d[i]) ? "e20.12e3" : "g20.12";
      const std::string fw = std::string("('! Particle number ',i6,':'/'START, X = ',") + e[0] +
                             ",', PX     = '," + e[1] + ",',&'/'       Y = '," + e[2] +
                             ",', PY     = '," + e[3] + ",',&'/'       T = '," + e[4] +
                             ",', DELTAP = '," + e[5] + ")";
      fio::write(stream, fw, {number, d[0], d[1], d[2], d[3], d[4], d[5]});
    } else {
      fio::write(stream, f, {number, d[0], d[1], d[2], d[3], d[4], d[5]});
    }
    ++written;
  }
  fio::write(stream, "('RETURN')");
  char fname[80];
  // The name is fetched while the stream is still open, for the message after closing.
  flname(stream, fname, 80);
  flclos(stream, ierr);
  if (ierr) return;
  aainfo("TRSAVE",
         fio::sformat("(i5,' particles written on file: ',a)", {written, aatrim(fname, 80)}));
}
