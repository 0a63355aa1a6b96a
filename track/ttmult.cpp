// The thin-multipole kick ttmult with its coefficient cache MMAP, and the
// photon emission trphot of the quantum radiation half-kick.
//
// MMAP (at link -(n+1) of the multipole's element bank, n its value count;
// no links; numeric ID nord; doubles):
//   | b_0 a_0 | b_1 a_1 | ... | b_nord a_nord | key (30 doubles) |
// b_m, a_m hold the tilts, the sign factor of order 0 and the order
// factors; the key holds what they were made from (K0L, T0 ... K9L, T9,
// the order-0 factor and the order factors 1-9), so that a bank whose
// element or beam changed since is rebuilt.
//
// Making that key reads every strength of the element at every call, so
// each bank's coefficients are also kept beside it (MultHint), keyed by
// the raw words of the value cells they come from and the beam words: a
// hit is bit for bit what the bank would give, and the bank is touched only
// when these change (then as before).
#include "track/tr.h"

#include <cmath>
#include <cstring>

#include "lang/aa.h"
#include "lang/rn.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "optics/tm.h"
#include "store/kernel.h"
#include "track/trint.h"

using namespace trel;

namespace {

constexpr int kMaxOrd = 20;
constexpr int kKeyLen = 2 * (kMultMaxOrder + 1) + 1 + kMultMaxOrder;  // 30
constexpr int kBlock = 640;
// MMAP (IDN the order n): data word 1 the field coefficients, 4(n + 1) words,
// then the key of kKeyLen doubles.
constexpr int kMmapF = 1;

double ordinv[kMaxOrd + 1];
double dxt[kBlock], dyt[kBlock];

constexpr double kTabxi[101] = {
    -7.60090017, -6.90775537, -6.50229025, -5.99146461, -5.52146101, -5.20300722, -4.96184492,
    -4.76768923, -4.46540833, -4.19970512, -3.98998451, -3.86323285, -3.70908213, -3.59356928,
    -3.50655794, -3.39620972, -3.29683733, -3.20645332, -3.10109282, -3.0057826,  -2.9004221,
    -2.80511189, -2.70306253, -2.60369015, -2.50103593, -2.4024055,  -2.30258512, -2.20727491,
    -2.12026358, -2.04022098, -1.89712,    -1.7719568,  -1.71479833, -1.60943794, -1.51412773,
    -1.38629436, -1.30933332, -1.20397282, -1.10866261, -0.99425226, -0.8915981,  -0.79850775,
    -0.69314718, -0.59783697, -0.49429631, -0.40047753, -0.30110508, -0.19845095, -0.10536054,
    -0.0512933,  0.0,         0.048790119, 0.104360029, 0.198850885, 0.300104618, 0.350656837,
    0.398776114, 0.451075643, 0.500775278, 0.548121393, 0.598836541, 0.652325153, 0.69813472,
    0.746687889, 0.802001595, 0.850150883, 0.900161386, 0.951657832, 1.00063193,  1.05082154,
    1.09861231,  1.13140213,  1.1939224,   1.25276291,  1.3083328,   1.36097658,  1.4109869,
    1.45861506,  1.50407743,  1.54756248,  1.60943794,  1.64865863,  1.70474803,  1.75785792,
    1.80828881,  1.85629797,  1.90210748,  1.9459101,   2.0014801,   2.05412364,  2.10413408,
    2.15176225,  2.19722462,  2.25129175,  2.29253483,  2.35137534,  2.40694523,  2.45100522,
    2.501436,    2.60268974,  2.64617491};
constexpr double kTaby[101] = {
    -1.14084005,  -0.903336763, -0.769135833, -0.601840854, -0.448812515, -0.345502228,
    -0.267485678, -0.204837948, -0.107647471, -0.022640628, 0.044112321,  0.0842842236,
    0.132941082,  0.169244036,  0.196492359,  0.230918407,  0.261785239,  0.289741248,
    0.322174788,  0.351361096,  0.383441716,  0.412283719,  0.442963421,  0.472622454,
    0.503019691,  0.53197819,   0.561058342,  0.588547111,  0.613393188,  0.636027336,
    0.675921738,  0.710166812,  0.725589216,  0.753636241,  0.778558254,  0.811260045,
    0.830520391,  0.856329501,  0.879087269,  0.905612588,  0.928626955,  0.948813677,
    0.970829248,  0.989941061,  1.0097903,    1.02691281,   1.04411256,   1.06082714,
    1.0750246,    1.08283985,   1.0899564,    1.09645379,   1.10352755,   1.11475027,
    1.12564385,   1.1306442,    1.13513422,   1.13971806,   1.14379156,   1.14741969,
    1.15103698,   1.15455759,   1.15733826,   1.16005647,   1.16287541,   1.16509759,
    1.16718769,   1.16911888,   1.17075884,   1.17225218,   1.17350936,   1.17428589,
    1.17558432,   1.17660713,   1.17741513,   1.17805469,   1.17856193,   1.17896497,
    1.17928565,   1.17954147,   1.17983139,   1.1799767,    1.18014216,   1.18026078,
    1.18034601,   1.1804074,    1.18045175,   1.1804837,    1.18051291,   1.18053186,
    1.18054426,   1.18055236,   1.18055761,   1.18056166,   1.18056381,   1.1805656,
    1.18056655,   1.18056703,   1.18056726,   1.1805675,    1.18056762};

// What the coefficients of the current multipole are made from.
void make_key(int32_t l, double* key) {
  std::memset(key, 0, kKeyLen * sizeof(double));
  const int n = nattr(l);
  const int last = n < multtl(kMultMaxOrder) ? n : multtl(kMultMaxOrder);
  if (last >= multkl(0)) utgflt(l, multkl(0), last, key);
  bool bv = false;
  if (n >= kMuBv) utglog(l, kMuBv, kMuBv, &bv);
  key[2 * (kMultMaxOrder + 1)] = bv ? sign() : 1.0;
  for (int m = 1; m <= kMultMaxOrder; ++m) key[2 * (kMultMaxOrder + 1) + m] = enordfac(beaaux, m);
}

// The coefficients of the current multipole from its MMAP bank, made anew
// where the bank is missing or its key differs: fz (zeros on entry) gets
// b_0 a_0 ... b_nord a_nord, and on a fresh bank the rest of the orders as
// made; returns nord. key gets what they were made from.
int bank_coefficients(double* fz, double* key) {
  int32_t l = elem();
  const int n = nattr(l);
  make_key(l, key);
  int32_t lm = LQ(l - (n + kElTmap));
  int nord = 0;
  if (lm != 0) {
    nord = IQ(lm + kBkIdn);
    const int nd = IQ(lm + kBkNd);
    bool same = nd == 4 * (nord + 1) + 2 * kKeyLen;
    for (int k = 0; same && k < kKeyLen; ++k)
      same = double(QD(lm + 4 * (nord + 1) + 2 * k + 1)) == key[k];
    if (!same) {
      mzdrop(0, lm, ".");
      l = elem();
      lm = 0;
    }
  }
  if (lm == 0) {
    // Orders 0-9 of the element: its values 23 and 24 are no strengths.
    nord = 0;
    for (int m = 0; m <= kMultMaxOrder; ++m) {
      const double k = key[2 * m], t = key[2 * m + 1];
      const double ang = -(m + 1) * t;
      fz[2 * m] = k * std::cos(ang);
      fz[2 * m + 1] = k * std::sin(ang);
      if (fz[2 * m] != 0.0 || fz[2 * m + 1] != 0.0) nord = m;
    }
    const double f0 = key[2 * (kMultMaxOrder + 1)];
    fz[0] *= f0;
    fz[1] *= f0;
    for (int m = 1; m <= nord; ++m) {
      fz[2 * m] *= enordfac(beaaux, m);
      fz[2 * m + 1] *= enordfac(beaaux, m);
    }
    const int nd = 4 * (nord + 1) + 2 * kKeyLen;
    mzbook(2, lm, l, -(n + 1), "MMAP", 0, 0, nd, 4, -1);
    IQ(lm + kBkIdn) = nord;
    for (int k = 0; k < 2 * (nord + 1); ++k) QD(lm + 2 * k + kMmapF) = fz[k];
    for (int k = 0; k < kKeyLen; ++k) QD(lm + 4 * (nord + 1) + 2 * k + 1) = key[k];
  } else {
    for (int k = 0; k < 2 * (nord + 1); ++k) fz[k] = QD(lm + 2 * k + kMmapF);
  }
  return nord;
}

// What a bank's coefficients were last found to be, with what they depend
// on: the element bank and its MMAP bank at store state gen (mzmoves), its
// value count, the raw words of its value cells K0L to BV (those it has: type
// codes and values, which decide make_key's strengths and BV) and the beam
// words (sign factor, order factors 0-9). fz is what the bank path gives:
// orders 0..nord from the bank, zeros above. A hit needs every word equal,
// so anything that may change the bank's key (a value, a beam, a moved
// store) is a miss, which goes through the bank as before. Deferred
// values (type 33) are evaluated at every call, and a key with a NaN never
// matches the bank: such banks keep no hint.
constexpr int kHintCells = kMuBv - multkl(0) + 1;  // cells K0L..BV
struct MultHint {
  int32_t l, lm, n, nw;  // nw: cell words compared (from word 21)
  uint32_t gen, epoch;   // epoch: the turn (trepoch) the cells were last compared in
  int nord;
  double sign;
  double ord[kMultMaxOrder + 1];
  double fz[2 * (kMultMaxOrder + 1)];
  int32_t cells[kCmCell * kHintCells];
};
constexpr int kHints = 256;  // a power of two
MultHint hints[kHints];

constexpr int kCellFirst = kCmCell * multkl(0);

inline MultHint& hint_of(int32_t l) { return hints[(uint32_t(l) * 0x9e3779b1u) >> 24]; }

// Cell words of a bank of n values from word 21: the cells of K0L to
// min(n, BV).
inline int cell_words(int n) {
  const int last = n < kMuBv ? n : kMuBv;
  return last >= multkl(0) ? kCmCell * (last - multkl(0) + 1) : 0;
}

// Whether nw words at a and b are equal, 16 bytes at a time.
inline bool same_words(const int32_t* a, const int32_t* b, int nw) {
  const int head = nw & ~3;
  if (!tmsamekey(a, b, size_t(head) * sizeof(int32_t))) return false;
  for (int k = head; k < nw; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The hint of the current element, when it still holds.
inline const MultHint* find_hint(int32_t l, int n) {
  MultHint& h = hint_of(l);
  if (h.l != l || h.n != n || h.gen != mzmoves() || LQ(l - (n + kElTmap)) != h.lm) return nullptr;
  if (!(std::memcmp(&h.sign, &beaaux.w[kBaSign], sizeof h.sign) == 0 &&
        tmsamekey(h.ord, &beaaux.w[kBaOrdFac], sizeof h.ord)))
    return nullptr;
  // Within one turn the values stay (trepoch).
  if (trepoch != 0 && h.epoch == trepoch) return &h;
  if (!same_words(h.cells, &IQ(l + kCellFirst), h.nw)) return nullptr;
  h.epoch = trepoch;
  return &h;
}

// The hint of the current element after its bank was read or made.
void note_hint(const double* key) {
  const int32_t l = elem();
  const int n = nattr(l);
  MultHint& h = hint_of(l);
  h.l = 0;
  const int nw = cell_words(n);
  for (int j = 3; j < 3 + nw / kCmCell; ++j)
    if (IQ(l + kCmCell * j + kCmType) == 33) return;
  for (int k = 0; k < kKeyLen; ++k)
    if (key[k] != key[k]) return;
  const int32_t lm = LQ(l - (n + kElTmap));
  h.nord = IQ(lm + kBkIdn);
  std::memset(h.fz, 0, sizeof h.fz);
  for (int k = 0; k < 2 * (h.nord + 1); ++k) h.fz[k] = QD(lm + 2 * k + kMmapF);
  h.sign = beaaux.w[kBaSign];
  std::memcpy(h.ord, &beaaux.w[kBaOrdFac], sizeof h.ord);
  std::memcpy(h.cells, &IQ(l + kCellFirst), size_t(nw) * sizeof(int32_t));
  h.nw = nw;
  h.n = n;
  h.lm = lm;
  h.gen = mzmoves();
  h.epoch = trepoch;
  h.l = l;
}

}  // namespace

void ttmult(double* rays, int count) {
  double fz[2 * (kMaxOrd + 1)];
  double ez[2 * (kMaxOrd + 1)];  // read only as far as it is set
  if (ordinv[1] == 0.0)
    for (int k = 1; k <= kMaxOrd; ++k) ordinv[k] = 1.0 / k;
  const int32_t l = elem();
  int nord;
  const MultHint* h = find_hint(l, nattr(l));
  if (h != nullptr) {
    nord = h->nord;
    std::memcpy(fz, h->fz, sizeof h->fz);  // orders past 9 only with a field error
  } else {
    std::memset(fz, 0, sizeof fz);
    double key[kKeyLen];
    nord = bank_coefficients(fz, key);
    note_hint(key);
  }
  const double delta = deltap();
  const double fact = 1.0 / (1.0 + delta);
  const double dipr = fact * fz[0], dipi = fact * fz[1];
  double dbr, dbi;
  const int32_t lf = ferr();
  if (lf != 0) {
    int neord = IQ(lf + kBkNd) / 4 - 1;
    if (neord > kMaxOrd) neord = kMaxOrd;
    if (h != nullptr) std::memset(fz + 2 * (kMultMaxOrder + 1), 0, sizeof fz - sizeof h->fz);
    for (int k = 0; k < 2 * (neord + 1); ++k) ez[k] = QD(lf + 2 * k + 1);
    dbr = fact * (ez[0] - delta * fz[0]);
    dbi = fact * (ez[1] - delta * fz[1]);
    for (int m = 1; m <= neord; ++m) {
      fz[2 * m] += ez[2 * m];
      fz[2 * m + 1] += ez[2 * m + 1];
      if ((fz[2 * m] != 0.0 || fz[2 * m + 1] != 0.0) && m > nord) nord = m;
    }
  } else {
    dbr = -fact * delta * fz[0];
    dbi = -fact * delta * fz[1];
  }
  const double lr = value(elem(), kMuLrad);
  const double beti = 1.0 / betas();
  const bool radiate = stflag.w[kSfRadiate] != 0 && lr != 0.0;
  // The kick of orders 1..nord at (x, y), 1/(1 + delta) applied.
  auto sum = [&](double x, double y, double& kx, double& ky) {
    double dx = fz[2 * nord] * x - fz[2 * nord + 1] * y;
    double dy = fz[2 * nord] * y + fz[2 * nord + 1] * x;
    for (int m = nord - 1; m >= 1; --m) {
      const double u = fz[2 * m] + dx * ordinv[m + 1];
      const double v = fz[2 * m + 1] + dy * ordinv[m + 1];
      dx = x * u - y * v;
      dy = x * v + y * u;
    }
    kx = fact * dx;
    ky = fact * dy;
  };
  auto kick = [&](double* z, double kx, double ky) {
    const double pt = z[5];
    z[1] -= kx + dbr - dipr * pt * beti;
    z[3] += ky + dbi - dipi * pt * beti;
    z[4] -= beti * (z[0] * dipr - z[2] * dipi);
  };
  if (!radiate) {
    // Each ray at once: the kicks of the path below, without the arrays.
    for (int i = 0; i < count; ++i) {
      double* z = rays + 6 * i;
      double kx = 0.0, ky = 0.0;
      if (nord != 0) sum(z[0], z[2], kx, ky);
      kick(z, kx, ky);
    }
    return;
  }
  // With radiation the half-kicks at entrance and exit see the kick of
  // every ray of the block.
  TrLoss ent{}, ext{};
  for (int first = 0; first < count; first += kBlock) {
    const int nb = count - first < kBlock ? count - first : kBlock;
    double* r = rays + 6 * first;
    for (int i = 0; i < nb; ++i) {
      if (nord == 0) {
        dxt[i] = dyt[i] = 0.0;
        continue;
      }
      sum(r[6 * i], r[6 * i + 2], dxt[i], dyt[i]);
    }
    auto field = [&](int i, double& len, double& k2) {
      const double a = dipr + dxt[i], b = dipi + dyt[i];
      len = lr;
      k2 = (a * a + b * b) / (lr * lr);
    };
    trrad(r, nb, field, &ent, first > 0);
    for (int i = 0; i < nb; ++i) kick(r + 6 * i, dxt[i], dyt[i]);
    trrad(r, nb, field, &ext, first > 0);
  }
}

void trphot(double elrad, double curv, double& rfac) {
  const double amean = std::fabs(arad() * beaflt.w[kBfPc] * (1.0 + deltap()) * elrad * curv) *
                       phys::kPhotonNumber * 1.7320507764816284;  // sqrt 3 in single precision
  rfac = 0.0;
  const float mean = float(amean);
  if (!(mean > 0.0f)) return;
  int32_t nphot = 0, ierr = 0;
  poissn(mean, nphot, ierr);
  if (nphot <= 0) return;
  const double g = gammas();
  const double ucrit = g * g * phys::kCritEnergy * std::fabs(curv) / beaflt.w[kBfMass];
  for (int k = 0; k < nphot; ++k) {
    const double d = std::log(3.256223 * frndm());
    double xi;
    if (d > kTaby[100]) {
      // Beyond the table's last node: its photon energy.
      xi = std::exp(kTabxi[100]);
    } else {
      int j = 1;
      while (j < 100 && kTaby[j] < d) ++j;
      const double w = (d - kTaby[j - 1]) / (kTaby[j] - kTaby[j - 1]);
      xi = std::exp(kTabxi[j - 1] + w * (kTabxi[j] - kTabxi[j - 1]));
    }
    rfac += xi * ucrit;
  }
}
