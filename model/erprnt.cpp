// EPRINT: erprnt lists the error banks of the ERROR-selected positions of
// a range on the print stream; erlist is one step of the listing (start,
// entry, end) and keeps the page and line counts between its calls.
#include "model/er.h"

#include "lang/aa.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// Page and line counts of the listing between erlist calls.
int page = 0, nline = 0;

}  // namespace

void erlist(int p, int mode, int, int& ierr) {
  ierr = 0;
  int u = zunit.w[kZuPrint];
  int32_t ls = refer[kRfLine];
  if (mode == 1) {
    utbeam(ls, rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm], rngint.w[kRiSuper],
           rngchr.c, rngchr.c + kRcRange);
    page = 0;
    nline = 55;
    return;
  }
  if (mode != 2) {
    ++nline;
    prline(u);
    return;
  }
  int32_t flag;
  char name[16];
  int occ, enumb;
  utelem(ls, p, flag, name, occ, enumb);
  int32_t la = refer[kRfAli], lf = refer[kRfField];
  if (la == 0 && lf == 0) return;
  // Six alignment values (zeros without a bank), then the field pairs; in
  // mm, mrad and units of 1.0E-3.
  double v[6 + 2 * (kErMaxOrder + 1)] = {};
  if (la)
    for (int i = 0; i < 6 && i < IQ(la + kBkNd) / 2; ++i) v[i] = QD(la + 2 * i + kEaDx);
  int n = 6;
  if (lf) {
    int m = IQ(lf + kBkNd) / 2;
    if (m > 2 * (kErMaxOrder + 1)) m = 2 * (kErMaxOrder + 1);
    for (int i = 0; i < m; ++i) v[n + i] = QD(lf + 2 * i + kEfNorm);
    n += m;
  }
  for (int i = 0; i < n; ++i) v[i] *= 1000;
  int lines = (n + 9) / 10;
  if (nline + lines > 54) {
    ++page;
    prhead("EPRINT", "Imperfections.", 0.0, -1, nline, page);
    nline += 5;
    fio::write(u,
               "(' Element sequence',t23,'Displacements in [mm]',"
               "t65,'Rotations in [mrad]',t107,'Field errors in 1.0E-3'/"
               "' pos.  element occ.',t23,'DX',t37,'DY',t51,'DS',"
               "t65,'DPHI',t79,'DTHETA',t93,'DPSI',t107,'Re(K0L)',"
               "t121,'Im(K0L)'/"
               "' no.   name    no.',t23,'Re(K1L)',t37,'Im(K1L)',"
               "t51, 'Re(K2L)',t65, 'Im(K2L)',t79,'Re(K3L)',t93,'Im(K3L)',"
               "t107,'Re(K4L)',t121,'Im(K4L)'/t23,'Re(K5L)',t37,'Im(K5L)',"
               "t51, 'Re(K6L)',t65, 'Im(K6L)',t79,'Re(K7L)',t93,'Im(K7L)',"
               "t107,'etc.')");
    prline(u);
  }
  nline += lines;
  std::string_view nm(name, 8);
  switch (poscode(flag)) {
    case kPosElem:
      fio::write(u, "(' ',i5,1x,a8,i4,8g14.5:/(t20,8g14.5:))", {enumb, nm, occ, fio::arr(v, n)});
      break;
    case kPosBegin:
      fio::write(u, "(' begin',1x,a8,i4,8g14.5:/(t20,8g14.5:))", {nm, occ, fio::arr(v, n)});
      break;
    default:
      fio::write(u, "(' end  ',1x,a8,i4,8g14.5:/(t20,8g14.5:))", {nm, occ, fio::arr(v, n)});
      break;
  }
}

void erprnt() {
  int ierr;
  lnchck("EPRINT", ierr);
  if (ierr) return;
  int32_t lc = refer[kRfCmd];
  int first = IQ(refer[kRfLine] + kSqFirst), last = IQ(refer[kRfLine] + kSqLast);
  if (IQ(lc + kCmNval) >= 1 && IQ(lc + kCmCell * 1 + kCmType) == 81) {
    utgrng(LQ(lc - 1), refer[kRfLine], first, last, ierr);
    if (ierr) return;
  }
  erlist(0, 1, 0, ierr);
  for (int p = first; p <= last; ++p)
    if (IQ(LQ(refer[kRfLine] - kSqFlg) + p) & posbit(kBitError)) erlist(p, 2, 0, ierr);
  erlist(0, 3, 0, ierr);
}
