// aaruns: runs the current procedure bank. The running bodies form a chain
// through PROC link -1 (aalink word 7 the innermost); a body command that
// is itself a procedure starts it and its body runs before this one goes
// on. A procedure already running is not started again (no recursion).
// The run ends when the procedure it was called for has finished; bodies
// that were running before the call are left to their own runs.
#include "lang/aa.h"

#include <cstring>
#include <string>

#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/kernel.h"

namespace {

// The comparison of a conditional body: 1 when it holds, else 0.
int test(int32_t lc) {
  exfill();
  if (!status.w[kStErr]) exordr();
  if (!status.w[kStErr]) exupdt();
  aapmod();
  lc = refer[kRfCmd];
  double a = 0.0, b = 0.0;
  char op[16];
  aafill(op, 16, ">");
  utgflt(lc, 2, 2, &a);
  lc = refer[kRfCmd];
  utgflt(lc, 4, 4, &b);
  lc = refer[kRfCmd];
  utgnam(lc, 3, 3, op);
  std::string_view o = aatrim(op, 16);
  if (o == ">") return a > b;
  if (o == "<") return a < b;
  if (o == "=") return a == b;
  if (o == ">=") return a >= b;
  if (o == "<=") return a <= b;
  if (o == "<>") return a != b;
  return 0;
}

// Start the body of the procedure refer[kRfCmd]: chain it and set its rounds.
void start() {
  int32_t lc = refer[kRfCmd];
  if (IQ(lc + kCmSub) == 8) IQ(refer[kRfCmd] + kCmCell * 1 + kCmVal) = test(lc);
  lc = refer[kRfCmd];
  int32_t p = LQ(lc - 1);
  LQ(p - kPcUp) = aalink[kAlRun];
  aalink[kAlRun] = p;
  IQ(p + kPcIdx) = 1;
  IQ(p + kPcRounds) = IQ(lc + kCmCell * 1 + kCmVal);
}

void run_command(int32_t lc) {
  char name[16], key[16];
  diname(kDirBank, IQ(lc + kCmDir), name);
  refer[kRfKey] = LQ(lc + kBkUp);
  diname(kDirKey, IQ(LQ(lc + kBkUp) + kKwDir), key);
  status.w[kStErr] = 0;
  aaexecp(name, key);
}

}  // namespace

void aaruns() {
  int32_t lc = refer[kRfCmd];
  if (lc == 0 || LQ(lc - 1) == 0) return;
  if (IQ(LQ(lc - 1) + kPcIdx) != 0) return;
  const int before = status.w[kStErr];
  int failed = 0;
  start();
  failed |= status.w[kStErr];
  int depth = 1;
  while (depth > 0) {
    int32_t p = aalink[kAlRun];
    if (IQ(p + kPcRounds) <= 0) {
      IQ(p + kPcIdx) = 0;
      aalink[kAlRun] = LQ(p - kPcUp);
      LQ(p - kPcUp) = 0;
      --depth;
      continue;
    }
    int idx = IQ(p + kPcIdx) + 1;
    if (idx > IQ(p + kBkNl)) {
      --IQ(p + kPcRounds);
      IQ(p + kPcIdx) = 1;
      continue;
    }
    IQ(p + kPcIdx) = idx;
    int32_t lb = LQ(p - idx);
    // A body command dropped since (its name redefined) is skipped.
    if (lb == 0 || mzbdropped(lb)) continue;
    refer[kRfCmd] = lb;
    if (IQ(lb + kCmProc) == 10) {
      int32_t q = LQ(lb - 1);
      int sp = IQ(lb + kCmSub);
      if (q && IQ(q + kPcIdx) == 0 && (sp == 1 || sp == 5 || sp == 8)) {
        status.w[kStErr] = 0;
        start();
        failed |= status.w[kStErr];
        ++depth;
        continue;
      }
      if (q && IQ(q + kPcIdx) != 0) {
        char name[16];
        diname(kDirBank, IQ(lb + kCmDir), name);
        aawarn("AARUNS",
               "Recursive call to \"" + std::string(aatrim(name, 16)) + "\" --- call skipped.");
      }
    }
    run_command(refer[kRfCmd]);
    failed |= status.w[kStErr];
  }
  status.w[kStErr] = before | failed;
}
