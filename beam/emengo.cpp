// ENVELOPE: emendo (command and its structure file), emengo (the beam
// matrix carried along the used line from the periodic solution of a
// one-turn map or from a SIGMA0 bank, with orbit, dispersion and size
// statistics), emenpr (the "Beam envelope." listing), emensv (the table of
// 35 columns) and ementp (structure-file records: the beam matrix row after
// row and S after every element).
//
// twlink link 1 holds a LINE expansion, link 2 the SIGMA0 start bank, link
// 4 the table while the walk fills it.
#include "beam/em.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "beam/emwalk.h"
#include "io/fl.h"
#include "io/tb.h"
#include "io/tp.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/m66.h"
#include "optics/tm.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

namespace {

constexpr int kCols = 35;

constexpr const char* kNames[kCols] = {"NAME", "S",     "XCO", "PXCO", "YCO",  "PYCO", "TCO",
                                       "PTCO", "DX",    "DPX", "DY",   "DPY",  "DT",   "DPT",
                                       "SIGX", "R12",   "R13", "R14",  "R15",  "R16",  "SIGPX",
                                       "R23",  "R24",   "R25", "R26",  "SIGY", "R34",  "R35",
                                       "R36",  "SIGPY", "R45", "R46",  "SIGT", "R56",  "SIGPT"};
constexpr EmTable kTable = {kCols, kNames, "ENVELOPE", "EMENSV"};

// sigma := R sigma R'.
void transport(const double* r, double* sigma) {
  double t[36];
  m66mpy(r, sigma, t);
  m66mtr(t, r, sigma);
}

EmPage list;

LinkArea enlink2;

}  // namespace

void emendo() {
  int ierr = 0;
  lnchck("EMENDO", ierr);
  if (ierr) return;
  if (!enready("EMENDO")) return;
  const int32_t lcmd = refer[kRfCmd];
  char file[80];
  std::memset(file, ' ', 80);
  utgstr(lcmd, 4, 4, file, 80);
  bool tape = false;
  int32_t stream = 0;
  const int32_t before = status.w[kStErr];
  bool named = false;
  for (char c : file) named = named || c != ' ';
  if (named) {
    int32_t e = 0;
    flopen(std::string_view(file, 80), "SWFD", 0, 0, stream, e);
    // A file that cannot be opened (reported) leaves the command running.
    tape = e == 0;
    status.w[kStErr] = before;
  }
  int32_t itype[64] = {0};
  utgtyp(refer[kRfCmd], itype);
  char tab[16], sig[16];
  std::memset(tab, ' ', 16);
  std::memset(sig, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, tab);
  utgnam(refer[kRfCmd], 2, 2, sig);
  const int32_t errors = status.w[kStFail];
  const bool walked = emengo(itype, tab, sig, 3, tape, stream);
  if (tape) {
    char name[80];
    flname(stream, name, 80);
    int32_t e = 0;
    flclos(stream, e);
    // A command that failed (no SIGMA0 bank, no one-turn map) or was
    // suppressed on an unstable map has not written the file: no claim
    // that it has.
    if (e || status.w[kStFail] != errors || !walked) return;
    aainfo("emendo", "Envelope functions written on file: " + std::string(name, 80));
  }
}

namespace {

// The SIGMA0 start bank named signam (twlink link 2): orbit, dispersion
// and beam matrix sigma (out). False, reported, when there is none.
bool sigma0_start(const char* signam, bool fline, double* sigma) {
  // Only a bank of the SIGMA0 keyword is a start: any other object
  // would be read past its values.
  int n = 0;
  int32_t lb = 0, lkey = 0;
  difind(kDirBank, aatrim(signam, 16), n, lb);
  difind(kDirKey, "SIGMA0", n, lkey);
  if (lb == 0 || lkey == 0 || IQ(lb + kCmProc) != IQ(lkey + kKwProc) ||
      IQ(lb + kCmSub) != IQ(lkey + kKwSub)) {
    aafail("EMENGO", "Initial SIGMA0 bank \"" + std::string(aatrim(signam, 16)) + "\" not found.");
    return false;
  }
  if (fline) {
    aafail("EMENGO", "Conflicting options SIGMA0 and LINE have been specified.");
    return false;
  }
  twlink[kTwBeta0] = lb;
  double* orbit = &optic1.w[kOwX];
  double* d = &optic1.w[kOwDx];
  for (int k = 0; k < 6; ++k) orbit[k] = d[k] = 0.0;
  double corr[36];
  std::memset(corr, 0, sizeof corr);
  double tab[21] = {0};
  utgflt(twlink[kTwBeta0], 1, 6, orbit);
  utgflt(twlink[kTwBeta0], 7, 12, d);
  utgflt(twlink[kTwBeta0], 13, 33, tab);
  int p = 0;
  for (int j = 0; j < 6; ++j)
    for (int k = j; k < 6; ++k) corr[j + 6 * k] = corr[k + 6 * j] = tab[p++];
  emct2i(corr, sigma);
  status.w[kStStabX] = status.w[kStStabY] = status.w[kStStabL] = 1;
  return true;
}

// Beam size statistics: maxima of sqrt|sigma(j,j)| and sums of |sigma(j,j)|.
void size_add(const double* sigma, double* sigmax, double* sigrms, bool first) {
  for (int j = 0; j < 6; ++j) {
    const double s = std::sqrt(std::fabs(sigma[j + 6 * j]));
    sigmax[j] = first ? s : std::max(sigmax[j], s);
    // Sizes are taken as sqrt|sigma(j,j)| throughout: a negative emittance
    // must not make the r.m.s. the root of a negative sum.
    if (first)
      sigrms[j] = std::fabs(sigma[j + 6 * j]);
    else
      sigrms[j] += std::fabs(sigma[j + 6 * j]);
  }
}

}  // namespace

bool emengo(const int32_t* itype, const char* tabnam, const char* signam, int iline, bool tape,
            int stream) {
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  twlkin();
  twlink[kTwLine] = twlink[kTwBeta0] = 0;
  double* orbit = &optic1.w[kOwX];
  double* d = &optic1.w[kOwDx];
  double sigma[36];
  const bool fsig = emnamed(signam);
  const bool fline = iline > 0 && itype[iline - 1] != 0;
  auto finish = [&]() {
    emdrop();
    twlink[kTwBeta0] = 0;
    return false;
  };
  if (!fsig) {
    int32_t lmap = refer[kRfLine];
    if (fline && !emexpand(iline, lmap)) return false;
    double em[36];
    if (!emstart(lmap, "EMENGO", "ENVELOPE", em)) return finish();
    emce2i(em, beaflt.w[kBfEx], beaflt.w[kBfEy], beaflt.w[kBfEt], sigma);
  } else if (!sigma0_start(signam, fline, sigma)) {
    return false;
  }
  const bool l3 = status.w[kStStabL] != 0;

  if (!emtopen(kTable, tabnam)) return finish();
  EmStats st;
  emsini(st);
  double sigmax[6], sigrms[6];
  size_add(sigma, sigmax, sigrms, true);
  optic1.w[kOwEnergy] = beaflt.w[kBfEnergy];
  optic1.w[kOwS] = 0.0;
  emenpr("ENVELOPE", 0, nullptr, 0, 0, sigma);
  if (tape) ementp(1, nullptr, stream, sigma, 0.0);

  lkreg(enlink2, "/ENLINK2/", 1);
  auto apply = [&](const double* r) {
    if (!l3) m66byv(r, d, d);
    transport(r, sigma);
  };
  auto element = [&](const double* r, const double*) {
    apply(r);
    emsadd(st);
    size_add(sigma, sigmax, sigrms, false);
  };
  auto report = [&](const EmStep& e) {
    if (e.fprt) emenpr("ENVELOPE", e.code, e.name, e.enumb, e.occ, sigma);
    if (e.fsav) emensv(2, e.name, e.i, sigma);
    if (e.code == 1 && tape) ementp(2, e.name, stream, sigma, optic1.w[kOwS]);
  };
  auto point = [&](int i) { emssig(i, orbit, d, sigma); };
  emwalk(enlink2, orbit, apply, element, report, point);

  const int u = zunit.w[kZuPrint];
  prline(u);
  emsout(st, l3);
  const int nj = l3 ? 6 : 4;
  for (int j = 0; j < nj; ++j) {
    sigmax[j] *= 1000.0;
    sigrms[j] = 1000.0 * std::sqrt(sigrms[j] / st.pos);
  }
  if (!l3)
    fio::write(u,
               "(' sigma',t13,'(abs. max.)',t36,4f16.6/                            "
               "t13,'(r.m.s.)',t36,4f16.6)",
               {fio::arr(static_cast<const double*>(sigmax), 4),
                fio::arr(static_cast<const double*>(sigrms), 4)});
  else
    fio::write(u,
               "(' sigma',t13,'(abs. max.)',t36,6f16.6/                            "
               "t13,'(r.m.s.)',t36,6f16.6)",
               {fio::arr(static_cast<const double*>(sigmax), 6),
                fio::arr(static_cast<const double*>(sigrms), 6)});
  prline(u);
  finish();
  if (twlink[kTwTable] != 0) emensv(3, tabnam, 0, sigma);
  return true;
}

void emenpr(std::string_view cmd, int code, const char* elmnam, int ienum, int iocc,
            const double* sigma) {
  if (code == 0) {
    list = EmPage{};
    return;
  }
  const int u = zunit.w[kZuPrint];
  const bool l3 = status.w[kStStabL] != 0;
  empage(list, 7, 9, cmd, "Beam envelope.",
         l3 ? "(t8,'Element sequence',t47,'orbit',t60,'sigma',t73,                "
              "'c o r r e l a t i o n s')"
            : "(t8,'Element sequence',t47,'orbit',t60,'dispersion',               "
              "t73,'sigma', t86, 'c o r r e l a t i o n s')");
  double c[36];
  emci2t(sigma, c);
  const std::string lab = emlabel(code, ienum);
  const std::string_view name8(elmnam, 8);
  const double* orbit = &optic1.w[kOwX];
  const double* d = &optic1.w[kOwDx];
  // Each plane: orbit, dispersion (without synchrotron motion), size, then
  // the correlations with the planes before it.
  const int n = l3 ? 6 : 4;
  double v[42];
  int p = 0;
  for (int j = 0; j < n; ++j) {
    v[p++] = 1000.0 * orbit[j];
    if (!l3) v[p++] = d[j];
    v[p++] = 1000.0 * c[j + 6 * j];
    for (int k = 0; k < j; ++k) v[p++] = c[j + 6 * k];
  }
  const double* pv = v;
  fio::write(u,
             l3 ? "(' ',a5,' ',a8,i4,f10.3,                                           "
                  "t31,'x [mm]',t41,2f13.6/t31,'px [mrad]',t41,3f13.6/               "
                  "t31,'y [mm]',t41,4f13.6/t31,'py [mrad]',t41,5f13.6/               "
                  "t31,'t [mm]',t41,6f13.6/t31,'pt [mrad]',t41,7f13.6)"
                : "(' ',a5,' ',a8,i4,f10.3,                                           "
                  "t31,'x [mm]',t41,3f13.6/t31,'px [mrad]',t41,4f13.6/               "
                  "t31,'y [mm]',t41,5f13.6/t31,'py [mrad]',t41,6f13.6)",
             {std::string_view(lab), name8, iocc, optic1.w[kOwS], fio::arr(pv, p)});
}

void emensv(int mode, const char* name, int ipos, const double* sigma) {
  double v[kCols - 1];
  if (mode == 2) {
    double c[36];
    emci2t(sigma, c);
    v[0] = optic1.w[kOwS];
    for (int k = 0; k < 12; ++k) v[1 + k] = optic1.w[kOwX + k];
    int p = 13;
    for (int j = 0; j < 6; ++j)
      for (int k = j; k < 6; ++k) v[p++] = c[j + 6 * k];
  }
  emtsave(mode, kTable, name, ipos, v);
}

void ementp(int mode, const char* name, int stream, const double* sigma, double s) {
  if (mode == 3) return;
  if (mode == 1) {
    tphead(stream, "ENVELOPE");
    const int32_t keep = refer[kRfElem];
    refer[kRfElem] = 0;
    tpelem("INITIAL         ", stream);
    refer[kRfElem] = keep;
  } else {
    tpelem(name, stream);
  }
  double v[37];
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 6; ++k) v[6 * j + k] = sigma[j + 6 * k];
  v[36] = s;
  const double* pv = v;
  fio::write(stream, "(1p,6e16.9/6e16.9/6e16.9/6e16.9/6e16.9/7e16.9)", {fio::arr(pv, 37)});
}
