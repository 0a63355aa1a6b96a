// Closed-orbit search: Newton steps on the first-order line map, with the
// sextupoles ramped down and up again when the iteration fails.
#include "optics/tm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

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

}  // namespace

void tmclor(int32_t lseq, double deltap, bool fprint, bool& eflag) {
  lkreg(tmclink, "/TMCLNK/", 1);
  tmclink[0] = lseq;
  tmcomm.sextscale = 1.0;
  double costep = 1.0, cogood = 0.0;
  eflag = false;
  double guess[6];
  for (int k = 0; k < 6; ++k) guess[k] = coesti.orbit[k];
  const bool symm = IQ(lseq + kSqSymm) != 0;
  if (fprint) {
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
  double* orbit = &optic0.w[kOwX];
  enum class Next { Attempt, StepDown, GiveUp, Failure, Success } next = Next::Attempt;
  while (next == Next::Attempt) {
    std::memcpy(orbit, guess, sizeof guess);
    int itra = 0;
    double err = 0.0;
    bool converged = false, restart = false;
    for (itra = 1; itra <= 50; ++itra) {
      int32_t fail = 0;
      tmfrst(tmclink[0], fail);
      if (fail) {
        fio::write(echo(), "(' An overflow occurred in iteration ',i2,'.')", {itra});
        if (!thrcml.w[kThAllowed]) {
          write_line(0, "(' An overflow occurred in iteration ',i2,'.')", {itra});
          next = Next::StepDown;
        } else if (thrcml.w[kThOn] || thrcmi.runs != 0) {
          if (fprint) aafail("TMCLOR", "Unable to find closed orbit with threader.");
          next = Next::Failure;
        } else {
          thrcml.w[kThOn] = true;
          if (fprint) fio::write(echo(), "(' Switching Threader on.')");
          restart = true;  // the same attempt again, now threaded
        }
        break;
      }
      const double* end = &optic1.w[kOwX];
      const double* r = maptrn.rt;
      if (stflag.w[kSfRfOn] == 1 && !m66sta(r)) {
        if (symm) {
          aafail("TMCLOR", "SYMM not allowed with line containing RF cavities and/or synchrotron radiation.");
          next = Next::Failure;
          break;
        }
        double a[6 * 7];
        err = 0.0;
        for (int k = 0; k < 6; ++k)
          for (int i = 0; i < 6; ++i) a[k * 6 + i] = r[k * 6 + i] - (i == k ? 1.0 : 0.0);
        for (int i = 0; i < 6; ++i) {
          a[36 + i] = end[i] - orbit[i];
          err = std::max(err, std::fabs(a[36 + i]));
        }
        int32_t irank = 0;
        solver(a, 6, 1, irank);
        if (irank < 6) {
          set_line(0, "Singular matrix occurred during closed orbit search.");
          next = Next::StepDown;
          break;
        }
        for (int i = 0; i < 6; ++i) orbit[i] -= a[36 + i];
      } else if (symm) {
        auto R = [r](int i, int k) { return r[(k - 1) * 6 + (i - 1)]; };
        const double px1 = end[1], py1 = end[3];
        const double det = R(2, 1) * R(4, 3) - R(4, 1) * R(2, 3);
        orbit[0] -= (R(4, 3) * px1 - R(2, 3) * py1) / det;
        orbit[2] -= (R(2, 1) * py1 - R(4, 1) * px1) / det;
        err = std::max(std::fabs(px1), std::fabs(py1));
      } else {
        double a[4 * 5];
        err = 0.0;
        for (int k = 0; k < 4; ++k)
          for (int i = 0; i < 4; ++i) a[k * 4 + i] = r[k * 6 + i] - (i == k ? 1.0 : 0.0);
        for (int i = 0; i < 4; ++i) {
          a[16 + i] = end[i] - orbit[i];
          err = std::max(err, std::fabs(a[16 + i]));
        }
        int32_t irank = 0;
        solver(a, 4, 1, irank);
        if (irank < 4) {
          set_line(0, "Singular matrix occurred during closed orbit search.");
          next = Next::StepDown;
          break;
        }
        for (int i = 0; i < 4; ++i) orbit[i] -= a[16 + i];
      }
      if (fprint) print_row(itra, orbit, err, true);
      if (err < coesti.tol) {
        converged = true;
        break;
      }
      if (itra == 50) {
        write_line(0, "('Closed orbit did not converge in ',i5,' iterations.')", {50});
        costep /= 2.0;
        next = Next::StepDown;
      }
    }
    if (restart) continue;
    if (converged) {
      if (tmcomm.sextscale >= 1.0) {
        next = Next::Success;
      } else if (costep <= 0.01) {
        next = Next::GiveUp;
      } else {
        write_line(0, "('Succeeded to find closed orbit for sextupoles reduced to',2p,f6.2,' percent.')",
                   {tmcomm.sextscale});
        std::memcpy(guess, orbit, sizeof guess);
        cogood = tmcomm.sextscale;
        if (itra == 1)
          costep *= 2.0;
        else if (itra > 3)
          costep /= 2.0;
        tmcomm.sextscale = std::min(cogood + costep, 1.0);
        if (fprint) {
          write_line(1, "('Continuing with sextupoles increased to',2p,f6.2,' percent.')",
                     {tmcomm.sextscale});
          aainfo("TMCLOR", 2, &message.l[0][0], 120);
        }
        next = Next::Attempt;
      }
    }
    if (next == Next::StepDown) {
      if (costep <= 0.01) {
        next = Next::GiveUp;
      } else {
        costep /= 2.0;
        tmcomm.sextscale = std::min(cogood + costep, 1.0);
        if (fprint) {
          write_line(1, "('Restarting with sextupoles reduced to',2p,f6.2,' percent.')",
                     {tmcomm.sextscale});
          aainfo("TMCLOR", 2, &message.l[0][0], 120);
        }
        next = Next::Attempt;
      }
    }
  }
  if (next == Next::GiveUp) {
    if (fprint) {
      set_line(0, "Unable to find closed orbit for full sextupole settings.");
      write_line(1, "('The best orbit found had the sextupoles reduced to',2p,f7.2,' percent.')", {cogood});
      aafail("TMCLOR", 2, &message.l[0][0], 120);
    }
    next = Next::Failure;
  }
  if (next == Next::Failure) {
    std::memcpy(orbit, guess, sizeof guess);
    eflag = true;
  }
  tmcomm.sextscale = 1.0;
  if (optlog.w[kOptKeepGuess])
    for (int k = 0; k < 6; ++k) coesti.orbit[k] = orbit[k];
  thrcml.w[kThOn] = false;
  tmclink[0] = 0;
}
