// Intra-beam scattering: twibs (the IBS command: element averages of the
// lattice functions from a TWISS table of the used line, ring-averaged
// growth rates), twsint (the Bjorken/Mtingwa integrals for one set of
// lattice functions, Simpson's rule decade by decade) and twclog (Coulomb
// logarithm, scaling constant and the beam block of the page).
//
// The table is held in twlink link 4 while it is read (twbtsv mode 3 loads
// a row into optic1 and its DELTAP into beaaux word 24).
#include "beam/em.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/constants.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

using phys::kClight;
using phys::kEcharge;

// Coefficients of the Coulomb logarithm, which works in eV and cm.
constexpr double kEvPerGeV = 1e9;
constexpr double kCmPerM = 100.0;
// hbar c in eV cm times 1e-6: sqrt(0.002 m etrans), m in GeV and etrans in
// eV, is 1e-6 sqrt(2 m c^2 etrans) in eV.
constexpr double kHbarCMin = phys::kHbarC * kEvPerGeV * kCmPerM * 1e-6;
static_assert(kHbarCMin == 1.9732696008813317e-11);
constexpr double kEightPi32 = 44.54662397465366;    // 8 pi^(3/2): bunch volume of Gaussian sizes
constexpr double kFourPi = 12.566370614359172;      // 4 pi: coasting-beam volume
constexpr double kEightPi = 25.132741228718345;     // 8 pi: bunched-beam rate constant
constexpr double kFourSqrtPi = 7.0898154036220635;  // 4 sqrt(pi): coasting-beam rate constant

// Reads row ipos of the table into optic1; false (with an error naming the
// table and position) when the row does not exist.
bool read_row(int ipos, const char* tabnam) {
  twbtsv(3, ipos);
  if (twlink[kTwRow] != 0) return true;
  aafail("TWIBS", "Table \"" + std::string(aatrim(tabnam, 16)) + "\" has no row for position " +
                      std::to_string(ipos) + ".");
  return false;
}

// The used line during the walk, kept where collections relocate it.
LinkArea ibslink;

}  // namespace

void twsint(double betx, double bety, double alfx, double dx, double dpx, double& tx, double& ty,
            double& tl) {
  const double gamma = beaaux.w[kBaGammaDp];
  const double ex = beaflt.w[kBfEx], ey = beaflt.w[kBfEy], sige = beaflt.w[kBfSige];
  const double phi = alfx * dx / betx + dpx;
  const double c1 = (gamma * dx) * (gamma * dx) / (ex * betx);
  const double c3 = betx / ex;
  const double c2 = c3 * (gamma * phi) * (gamma * phi);
  const double cx = c1 + c2;
  const double cl = (gamma / sige) * (gamma / sige);
  const double cy = bety / ey;
  const double r1 = 3.0 / cy;
  const double a = cl + cx;
  const double b = c2 * cy + (c3 + cy) * (cl + c1);
  // Overflow guard: the product cprime is scaled down to at most 1e74.
  const double chklog = std::log10(c3) + std::log10(cy) + std::log10(cl + c1);
  const double cscale = chklog > 74.0 ? std::pow(10.0, 74.0 - chklog) : 1.0;
  const double cprime = (cl + c1) * c3 * cy * cscale;
  const double ccy = std::pow(cprime, -0.6666666666666666);  // cprime^(-2/3)
  const double td1 = ccy * (a + c3);
  const double td2 = 1.0 / (std::sqrt(ccy) * cscale * cy);
  const double tl1 = (2.0 * a - cy - c3) / cprime, tl2 = (b - 2.0 * c3 * cy) / cprime;
  const double ty1 = (2.0 * cy - a - c3) / cprime, ty2 = (cy * c3 + b) / cprime - r1 / cscale;
  const double tx1 = (2.0 * a * (cx - c3) - cx * cy - c3 * (cy - cl - 2.0 * c3 - 6.0 * c2)) /
                     cprime;
  const double tx2 = 3.0 * c3 * cy * cl / cprime + (c3 + cx) * (c3 * cy + b) / cprime -
                     6.0 / cscale;
  auto f = [&](double lam) {
    if (lam <= 0.0) return 0.0;
    const double t = std::sqrt(td2 + ccy * lam * lam + td1 * lam) * std::sqrt(ccy * (cy + lam));
    return std::sqrt(lam) / (t * t * t);
  };
  double zl = 0.0, zx = 0.0, zy = 0.0;
  bool converged = false;
  double lo = 0.0, hi = 1.0;
  constexpr int kDecades = 30, kSteps = 50;
  for (int k = 1; k <= kDecades; ++k) {
    hi *= 10.0;
    const double h = (hi - lo) / kSteps;
    double sl = 0.0, sx = 0.0, sy = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
      const double lam = lo + i * h;
      const double w = (i == 0 || i == kSteps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
      const double v = w * f(lam);
      sl += v * (tl2 + tl1 * lam);
      sx += v * (tx2 + tx1 * lam);
      sy += v * (ty2 + ty1 * lam);
    }
    const double dl = h / 3.0 * sl, dxi = h / 3.0 * sx, dy = h / 3.0 * sy;
    zl += dl;
    zx += dxi;
    zy += dy;
    lo = hi;
    if (std::fabs(dl) < 1e-7 * std::fabs(zl) && std::fabs(dxi) < 1e-7 * std::fabs(zx) &&
        std::fabs(dy) < 1e-7 * std::fabs(zy)) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    char text[120];
    std::memset(text, ' ', sizeof text);
    fio::swrite(
        std::span<char>(text, 120),
        "('Bjorken/Mtingwa integrals did not converge in ',                 i3,' decades.')",
        {kDecades});
    aawarn("TWSINT", 1, text, 120);
  }
  tx = zx / cprime;
  ty = cy * zy / cprime;
  tl = cl * zl / cprime;
}

void twclog(double betx, double bety, double& cnst) {
  const double q = std::fabs(beaflt.w[kBfCharge]);
  const double m = beaflt.w[kBfMass], e = beaflt.w[kBfEnergy];
  const double ex = beaflt.w[kBfEx], ey = beaflt.w[kBfEy];
  const double gamma = beaaux.w[kBaGammaDp], beta = beaaux.w[kBaBetaDp];
  const double r = beaaux.w[kBaArad], c = optic0.w[kOwS];
  const double npart = beaflt.w[kBfNpart], sige = beaflt.w[kBfSige], sigt_m = beaflt.w[kBfSigt];
  const bool bunched = bealog.w[kBlBunched];
  // Transverse kinetic energy in eV (5e8 = 1e9 eV per GeV over 2) and the
  // beam sizes in cm.
  const double etrans = 5e8 * (ex / betx) * (gamma * e - m);
  const double tempev = 2.0 * etrans;
  const double sigx = kCmPerM * std::sqrt(ex * betx), sigy = kCmPerM * std::sqrt(ey * bety);
  const double sigt = kCmPerM * sigt_m;
  double density;
  if (bunched) {
    const double volume = sigt * sigx * sigy * kEightPi32;
    density = npart / volume;
  } else {
    const double volume = kCmPerM * c * sigx * sigy * kFourPi;
    const double particles = beaflt.w[kBfCurrent] * c / (q * kEcharge * beta * kClight);
    density = particles / volume;
  }
  const double debye = phys::kDebyeCm * std::sqrt(tempev / density) / q;
  const double rmax = std::min(debye, sigx);
  // Smallest impact parameter: the classical distance of closest approach
  // or the quantum limit, whichever is larger.
  const double rmin = std::max(q * q * phys::kCoulombEvCm / tempev,
                               kHbarCMin / (2.0 * std::sqrt(0.002 * m * etrans)));
  const double clog = std::log(rmax / rmin);
  double bcurrent = 0.0;
  const double bg = beta * gamma;
  if (bunched) {
    cnst = clog * npart * r * r * kClight /
           (sigt_m * beta * beta * beta * kEightPi * gamma * gamma * gamma * gamma * ex * ey *
            sige);
    bcurrent = q * npart * kEcharge * beta * kClight / c;
  } else {
    cnst = clog * beaflt.w[kBfCurrent] * r * r /
           (sige * q * kFourSqrtPi * kEcharge * bg * bg * bg * bg * ex * ey);
  }
  const int u = zunit.w[kZuPrint];
  fio::write(u, "(' '/5x,'CONST               = ',1p,e14.6)", {cnst});
  fio::write(u,
             "(' '/5x,'ENERGY              = ',f14.6,' GeV'/                     "
             "5x,'BETA                = ',f14.6/                                "
             "5x,'GAMMA               = ',f14.3/                                "
             "5x,'COULOMB LOG         = ',f14.3)",
             {e, beta, gamma, clog});
  if (clog < 0.0)
    aawarn("TWCLOG", "Coulomb logarithm gives invalid result --- check input parameters.");
  fio::write(u,
             "(' '/5x,'X-emittance         = ',1p,e14.6,' m*rad'/                "
             "5x,'Y-emittance         = ',   e14.6,' m*rad')",
             {ex, ey});
  if (bunched)
    fio::write(u,
               "(' '/5x,'Momentum spread     = ',1p,e14.6/                         "
               "5x,'Bunch length        = ',0p,f14.6,' m'/' '/                    "
               "5x,'Particles per bunch = ',1p,e14.6/                             "
               "5x,'Bunch current       = ',1p,e14.6,' A')",
               {sige, sigt_m, npart, bcurrent});
  else
    fio::write(u,
               "(' '/5x,'Momentum spread     = ',1p,e14.6/' '/                     "
               "5x,'Current             = ',0p,f14.6,' A'/' ')",
               {sige, beaflt.w[kBfCurrent]});
}

void twibs() {
  int ierr = 0;
  lnchck("TWIBS", ierr);
  if (ierr) return;
  if (!enready("TWIBS")) return;
  char tabnam[16];
  aafill(tabnam, 16, "TWISS");
  utgnam(refer[kRfCmd], 1, 1, tabnam);
  enfix();
  if (status.w[kStErr]) return;
  double sbxb = 0, sbyb = 0, salxb = 0, salyb = 0, sdxb = 0, sdpxb = 0, sbxinv = 0, sbyinv = 0;
  double tavlc = 0, tavxc = 0, tavyc = 0;
  twlkin();
  char name16[16];
  std::memcpy(name16, tabnam, 16);
  tbopen(name16, 1, twlink[kTwTable]);
  // A missing table is reported by the table store: nothing to average.
  if (twlink[kTwTable] == 0) return;
  // Another line's table would give that line's averages: a range head,
  // when the table has one (a table read from a file has none), must be
  // the used line's.
  const int32_t lbr = LQ(twlink[kTwTable] - kTabRange);
  bool same = true;
  for (int k = 1; lbr != 0 && same && k <= 21; ++k) same = IQ(lbr + k) == IQ(refer[kRfLine] + k);
  if (!same) {
    aafail("TWIBS",
           "Table \"" + std::string(aatrim(tabnam, 16)) + "\" does not belong to the used line.");
    tbclos(twlink[kTwTable]);
    twlink[kTwTable] = 0;
    return;
  }
  // The rates divide by the emittances, the energy spread and the bunch
  // length, and without particles there is no scattering: zero or negative
  // values would print NaN or infinite lifetimes.
  const bool bunched = bealog.w[kBlBunched] != 0;
  const double* bf = beaflt.w;
  if (!(bf[kBfEx] > 0.0 && bf[kBfEy] > 0.0 && bf[kBfSige] > 0.0 &&
        (bunched ? bf[kBfSigt] > 0.0 && bf[kBfNpart] > 0.0 : bf[kBfCurrent] > 0.0))) {
    aafail("TWIBS", bunched ? "IBS needs positive EX, EY, SIGE, SIGT and NPART --- command refused."
                            : "IBS needs positive EX, EY, SIGE and BCURRENT --- command refused.");
    tbclos(twlink[kTwTable]);
    twlink[kTwTable] = 0;
    return;
  }
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  const int u = zunit.w[kZuPrint];
  int nline = 0;
  prhead("IBS", "Intrabeam scattering.", 0.0, 0, nline, 1);
  fio::write(u, "(' '/' Particle beam: ',a,10x,a,'bunched.')",
             {std::string_view(beanam.part, 16),
              std::string_view(bealog.w[kBlBunched] ? "  " : "un")});
  enprgl();
  enprem();
  enprrf();
  bool listed = false;
  double s2 = 0.0;
  bool ok = true;
  twdata.w[kTdCouple] = 0;
  lkreg(ibslink, "/IBSLINK/", 1);
  ibslink[0] = refer[kRfLine];
  for (int i = rngint.w[kRiFirst]; i <= rngint.w[kRiLast] && ok; ++i) {
    int32_t flag = 0;
    char name[16];
    int occ = 0, enumb = 0;
    utelem(ibslink[0], i, flag, name, occ, enumb);
    if (jbyt(flag, kPosCodeBit, kPosCodeLen) != kPosElem) continue;
    if (!(ok = read_row(i - 1, tabnam))) break;
    const double* o = optic1.w;
    const double s1 = o[kOwS], betx1 = o[kOwBetx], alfx1 = o[kOwAlfx], bety1 = o[kOwBety],
                 alfy1 = o[kOwAlfy], dx1 = o[kOwDx], dpx1 = o[kOwDpx];
    if (!(ok = read_row(i, tabnam))) break;
    s2 = o[kOwS];
    const double dels = s2 - s1;
    const double betx = 0.5 * (betx1 + o[kOwBetx]), bety = 0.5 * (bety1 + o[kOwBety]);
    const double alfx = 0.5 * (alfx1 + o[kOwAlfx]), alfy = 0.5 * (alfy1 + o[kOwAlfy]);
    const double dx = 0.5 * (dx1 + o[kOwDx]), dpx = 0.5 * (dpx1 + o[kOwDpx]);
    sbxb += betx * dels;
    sbxinv += dels / betx;
    sbyb += bety * dels;
    sbyinv += dels / bety;
    salxb += alfx * dels;
    salyb += alfy * dels;
    sdxb += dx * dels;
    sdpxb += dpx * dels;
    double tx = 0, ty = 0, tl = 0;
    twsint(betx, bety, alfx, dx, dpx, tx, ty, tl);
    tavlc += tl * dels;
    tavxc += tx * dels;
    tavyc += ty * dels;
    if (jbit(flag, kBitTwiss)) {
      if (!listed)
        fio::write(u,
                   "(' '/' Individual lattice point lifetimes'/' '/                    "
                   "26x,'TLI/const',10x,'TXI/const',10x,'TYI/const'/                  "
                   "27x,'(1/sec)',12x,'(1/sec)',12x,'(1/sec)'/' ')");
      listed = true;
      fio::write(u, "(1x,i8,2x,a8,3x,3(1pe15.6,3x))",
                 {enumb, std::string_view(name, 8), tl, tx, ty});
    }
  }
  ibslink[0] = 0;
  tbclos(twlink[kTwTable]);
  twlink[kTwTable] = 0;
  if (!ok) return;
  const double l = s2;
  if (l <= 0.0) {
    aafail("TWIBS",
           "Table \"" + std::string(aatrim(tabnam, 16)) + "\" gives no length to average over.");
    return;
  }
  const double bxbar = sbxb / l, bybar = sbyb / l, alxbar = salxb / l, alybar = salyb / l;
  const double dxbar = sdxb / l, dpxbr = sdpxb / l, bxinv = sbxinv / l, byinv = sbyinv / l;
  double cnst = 0.0;
  twclog(bxbar, bybar, cnst);
  fio::write(u,
             "(' '/' Ring average values (m)'/' '/ 5x,'betx   = ',               "
             "1pe13.5,4x, 'bety   = ',1pe13.5,4x,'Dx  = ',1pe12.5/              "
             "5x,'alfx   = ',1pe13.5,4x,'alfy   = ',1pe13.5,4x,'Dpx = ',        "
             "1pe12.5/5x,'1/betx = ',1pe13.5,4x,'1/bety = ',1pe13.5)",
             {bxbar, bybar, dxbar, alxbar, alybar, dpxbr, bxinv, byinv});
  const double tavl = tavlc * cnst / l, tavx = tavxc * cnst / l, tavy = tavyc * cnst / l;
  fio::write(u,
             "(' '/5x,'(Weighted) average rates (1/sec):'/                       "
             "5x,'Longitudinal= ',1p,e15.6/                                     "
             "5x,'Horizontal  = ',   e15.6/                                     "
             "5x,'Vertical    = ',   e15.6/                                     "
             "' '/5x,'(Weighted) average lifetimes (sec):'/                     "
             "5x,'Longitudinal= ',1p,e15.6/                                     "
             "5x,'Horizontal  = ',   e15.6/                                     "
             "5x,'Vertical    = ',   e15.6/' ')",
             {tavl, tavx, tavy, 1.0 / tavl, 1.0 / tavx, 1.0 / tavy});
}
