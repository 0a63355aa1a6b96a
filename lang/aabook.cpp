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
    if (IQ(l + 2) == 0) {
      text += "New bank";
    } else {
      char name[16];
      diname(kDirBank, IQ(l + 2), name);
      std::string_view nm = aatrim(name, 16);
      text += nm == " " ? std::string_view("Unnamed") : nm;
    }
    aainfo(rout, text);
  }
}

void aabook(int32_t& l, std::string_view name, int ipr, int isp, int32_t lkey, int k) {
  int m = IQ(lkey + 6);
  int n = 0;
  for (int a = 0; a < m; ++a) n += keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
  int nl = ipr == 5 ? n + 3 : n, ns = ipr == 5 ? n + 2 : n;
  std::string_view id = name.substr(0, name.size() < 4 ? name.size() : 4);
  aalink[4] = lkey;
  mzbook(2, aalink[5], lkey, -k, id, nl, ns, 7 * n + 6, 0, 0);
  l = aalink[5];
  aalink[4] = aalink[5] = 0;
  aamark("AABOOK", l);
  IQ(l + 1) = 82;
  IQ(l + 2) = 0;
  IQ(l + 3) = stbufi.line;
  IQ(l + 4) = ipr;
  IQ(l + 5) = isp;
  IQ(l + 6) = n;
  int j = 1;
  for (int a = 0; a < m; ++a) {
    int t = keywdi.type[a];
    int cnt = keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
    for (int c = 0; c < cnt; ++c, ++j) {
      int32_t w = l + 7 * j;
      IQ(w) = 18;
      IQ(w + 1) = 10 * t;
      if (t == 1) {
        IQ(w + 2) = 69;
        for (int v = 3; v <= 6; ++v) IQ(w + v) = zoq::kBlankWord;
      } else {
        IQ(w + 2) = (t == 3 || t == 4) ? 68 : 66;
      }
    }
  }
}

void aacopy(int32_t lsrc, int j, int32_t ltar) {
  if (lsrc == 0 || ltar == 0 || j < 1) return;
  if (j > IQ(lsrc + 6) || j > IQ(ltar + 6) || j > IQ(lsrc + kBkNs) || j > IQ(ltar + kBkNs)) return;
  if (IQ(lsrc + 7 * j + 1) % 10 == 0) return;
  aalink[2] = lsrc;
  aalink[3] = ltar;
  for (int w = 0; w < 7; ++w) IQ(ltar + 7 * j + w) = IQ(lsrc + 7 * j + w);
  if (LQ(ltar - j)) aadrop(LQ(aalink[3] - j));
  if (LQ(aalink[2] - j)) {
    mzcopy(2, LQ(aalink[2] - j), 2, aalink[3], -j, "Z");
    int tc = IQ(aalink[3] + 7 * j + 1);
    int32_t lsub = LQ(aalink[3] - j);
    if (tc == 32 || tc == 33) {
      refer[kRfExpr] = lsub;
      exlkex();
    } else if (tc >= 91 && tc <= 94) {
      for (int k = 1; k <= 2; ++k) {
        refer[kRfExpr] = LQ(LQ(aalink[3] - j) - k);
        exlkex();
      }
    } else if (tc == 101 || tc == 102) {
      refer[kRfVref] = lsub;
      exlkvr();
      refer[kRfVref] = 0;
    }
    refer[kRfExpr] = 0;
  }
  aalink[2] = aalink[3] = 0;
}

namespace {

// Keep only the entries of the list at root link -jroot whose banks do not
// carry bit 1; true when entries were removed.
bool compact(int jroot) {
  int32_t ld = LQ(lroot() - jroot);
  if (ld == 0) return false;
  int n = IQ(ld + 1), m = 0;
  for (int k = 1; k <= n; ++k) {
    int32_t b = LQ(ld - k);
    if (b && jbit(IQ(b), 1)) continue;
    LQ(ld - ++m) = b;
  }
  for (int k = m + 1; k <= n; ++k) LQ(ld - k) = 0;
  IQ(ld + 1) = m;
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
  if (compact(kRootEdir)) IQ(LQ(lroot() - kRootEdir) + 2) = 0;
  compact(kRootVdir);
  mzdrop(0, link, "");
  link = 0;
}
