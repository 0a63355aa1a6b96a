// Closed-orbit search: Newton steps on the first-order line map, with the
// sextupoles ramped down and up again when the iteration fails.
#include "optics/tm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "io/fl.h"
#include "lang/aa.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/solver.h"
#include "optics/tmelem.h"
#include "optics/tw.h"
#include "platform/fio.h"

using namespace tmel;

namespace {

// The line searched, kept where collections relocate it.
LinkArea tmclink;

int echo() { return zunit.w[kZuEcho]; }

void set_line(int k, std::string_view text) {
  std::memset(message.l[k], ' ', 120);
  std::memcpy(message.l[k], text.data(), std::min<size_t>(text.size(), 120));
}

void write_line(int k, std::string_view fmt, fio::OutList items) {
  std::memset(message.l[k], ' ', 120);
  fio::swrite(std::span<char>(message.l[k], 120), fmt, items);
}

void print_row(int it, const double* orbit, double err, bool with_err) {
  const double* o = orbit;
  if (with_err)
    fio::write(echo(), "(' ',i9,1p,6e14.6,e16.6)", {it, fio::arr(o, 6), err});
  else
    fio::write(echo(), "(' ',i9,1p,6e14.6,e16.6)", {it, fio::arr(o, 6)});
}

enum class Next { Attempt, StepDown, GiveUp, Failure, Success };

// Newton step on the first n coordinates (4, or 6 with the RF on): solves
// (R - 1) dx = end - orbit and subtracts dx from orbit; err (out) the
// largest |end - orbit|. False when the matrix is singular.
bool newton(int n, const double* r, const double* end, double* orbit, double& err) {
  double a[6 * 7];
  err = 0.0;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) a[k * n + i] = r[k * 6 + i] - (i == k ? 1.0 : 0.0);
  for (int i = 0; i < n; ++i) {
    a[n * n + i] = end[i] - orbit[i];
    err = std::max(err, std::fabs(a[n * n + i]));
  }
  int32_t irank = 0;
  solver(a, n, 1, irank);
  if (irank < n) {
    set_line(0, "Singular matrix occurred during closed orbit search.");
    return false;
  }
  for (int i = 0; i < n; ++i) orbit[i] -= a[n * n + i];
  return true;
}

// Symmetric line: x and y chosen so that px and py vanish at the end.
void symmetric_step(const double* r, const double* end, double* orbit, double& err) {
  auto R = [r](int i, int k) { return r[(k - 1) * 6 + (i - 1)]; };
  const double px1 = end[1], py1 = end[3];
  const double det = R(2, 1) * R(4, 3) - R(4, 1) * R(2, 3);
  orbit[0] -= (R(4, 3) * px1 - R(2, 3) * py1) / det;
  orbit[2] -= (R(2, 1) * py1 - R(4, 1) * px1) / det;
  err = std::max(std::fabs(px1), std::fabs(py1));
}

// The state of one search: line held in tmclink, sextupole ramp.
struct Search {
  bool symm, fprint;
  double costep, cogood;
  double guess[6];
};

// Up to 50 Newton iterations from the guess at the current sextupole scale.
// Returns Attempt with converged false when the same attempt is to run
// again (the threader was switched on); itra (out) the iterations taken.
Next iterate(Search& st, bool& converged, int& itra) {
  double* orbit = &optic0.w[kOwX];
  std::memcpy(orbit, st.guess, sizeof st.guess);
  converged = false;
  for (itra = 1; itra <= 50; ++itra) {
    int32_t fail = 0;
    tmfrst(tmclink[0], fail);
    if (fail) {
      fio::write(echo(), "(' An overflow occurred in iteration ',i2,'.')", {itra});
      if (!thrcml.w[kThAllowed]) {
        write_line(0, "(' An overflow occurred in iteration ',i2,'.')", {itra});
        return Next::StepDown;
      }
      if (thrcml.w[kThOn] || thrcmi.runs != 0) {
        if (st.fprint) aafail("TMCLOR", "Unable to find closed orbit with threader.");
        return Next::Failure;
      }
      thrcml.w[kThOn] = true;
      if (st.fprint) fio::write(echo(), "(' Switching Threader on.')");
      return Next::Attempt;  // the same attempt again, now threaded
    }
    const double* end = &optic1.w[kOwX];
    const double* r = maptrn.rt;
    double err = 0.0;
    if (stflag.w[kSfRfOn] == 1 && !m66sta(r)) {
      if (st.symm) {
        aafail("TMCLOR",
               "SYMM not allowed with line containing RF cavities and/or synchrotron radiation.");
        return Next::Failure;
      }
      if (!newton(6, r, end, orbit, err)) return Next::StepDown;
    } else if (st.symm) {
      symmetric_step(r, end, orbit, err);
    } else if (!newton(4, r, end, orbit, err)) {
      return Next::StepDown;
    }
    if (st.fprint) print_row(itra, orbit, err, true);
    if (err < coesti.tol) {
      converged = true;
      return Next::Attempt;
    }
  }
  write_line(0, "('Closed orbit did not converge in ',i5,' iterations.')", {50});
  st.costep /= 2.0;
  return Next::StepDown;
}

// The sextupoles set to the last good scale plus the step, the message
// (format fmt, under message line 1) given when printing.
Next rescale(Search& st, std::string_view fmt) {
  tmcomm.sextscale = std::min(st.cogood + st.costep, 1.0);
  if (st.fprint) {
    write_line(1, fmt, {tmcomm.sextscale});
    aainfo("TMCLOR", 2, &message.l[0][0], 120);
  }
  return Next::Attempt;
}

// After a converged attempt: done at the full scale, else the sextupoles
// raised towards it (or the search given up when the step is too small).
Next raise(Search& st, int itra) {
  if (tmcomm.sextscale >= 1.0) return Next::Success;
  if (st.costep <= 0.01) return Next::GiveUp;
  write_line(0, "('Succeeded to find closed orbit for sextupoles reduced to',2p,f6.2,' percent.')",
             {tmcomm.sextscale});
  std::memcpy(st.guess, &optic0.w[kOwX], sizeof st.guess);
  st.cogood = tmcomm.sextscale;
  if (itra == 1)
    st.costep *= 2.0;
  else if (itra > 3)
    st.costep /= 2.0;
  return rescale(st, "('Continuing with sextupoles increased to',2p,f6.2,' percent.')");
}

// After a failed attempt: the sextupoles lowered (or the search given up).
Next lower(Search& st) {
  if (st.costep <= 0.01) return Next::GiveUp;
  st.costep /= 2.0;
  return rescale(st, "('Restarting with sextupoles reduced to',2p,f6.2,' percent.')");
}

void print_head(int32_t lseq, double deltap, bool symm, const double* guess) {
  int first = 0, last = 0, super = 0;
  bool sym = false;
  char name[16], range[40];
  utbeam(lseq, first, last, sym, super, name, range);
  fio::write(echo(),
             "(' '/' TMCLOR.  Searching for closed orbit, beam line: \"',a,'\", range: ',a/"
             "t11,'Delta(p)/p =',f12.6,', symmetry = ',l1/"
             "' Iteration',5x,'x',11x,'px',10x,'y',11x,'py',10x,'t',11x,'deltap',6x,'error')",
             {std::string_view(name, 16), std::string_view(range, 40), deltap, symm});
  print_row(0, guess, 0.0, false);
}

}  // namespace

void tmclor(int32_t lseq, double deltap, bool fprint, bool& eflag) {
  lkreg(tmclink, "/TMCLNK/", 1);
  tmclink[0] = lseq;
  tmcomm.sextscale = 1.0;
  Search st;
  st.costep = 1.0;
  st.cogood = 0.0;
  st.fprint = fprint;
  eflag = false;
  for (int k = 0; k < 6; ++k) st.guess[k] = coesti.orbit[k];
  st.symm = IQ(lseq + kSqSymm) != 0;
  if (fprint) print_head(lseq, deltap, st.symm, st.guess);
  Next next = Next::Attempt;
  while (next == Next::Attempt) {
    bool converged = false;
    int itra = 0;
    next = iterate(st, converged, itra);
    if (next == Next::Attempt && !converged) continue;  // restart, threaded
    if (converged) next = raise(st, itra);
    if (next == Next::StepDown) next = lower(st);
  }
  double* orbit = &optic0.w[kOwX];
  if (next == Next::GiveUp) {
    if (fprint) {
      set_line(0, "Unable to find closed orbit for full sextupole settings.");
      write_line(1, "('The best orbit found had the sextupoles reduced to',2p,f7.2,' percent.')",
                 {st.cogood});
      aafail("TMCLOR", 2, &message.l[0][0], 120);
    }
    next = Next::Failure;
  }
  if (next == Next::Failure) {
    std::memcpy(orbit, st.guess, sizeof st.guess);
    eflag = true;
  }
  tmcomm.sextscale = 1.0;
  if (optlog.w[kOptKeepGuess])
    for (int k = 0; k < 6; ++k) coesti.orbit[k] = orbit[k];
  thrcml.w[kThOn] = false;
  tmclink[0] = 0;
}
