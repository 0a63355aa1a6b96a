// Noise and observation points of the tracking mode: NOISE (trnois) books
// a NOIS bank that makes one real element attribute a sum of cosines in
// time, set before every turn (trnset) and restored after the run (trnres);
// the observation-point command (trrobs) books a TOBS bank whose position
// the next RUN records in a table of its own.
//
// NOIS (chain at trlink word 3, newest first; link 1 a copy of the
// variable reference; IDN n terms; doubles): | base | a(n) | f(n) | p(n) |
// TOBS (chain at trlink word 6; link 1 TVAL, link 2 its table; IDN the
// position; text): | table name (4 words) | range text (10 words) |
#include "track/tr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "store/kernel.h"

Trndat trndat;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// NOIS: link 1 the variable reference; data word 1 the base value, then
// a(i), f(i), p(i) at data words 2i + 1, 2(n + i) + 1, 2(2n + i) + 1 (i = 1..n).
constexpr int kNsVref = 1, kNsBase = 1;

// The element and attribute number a NOIS bank names.
void target(int32_t ln, int32_t& le, int& m) {
  const int32_t lv = LQ(ln - kNsVref);
  le = lv ? LQ(lv - kVrRef) : 0;
  m = lv ? IQ(lv + kVrPos) : 0;
}

}  // namespace

void trnois() {
  int32_t lc = refer[kRfCmd];
  int32_t lv = IQ(lc + kCmCell * 1 + kCmType) == 100 ? 0 : LQ(lc - 1);
  if (lv == 0) {
    aafail("TRNOIS", "NOISE command requires a variable.");
    return;
  }
  int32_t lb = LQ(lv - kVrRef);
  if (lb == 0) {
    status.w[kStErr] = 1;
    return;
  }
  if (IQ(lb + kCmProc) != 5) {
    aafail("TRNOIS", "NOISE command must refer to an element.");
    return;
  }
  const int attr = IQ(lv + kVrPos);
  // Only a real value can carry noise.
  const int tc = attr >= 1 && attr <= IQ(lb + kCmNval) ? IQ(lb + kCmCell * attr + kCmType) : 0;
  if (tc < 30 || tc > 39) {
    aafail("TRNOIS", "NOISE variable is not a real value.");
    return;
  }
  int iln = 0, ipr = 0, isp = 0, na = 0;
  kwget(refer[kRfKey], iln, ipr, isp, na);
  int d[3] = {keywdi.dim1[1], keywdi.dim1[2], keywdi.dim1[3]};
  int m = 20;
  for (int k = 0; k < 3; ++k)
    if (d[k] < m) m = d[k];
  const int nv = IQ(lc + kCmNval);
  std::memset(&trndat, 0, sizeof trndat);
  int n = 0;
  for (int i = 1; i <= m; ++i) {
    double a = 0.0, f = 0.0, p = 0.0;
    const int ja = 1 + i, jf = 1 + d[0] + i, jp = 1 + d[0] + d[1] + i;
    if (ja <= nv) utgflt(lc, ja, ja, &a);
    if (jf <= nv) utgflt(lc, jf, jf, &f);
    if (jp <= nv) utgflt(lc, jp, jp, &p);
    lc = refer[kRfCmd];
    if (a == 0.0) continue;
    trndat.w[kNdAmp + n] = a;
    trndat.w[kNdFreq + n] = f;
    trndat.w[kNdPhase + n] = p;
    ++n;
  }
  if (n == 0) return;
  int32_t ln = 0;
  mzbook(2, ln, trlink.at(kTlNois), 1, "NOIS", 1, 1, 6 * n + 2, 4, 0);
  lc = refer[kRfCmd];
  refer[kRfVref] = mzcopy(2, LQ(lc - 1), 2, trlink[kTlNois], -kNsVref, ".");
  exlkvr();
  int32_t le = 0;
  int ma = 0;
  target(trlink[kTlNois], le, ma);
  double base = QD(le + kCmCell * ma + kCmVal);
  if (LQ(le - ma) != 0) {
    rdwarn("TRNOIS", "Parameter depends on other values --- dependence deleted.");
    target(trlink[kTlNois], le, ma);
    utpflt(le, ma, ma, &base);
  }
  ln = trlink[kTlNois];
  IQ(ln + kBkIdn) = n;
  QD(ln + kNsBase) = base;
  for (int i = 0; i < n; ++i) {
    QD(ln + 2 * (1 + i) + 1) = trndat.w[kNdAmp + i];
    QD(ln + 2 * (1 + n + i) + 1) = trndat.w[kNdFreq + i];
    QD(ln + 2 * (1 + 2 * n + i) + 1) = trndat.w[kNdPhase + i];
  }
}

void trnset(double time) {
  for (trlink[kTlNwalk] = trlink[kTlNois]; trlink[kTlNwalk] != 0;
       trlink[kTlNwalk] = LQ(trlink[kTlNwalk])) {
    const int32_t ln = trlink[kTlNwalk];
    const int n = IQ(ln + kBkIdn);
    double v = QD(ln + kNsBase);
    for (int i = 0; i < n; ++i) {
      const double a = QD(ln + 2 * (1 + i) + 1), f = QD(ln + 2 * (1 + n + i) + 1),
                   p = QD(ln + 2 * (1 + 2 * n + i) + 1);
      v += a * std::cos(kTwoPi * (f * time + p));
    }
    int32_t le = 0;
    int m = 0;
    target(ln, le, m);
    if (le != 0) utpflt(le, m, m, &v);
  }
}

void trnres() {
  for (trlink[kTlNwalk] = trlink[kTlNois]; trlink[kTlNwalk] != 0;
       trlink[kTlNwalk] = LQ(trlink[kTlNwalk])) {
    int32_t le = 0;
    int m = 0;
    target(trlink[kTlNwalk], le, m);
    double v = QD(trlink[kTlNwalk] + kNsBase);
    if (le != 0) utpflt(le, m, m, &v);
  }
}

void trrobs() {
  int32_t lc = refer[kRfCmd];
  const int32_t lr = IQ(lc + kCmNval) >= 1 ? LQ(lc - 1) : 0;
  if (lr == 0) {
    aafail("TRROBS", "Observation point requires a place.");
    return;
  }
  int pos = 0, ierr = 0;
  utgpos(lr, refer[kRfLine], kRgBegin, pos, ierr);
  if (ierr || status.w[kStErr] != 0) return;
  // The pass meets only positions of the range in use.
  if (pos < rngint.w[kRiFirst] || pos > rngint.w[kRiLast]) {
    aafail("TRROBS", "Observation point outside the range in use.");
    return;
  }
  char text[40];
  lc = refer[kRfCmd];
  enrang(LQ(lc - 1), text);
  char name[16];
  std::memcpy(name, text, 16);
  lc = refer[kRfCmd];
  if (IQ(lc + kCmNval) >= 2) utgnam(lc, 2, 2, name);
  mzbook(2, trlink[kTlCobs], trlink.at(kTlTobs), 1, "TOBS", 2, 1, kToWords, 5, 0);
  const int32_t lt = trlink[kTlTobs];
  trlink[kTlCobs] = lt;
  IQ(lt + kBkIdn) = pos;
  uctoh(name, &IQ(lt + kToName), 4, 16);
  uctoh(text, &IQ(lt + kToText), 4, 40);
}
