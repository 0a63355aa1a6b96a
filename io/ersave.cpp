// ESAVE: ersave writes the error banks of the ERROR-selected positions of
// the working line as SELECT, EALIGN and EFCOMP commands ending in RETURN,
// so that a CALL of the file assigns the same errors again.
//
// Monitors' dispersion reading errors follow MREX and MREY as MREDX and
// MREDY. Field errors are written relative to the element's base component;
// where that component is 0 the absolute values (DBL, DKL, DBS, DKS) are
// written instead, which rebuild the bank exactly.
#include "io/sv.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/er.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// One field-error line in svbuff: the text, blank-filled to 80 columns.
void put(const std::string& text) {
  std::memset(svbuff.c, ' ', kSvLine);
  std::memcpy(svbuff.c, text.data(), text.size() < size_t(kSvLine) ? text.size() : kSvLine);
}

// Write svbuff, continued by ",&" at columns 64-65 when more follows.
void flush(bool more) {
  if (more) {
    svbuff.c[63] = ',';
    svbuff.c[64] = '&';
  }
  fio::write(svinfo.w[kSvStream], "(a80)", {std::string_view(svbuff.c, kSvLine)});
}

// The EFCOMP command of one position: relative errors of the base
// component, or absolute ones when any relative value would not be finite.
void field(int32_t lf, int b, double s, int lo, int hi, double r, const char* name, int occ) {
  int top = IQ(lf + kBkNd) / 4 - 1;
  if (top > hi) top = hi;
  double v[kErMaxOrder + 1][2] = {};
  bool relative = true;
  for (int k = lo; k <= top; ++k) {
    double d = errelf(r, b, k) * s;
    for (int c = 0; c < 2; ++c) {
      double x = QD(lf + kEfOrder * k + 2 * c + kEfNorm);
      v[k][c] = x == 0 ? 0.0 : x / d;
      if (x != 0 && !std::isfinite(v[k][c])) relative = false;
    }
  }
  if (!relative) {
    aawarn("ERSAVE", fio::sformat("('Base strength of ',a,'[',i8,'] is zero, ',"
                                  "'absolute field errors saved.')",
                                  {aatrim(name, 16), occ}));
    for (int k = lo; k <= top; ++k)
      for (int c = 0; c < 2; ++c) v[k][c] = QD(lf + kEfOrder * k + 2 * c + kEfNorm);
  }
  put(fio::sformat("('EFCOMP, RADIUS = ',1p,e16.8,', ORDER =',i2)", {r, b}));
  if (lo == 0) {
    flush(true);
    put(fio::sformat(relative ? "(5x,'DBLNR     = ',1p,e16.8,', DBLSR     = ',e16.8)"
                              : "(5x,'DBL       = ',1p,e16.8,', DBS       = ',e16.8)",
                     {v[0][0], v[0][1]}));
  }
  for (int k = lo > 1 ? lo : 1; k <= top; ++k) {
    if (v[k][0] == 0 && v[k][1] == 0) continue;
    flush(true);
    put(fio::sformat(relative ? "(5x,'DKLNR(',i2,') = ',1p,e16.8,', DKLSR(',i2,') = ',e16.8)"
                              : "(5x,'DKL(',i2,')   = ',1p,e16.8,', DKS(',i2,')   = ',e16.8)",
                     {k, v[k][0], k, v[k][1]}));
  }
  flush(false);
}

}  // namespace

void ersave() {
  int ierr;
  lnchck("ESAVE", ierr);
  if (ierr) return;
  int32_t lc = refer[kRfCmd];
  char file[80];
  flnset("esave", file, 80);
  utgstr(lc, 1, 1, file, 80);
  int32_t stream, e;
  flopen(std::string_view(file, 80), "SWFD", 0, 0, stream, e);
  if (e) return;
  svinfo.w[kSvStream] = stream;
  svinfo.w[kSvCol] = 0;
  bool sw[2] = {false, false};
  utglog(lc, 2, 3, sw);
  int32_t mord = 0;
  utgint(lc, 4, 4, &mord);
  double r = 1;
  utgflt(lc, 5, 5, &r);
  int nali = 0, nfld = 0;
  int32_t ls = refer[kRfLine];
  int npos = lnnpos(ls);
  for (int p = 1; p <= npos; ++p) {
    ls = refer[kRfLine];
    int32_t flag = IQ(LQ(ls - kSqFlg) + p);
    int code = poscode(flag);
    if ((code != kPosElem && code != kPosBegin) || !(flag & posbit(kBitError))) continue;
    int iname = IQ(LQ(ls - kSqDir) + p);
    int32_t lb = dibank(kDirBank, iname);
    int32_t la = sw[0] && LQ(ls - kSqAli) ? LQ(LQ(ls - kSqAli) - p) : 0;
    int32_t lf = sw[1] && LQ(ls - kSqFld) ? LQ(LQ(ls - kSqFld) - p) : 0;
    int b = 0, lo = 0, hi = 0;
    double s = 0;
    if (lf && (code != kPosElem || !erbase(lb, mord, b, s, lo, hi))) lf = 0;
    if (la == 0 && lf == 0) continue;
    char name[16];
    diname(kDirBank, iname, name);
    int occ = posocc(flag);
    fio::write(stream,
               "('SELECT, FLAG=ERROR, CLEAR'/"
               "'SELECT, FLAG=ERROR, RANGE = \"',a,'\"[',i5,']',a)",
               {std::string_view(name, 16), occ,
                // A line begin alone: its name as class leaves out the
                // elements inside the line.
                code == kPosBegin ? ", CLASS = " + std::string(aatrim(name, 16)) : ""});
    if (la) {
      double v[10];
      int n = IQ(la + kBkNd) / 2;
      if (n > 10) n = 10;
      for (int i = 0; i < n; ++i) v[i] = QD(la + 2 * i + kEaDx);
      fio::write(stream,
                 "(1p,'EALIGN, DX =',e15.8,', DY =',e15.8,', DS =',e15.8,',&'/"
                 "'  DPHI =',e15.8,', DTHETA =',e15.8,', DPSI =',e15.8,:,',&'/"
                 "' MREX =',e15.8,', MREY =',e15.8,:,',&'/"
                 "' MREDX =',e15.8,', MREDY =',e15.8)",
                 {fio::arr(v, n)});
      ++nali;
    }
    if (lf) {
      field(lf, b, s, lo, hi, r, name, occ);
      ++nfld;
    }
  }
  fio::write(stream, "('SELECT, FLAG=ERROR, CLEAR'/'RETURN')");
  char fname[80];
  flname(stream, fname, 80);
  flclos(stream, e);
  if (e) return;
  ermsg(2, "ERSAVE",
        fio::sformat("('Error definitions saved on file: ',a/"
                     "i8,' misaligned elements,'/"
                     "i8,' elements with field errors.')",
                     {aatrim(fname, 80), nali, nfld}));
}
