// Lines and lists: lninit, lnmake, lnmain with the LINE and LIST
// definitions (lnbeam, lnlist). Sequences and the sequence editor come with
// the machine model; their statements are accepted and make nothing yet.
#include "model/ln.h"

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"

LinkArea lnlink;
Rngint rngint;
Rnglog rnglog;
Rngchr rngchr;

void lninit() { lkreg(lnlink, "/LNLINK/", 17); }

void lnmake(int32_t& bank, int32_t lkey) {
  lnlink[11] = lkey;
  mzbook(2, bank, lkey, -1, "BLST", 3, 1, 610, 7, 0);
  lkey = lnlink[11];
  lnlink[11] = 0;
  int32_t l = bank;
  aamark("LNMAKE", l);
  IQ(l + 1) = 82;
  IQ(l + 2) = 0;
  IQ(l + 3) = stbufi.line;
  IQ(l + 4) = IQ(lkey + 4);
  IQ(l + 5) = IQ(lkey + 5);
  IQ(l + 6) = IQ(lkey + 6);
  IQ(l + 7) = 2;
  IQ(l + 8) = 10;
}

namespace {

void define(const char* label, bool list, int ifs, int ife) {
  lnmake(refer[kRfCmd], refer[kRfKey]);
  int e = 0;
  if (list) {
    int32_t l = refer[kRfCmd];
    const int w[2][3] = {{1, 16, 16}, {0, 10, 10}};
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k) IQ(l + 10 + 6 * c + 1 + k) = w[c][k];
    IQ(l + 8) = 22;
  } else if (ifs) {
    dcform(refer[kRfCmd], ifs, ife, e);
  }
  if (rdchar() == ',' || rdchar() == '=') rdnext();
  int e2;
  dclist(refer[kRfCmd], e2);
  if (e || e2 || status.w[kStErr]) {
    aadrop(refer[kRfCmd]);
    return;
  }
  didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
}

}  // namespace

void lnmain(const char* label, int ifs, int ife) {
  int isp = IQ(refer[kRfKey] + 5);
  if (isp == 1) define(label, false, ifs, ife);
  else if (isp == 3) define(label, true, 0, 0);
  else if (isp == 2 || (isp >= 11 && isp <= 18)) return;
  else userdf(IQ(refer[kRfKey] + 4), isp);
}

void lnedit(int, int) {}

Lndrft lndrft;

void lnrefe(int32_t, int, int32_t& lseq, int32_t, int) {
  lseq = 0;
  aafail("LNREFE", "Line expansion not available.");
}

void lndrop(int32_t& link) {
  if (link) mzdrop(0, link, ".");
  link = 0;
}
