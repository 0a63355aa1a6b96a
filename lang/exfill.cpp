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

int32_t vref(int k) { return exentry(LQ(lroot() - kRootVdir), k); }

// Make the implicit parameter for the name; its bank is left in exlink[kEkOwner].
void implicit(std::string_view name) {
  int iln, ipr, isp, m;
  kwget(exlink[kEkParKey], iln, ipr, isp, m);
  aabook(exlink[kEkOwner], name, ipr, isp, exlink[kEkParKey], 1);
  int32_t l = exlink[kEkOwner];
  IQ(l + kCmLine) = 0;
  IQ(l + kCmCell * 1 + kCmType) = 31;
  didefi(kDirBank, name, exlink[kEkOwner]);
  // A full directory refuses the name and drops the bank.
  if (exlink[kEkOwner] != 0 && mzbdropped(exlink[kEkOwner])) exlink[kEkOwner] = 0;
}

}  // namespace

void exfill() {
  int num;
  int32_t lkey;
  difind(kDirKey, "PARAMETE", num, lkey);
  exlink[kEkParKey] = lkey;
  const int n = IQ(LQ(lroot() - kRootVdir) + kEdCount);
  for (int k = 1; k <= n; ++k) {
    int32_t lv = vref(k);
    if (lv == 0) continue;
    int32_t lb = LQ(lv - kVrRef);
    if (lb && dibank(kDirBank, IQ(lb + kCmDir)) == lb) continue;
    char name[16];
    std::memcpy(name, textp(lv, kVrBank), 16);
    std::string_view nm = aatrim(name, 16);
    difind(kDirBank, nm, num, lb);
    LQ(lv - kVrRef) = lb;
    const int kind = IQ(lv + kVrKind);
    if (kind == 1) {
      if (lb == 0) {
        if (exlink[kEkParKey] == 0) continue;
        implicit(nm);
        if (exlink[kEkOwner] == 0) continue;
        lv = vref(k);
        LQ(lv - kVrRef) = exlink[kEkOwner];
        IQ(lv + kVrPos) = 1;
        exlink[kEkOwner] = 0;
      } else if (IQ(lb + kCmProc) == 2) {
        IQ(lv + kVrPos) = 1;
      } else if (IQ(lb + kCmProc) == 6 && IQ(lb + kCmSub) == 2) {
        IQ(lv + kVrPos) = IQ(lv + kVrIdx);
      } else {
        aafail("EXFILL",
               "Expression refers to name \"" + std::string(nm) + "\" --- not a parameter.");
        exlink[kEkParKey] = 0;
        return;
      }
    } else if (kind == 2) {
      char attr[16];
      std::memcpy(attr, textp(lv, kVrAttr), 16);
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
      int i1 = IQ(lv + kVrIdx), i2 = IQ(lv + kVrIdx + 1), i3 = IQ(lv + kVrIdx + 2);
      if (i1 > keywdi.dim1[a] || i2 > keywdi.dim2[a] || i3 > keywdi.dim3[a] || i1 < 1 || i2 < 1 ||
          i3 < 1) {
        char idx[64];
        std::snprintf(idx, sizeof idx, "(%5d,%5d,%5d)]\" --- index out of range.", i1, i2, i3);
        aafail("EXFILL", ref + idx);
        continue;
      }
      int s = 0;
      for (int b = 0; b < a; ++b) s += keywdi.dim1[b] * keywdi.dim2[b] * keywdi.dim3[b];
      IQ(lv + kVrPos) = s + i1 + keywdi.dim1[a] * (i2 - 1) +
                        keywdi.dim1[a] * keywdi.dim2[a] * (i3 - 1);
    }
  }
  if (optlog.w[kOptVerify] && exlink[kEkParKey]) {
    for (int32_t l = LQ(exlink[kEkParKey] - kKwChain); l; l = LQ(l)) {
      if (IQ(l + kCmLine) != 0) continue;
      char name[16];
      diname(kDirBank, IQ(l + kCmDir), name);
      std::string nm(aatrim(name, 16));
      char lines[2][120];
      aafill(lines[0], 120, "VERIFY option found undefined parameter: \"" + nm);
      aafill(lines[1], 120, "\" --- value set to zero.");
      aawarn("EXFILL", 2, lines[0]);
    }
  }
  exlink[kEkParKey] = 0;
}
