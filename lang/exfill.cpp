// exfill: resolves every variable reference of VDIR against the bank
// directory. A plain name never defined becomes a parameter of value zero
// (definition line 0); an attribute reference gets the position of its
// value among the values of the bank's keyword (VREF word 15).
//
// VREF banks move when banks are booked: each one is fetched again from
// VDIR after any call that may book.
#include "lang/ex.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "store/kernel.h"

namespace {

int32_t vref(int k) { return LQ(LQ(lroot() - kRootVdir) - k); }

// Make the implicit parameter for the name; its bank is left in exlink[0].
void implicit(std::string_view name) {
  int iln, ipr, isp, m;
  kwget(exlink[2], iln, ipr, isp, m);
  aabook(exlink[0], name, ipr, isp, exlink[2], 1);
  int32_t l = exlink[0];
  IQ(l + 3) = 0;
  IQ(l + 8) = 31;
  didefi(kDirBank, name, exlink[0]);
  // A full directory refuses the name and drops the bank.
  if (exlink[0] != 0 && mzbdropped(exlink[0])) exlink[0] = 0;
}

}  // namespace

void exfill() {
  int num;
  int32_t lkey;
  difind(kDirKey, "PARAMETE", num, lkey);
  exlink[2] = lkey;
  const int n = IQ(LQ(lroot() - kRootVdir) + 1);
  for (int k = 1; k <= n; ++k) {
    int32_t lv = vref(k);
    if (lv == 0) continue;
    int32_t lb = LQ(lv - 1);
    if (lb && dibank(kDirBank, IQ(lb + 2)) == lb) continue;
    char name[16];
    std::memcpy(name, textp(lv, 2), 16);
    std::string_view nm = aatrim(name, 16);
    difind(kDirBank, nm, num, lb);
    LQ(lv - 1) = lb;
    const int kind = IQ(lv + 11);
    if (kind == 1) {
      if (lb == 0) {
        if (exlink[2] == 0) continue;
        implicit(nm);
        if (exlink[0] == 0) continue;
        lv = vref(k);
        LQ(lv - 1) = exlink[0];
        IQ(lv + 15) = 1;
        exlink[0] = 0;
      } else if (IQ(lb + 4) == 2) {
        IQ(lv + 15) = 1;
      } else if (IQ(lb + 4) == 6 && IQ(lb + 5) == 2) {
        IQ(lv + 15) = IQ(lv + 12);
      } else {
        aafail("EXFILL", "Expression refers to name \"" + std::string(nm) + "\" --- not a parameter.");
        exlink[2] = 0;
        return;
      }
    } else if (kind == 2) {
      char attr[16];
      std::memcpy(attr, textp(lv, 6), 16);
      std::string_view at = aatrim(attr, 16);
      if (lb == 0) {
        aafail("EXFILL", "Expression refers to name \"" + std::string(name, 16) +
                             "\" --- unable to find it.");
        continue;
      }
      int iln, ipr, isp, m;
      kwget(LQ(lb + kBkUp), iln, ipr, isp, m);
      int a;
      utlook(at, &keywdc.name[0][0], m, a);
      std::string ref = "Expression refers to attribute \"" + std::string(name, 16) + "[" +
                        std::string(attr, 16);
      if (a == 0) {
        aafail("EXFILL", ref + "]\" --- unable to find it.");
        continue;
      }
      --a;
      if (keywdi.type[a] != 3) {
        aafail("EXFILL", ref + "\" --- not of real type.");
        continue;
      }
      lv = vref(k);
      int i1 = IQ(lv + 12), i2 = IQ(lv + 13), i3 = IQ(lv + 14);
      if (i1 > keywdi.dim1[a] || i2 > keywdi.dim2[a] || i3 > keywdi.dim3[a] || i1 < 1 || i2 < 1 ||
          i3 < 1) {
        char idx[64];
        std::snprintf(idx, sizeof idx, "(%5d,%5d,%5d)]\" --- index out of range.", i1, i2, i3);
        aafail("EXFILL", ref + idx);
        continue;
      }
      int s = 0;
      for (int b = 0; b < a; ++b) s += keywdi.dim1[b] * keywdi.dim2[b] * keywdi.dim3[b];
      IQ(lv + 15) = s + i1 + keywdi.dim1[a] * (i2 - 1) + keywdi.dim1[a] * keywdi.dim2[a] * (i3 - 1);
    }
  }
  if (optlog.w[kOptVerify] && exlink[2]) {
    for (int32_t l = LQ(exlink[2] - 1); l; l = LQ(l)) {
      if (IQ(l + 3) != 0) continue;
      char name[16];
      diname(kDirBank, IQ(l + 2), name);
      std::string nm(aatrim(name, 16));
      char lines[2][120];
      aafill(lines[0], 120, "VERIFY option found undefined parameter: \"" + nm);
      aafill(lines[1], 120, "\" --- value set to zero.");
      aawarn("EXFILL", 2, lines[0]);
    }
  }
  exlink[2] = 0;
}
