// Command banks: aabook (book and head a bank from the keyword's table),
// aacopy (one value with its sub-bank), aadrop (a bank tree, leaving the
// global expression lists without dropped entries), aamark.
//
// Command bank below its keyword (up link); n values; links n (element
// banks n + 3, n + 2 structural); data 7n + 6:
//   1 82  2 directory number  3 definition line  4 process  5 subprocess
//   6 n   then cell j at 7j..7j+6: 18, type code, control word (69 name,
//   68 real, 66 others), four value words.
#include "lang/aa.h"

#include <cstring>

#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/kernel.h"

void aamark(std::string_view rout, int32_t l) {
  if (l == 0) return;
  sbit1(IQ(l), kBitModified);
  if (optlog.w[kOptDebug]) {
    std::string text = "Marking bank as modified: ";
    if (IQ(l + kCmDir) == 0) {
      text += "New bank";
    } else {
      char name[16];
      diname(kDirBank, IQ(l + kCmDir), name);
      std::string_view nm = aatrim(name, 16);
      text += nm == " " ? std::string_view("Unnamed") : nm;
    }
    aainfo(rout, text);
  }
}

void aabook(int32_t& l, std::string_view name, int ipr, int isp, int32_t lkey, int k) {
  int m = IQ(lkey + kKwNattr);
  int n = 0;
  for (int a = 0; a < m; ++a) n += keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
  int nl = ipr == 5 ? n + kElClass : n, ns = ipr == 5 ? n + kElLmap : n;
  std::string_view id = name.substr(0, name.size() < 4 ? name.size() : 4);
  aalink[kAlKey] = lkey;
  mzbook(2, aalink[kAlBook], lkey, -k, id, nl, ns, kCmCell * n + kCmNval, 0, 0);
  l = aalink[kAlBook];
  aalink[kAlKey] = aalink[kAlBook] = 0;
  aamark("AABOOK", l);
  IQ(l + kCmCtl) = 82;
  IQ(l + kCmDir) = 0;
  IQ(l + kCmLine) = stbufi.line;
  IQ(l + kCmProc) = ipr;
  IQ(l + kCmSub) = isp;
  IQ(l + kCmNval) = n;
  int j = 1;
  for (int a = 0; a < m; ++a) {
    int t = keywdi.type[a];
    int cnt = keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
    for (int c = 0; c < cnt; ++c, ++j) {
      int32_t w = l + kCmCell * j;
      IQ(w + kCmCellCtl) = 18;
      IQ(w + kCmType) = 10 * t;
      if (t == 1) {
        IQ(w + kCmValCtl) = 69;
        for (int v = kCmVal; v < kCmCell; ++v) IQ(w + v) = zoq::kBlankWord;
      } else {
        IQ(w + kCmValCtl) = (t == 3 || t == 4) ? 68 : 66;
      }
    }
  }
}

void aacopy(int32_t lsrc, int j, int32_t ltar) {
  if (lsrc == 0 || ltar == 0 || j < 1) return;
  if (j > IQ(lsrc + kCmNval) || j > IQ(ltar + kCmNval) || j > IQ(lsrc + kBkNs) ||
      j > IQ(ltar + kBkNs))
    return;
  if (!cmgiven(lsrc, j)) return;
  aalink[kAlSource] = lsrc;
  aalink[kAlCopy] = ltar;
  for (int w = 0; w < kCmCell; ++w) IQ(ltar + kCmCell * j + w) = IQ(lsrc + kCmCell * j + w);
  if (LQ(ltar - j)) aadrop(LQ(aalink[kAlCopy] - j));
  if (LQ(aalink[kAlSource] - j)) {
    mzcopy(2, LQ(aalink[kAlSource] - j), 2, aalink[kAlCopy], -j, "Z");
    int tc = IQ(aalink[kAlCopy] + kCmCell * j + kCmType);
    int32_t lsub = LQ(aalink[kAlCopy] - j);
    if (tc == 32 || tc == 33) {
      refer[kRfExpr] = lsub;
      exlkex();
    } else if (tc >= 91 && tc <= 94) {
      for (int k = 1; k <= 2; ++k) {
        refer[kRfExpr] = LQ(LQ(aalink[kAlCopy] - j) - k);
        exlkex();
      }
    } else if (tc == 101 || tc == 102) {
      refer[kRfVref] = lsub;
      exlkvr();
      refer[kRfVref] = 0;
    }
    refer[kRfExpr] = 0;
  }
  aalink[kAlSource] = aalink[kAlCopy] = 0;
}

namespace {

// Keep only the entries of the list at root link -jroot whose banks do not
// carry bit 1; true when entries were removed.
bool compact(int jroot) {
  int32_t ld = LQ(lroot() - jroot);
  if (ld == 0) return false;
  int n = IQ(ld + kEdCount), m = 0;
  for (int k = 1; k <= n; ++k) {
    int32_t b = exentry(ld, k);
    if (b && jbit(IQ(b), 1)) continue;
    exentry(ld, ++m) = b;
  }
  for (int k = m + 1; k <= n; ++k) exentry(ld, k) = 0;
  IQ(ld + kEdCount) = m;
  return m != n;
}

}  // namespace

void aadrop(int32_t& link) {
  int32_t l = link;
  if (l == 0 || jbit(IQ(l), 4)) return;
  mzflag(0, l, 1, "");
  // A keyword goes with every command made from it: none of them may stay
  // reachable through a directory.
  if (LQ(l + kBkUp) == LQ(lroot() - kRootKeyw)) {
    diclean(kDirBank);
    diclean(kDirKey);
  }
  if (compact(kRootEdir)) IQ(LQ(lroot() - kRootEdir) + kEdOrdered) = 0;
  compact(kRootVdir);
  mzdrop(0, link, "");
  link = 0;
}
