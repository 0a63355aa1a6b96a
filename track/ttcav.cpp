// Longitudinal kicks of the TRANSPORT method: the RF cavity (ttrf), the
// accelerating cavity (ttlcav, which raises the running energy in optic1
// and the beam records), and the wake-field kick between their halves
// (ttwake, with the table search tt_wake). The two wake tables and the
// names of the files read into them live for the whole run.
#include "track/tr.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "model/en.h"
#include "optics/tm.h"
#include "platform/fio.h"
#include "track/trint.h"

using namespace trel;

namespace {

constexpr int kWakeRows = 2500;
constexpr int kWakeUnit = 51;
constexpr int kMaxBins = 2001;
constexpr double kTwoPi = 6.283185307179586;

struct WakeTable {
  double z[kWakeRows + 1] = {-1.0};
  double w[kWakeRows + 1] = {0.0};
  int nrow = 0;
  double zmax = -1.0;
  char name[80];
  bool named = false;
};
WakeTable wl, wt;

// Bins -1000..1000: charge and the sums (then means) of x, y, t.
double bins[kMaxBins][4];

void empty(WakeTable& tab) {
  tab.nrow = 0;
  tab.zmax = -1.0;
}

// The table of a file: false when it could not be read (message written,
// table empty and its name forgotten).
bool read_table(WakeTable& tab, const char* name) {
  const int e = zunit.w[kZuEcho];
  if (aatrim(name, 80) == " ") {
    empty(tab);
    tab.named = false;
    return true;
  }
  if (tab.named && std::memcmp(tab.name, name, 80) == 0) return true;
  tab.named = false;
  empty(tab);
  const std::string file(aatrim(name, 80));
  if (fio::open(kWakeUnit, file, fio::Status::Old) != 0) {
    fio::write(e, "(/' TTWAKE  -- Error opening file: ',a)", {std::string_view(name, 80)});
    return false;
  }
  int row = 0;
  char buf[80];
  for (;;) {
    std::memset(buf, ' ', sizeof buf);
    const int st = fio::read(kWakeUnit, "(a)", {buf});
    if (st == fio::kEof) break;
    // A record that cannot be read (a device without line ends, a failing
    // disk) is a row that does not read, not the end of the file.
    if (st != 0) {
      fio::write(e,
                 "(/' TTWAKE  -- Error reading file: ',a/"
                 "10x,'at record # ',i5,' with buffer: ',a)",
                 {std::string_view(name, 80), row + 1, std::string_view(buf, 80)});
      fio::close(kWakeUnit);
      empty(tab);
      return false;
    }
    if (buf[0] == '(') continue;
    ++row;
    if (row > kWakeRows) {
      fio::write(e, "(/' TTWAKE  -- Wake file too large (2500 max.): ',a)",
                 {std::string_view(name, 80)});
      fio::close(kWakeUnit);
      empty(tab);
      return false;
    }
    double z = 0.0, w = 0.0;
    // A row must hold two finite numbers: NaN or Inf would reach every ray.
    if (fio::sread_list(std::string_view(buf, 80), {z, w}) != 0 || !std::isfinite(z) ||
        !std::isfinite(w)) {
      fio::write(e,
                 "(/' TTWAKE  -- Error reading file: ',a/"
                 "10x,'at record # ',i5,' with buffer: ',a)",
                 {std::string_view(name, 80), row, std::string_view(buf, 80)});
      fio::close(kWakeUnit);
      empty(tab);
      return false;
    }
    tab.z[row] = z;
    tab.w[row] = w;
  }
  fio::close(kWakeUnit);
  tab.nrow = row;
  tab.zmax = row > 0 ? tab.z[row] : -1.0;
  fio::write(e, "(/' TTWAKE  -- Read ',i5,' lines from: ',a)", {row, std::string_view(name, 80)});
  std::memcpy(tab.name, name, 80);
  tab.named = true;
  return true;
}

// The wake at distance d (0 <= d <= zmax).
double wake(const WakeTable& tab, double d) {
  int r = 0;
  tt_wake(d, r, tab.nrow, tab.z);
  // Two rows at the same z (a step) have no slope between them: the later.
  const double dz = tab.z[r] - tab.z[r - 1];
  if (dz == 0.0) return tab.w[r];
  return tab.w[r - 1] + (d - tab.z[r - 1]) * (tab.w[r] - tab.w[r - 1]) / dz;
}

void half_drift(double d, double* rays, int count) {
  const double bi = 1.0 / betas(), pf = dtbyds();
  const double bgi2 = 1.0 / ((betas() * gammas()) * (betas() * gammas()));
  for (int i = 0; i < count; ++i) {
    double* z = rays + 6 * i;
    const double px = z[1], py = z[3], pt = z[5];
    // Without a defined drift the ray stays; the overflow test removes it.
    const double r = pz2(px, py, pt, bi);
    if (!(r > 0.0)) continue;
    const double pz = std::sqrt(r);
    const double ipz = 1.0 / pz;
    z[0] += d * px * ipz;
    z[2] += d * py * ipz;
    z[4] += d * drift_dt(px, py, pt, bi, bgi2, pz) + d * pt * pf;
  }
}

void string_value(int32_t l, int k, char* s) {
  std::memset(s, ' ', 80);
  if (k <= nattr(l)) utgstr(l, k, k, s, 80);
}

// Beam records for the energy e (GeV) at the current deviation.
void set_energy(double e, bool path) {
  const double m = beaflt.w[kBfMass];
  beaflt.w[kBfEnergy] = e;
  beaflt.w[kBfPc] = std::sqrt(std::fabs(e * e - m * m));
  beaflt.w[kBfGamma] = e / m;
  beaaux.w[kBaBeta] = beaflt.w[kBfPc] / e;
  const double eta = (1.0 + deltap()) * beta0() * beaflt.w[kBfGamma];
  beaaux.w[kBaGammaDp] = std::sqrt(1.0 + eta * eta);
  beaaux.w[kBaBetaDp] = eta / beaaux.w[kBaGammaDp];
  if (path) beaaux.w[kBaDpEta] = deltap() * eta / beaaux.w[kBaBetaDp];
}

}  // namespace

void tt_wake(double dist, int& row, int nrow, const double* z) {
  int i = 0, j = nrow;
  while (j - i > 4) {
    const int m = (i + j + 1) / 2;
    if (z[m] > dist)
      j = m;
    else
      i = m;
  }
  row = i + 4;
  for (int k = i; k < i + 4 && k <= nrow; ++k) {
    if (z[k] > dist) {
      row = k;
      break;
    }
  }
  // A distance equal to the range takes the last row.
  if (row > nrow) row = nrow;
  if (row < 1) row = 1;
}

void ttwake(double length, int& nbin, double tmax, const char* lname, const char* tname,
            double energy, double* rays, int count) {
  const int e = zunit.w[kZuEcho];
  const double npart = beaflt.w[kBfNpart];
  if (!(energy > 0.0) || npart == 0.0) {
    fio::write(e, "(/' TTWAKE  -- BEAM command must set Energy and # Part.')");
    return;
  }
  const bool okl = read_table(wl, lname);
  const bool okt = read_table(wt, tname);
  if (!okl || !okt) return;
  // Without START rays (a dynamic-aperture run) there is no charge per ray.
  if (trkint.w[kTkStarts] <= 0) return;
  const double q = npart * double(1.6e-19f) / trkint.w[kTkStarts];
  const double len = length > 0.0 ? length : 1.0;
  const double scale = double(1e-9f);
  if (nbin < 1) {
    const double f = q * len * scale / energy;
    for (int i = 0; i < count; ++i) {
      double sl = 0.0, sx = 0.0, sy = 0.0;
      const double ti = rays[6 * i + 4];
      for (int j = 0; j < count; ++j) {
        const double* zj = rays + 6 * j;
        if (!(zj[4] >= ti)) continue;
        const double d = zj[4] - ti;
        if (d <= wl.zmax) sl += wake(wl, d);
        if (d <= wt.zmax) {
          const double w = wake(wt, d);
          sx += zj[0] * w;
          sy += zj[2] * w;
        }
      }
      rays[6 * i + 1] += f * sx;
      rays[6 * i + 3] += f * sy;
      rays[6 * i + 5] -= f * sl;
    }
    return;
  }
  if (nbin > kMaxBins) {
    fio::write(e, "(/' TTWAKE  -- Too many bins (MAX=2001): ',i5)", {nbin});
    return;
  }
  const int nb = nbin / 2;
  nbin = 2 * nb + 1;
  if (nb > 0 && !(tmax > 0.0)) {
    fio::write(e, "(/' TTWAKE  -- No bin width: largest |t| is ',1pg12.4,', no kick.')", {tmax});
    return;
  }
  const double h = nb > 0 ? tmax / nb : 1e10;
  double(*b)[4] = bins + (kMaxBins / 2);  // b[j], j = -nb..nb
  for (int j = -nb; j <= nb; ++j) b[j][0] = b[j][1] = b[j][2] = b[j][3] = 0.0;
  int binned = 0;
  for (int i = 0; i < count; ++i) {
    const double* z = rays + 6 * i;
    const double r = std::round(z[4] / h);
    if (!(std::fabs(r) <= nb)) continue;
    const int jr = int(r);
    b[jr][0] += q;
    b[jr][1] += z[0];
    b[jr][2] += z[2];
    b[jr][3] += z[4];
    ++binned;
  }
  fio::write(e,
             "(/' TTWAKE  -- Created ',i5,' bins with max Z: ',1pg12.4/"
             "10x,'Binned ',i5,' tracks out of ',i5,' total')",
             {nbin, tmax, binned, count});
  for (int j = -nb; j <= nb; ++j) {
    const double c = b[j][0];
    for (int k = 1; k < 4; ++k) b[j][k] = c != 0.0 ? b[j][k] * q / c : 0.0;
  }
  const double f = len * scale / energy;
  for (int i = 0; i < count; ++i) {
    double* zr = rays + 6 * i;
    const double z = zr[4] + 1e-8;
    double sl = 0.0, sx = 0.0, sy = 0.0;
    for (int j = -nb; j <= nb; ++j) {
      const double c = b[j][0];
      if (c == 0.0) continue;
      const double lo = (j - 0.5) * h, hi = (j + 0.5) * h;
      double share, d;
      if (lo > z) {
        share = 1.0;
        d = b[j][3] - z;
      } else if (hi > z) {
        // The part of the own bin ahead of the ray, at half its depth.
        share = (hi - z) / h;
        d = (hi - z) / 2.0;
      } else {
        continue;
      }
      if (d < 0.0) continue;
      if (d <= wl.zmax) sl += share * c * wake(wl, d);
      if (d <= wt.zmax) {
        const double w = share * c * wake(wt, d);
        sx += w * b[j][1];
        sy += w * b[j][2];
      }
    }
    zr[1] += f * sx;
    zr[3] += f * sy;
    zr[5] -= f * sl;
  }
}

void ttrf(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  double volt = value(l, kRcVolt);
  const double lag = value(l, kRcLag), freq = value(l, kRcFreq);
  char lname[80], tname[80];
  string_value(l, kRcLfile, lname);
  string_value(l, kRcTfile, tname);
  const bool wakes = aatrim(lname, 80) != " " || aatrim(tname, 80) != " ";
  double lh = el;
  if (wakes) {
    lh = el / 2.0;
    volt /= 2.0;
  }
  const double k = phys::kRfWaveNumber * freq;
  const double a = volt * 1e-3 / (beaflt.w[kBfPc] * (1.0 + deltap()));
  const double phi = kTwoPi * lag;
  auto part = [&]() {
    half_drift(lh / 2.0, rays, count);
    for (int i = 0; i < count; ++i) rays[6 * i + 5] += a * std::sin(phi - k * rays[6 * i + 4]);
    half_drift(lh / 2.0, rays, count);
  };
  part();
  if (wakes) {
    int nb = 0;
    ttwake(el, nb, 0.0, lname, tname, optic1.w[kOwEnergy], rays, count);
    part();
  }
}

bool ttlcav(double& el, double* rays, int count) {
  const int32_t l = elem();
  el = value(l, kAtL);
  // A cavity of length 0 has no edge focusing and acts as its map: not at all.
  if (el == 0.0) return true;
  double de = value(l, kLcDeltae);
  const double phi0 = value(l, kLcLag), freq = value(l, kLcFreq), kloss = value(l, kLcEloss);
  double verr = value(l, kLcVolterr);
  const double lagerr = value(l, kLcLagerr);
  int32_t nbin = 0;
  if (nattr(l) >= kLcNbin) utgint(l, kLcNbin, kLcNbin, &nbin);
  const double tmax = value(l, kLcBinmax);
  char lname[80], tname[80];
  string_value(l, kLcLfile, lname);
  string_value(l, kLcTfile, tname);
  const bool wakes = aatrim(lname, 80) != " " || aatrim(tname, 80) != " ";
  double eloss = phys::kEcharge * beaflt.w[kBfNpart] * kloss * 1e-6;
  double lh = el;
  if (wakes) {
    lh = el / 2.0;
    de /= 2.0;
    verr /= 2.0;
    eloss /= 2.0;
  }
  const double v = 1e-3 * de, ve = 1e-3 * verr;
  eloss *= 1e-3;
  const double k = freq * 1e6 * kTwoPi / phys::kClight;
  const double phi = kTwoPi * phi0, phie = kTwoPi * lagerr;
  bool warn = false;
  double e0;
  if (optlog.w[kOptCavEnergy]) {
    e0 = optic1.w[kOwEnergy];
    if (e0 == 0.0) {
      e0 = beaflt.w[kBfPc];
      warn = true;
      if (e0 == 0.0) e0 = 1.0;
    }
    beaflt.w[kBfEnergy] = e0;
  } else {
    e0 = beaflt.w[kBfEnergy];
    optic1.w[kOwEnergy] = e0;
  }
  const double entry = e0;
  set_energy(e0, true);
  const double g = v * std::cos(phi) - eloss;
  auto warn_entry = [&]() {
    if (!warn) return;
    aafill(message.l[0], 120,
           fio::sformat("('Set the initial energy value to: ',1p,g12.5)", {entry}));
    aawarn("ttlcav", 1, &message.l[0][0], 120);
  };
  // A reference energy taken down to the rest energy or below stops the
  // beam inside the cavity: the rays are left untouched for the caller to
  // remove, and the running energy stays as it entered.
  const double mass = beaflt.w[kBfMass];
  if (g < 0.0 && (e0 + g <= mass || (wakes && e0 + 2.0 * g <= mass))) {
    warn_entry();
    return false;
  }
  const double ek = wakes ? 0.0 : eloss;
  const double dp1 = 1.0 + deltap();
  auto part = [&](double e, bool update) {
    const double e2 = e + g;
    const double f1 = g / (2.0 * lh * e), f2 = g / (2.0 * lh * e2);
    for (int i = 0; i < count; ++i) {
      rays[6 * i + 1] -= f1 * rays[6 * i];
      rays[6 * i + 3] -= f1 * rays[6 * i + 2];
    }
    half_drift(lh / 2.0, rays, count);
    for (int i = 0; i < count; ++i) {
      double* z = rays + 6 * i;
      z[5] += ((v + ve) * std::cos(phi + phie - k * z[4]) - ek - g) / (e2 * dp1);
      z[1] *= e / e2;
      z[3] *= e / e2;
      z[5] *= e / e2;
    }
    if (update) set_energy(e2, true);
    half_drift(lh / 2.0, rays, count);
    for (int i = 0; i < count; ++i) {
      rays[6 * i + 1] += f2 * rays[6 * i];
      rays[6 * i + 3] += f2 * rays[6 * i + 2];
    }
  };
  part(e0, true);
  optic1.w[kOwEnergy] = e0 + g;
  if (wakes) {
    int nb = nbin;
    ttwake(2.0 * lh, nb, tmax, lname, tname, optic1.w[kOwEnergy], rays, count);
    part(optic1.w[kOwEnergy], false);
    optic1.w[kOwEnergy] += g;
  }
  set_energy(optic1.w[kOwEnergy], false);
  warn_entry();
  return true;
}
