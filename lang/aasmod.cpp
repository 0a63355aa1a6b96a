// aasmod: side effects of redefining the name of an element or line, as
// one warning. An element replaced by one of another class loses the
// alignment errors, field errors and split marks of its positions in the
// used line; a line, or a change of category, occurring in the used range
// deletes the expansion. A redefined element or line keyword takes every
// definition made with it along (dropped with the old keyword bank): the
// warning names the keyword and counts them.
//
// Used line (refer word 11): data words 2, 3 the range; links -1 SDIR
// (directory number per position), -3 EALI list, -4 EFLD list, -6 the
// orbit-correction table, -11 the split list (link -p per position).
#include "lang/aa.h"

#include <span>
#include <string>
#include <vector>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// Drop link -p of the list at link -j of the used line; true when present.
bool drop_at(int j, int p) {
  int32_t l = refer[kRfLine];
  int32_t ll = LQ(l - j);
  if (ll == 0 || p > IQ(ll + kBkNl) || LQ(ll - p) == 0) return false;
  mzdrop(0, LQ(ll - p), "");
  return true;
}

// The warning for the keyword of number (keyword directory) whose bank
// lold is replaced: the named definitions in its chain, its prototype
// aside, are dropped with it.
void keyword_warning(int number, int32_t lold) {
  int count = 0;
  for (int32_t b = LQ(lold - kKwChain); b != 0; b = LQ(b)) {
    if (b == LQ(lold - kKwProto)) continue;
    char nm[16];
    diname(kDirBank, IQ(b + kCmDir), nm);
    if (nm[0] != ' ' && dibank(kDirBank, IQ(b + kCmDir)) == b) ++count;
  }
  char name[16];
  diname(kDirKey, number, name);
  const std::string what = IQ(lold + kKwProc) == 5 ? "element" : "line";
  char buf[3][120];
  aafill(buf[0], 120, "Replacing keyword \"" + std::string(aatrim(name, 16)) + "\",");
  aafill(buf[1], 120,
         std::to_string(count) + " " + what + (count == 1 ? "" : "s") +
             " defined with it dropped,");
  aafill(buf[2], 120,
         fio::sformat("('Previous definition occurred in line ',i6,'.')", {IQ(lold + kKwLine)}));
  aawarn("AASMOD", 3, buf[0], 120);
}

}  // namespace

void aasmod(int number, int32_t lold, int32_t lnew) {
  if (LQ(lold + kBkUp) == LQ(lroot() - kRootKeyw)) {
    keyword_warning(number, lold);
    return;
  }
  aalink[kAlHold] = lold;
  aalink[kAlNew] = lnew;
  char name[16];
  diname(kDirBank, number, name);
  std::vector<std::string> lines;
  lines.push_back("Replacing name \"" + std::string(aatrim(name, 16)) + "\",");
  const int line = IQ(lold + kCmLine);
  int32_t lu = refer[kRfLine];
  bool occurs = false;
  if (lu && LQ(lu - kSqDir)) {
    int32_t ls = LQ(lu - kSqDir);
    for (int p = IQ(lu + kSqFirst); p <= IQ(lu + kSqLast) && !occurs; ++p)
      if (p >= 1 && p <= IQ(ls + kBkNd) && IQ(ls + p) == number) occurs = true;
  }
  if (IQ(aalink[kAlHold] + kCmProc) == 5 && IQ(aalink[kAlNew] + kCmProc) == 5) {
    const int spo = IQ(aalink[kAlHold] + kCmSub), spn = IQ(aalink[kAlNew] + kCmSub);
    bool mis = false, fld = false, spl = false;
    if (occurs && spo != spn) {
      const int last = IQ(refer[kRfLine] + kSqLast);
      for (int p = IQ(refer[kRfLine] + kSqFirst); p <= last; ++p) {
        if (IQ(LQ(refer[kRfLine] - kSqDir) + p) != number) continue;
        mis |= drop_at(kSqAli, p);
        fld |= drop_at(kSqFld, p);
        spl |= drop_at(kSqSplt, p);
      }
    }
    if (occurs) {
      lines.push_back("All occurrences replaced in main beam line,");
      // Correctors 14-16, monitors 17-19.
      auto corr = [](int sp) { return sp >= 14 && sp <= 19; };
      if (spo != spn && LQ(refer[kRfLine] - kSqCotb) && (corr(spo) || corr(spn))) {
        lines.push_back(
            "Replacement involves a corrector or monitor (Closed orbit correction lost),");
        mzdrop(0, LQ(refer[kRfLine] - kSqCotb), "");
      }
      if (mis) lines.push_back("Misalignment errors dropped,");
      if (fld) lines.push_back("Field errors dropped,");
      if (spl) lines.push_back("SPLIT information dropped,");
    }
  } else if (occurs) {
    lines.push_back("Name occurs in main beam line; expansion deleted,");
    mzdrop(0, refer[kRfLine], "");
    refer[kRfLine] = 0;
  }
  lines.push_back(fio::sformat("('Previous definition occurred in line ',i6,'.')", {line}));
  std::vector<char> buf(120 * lines.size(), ' ');
  for (size_t k = 0; k < lines.size(); ++k) aafill(&buf[120 * k], 120, lines[k]);
  aawarn("AASMOD", int(lines.size()), buf.data());
  aalink[kAlHold] = aalink[kAlNew] = 0;
}
