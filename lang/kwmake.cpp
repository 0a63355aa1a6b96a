// Keyword banks: kwmake, kwput, kwget, kwdump, and the attribute table
// keywdi/keywdc that kwget loads for every routine that books or parses.
#include "lang/kw.h"

#include <cstring>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "platform/fio.h"
#include "store/kernel.h"

// One shared table: entry k (from 0) here and in keywdc describes the same attribute of the
// keyword last loaded or being defined, so the next kwget overwrites it.
Keywdi keywdi;
Keywdc keywdc;

// Takes the attributes from keywdi/keywdc, which must be filled first, and leaves the new bank in
// refer[kRfCmd]. That link is read again after the calls that may book, since banks can move.
void kwmake(std::string_view name, int ipr, int isp, int m) {
  int32_t lkeyw = LQ(lroot() - kRootKeyw);
  refer[kRfKey] = lkeyw;
  // Six head words and ten per attribute: m = 3 gives 36 data words.
  mzbook(2, refer[kRfCmd], lkeyw, -1, name.substr(0, name.size() < 4 ? name.size() : 4), 3, 2,
         kKwAttrLen * m + kKwAttr, 7, 0);
  int32_t l = refer[kRfCmd];
  IQ(l + kKwCtl) = 82;
  IQ(l + kKwDir) = 0;
  IQ(l + kKwLine) = stbufi.line;
  IQ(l + kKwProc) = ipr;
  IQ(l + kKwSub) = isp;
  IQ(l + kKwNattr) = m;
  kwput(l, m);
  // An element keyword's prototype takes its name in the bank directory:
  // with that full, the keyword is refused before either directory knows it.
  if (ipr == 5 && !diroom(kDirBank, name)) {
    mzdrop(0, refer[kRfCmd], "");
    refer[kRfCmd] = 0;
    return;
  }
  if (!didefi(kDirKey, name, l) || status.w[kStErr]) return;
  // Numbers up to the mark belong to the dictionary, and a mark of 0 switches the test off: with
  // mark 40, redefining keyword 12 sets the bit, while a new keyword 41 does not.
  const int mark = IQ(refer[kDirKey + kDiPntr] + kPnMark);
  if (mark != 0 && IQ(refer[kRfCmd] + kKwDir) <= mark) sbit1(IQ(refer[kRfCmd]), kKwBitRedefined);
  int32_t ldef;
  aabook(ldef, "DEFAULTS", ipr, isp, refer[kRfCmd], 2);
  if (ipr == 5) {
    int32_t lproto;
    aabook(lproto, name, ipr, isp, refer[kRfCmd], 1);
    LQ(refer[kRfCmd] - kKwProto) = lproto;
    didefi(kDirBank, name, lproto);
  }
}

// w is the word just before attribute k, so that the offsets +1 to +10 apply: k = 1 gives w = lkey
// + 16 and puts the type in word 18. The bank must have been booked for at least m attributes.
void kwput(int32_t lkey, int m) {
  for (int k = 0; k < m; ++k) {
    int32_t w = lkey + kKwAttr + kKwAttrLen * k;
    IQ(w + kKwAttrCtl) = 66;
    IQ(w + kKwType) = keywdi.type[k];
    IQ(w + kKwDim) = keywdi.dim1[k];
    IQ(w + kKwDim + 1) = keywdi.dim2[k];
    IQ(w + kKwDim + 2) = keywdi.dim3[k];
    IQ(w + kKwNameCtl) = 69;
    std::memcpy(textp(w, kKwName), keywdc.name[k], 16);
  }
}

void kwget(int32_t lkey, int& iln, int& ipr, int& isp, int& m) {
  iln = IQ(lkey + kKwLine);
  ipr = IQ(lkey + kKwProc);
  isp = IQ(lkey + kKwSub);
  m = IQ(lkey + kKwNattr);
  // The table holds kMaxAttr entries, so copying stops there, while m is returned as stored.
  for (int k = 0; k < m && k < kMaxAttr; ++k) {
    int32_t w = lkey + kKwAttr + kKwAttrLen * k;
    keywdi.type[k] = IQ(w + kKwType);
    keywdi.dim1[k] = IQ(w + kKwDim);
    keywdi.dim2[k] = IQ(w + kKwDim + 1);
    keywdi.dim3[k] = IQ(w + kKwDim + 2);
    std::memcpy(keywdc.name[k], textp(w, kKwName), 16);
  }
}

void kwdump(int32_t lkey) {
  int u = zunit.w[kZuEcho];
  char name[16];
  diname(kDirKey, IQ(lkey + kKwDir), name);
  fio::write(u,
             "(' '/' KWDUMP.',t11,'Keyword name:',t31,a/t11,'Definition line:',t31,i8/"
             "t11,'Process code:',t31,i8/t11,'Subprocess code:',t31,i8)",
             {std::string_view(name, 16), IQ(lkey + kKwLine), IQ(lkey + kKwProc),
              IQ(lkey + kKwSub)});
  int m = IQ(lkey + kKwNattr);
  if (m > 0) {
    fio::write(u, "(' '/t11,'Attribute',t23,'Type',t36,'Dim 1',t48,'Dim 2',t60,'Dim 3')");
    for (int k = 0; k < m; ++k) {
      int32_t w = lkey + kKwAttr + kKwAttrLen * k;
      int t = IQ(w + kKwType);
      // Codes outside 1 to 10 print as "?"; types 3 and 8 both print as R.
      std::string_view letter = t >= 1 && t <= 10 ? kDumpLetters.substr(t - 1, 1) : "?";
      fio::write(u, "(t11,a,t24,a1,t36,i5,t48,i5,t60,i5)",
                 {std::string_view(textp(w, kKwName), 16), letter, IQ(w + kKwDim),
                  IQ(w + kKwDim + 1), IQ(w + kKwDim + 2)});
    }
  }
  fio::write(u, "(' ')");
}
