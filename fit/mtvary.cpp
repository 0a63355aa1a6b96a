// Matching variables: VARY (mtvary), FIX (mtfix), the reference lookup
// mtvfnd, the internal-value transforms (mtgeti, mtputi), the drop of stale
// maps (mtpmod), the SIMPLEX vertex bookkeeping (mtrazz) and the parameter
// check and BVAR booking shared with HVARY (mt_vreal, mt_vsave).
//
// Books and drops BVAR banks in the chain at mtlink word 3 (newest first).
// Internal values: a variable with one limit is stored as l + x^2 (or
// u - x^2), one with two limits as (l + u + sin(x) (u - l))/2, so that any
// internal value gives an attribute inside its limits.
#include "fit/mt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "store/kernel.h"

namespace {

// Smallest distance to a limit and smallest step (relative, or in the angle) that mtgeti uses. It
// keeps the divisions by that distance finite when a value sits on or outside its limit.
constexpr double kFloor = 1.0e-10;

// A variable's bank is usable: present, not dropped, attribute in range.
bool bank_ok(int32_t lv) {
  // The zero test has to come first: the later conditions read words of the bank at lb.
  const int32_t lb = LQ(lv - kBvBank);
  return lb != 0 && !mzbdropped(lb) && IQ(lv + kBvAttr) >= 1 &&
         IQ(lv + kBvAttr) <= IQ(lb + kCmNval);
}

}  // namespace

// Answers through mtlink: kMlScratch holds the reference, kMlBank the bank it names, kMlCurVar the
// matching variable or 0 if that attribute is not variable yet. skip = 1 means the caller must
// stop; a variable that is not found is not a failure.
void mtvfnd(const char* name, int& skip) {
  skip = 0;
  const int32_t lcmd = refer[kRfCmd];
  mtlink[kMlScratch] = IQ(lcmd + kCmNval) >= 1 ? LQ(lcmd - 1) : 0;
  mtlink[kMlCurVar] = 0;
  if (!cmgiven(lcmd, 1) || mtlink[kMlScratch] == 0) {
    aafail(name, "Variable name required.");
    skip = 1;
    return;
  }
  const int32_t lref = mtlink[kMlScratch];
  const int32_t lb = LQ(lref - kVrRef);
  if (lb == 0) {
    skip = 1;
    return;
  }
  mtlink[kMlBank] = lb;
  for (int32_t lv = mtlink[kMlVar]; lv != 0; lv = LQ(lv)) {
    // A variable is identified by bank and attribute position together, so two attributes of one
    // element are two variables.
    if (LQ(lv - kBvBank) == lb && IQ(lv + kBvAttr) == IQ(lref + kVrPos)) {
      mtlink[kMlCurVar] = lv;
      return;
    }
  }
}

void mtvary() {
  int skip = 0;
  mtvfnd("VARY", skip);
  if (skip || status.w[kStErr]) return;
  const int32_t lb = mtlink[kMlBank];
  const int j = IQ(mtlink[kMlScratch] + kVrPos);
  // The attribute name is compared blank-padded to its full 16 characters.
  const bool length = IQ(lb + kCmProc) == 5 && std::string_view(textp(mtlink[kMlScratch], kVrAttr),
                                                                16) == "L               ";
  if (!mt_vreal("MTVARY", j, length, "this may cause the system length to change.")) return;
  mtcvar = Mtcvar{};
  utgflt(mtlink[kMlBank], j, j, &mtcvar.value);
  // Attributes 2 to 4 of the command are step, lower and upper limit; the zeros are the starting
  // values handed to utgflt.
  double v[3] = {0.0, 0.0, 0.0};
  utgflt(refer[kRfCmd], 2, 4, v);
  mtcvar.step = v[0];
  mtcvar.lower = v[1];
  mtcvar.upper = v[2];
  // Only a warning: the variable is still booked with the step as given.
  if (mtcvar.step <= 0.0) {
    mtmess('w', "MTVARY",
           {"VARY command expects a positive STEP,",
            "omitting such a value may cause trouble later."});
  }
  // Bit 1 stands for a lower limit, bit 2 for an upper one, so 0 is unlimited and 3 is limited on
  // both sides. mtgeti and mtputi choose their transform by this code.
  mtcvar.code = (cmgiven(refer[kRfCmd], 3) ? 1 : 0) + (cmgiven(refer[kRfCmd], 4) ? 2 : 0);
  // The limits are swapped only when both were given, as an absent one has no meaningful value.
  // Lower 5 and upper 2 become 2 and 5.
  if (mtcvar.code == 3 && mtcvar.lower > mtcvar.upper) {
    rdwarn("MTVARY", "Upper and lower limits interchanged.");
    std::swap(mtcvar.lower, mtcvar.upper);
  }
  const double v3[3] = {mtcvar.step, mtcvar.lower, mtcvar.upper};
  mt_vsave("MTVARY", "Parameter is already variable --- new data will be used.", j, mtcvar.code,
           260, mtcvar.value, v3);
}

bool mt_vreal(const char* rout, int j, bool length, std::string_view why) {
  const int32_t lb = mtlink[kMlBank];
  // A position outside the bank gives type 0, which fails the test below like any type whose tens
  // digit is not 3.
  const int tc = j >= 1 && j <= IQ(lb + kCmNval) ? IQ(lb + kCmCell * j + kCmType) : 0;
  if (tc / 10 != 3) {
    rdfail(rout, "Parameter is not real value.");
    return false;
  }
  // A non-zero link j is the expression the parameter depends on. It is dropped and the type set
  // to 31, which still has tens digit 3, so a later call for the same parameter passes the check
  // above. The length message is not given in this case.
  if (LQ(lb - j) != 0 && j <= IQ(lb + kBkNs)) {
    rdwarn(rout, "Parameter depends on other values --- dependence ignored.");
    aadrop(LQ(mtlink[kMlBank] - j));
    IQ(mtlink[kMlBank] + kCmCell * j + kCmType) = 31;
  } else if (length) {
    mtmess('w', rout, {"You are varying an element length,", why});
  }
  return true;
}

// Needs the mtlink words as mtvfnd left them. v holds step, lower and upper limit in that order.
void mt_vsave(const char* rout, std::string_view again, int j, int code, int kind, double value,
              const double* v) {
  // An existing bank is overwritten in place, so the count kMiNvar goes up only when a bank is
  // booked and stays equal to the chain length.
  if (mtlink[kMlCurVar] != 0) {
    rdwarn(rout, again);
  } else {
    mzbook(2, mtlink[kMlCurVar], mtlink.at(kMlVar), 1, "BVAR", 1, 0, kBvWords, 7, 0);
    minint.w[kMiNvar] += 1;
  }
  // Read only now, because mzbook has just filled kMlCurVar for a new variable.
  const int32_t lv = mtlink[kMlCurVar];
  LQ(lv - kBvBank) = mtlink[kMlBank];
  IQ(lv + kBvCtl1) = 34;
  IQ(lv + kBvCode) = code;
  IQ(lv + kBvAttr) = j;
  IQ(lv + kBvCtl2) = kind;
  qdput(lv + kBvValue, value);
  qdput(lv + kBvStep, v[0]);
  qdput(lv + kBvLower, v[1]);
  qdput(lv + kBvUpper, v[2]);
  qdput(lv + kBvSpare, 0.0);
  IQ(lv + kBvCtl3) = 133;
  // Must come before kMlScratch is cleared below, since the 32 bytes are taken from the reference.
  std::memcpy(&IQ(lv + kBvName), &IQ(mtlink[kMlScratch] + kVrBank), 32);
  // Results kept for the former set of variables no longer fit the new one; mtfix resets the same
  // words.
  wstack.top = wstack.reserve = 0;
  minint.w[kMiCovar] = 0;
  mtlink[kMlCurVar] = mtlink[kMlScratch] = mtlink[kMlBank] = 0;
}

void mtfix() {
  int skip = 0;
  mtvfnd("FIX", skip);
  if (skip) return;
  if (mtlink[kMlCurVar] != 0) {
    // Dropping the bank and lowering the count belong together, as in mt_vsave for booking.
    mzdrop(0, mtlink[kMlCurVar], ".");
    mtlink[kMlCurVar] = 0;
    minint.w[kMiNvar] -= 1;
    wstack.top = wstack.reserve = 0;
    minint.w[kMiCovar] = 0;
  } else {
    rdwarn("MTFIX", "Parameter is not variable --- FIX command ignored.");
  }
  mtlink[kMlScratch] = mtlink[kMlBank] = 0;
}

// Fills x and dx in chain order, one slot for each variable, so both arrays need room for the
// whole chain. mtputi relies on the same order, so the chain must not change between the two.
void mtgeti(int, double* x, double* dx) {
  int i = 0;
  for (int32_t lv = mtlink[kMlVar]; lv != 0; lv = LQ(lv), ++i) {
    double v = 0.0;
    // An unusable bank still takes its slot, with the value 0, so that the later indices do not
    // shift.
    if (bank_ok(lv)) {
      utgflt(LQ(lv - kBvBank), IQ(lv + kBvAttr), IQ(lv + kBvAttr), &v);
      aamark("MTGETI", LQ(lv - kBvBank));
    }
    const double s = qdget(lv + kBvStep), lo = qdget(lv + kBvLower), up = qdget(lv + kBvUpper);
    switch (IQ(lv + kBvCode)) {
      case 1: {
        // A value at or below the limit is treated as lying kFloor above it. With limit 1, value 5
        // and step 0.4, a is 4, x is 2 and dx is 2 * 0.1 = 0.2; the step is capped at a fifth of
        // x.
        const double a = std::max(v - lo, kFloor);
        x[i] = std::sqrt(a);
        dx[i] = x[i] * std::max(std::min(std::fabs(s / a), 0.2), kFloor);
        break;
      }
      case 2: {
        const double b = std::max(up - v, kFloor);
        x[i] = std::sqrt(b);
        dx[i] = x[i] * std::max(std::min(std::fabs(s / b), 0.2), kFloor);
        break;
      }
      case 3: {
        const double a = std::max(v - lo, kFloor), b = std::max(up - v, kFloor);
        // Inverse of the sine form in mtputi. For limits 0 and 4 and value 3, a is 3 and b is 1,
        // so sin(x) is 0.5 and mtputi gets back (4 + 0.5 * 4)/2 = 3. The divisor sqrt(a * b) below
        // is the slope of the value with respect to x.
        x[i] = std::asin((a - b) / (a + b));
        dx[i] = std::max(std::min(std::fabs(s) / std::sqrt(a * b), 0.2), kFloor);
        break;
      }
      default:
        x[i] = v;
        dx[i] = std::fabs(s);
        break;
    }
  }
  exupdt();
  int number = 0;
  int32_t lkey = 0;
  difind(kDirKey, "LUMP", number, lkey);
  if (lkey != 0)
    for (int32_t l = LQ(lkey - kKwChain); l != 0; l = LQ(l)) lnpmod(l);
}

void mtputi(int, const double* x) {
  int i = 0;
  for (int32_t lv = mtlink[kMlVar]; lv != 0; lv = LQ(lv), ++i) {
    const double lo = qdget(lv + kBvLower), up = qdget(lv + kBvUpper);
    double v = x[i];
    switch (IQ(lv + kBvCode)) {
      case 1: v = lo + x[i] * x[i]; break;
      case 2: v = up - x[i] * x[i]; break;
      case 3: v = (lo + up + std::sin(x[i]) * (up - lo)) / 2.0; break;
      default: break;
    }
    // The loop header still advances i here, so the skipped variable uses up its element of x just
    // as it did in mtgeti.
    if (!bank_ok(lv)) continue;
    // The address is held in mtlink during utpflt and read back, so the walk goes on from what the
    // link then holds.
    mtlink[kMlCurVar] = lv;
    utpflt(LQ(lv - kBvBank), IQ(lv + kBvAttr), IQ(lv + kBvAttr), &v);
    lv = mtlink[kMlCurVar];
  }
  mtlink[kMlCurVar] = 0;
  exupdt();
  // Runs last, after the new values are stored and the expressions updated, since it picks the
  // lines by their modified bit.
  mtpmod();
}

// The maps of the main beam line go unconditionally, those of other lines only if the line is
// marked as modified.
void mtpmod() {
  const int32_t ls = refer[kRfLine];
  if (ls != 0) {
    if (LQ(ls - kSqTmap) != 0) {
      if (optlog.w[kOptDebug]) aainfo("MTPMOD", "Dropping TRANSPORT map for main beam line.");
      mzdrop(0, LQ(refer[kRfLine] - kSqTmap), "L");
    }
    if (LQ(refer[kRfLine] - kSqLmap) != 0) {
      if (optlog.w[kOptDebug]) aainfo("MTPMOD", "Dropping Lie algebraic map for main beam line.");
      mzdrop(0, LQ(refer[kRfLine] - kSqLmap), "L");
    }
  }
  const int32_t lkeyw = LQ(lroot() - kRootKeyw);
  if (lkeyw == 0) return;
  for (int32_t lk = LQ(lkeyw - kKwChain); lk != 0; lk = LQ(lk)) {
    if (IQ(lk + kKwProc) != 5) continue;
    for (int32_t le = LQ(lk - kKwChain); le != 0; le = LQ(le)) {
      if (!jbit(IQ(le), kBitModified)) continue;
      const int n = IQ(le + kCmNval);
      // The two maps hang on links n + 1 and n + 2, so a bank with fewer links has none. With 10
      // attributes these are links 11 and 12.
      if (IQ(le + kBkNl) < n + 2) continue;
      for (int k = 1; k <= 2; ++k) {
        if (LQ(le - (n + k)) == 0) continue;
        if (optlog.w[kOptDebug]) {
          char name[16];
          diname(kDirBank, IQ(le + kCmDir), name);
          std::string nm(aatrim(name, 16));
          if (IQ(le + kCmDir) == 0) nm = "Unnamed";
          aainfo("MTPMOD", std::string(k == 1 ? "Dropping TRANSPORT map for line: "
                                              : "Dropping Lie algebraic map for line: ") +
                               nm);
        }
        mzdrop(0, LQ(le - (n + k)), ".");
      }
    }
  }
}

// Replaces the worst vertex jh by point p with value f, then finds the new best and worst. The
// simplex has n + 1 vertices, stored as columns of n in psim, with their values in y.
void mtrazz(int n, double f, const double* p, double* y, double* psim, int& jh, int& jl) {
  for (int i = 0; i < n; ++i) psim[i + n * jh] = p[i];
  y[jh] = f;
  jl = 0;
  jh = 0;
  for (int i = 1; i <= n; ++i) {
    // Strict comparisons, so among equal values the lowest index wins; if all are equal, jl and jh
    // are both 0.
    if (y[i] < y[jl]) jl = i;
    if (y[i] > y[jh]) jh = i;
  }
  mindbl.w[kMdPen] = y[jl];
  // Ten times the spread, but no more than the best value: values 1.00 to 1.02 give 0.2, values
  // 1.0 to 1.5 give 1.0.
  mindbl.w[kMdEdm] = std::min(10.0 * (y[jh] - y[jl]), y[jl]);
}
