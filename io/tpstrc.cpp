// Structure-file records: tphead, tpelem, tpstrc. Values come from the
// current element (refer word 7) through the typed getters, its corrector
// bank (refer word 5) and its field-error bank (refer word 9); factors from
// beaaux.
#include "io/tp.h"

#include "io/fl.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// Attribute k (2..) of element le as a double; 0 when not set.
double av(int32_t le, int k) {
  // A null bank and an index past the bank's value count both give 0 without calling the getter,
  // so callers can read attributes without first checking how many values the bank has.
  if (le == 0 || k > IQ(le + kCmNval)) return 0;
  double v = 0;
  utgflt(le, k, k, &v);
  return v;
}

// Logical flag k: the first value word of its cell.
bool flag(int32_t le, int k) {
  // Cells are 7 words long with the value from word 3, so flag k is at word 7k+3: word 31 for k =
  // 4.
  return le && k <= IQ(le + kCmNval) && IQ(le + kCmCell * k + kCmVal) != 0;
}

// The factor is kBaSign of beaaux when the flag is set and 1 otherwise, so callers can multiply by
// it unconditionally.
double sfac(int32_t le, int k) { return flag(le, k) ? beaaux.w[kBaSign] : 1.0; }
double fn(int n) { return enordfac(beaaux, n); }
double cf(int isp) { return enelfac(beaaux, isp); }

// The keyword's first four characters.
std::string_view keyname(int32_t le, char* buf) {
  // With le = 0 the buffer stays blank and the key is four spaces. The returned view points into
  // buf, which must therefore outlive it.
  std::memset(buf, ' ', 16);
  if (le) diname(kDirKey, IQ(LQ(le + kBkUp) + 2), buf);
  return std::string_view(buf, 4);
}

// Corrector values c1, c2 of the position (0 without a bank).
void corr(double& c1, double& c2) {
  c1 = c2 = 0;
  int32_t lc = refer[kRfCorr];
  if (lc) {
    // A double takes two data words, so the values start at words 1 and 3.
    c1 = QD(lc + 1);
    c2 = QD(lc + 3);
  }
}

// Field errors e[1..n] (doubles) of the position; count of doubles read.
int ferr(double* e, int maxn) {
  // Clears e[0] to e[maxn], so the caller's array needs maxn + 1 doubles. Entries the bank does
  // not hold read as 0.
  for (int i = 0; i <= maxn; ++i) e[i] = 0;
  int32_t lf = refer[kRfField];
  if (lf == 0) return 0;
  int n = IQ(lf + kBkNd) / 2;
  if (n > maxn) n = maxn;
  for (int i = 1; i <= n; ++i) e[i] = QD(lf + 2 * i - 1);
  return n;
}

}  // namespace

void tphead(int stream, std::string_view command) {
  int32_t ls = refer[kRfLine];
  // The count starts at 1 for the INITIAL record, which precedes the element records: 10 element
  // positions in the range give 11.
  int n = 1, super = 0;
  bool symm = false;
  if (ls) {
    int32_t lflg = LQ(ls - kSqFlg);
    for (int i = IQ(ls + kSqFirst); i <= IQ(ls + kSqLast); ++i)
      if (poscode(IQ(lflg + i)) == kPosElem) ++n;
    super = IQ(ls + kSqSuper);
    symm = IQ(ls + kSqSymm) != 0;
  }
  int32_t job[2];
  jobnam(job);
  fio::write(stream, "(5a8,i8,l8,i8/a80)",
             {std::string_view(header.c + kHdSystem, 8), command,
              std::string_view(header.c + kHdDate, 8), std::string_view(header.c + kHdTime, 8),
              std::string_view(reinterpret_cast<const char*>(job), 8), super, symm, n,
              std::string_view(header.c, 80)});
}

// clang-format off
void tpelem(const char* name, int stream) {
  // Each class places its attributes in fixed slots of a, and one common write prints them; slots
  // a class does not set stay 0. Quadrupole, sextupole and octupole strengths go to a[3], a[4] and
  // a[6], so a reader must know the class to interpret a slot.
  int32_t le = refer[kRfElem];
  double a[10] = {0};  // a[1..9] the record values, a[0] the aperture
  char type[16], kw[16];
  std::memset(type, ' ', 16);
  std::string_view key = keyname(le, kw);
  if (le) {
    utgnam(le, 1, 1, type);
    // The bank index is taken again from refer after the getter call, so the reads below use what
    // that word holds now.
    le = refer[kRfElem];
    int isp = IQ(le + kCmSub);
    double c1, c2;
    switch (isp) {
      case kEcRbend: case kEcSbend: {
        double s = sfac(le, kBnBv);
        a[1] = av(le, kAtL); a[2] = av(le, kBnAngle) * s;
        a[3] = av(le, kBnK1) * fn(1); a[4] = av(le, kBnK2) * fn(2);
        a[0] = av(le, kBnHgap); a[5] = av(le, kBnTilt); a[6] = av(le, kBnE1); a[7] = av(le, kBnE2);
        a[8] = av(le, kBnH1); a[9] = av(le, kBnH2);
        break;
      }
      case kEcGbend:
        a[1] = av(le, kAtL); a[2] = av(le, kBnAngle) * sfac(le, kBnBv); a[3] = av(le, kBnK1);
        a[4] = av(le, kBnK1s); a[5] = av(le, kBnTilt);
        break;
      case kEcQuadrupole:
        a[1] = av(le, kAtL); a[3] = av(le, kPlK) * cf(kEcQuadrupole); a[0] = av(le, kPlAper);
        a[5] = av(le, kPlTilt);
        break;
      case kEcSextupole:
        a[1] = av(le, kAtL); a[4] = av(le, kPlK) * cf(kEcSextupole); a[0] = av(le, kPlAper);
        a[5] = av(le, kPlTilt);
        break;
      case kEcOctupole:
        a[1] = av(le, kAtL); a[0] = av(le, kPlAper); a[5] = av(le, kPlTilt);
        a[6] = av(le, kPlK) * cf(kEcOctupole);
        break;
      case kEcMultipole: {
        bool bv = false;
        if (IQ(le + kCmNval) >= kMuBv) utglog(le, kMuBv, kMuBv, &bv);
        double s = bv ? beaaux.w[kBaSign] : 1.0;
        // Orders 0 to 3 are spread over the slots: strengths in a[2], a[3], a[4], a[6] and tilts
        // in a[5], a[7], a[8], a[9].
        a[1] = av(le, kMuLrad); a[2] = av(le, multkl(0)) * s * fn(0);
        a[3] = av(le, multkl(1)) * fn(1); a[4] = av(le, multkl(2)) * fn(2);
        a[0] = av(le, kMuAper); a[5] = av(le, multtl(0)); a[6] = av(le, multkl(3));
        a[7] = av(le, multtl(1)); a[8] = av(le, multtl(2)); a[9] = av(le, multtl(3));
        break;
      }
      case kEcSolenoid:
        a[1] = av(le, kAtL); a[0] = av(le, kSoAper); a[6] = av(le, kSoKs) * cf(kEcSolenoid);
        break;
      case kEcRfcavity:
        a[1] = av(le, kAtL); a[0] = av(le, kRcAper); a[6] = av(le, kRcFreq);
        a[7] = av(le, kRcVolt); a[8] = av(le, kRcLag); a[9] = av(le, kRcEloss);
        break;
      case kEcElseparator: a[1] = av(le, kAtL); a[5] = av(le, kSeTilt); a[6] = av(le, kSeE); break;
      case kEcSrot: case kEcYrot: a[6] = av(le, kRoAngle); break;
      case kEcHkicker:
        // Corrector values enter both planes: c1 adds to the element's own horizontal kick, while
        // c2 alone forms the vertical one. VKICKER mirrors this.
        corr(c1, c2);
        a[1] = av(le, kAtL); a[5] = (av(le, kKcKick) + c1) * sfac(le, kKcBv);
        a[6] = c2 * sfac(le, kKcBv);
        break;
      case kEcKicker:
        corr(c1, c2);
        a[1] = av(le, kAtL); a[5] = (av(le, kKcHkick) + c1) * sfac(le, kKcBvBoth);
        a[6] = (av(le, kKcVkick) + c2) * sfac(le, kKcBvBoth);
        break;
      case kEcVkicker:
        corr(c1, c2);
        a[1] = av(le, kAtL); a[5] = c1 * sfac(le, kKcBv);
        a[6] = (av(le, kKcKick) + c2) * sfac(le, kKcBv);
        break;
      case kEcEcollimator: case kEcRcollimator:
        a[1] = av(le, kAtL); a[5] = av(le, kCoXsize); a[6] = av(le, kCoYsize); break;
      case kEcLcavity:
        a[1] = av(le, kAtL); a[0] = av(le, kLcAper); a[6] = av(le, kLcFreq);
        a[7] = av(le, kLcDeltae); a[8] = av(le, kLcLag); a[9] = av(le, kLcEloss);
        break;
      case kEcMatrix: case kEcBeambeam: case kEcLump: case kEcMarker: break;
      default:
        // Codes 28 to 40 keep length 0. Other classes that reach here, such as DRIFT (1) or
        // INSTRUMENT (24), write their length alone.
        if (isp < kEcIdent1 || isp > kEcUserLast) a[1] = av(le, kAtL);
        break;
    }
  }
  char nm[16];
  // Exactly 16 characters are copied, so name must be blank-padded to that length. Without a
  // current element it is ignored and INITIAL is written.
  std::memcpy(nm, le ? name : "INITIAL         ", 16);
  fio::write(stream, "(a4,a16,f12.6,1p,4e16.9,1x,a16,1x,e16.9/5e16.9)",
             {key, std::string_view(nm, 16), a[1], a[2], a[3], a[4], a[0],
              std::string_view(type, 16), beaflt.w[kBfEnergy], a[5], a[6], a[7], a[8], a[9]});
}

// A multipole writes a short head line followed by its normal and skew components; other classes
// write one fixed record of nine values. Errors and correctors are added in here, unlike tpelem,
// which uses correctors but no field errors. order matters for multipoles only.
void tpstrc(const char* name, int stream, int order) {
  int32_t le = refer[kRfElem];
  char kw[16];
  std::string_view key = keyname(le, kw);
  double a[10] = {0};
  if (le && IQ(le + kCmSub) == kEcMultipole) {
    // Multipole: strengths of orders 0 to 9 only; orders above come from
    // the field errors alone.
    int n = order < 0 ? 0 : order > 20 ? 20 : order;
    bool bv = false;
    if (IQ(le + kCmNval) >= kMuBv) utglog(le, kMuBv, kMuBv, &bv);
    le = refer[kRfElem];
    double k0 = av(le, multkl(0)) * (bv ? beaaux.w[kBaSign] : 1.0), t0 = av(le, multtl(0));
    // The order 0 strength is split by its tilt into two components. The last field n tells a
    // reader that n + 1 normal and n + 1 skew values follow.
    fio::write(stream, "(a4,a16,f12.6,1p,2e16.9,i16)",
               {key, std::string_view(name, 16), 0.0, k0 * std::cos(t0), k0 * std::sin(t0), n});
    double f[44] = {0}, e[84] = {0};
    int nv = IQ(le + kCmNval);
    // Reading stops at the tilt of the highest order wanted, or earlier if the bank has fewer
    // values; f stays 0 beyond that.
    int top = multtl(n < kMultMaxOrder ? n : kMultMaxOrder);
    if (top > nv) top = nv;
    // f[2 k + 1], f[2 k + 2]: K(k)L, T(k).
    for (int k = multkl(0); k <= top; ++k) f[k - 2] = av(refer[kRfElem], k);
    int32_t lf = refer[kRfField];
    if (lf) {
      int m = IQ(lf + kBkNd) / 2;
      // Orders 0 to n need n + 1 pairs of errors, so at most 2n + 2 doubles are taken: 8 for n =
      // 3. With n at most 20 this is 42, within e.
      if (m > 2 * n + 2) m = 2 * n + 2;
      for (int i = 1; i <= m; ++i) e[i] = QD(lf + 2 * i - 1);
    }
    double b[21], s[21];
    for (int k = 0; k <= n; ++k) {
      // Order 0 is left out because the head line already carries it, so b[0] and s[0] hold field
      // errors only. For k = 1 with strength 0.5 and tilt pi/4, ang is -pi/2: b[1] gets e[3] + 0
      // and s[1] gets e[4] - 0.5.
      double v = k > 0 ? f[2 * k + 1] : 0, ang = -(k + 1) * f[2 * k + 2];
      b[k] = e[2 * k + 1] + v * std::cos(ang);
      s[k] = e[2 * k + 2] + v * std::sin(ang);
    }
    // Five values go on a line, so n = 20 gives 21 values on five lines. The skew values start on
    // a new line.
    fio::write(stream, "(1p,5e16.9)", {fio::arr(b, n + 1)});
    fio::write(stream, "(1p,5e16.9)", {fio::arr(s, n + 1)});
    return;
  }
  if (le) {
    int isp = IQ(le + kCmSub);
    double e[13];
    bool has = refer[kRfField] != 0;
    double l = av(le, kAtL);
    double c1, c2;
    switch (isp) {
      case kEcRbend: case kEcSbend: {
        ferr(e, 12);
        // Errors are held integrated over the length and divided by l to match K1 and K2: e[3] =
        // 0.002 with l = 0.5 adds 0.004. At zero length no error is added, which also avoids
        // dividing by 0.
        bool add = has && l != 0;
        double s = sfac(le, kBnBv);
        a[1] = l; a[2] = (av(le, kBnAngle) + (add ? e[1] : 0)) * s;
        a[3] = (av(le, kBnK1) + (add ? e[3] / l : 0)) * fn(1);
        a[4] = (av(le, kBnK2) + (add ? e[5] / l : 0)) * fn(2);
        a[5] = av(le, kBnTilt); a[6] = av(le, kBnE1); a[7] = av(le, kBnE2); a[8] = av(le, kBnH1);
        a[9] = av(le, kBnH2);
        break;
      }
      case kEcGbend: {
        ferr(e, 8);
        bool add = has && l != 0;
        a[1] = l; a[2] = av(le, kBnAngle) + (add ? e[1] : 0);
        a[3] = av(le, kBnK1) + (add ? e[3] / l : 0); a[4] = av(le, kBnK1s) + (add ? e[4] / l : 0);
        a[5] = av(le, kBnTilt);
        break;
      }
      case kEcQuadrupole: case kEcSextupole: case kEcOctupole: {
        ferr(e, 12);
        bool add = has && l != 0;
        int slot = isp == kEcQuadrupole ? 3 : isp == kEcSextupole ? 4 : 6;
        // Errors come in normal and skew pairs by order, so the normal one of order k is e[2k+1]:
        // 3, 5 and 7 for orders 1, 2 and 3.
        int ei = isp == kEcQuadrupole ? 3 : isp == kEcSextupole ? 5 : 7;
        a[1] = l; a[slot] = av(le, kPlK) + (add ? e[ei] / l : 0); a[5] = av(le, kPlTilt);
        break;
      }
      case kEcSolenoid: a[1] = l; a[6] = av(le, kSoKs); break;
      case kEcRfcavity:
        a[1] = l; a[6] = av(le, kRcFreq); a[7] = av(le, kRcVolt); a[8] = av(le, kRcLag); break;
      case kEcElseparator: a[1] = l; a[5] = av(le, kSeTilt); a[6] = av(le, kSeE); break;
      case kEcSrot: case kEcYrot: a[6] = av(le, kRoAngle); break;
      case kEcHkicker: case kEcKicker: case kEcVkicker: {
        ferr(e, 2);
        corr(c1, c2);
        int fl = isp == kEcKicker ? kKcBvBoth : kKcBv;
        double s = sfac(le, fl);
        double kx = isp == kEcVkicker ? 0 : av(le, kKcKick);
        double ky = isp == kEcHkicker ? 0 : isp == kEcKicker ? av(le, kKcVkick) : av(le, kKcKick);
        // Kick errors are added as they stand, with no division by length. ferr has zeroed e, so
        // no test for a bank is needed. The sign applies to the sum of error, corrector and
        // attribute.
        a[1] = l; a[5] = (e[1] + c1 + kx) * s; a[6] = (e[2] + c2 + ky) * s;
        break;
      }
      case kEcEcollimator: case kEcRcollimator:
        a[1] = l; a[2] = av(le, kCoXsize); a[3] = av(le, kCoYsize); break;
      case kEcMatrix: case kEcBeambeam: case kEcLump: case kEcMarker: case kEcLcavity: break;
      default:
        if (isp < kEcIdent1 || isp > kEcUserLast) a[1] = l;
        break;
    }
  }
  char nm[16];
  std::memcpy(nm, le ? name : "INITIAL         ", 16);
  // The length and a[2] to a[4] fill the first line and a[5] to a[9] the second. Aperture, type
  // and energy are not written here, so the layout differs from tpelem's.
  fio::write(stream, "(a4,a16,f12.6,1p,3e16.9/5e16.9)",
             {key, std::string_view(nm, 16), a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]});
}
// clang-format on

void flstrc() {
  int ierr;
  lnchck("STRUCTURE", ierr);
  if (ierr) return;
  int first = 0, last = 0, super = 1;
  bool symm = false;
  utbeam(refer[kRfLine], first, last, symm, super, rngchr.c, rngchr.c + kRcRange);
  rngint.w[kRiFirst] = first;
  rngint.w[kRiLast] = last;
  rngint.w[kRiSuper] = super;
  rnglog.w[kRlSymm] = symm;
  char file[80];
  aafill(file, 80, "structure");
  int32_t lc = refer[kRfCmd];
  utgstr(lc, 1, 1, file, 80);
  int32_t order = 0;
  utgint(refer[kRfCmd], 2, 2, &order);
  // Checked before opening, so a blank name leaves no file behind.
  if (aatrim(file, 80).empty() || aatrim(file, 80) == " ") {
    aawarn("FLSTRC", "File name missing -- no output.");
    return;
  }
  int32_t stream, e;
  flopen(std::string_view(file, 80), "SWFD", 0, 0, stream, e);
  if (e) return;
  tphead(stream, "STRUCTURE");
  // Clearing the current element makes tpstrc write the INITIAL record, which has a blank keyword
  // and zero values. tphead has already counted it.
  refer[kRfElem] = 0;
  tpstrc("INITIAL         ", stream, order);
  double acc = 0;
  fio::write(stream, "(1p,4e16.9/3e16.9)", {0.0, 0.0, 0.0, acc, 0.0, 0.0, 0.0});
  for (int i = first; i <= last; ++i) {
    int32_t flg;
    char name[16];
    int occ, en;
    // Must run before the reads below: the element, and the banks tpstrc uses, are found through
    // refer for this position.
    utelem(refer[kRfLine], i, flg, name, occ, en);
    int32_t le = refer[kRfElem];
    if (le == 0 || poscode(flg) != kPosElem) continue;
    // Added before the position line is written, so acc is the distance at the element's exit:
    // lengths 2.0 and 0.5 give 2.0, then 2.5. Multipoles add nothing, in line with the 0 length
    // tpstrc writes for them.
    if (IQ(le + kCmSub) != kEcMultipole) acc += av(le, kAtL);
    tpstrc(name, stream, order);
    double d[6] = {0};
    int32_t la = refer[kRfAli];
    if (la) {
      int n = IQ(la + kBkNd) / 2;
      // Takes up to six doubles; those a shorter bank lacks stay 0, as do all six without a bank.
      for (int k = 0; k < 6 && k < n; ++k) d[k] = QD(la + 2 * k + kEaDx);
    }
    // The accumulated length sits fourth, between the first three alignment values and the last
    // three.
    fio::write(stream, "(1p,4e16.9/3e16.9)", {d[0], d[1], d[2], acc, d[3], d[4], d[5]});
  }
  char stored[80];
  // The name is fetched while the stream is still open, for use in the message after closing.
  flname(stream, stored, 80);
  flclos(stream, e);
  if (e) return;
  aainfo("SURVEY", "Structure written on file: " + std::string(stored, 80));
}
