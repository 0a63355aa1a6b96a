// Booking and lifting banks: mzbook, mzlift (check the request, find the
// division, make room through the automatic collection, write the bank and
// link it by JBIAS), mzneed (free words of a division), and mzdead, which
// turns freed words into a dead bank or a short dead area.
#include "store/mz.h"

#include "store/kernel.h"
#include "store/mzint.h"

void mzdead(int32_t first, int32_t n) {
  if (n >= 10) {
    LQ(first) = 12;
    int32_t l = first + 1;
    for (int k = 0; k <= 8; ++k) LQ(l + k) = 0;
    IQ(l + kBkId) = ztext("D");
    IQ(l + kBkNd) = n - kBkFixed;
    IQ(l) = 1 << (kBitDropped - 1);
  } else if (n >= 1) {
    for (int k = 0; k < n; ++k) LQ(first + k) = 0;
    LQ(first) = n + n * (1 << kFwHigh) + (1 << (kBitDropped - 1));
  }
}

int32_t mzlift_core(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                    int nzero) {
  return mzlift_raw(ixdiv, lout, lsup, jbias, desc, nzero, -1, nullptr);
}

int32_t mzlift_raw(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                   int nzero, int rawnio, const int32_t* rawio) {
  MzTrace tr("MZLIFT");
  if (jbias >= 2) lsup = 0;
  const int32_t id = desc[0], nl = desc[1], ns = desc[2], nd = desc[3], ioch = desc[4];
  int32_t lsup_given = lsup;
  auto fail = [&](int c, int n18 = 0, bool has18 = false) {
    IQUEST(11) = lsup_given;
    IQUEST(12) = jbias;
    IQUEST(13) = id;
    IQUEST(14) = nl;
    IQUEST(15) = ns;
    IQUEST(16) = nd;
    IQUEST(17) = ioch;
    if (has18) IQUEST(18) = n18;
    mzfailn("MZLIFT", c, has18 ? 8 : 7);
  };

  if (ixdiv != -7) {
    if (ixdiv == 0 || ixdiv == 1 || ixdiv == 2 || ixdiv == kSysDiv)
      mzcb.jqdivi = ixdiv;
    else
      mzsdiv(ixdiv, 0);
    if (lout) mzchnb(*lout);
  }
  const int given = mzcb.jqdivi;

  uint32_t top = uint32_t(id) >> 24;
  int64_t size = int64_t(nd) + nl + kBkFixed;
  if (top == 0 || top == 255 || size >= mzcc.lqstor || ns < 0 || ns > nl || nl > kMzMaxLinks ||
      nd < 0 || jbias > 2)
    fail(1);

  int32_t nb = 0, target = 0, up = 0, idn = 1, b = 0;
  int nio = 0;
  int32_t iohigh = 0;
  int32_t iow[16] = {};
  int d = 0;
  for (;;) {
    // The new bank's place, from the supporting link.
    nb = 0;
    target = 0;
    up = 0;
    idn = 1;
    b = 0;
    if (jbias == 1) {
      b = LQ(lsup);
      if (b != 0) {
        mzchls(-7, b);
        if (mzcn.w[kCnVerdict] != 0) fail(2);
        nb = b;
        idn = IQ(b + kBkIdn) + 1;
        target = LQ(b + kBkOrig);
        up = LQ(b + kBkUp);
      } else {
        if (lsup >= mzcc.lqsta[1] && lsup < mzcc.lqstor) fail(8, lsup, true);
        target = lsup;
      }
    } else if (jbias <= 0) {
      if (lsup == 0) fail(2);
      mzchls(-7, lsup);
      if (mzcn.w[kCnVerdict] != 0 || mzbdropped(lsup)) fail(2);
      if (-jbias > IQ(lsup + kBkNs)) fail(3);
      target = lsup + jbias;
      b = LQ(target);
      if (b != 0) {
        mzchls(-7, b);
        if (mzcn.w[kCnVerdict] != 0) fail(4, b, true);
        nb = b;
        idn = IQ(b + kBkIdn) + 1;
      } else if (jbias == 0) {
        nb = lsup;
        idn = IQ(lsup + kBkIdn) + 1;
      } else {
        idn = -jbias;
      }
      up = jbias < 0 ? lsup : LQ(lsup + kBkUp);
    }

    // The I/O characteristic.
    nio = 0;
    if (rawnio >= 0) {
      nio = rawnio;
      iohigh = rawio[0] & 0xFFFF;
      for (int k = 0; k < nio; ++k) iow[k] = rawio[1 + k];
    } else if (ioch >= 0 && ioch <= 7) {
      iohigh = ioch;
    } else if (ioch == 11 && nb != 0) {
      int32_t f = mzbfirst(nb);
      nio = mzbnio(nb);
      iohigh = (LQ(f) >> kFwHigh) & kFwLow;
      for (int k = 0; k < nio; ++k) iow[k] = LQ(f + 1 + k);
    } else if (ioch >= 8 && ioch <= 11) {
      fail(5);
    } else {
      int form = ioch & 63;
      int chk = (ioch >> 11) & 31;
      int nio1 = (ioch >> 6) & 31;
      if (form == 1 && chk == nio1 - 1 && chk <= 15 && (ioch >> 16) == 0) {
        nio = chk;
        iohigh = ioch & 0xFFFF;
        for (int k = 0; k < nio; ++k) iow[k] = desc[5 + k];
      } else if (form == 2 && chk == 0) {
        fail(5);
      } else {
        fail(6);
      }
    }

    // The division.
    if (given != 0) {
      d = given;
      if (nb != 0 && !(nb >= mzcc.lqsta[d] && nb < mzcc.lqend[d])) fail(7, nb, true);
    } else {
      int32_t pos = nb != 0 ? nb : (jbias < 0 ? lsup : 0);
      if (pos >= mzcc.lqsta[1] && pos < mzcc.lqsta[2])
        d = 1;
      else if (pos >= mzcc.lqsta[2] && pos < mzcc.lqend[2])
        d = 2;
      else if (pos >= mzcc.lqend[2] && pos < mzcc.lqend[kSysDiv])
        d = kSysDiv;
      else
        d = 2;
    }

    mzcb.jqdivi = d;
    mzresv();
    int64_t left = int64_t(mzcb.reserve) - (size + nio);
    if (left >= 0) break;
    // Short: collect, keeping the supporting bank where relocation sees it.
    lsys(kSlLift) = jbias == 1 ? b : lsup;
    mzcb.reserve = int32_t(left);
    mzgar1();
    if (jbias == 1) {
      int32_t nbk = lsys(kSlLift);
      if (nbk != 0) lsup = LQ(nbk + kBkOrig);
    } else {
      lsup = lsys(kSlLift);
    }
    lsys(kSlLift) = 0;
  }
  mzcb.jqdivi = d;

  const int32_t total = int32_t(size) + nio;
  int32_t first;
  if (mzcc.mode[d] == 0) {
    first = mzcc.lqend[d];
    mzcc.lqend[d] += total;
  } else {
    mzcc.lqsta[d] -= total;
    first = mzcc.lqsta[d];
  }
  const int32_t l = first + nio + nl + 1;

  vzero(&LQ(l - nl), nl + 9);
  if (nd > 0 && nzero >= 0) {
    int32_t nz = nzero == 0 || nzero > nd ? nd : nzero;
    vzero(&IQ(l + 1), nz);
  }
  LQ(first) = int32_t((uint32_t(iohigh) << kFwHigh) | uint32_t(nio + nl + kBkLead));
  for (int k = 0; k < nio; ++k) LQ(first + 1 + k) = iow[k];
  IQ(l + kBkIdn) = idn;
  IQ(l + kBkId) = id;
  IQ(l + kBkNl) = nl;
  IQ(l + kBkNs) = ns;
  IQ(l + kBkNd) = nd;
  IQ(l) = nio << 18;

  if (jbias < 0 || jbias == 0) {
    int32_t nx = LQ(target);
    LQ(l) = nx;
    if (nx != 0) LQ(nx + kBkOrig) = l;
    LQ(l + kBkUp) = up;
    LQ(l + kBkOrig) = target;
    LQ(target) = l;
  } else if (jbias == 1) {
    if (b != 0) {
      LQ(l) = b;
      LQ(b + kBkOrig) = l;
    }
    LQ(l + kBkUp) = up;
    LQ(l + kBkOrig) = target;
    if (target != 0) LQ(target) = l;
  }
  if (lout) *lout = l;
  return l;
}

void mzlift(int ixdiv, int32_t& l, int32_t lsup, int jbias, const int32_t* desc, int nzero) {
  mzlift_core(ixdiv, &l, lsup, jbias, desc, nzero);
}

void mzbook(int ixdiv, int32_t& l, int32_t lsup, int jbias, std::string_view id, int nl, int ns,
            int nd, const int32_t* ioch, int nzero) {
  MzTrace tr("MZBOOK");
  int32_t desc[21] = {};
  desc[0] = id.empty() ? ztext("?") : ztext(id.substr(0, 4));
  desc[1] = nl;
  desc[2] = ns;
  desc[3] = nd;
  desc[4] = ioch[0];
  int nio = (ioch[0] >> 11) & 15;
  if (nio > 0)
    for (int k = 0; k < nio; ++k) desc[5 + k] = ioch[1 + k];
  mzlift_core(ixdiv, &l, lsup, jbias, desc, nzero);
}

void mzbook(int ixdiv, int32_t& l, int32_t lsup, int jbias, std::string_view id, int nl, int ns,
            int nd, int ioch, int nzero) {
  int32_t w[1] = {ioch};
  mzbook(ixdiv, l, lsup, jbias, id, nl, ns, nd, w, nzero);
}

void mzneed(int ixdiv, int need, std::string_view options) {
  mzsdiv(ixdiv, 4);
  mzresv();
  int32_t excess = mzcb.reserve - need;
  if (excess < 0 && mzopt(options, 'G')) {
    mzca.permit = 1;
    mzcb.reserve = excess;
    mzgar1();
    mzca.permit = 0;
    excess = mzcb.reserve;
  }
  int d = mzcb.jqdivi;
  IQUEST(11) = excess;
  IQUEST(12) = mzcc.lqend[d] - mzcc.lqsta[d];
  IQUEST(13) = mzcc.maxsize[d];
}
