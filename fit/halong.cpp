// halong, hashrt, hastrg: the lattice tables of the HARMON mode and the
// integrated strengths of an element. halong carries the periodic linear
// optics at delta = 0 along the range into "HARM-LNG" (one row after every
// position, row first-1 the start values); hashrt writes per element the
// means over the element into "HARM-SHT". Both keep a copy in hatabs for
// the analyses; hasync writes the copy's derivative columns back.
#include "fit/ha.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "optics/tw.h"

namespace {

// Builds the two lattice tables of the HARMON mode and supplies element strengths to the analyses.
// halong finds the periodic start values, walks the range storing a row of optics after each
// position, and derives the tunes; hashrt then averages those rows over each element, so it must
// run second. Both write to the table store and to hatabs. hastrp reads strengths from the element
// banks at each call, so changed strengths are seen without a new walk. hasync brings the table up
// to date with the copy. The order of names here must match the kL and kS column constants.
constexpr char kLngNames[kLCols][9] = {"BETX", "ALFX", "AMUX", "BETY", "ALFY", "AMUY",
                                       "X",    "PX",   "Y",    "PY",   "T",    "PT",
                                       "DX",   "DPX",  "DY",   "DPY",  "S"};
constexpr char kShtNames[kSCols][9] = {"BXBAR",  "BYBAR",   "DXBAR",  "DYBAR",
                                       "MUXBAR", "MUYBAR",  "BXBARP", "BYBARP",
                                       "DXBARP", "DXBARPP", "DYBARP", "DYBARPP"};

// Value k of element bank l as stored.
inline double attr(int32_t l, int k) {
  // An index beyond the number of stored values reads as zero.
  return k <= IQ(l + kCmNval) ? double(QD(l + kCmCell * k + kCmVal)) : 0.0;
}

void create(const char* name, const char (*cols)[9], int ncol, int nbuf, int kl) {
  char names[kLCols * 16];
  std::memset(names, ' ', sizeof names);
  int32_t formats[kLCols];
  for (int k = 0; k < ncol; ++k) {
    // Each name fills a 16-character cell, blank padded and without a terminating zero.
    std::memcpy(names + 16 * k, cols[k], std::strlen(cols[k]));
    formats[k] = kTbDouble;
  }
  halink[kl] = 0;
  tbcrea(std::string_view(name, 16), 1, lnnpos(refer[kRfLine]), ncol, names, formats, nbuf,
         halink[kl]);
}

// Write ncol doubles v as row i of the table at halink word kl.
void write_row(int kl, int i, const double* v, int ncol) {
  int32_t b = 0;
  tbset(halink[kl], i, 3, b);
  halink[kl + 1] = b;
  // Without a row buffer the table row is dropped, but the caller's values in hatabs are kept.
  if (b == 0) return;
  const int32_t t = halink[kl];
  const int32_t cpos = LQ(t - kTabCpos);
  // Values go to the buffer through the table's column positions, not by plain column number.
  for (int c = 0; c < ncol; ++c) QD(b + IQ(cpos + c + 1) + 1) = v[c];
}

void lng_row(int i) {
  double* r = &hatabs.lng[size_t(i) * kLCols];
  // Relies on the leading words of optic1 having the order of the kL columns; S is stored
  // elsewhere and copied on its own.
  for (int k = 0; k < kOwDt; ++k) r[k] = optic1.w[k];
  r[kLS] = optic1.w[kOwS];
  write_row(kHaLng, i, r, kLCols);
}

void warn(const char* text) { aawarn("HALONG", text); }

}  // namespace

namespace {

// Strengths of element bank le into k (angle, k1l, k2l, k3l, k4l).
void strengths(int32_t le, double* k, int& cls) {
  // Cleared first, so a missing element or a class not handled below gives zero strengths.
  for (int j = 0; j < 5; ++j) k[j] = 0.0;
  cls = 0;
  if (le == 0 || IQ(le + kCmProc) != 5) return;
  cls = IQ(le + kCmSub);
  double el = attr(le, kAtL);
  switch (cls) {
    case kEcRbend:
    case kEcSbend: {
      const double angle = attr(le, kBnAngle);
      // Turns the chord length of an RBEND into the arc length: 2 m at an angle of 0.2 becomes 2 *
      // 0.1 / sin(0.1) = 2.00334 m. hachcl applies the same rule and has to stay in step, since it
      // divides k1l by its own length.
      if (cls == kEcRbend && angle != 0.0 && optlog.w[kOptRbarc])
        el = el * (angle / 2.0) / std::sin(angle / 2.0);
      k[0] = angle;
      k[1] = attr(le, kBnK1) * el;
      k[2] = attr(le, kBnK2) * el;
      k[3] = attr(le, kBnK3) * el;
      break;
    }
    case kEcQuadrupole: k[1] = attr(le, kPlK) * el; break;
    case kEcSextupole: k[2] = attr(le, kPlK) * el; break;
    case kEcOctupole: k[3] = attr(le, kPlK) * el; break;
    case kEcMultipole:
      // The stored values are taken as already integrated, so no length enters; n = 0 fills the
      // angle.
      for (int n = 0; n < 5; ++n) k[n] = attr(le, multkl(n));
      break;
    case kEcGbend:
      k[0] = attr(le, kBnAngle);
      k[1] = attr(le, kBnK1) * el;
      break;
    default: break;
  }
}

}  // namespace

void hastrp(int i, double* k, int& cls) {
  const int32_t ls = refer[kRfLine];
  strengths(dibank(kDirBank, IQ(LQ(ls - kSqDir) + i)), k, cls);
}

void hastrg(double& angle, double& k1l, double& k2l, double& k3l, double& k4l) {
  double k[5];
  int cls = 0;
  strengths(refer[kRfElem], k, cls);
  angle = k[0];
  k1l = k[1];
  k2l = k[2];
  k3l = k[3];
  k4l = k[4];
}

void halong() {
  for (int k = 10; k < 20; ++k) stflag.w[k] = 0;
  stflag.w[kSfField] = 1;
  int nline = 0;
  prhead("HARMON", "HARMON startup.", 0.0, 0, nline, 1);
  enfix();
  if (status.w[kStErr]) return;
  // The radiation switch follows the beam; the walk below ignores it.
  stflag.w[kSfRadiate] = bealog.w[kBlRadiate] ? 1 : 0;
  enfreq(0.0);
  const int32_t lseq = refer[kRfLine];
  bool eflag = false;
  tmturn(lseq, 0.0, eflag);
  if (eflag || status.w[kStErr]) {
    status.w[kStErr] = 1;
    return;
  }
  if (IQ(refer[kRfLine] + kSqSymm)) tmmksm(true);
  bool unstable = false;
  twbtin(refer[kRfLine], false, unstable);
  if (status.w[kStErr]) return;
  if (unstable || status.w[kStStabX] != 1 || status.w[kStStabY] != 1) {
    aafail("HALONG", "One or both planes unstable, cannot run HARMON.");
    return;
  }
  enprgl();
  enprem();
  enprrf();
  // Phases count from the start of the range, as the harmonic sums of the analyses assume.
  optic0.w[kOwMux] = optic0.w[kOwMuy] = 0.0;
  std::memcpy(optic1.w, optic0.w, kOwWx * sizeof(double));
  optic1.w[kOwS] = 0.0;
  create(harchr.name[0], kLngNames, kLCols, 2, kHaLng);
  if (status.w[kStErr] || halink[kHaLng] == 0) {
    status.w[kStErr] = 1;
    return;
  }
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast];
  const int npos = lnnpos(refer[kRfLine]);
  hatabs.first = first;
  hatabs.last = last;
  hatabs.nsup = rngint.w[kRiSuper];
  hatabs.symm = rnglog.w[kRlSymm];
  hatabs.npos = npos;
  // One more row than positions, so that a position serves directly as index; row 0 stays zero.
  hatabs.lng.assign(size_t(npos + 1) * kLCols, 0.0);
  hatabs.sht.assign(size_t(npos + 1) * kSCols, 0.0);
  hatabs.elems.clear();
  if (first > 1) lng_row(first - 1);
  // Cleared just before the walk, so the warnings after it report what was met in this range.
  stflag.w[kSfCoupled] = stflag.w[kSfRfMet] = 0;
  for (int i = first; i <= last; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    synch.w[kSyLength] = 0.0;
    if (poscode(flag) == kPosElem) {
      hatabs.elems.push_back(i);
      // RF cavities are off in this walk; one with a voltage is reported.
      const int32_t le = refer[kRfElem];
      if (le != 0 && IQ(le + kCmProc) == 5 &&
          ((IQ(le + kCmSub) == kEcRfcavity && attr(le, kRcVolt) != 0.0) ||
           IQ(le + kCmSub) == kEcLcavity))
        stflag.w[kSfRfMet] = 1;
      bool fmap = false;
      double el = 0.0;
      tmmap(false, false, &optic1.w[kOwX], fmap, el, mapelm.ek, mapelm.re, mapelm.te);
      if (fmap) {
        optic1.w[kOwS] += el;
        twbttk(false);
      }
    }
    // Stored for positions without an element too, so row i - 1 is there for every later element.
    lng_row(i);
  }
  if (stflag.w[kSfCoupled]) warn("HARMON will ignore transverse coupling.");
  if (stflag.w[kSfRfMet]) warn("HARMON will ignore RF cavities except to compute Qs.");
  if (stflag.w[kSfRadiate]) warn("HARMON will ignore synchrotron radiation.");
  const double tw = 2.0 * std::numbers::pi;
  const int n = rngint.w[kRiSuper];
  const double* r = hatabs.row(last);
  // With 4 superperiods and a phase of 0.8 * 2 pi at the end of the range the tune is 3.2. If the
  // range is only half of a symmetric superperiod, tune and length double, here to 6.4.
  double qx = n * r[kLMux] / tw, qy = n * r[kLMuy] / tw, c = n * r[kLS];
  if (rnglog.w[kRlSymm]) {
    qx *= 2.0;
    qy *= 2.0;
    c *= 2.0;
  }
  beaaux.w[kBaQx] = qx;
  beaaux.w[kBaQy] = qy;
  optic0.w[kOwS] = c;
  hatabs.qx = qx;
  hatabs.qy = qy;
  hatabs.circ = c;
}

void hashrt() {
  create(harchr.name[1], kShtNames, kSCols, 1, kHaSht);
  if (status.w[kStErr] || halink[kHaSht] == 0) return;
  for (int i : hatabs.elems) {
    // Position 1 has no row before it and uses its own twice: the length is then zero and the
    // means are the exit values. Row 0 would bring a division by a zero beta below.
    const double* r1 = hatabs.row(i > 1 ? i - 1 : i);
    const double* r2 = hatabs.row(i);
    const double el = r2[kLS] - r1[kLS];
    double* s = hatabs.srow(i);
    for (int k = 0; k < kSCols; ++k) s[k] = 0.0;
    for (int p = 0; p < 2; ++p) {
      const int b = 3 * p;
      // Trapezoid rule with end-slope correction, using beta' = -2 alpha. For a 1 m drift from a
      // waist with beta 1 to beta 2, alpha -1, it gives 1.5 - 1/6 = 4/3, the exact mean.
      s[kSBx + p] = (r1[b] + r2[b]) / 2.0 + (r2[b + 1] - r1[b + 1]) * el / 6.0;
      s[kSDx + p] = (r1[kLDx + 2 * p] + r2[kLDx + 2 * p]) / 2.0 -
                    (r2[kLDpx + 2 * p] - r1[kLDpx + 2 * p]) * el / 12.0;
      // The same rule for the phase, whose slope is 1 / beta.
      s[kSMux + p] = (r1[b + 2] + r2[b + 2]) / 2.0 - (el / r2[b] - el / r1[b]) / 12.0;
    }
    write_row(kHaSht, i, s, kSCols);
  }
  hatabs.valid = true;
}

void hasync() {
  if (!hatabs.valid || halink[kHaSht] == 0 || mzbdropped(halink[kHaSht])) return;
  // A WRITETABLE or TABLELIST during the mode closes the table behind it.
  int32_t lt = 0;
  tbopen(harchr.name[1], 1, lt);
  // Written only if the table found under the name is the very one this mode created; another
  // table of that name is left alone.
  if (lt != halink[kHaSht]) return;
  for (int i : hatabs.elems) write_row(kHaSht, i, hatabs.srow(i), kSCols);
}
