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

namespace {

// One lift request as given: the supporting link and the bank's description
// (id, NL, NS, ND, I/O characteristic, then extra I/O words).
struct LiftReq {
  int32_t lsup;
  int jbias;
  const int32_t* desc;
  int32_t id, nl, ns, nd, ioch;
};

// Failure c of the request; n18 is a 18th parameter (an address) when has18.
[[noreturn]] void lift_fail(LiftReq r, int c, int32_t n18 = 0, bool has18 = false) {
  IQUEST(11) = r.lsup;
  IQUEST(12) = r.jbias;
  IQUEST(13) = r.id;
  IQUEST(14) = r.nl;
  IQUEST(15) = r.ns;
  IQUEST(16) = r.nd;
  IQUEST(17) = r.ioch;
  if (has18) IQUEST(18) = n18;
  mzfailn("MZLIFT", c, has18 ? 8 : 7);
}

// Where the new bank goes: the bank it comes before (nb, 0 none), the link
// word it is put into (target), its up link and number, and the bank the
// supporting link held (b, JBIAS 1).
struct Place {
  int32_t nb, target, up, idn, b;
};

// The new bank's place, from the supporting link lsup (JBIAS 2: none).
inline Place find_place(const LiftReq& r, int32_t lsup) {
  Place p{0, 0, 0, 1, 0};
  const int jbias = r.jbias;
  if (jbias == 1) {
    p.b = LQ(lsup);
    if (p.b != 0) {
      mzchls(-7, p.b);
      if (mzcn.w[kCnVerdict] != 0) lift_fail(r, 2);
      p.nb = p.b;
      p.idn = IQ(p.b + kBkIdn) + 1;
      p.target = LQ(p.b + kBkOrig);
      p.up = LQ(p.b + kBkUp);
    } else {
      if (lsup >= mzcc.lqsta[1] && lsup < mzcc.lqstor) lift_fail(r, 8, lsup, true);
      p.target = lsup;
    }
  } else if (jbias <= 0) {
    if (lsup == 0) lift_fail(r, 2);
    mzchls(-7, lsup);
    if (mzcn.w[kCnVerdict] != 0 || mzbdropped(lsup)) lift_fail(r, 2);
    if (-jbias > IQ(lsup + kBkNs)) lift_fail(r, 3);
    p.target = lsup + jbias;
    p.b = LQ(p.target);
    if (p.b != 0) {
      mzchls(-7, p.b);
      if (mzcn.w[kCnVerdict] != 0) lift_fail(r, 4, p.b, true);
      p.nb = p.b;
      p.idn = IQ(p.b + kBkIdn) + 1;
    } else if (jbias == 0) {
      p.nb = lsup;
      p.idn = IQ(lsup + kBkIdn) + 1;
    } else {
      p.idn = -jbias;
    }
    p.up = jbias < 0 ? lsup : LQ(lsup + kBkUp);
  }
  return p;
}

// The new bank's I/O characteristic: the high half of its first word and
// its extra I/O words.
struct Io {
  int nio;
  int32_t high;
  int32_t w[16];
};

// The I/O characteristic: raw words (rawnio >= 0), a simple one (0-7),
// that of the bank nb it comes before (11), or a coded one of the request.
inline void take_io(const LiftReq& r, int32_t nb, int rawnio, const int32_t* rawio, Io& io) {
  const int32_t ioch = r.ioch;
  io.nio = 0;
  if (rawnio >= 0) {
    io.nio = rawnio;
    io.high = rawio[0] & 0xFFFF;
    for (int k = 0; k < io.nio; ++k) io.w[k] = rawio[1 + k];
  } else if (ioch >= 0 && ioch <= 7) {
    io.high = ioch;
  } else if (ioch == 11 && nb != 0) {
    int32_t f = mzbfirst(nb);
    io.nio = mzbnio(nb);
    io.high = (LQ(f) >> kFwHigh) & kFwLow;
    for (int k = 0; k < io.nio; ++k) io.w[k] = LQ(f + 1 + k);
  } else if (ioch >= 8 && ioch <= 11) {
    lift_fail(r, 5);
  } else {
    int form = ioch & 63;
    int chk = (ioch >> 11) & 31;
    int nio1 = (ioch >> 6) & 31;
    if (form == 1 && chk == nio1 - 1 && chk <= 15 && (ioch >> 16) == 0) {
      io.nio = chk;
      io.high = ioch & 0xFFFF;
      for (int k = 0; k < io.nio; ++k) io.w[k] = r.desc[5 + k];
    } else if (form == 2 && chk == 0) {
      lift_fail(r, 5);
    } else {
      lift_fail(r, 6);
    }
  }
}

// The division of the new bank: the one given (the bank nb must be in it),
// else the one that holds nb or, for JBIAS < 0, the supporting bank.
inline int pick_div(const LiftReq& r, int given, int32_t lsup, int32_t nb) {
  if (given != 0) {
    if (nb != 0 && !(nb >= mzcc.lqsta[given] && nb < mzcc.lqend[given])) lift_fail(r, 7, nb, true);
    return given;
  }
  int32_t pos = nb != 0 ? nb : (r.jbias < 0 ? lsup : 0);
  if (pos >= mzcc.lqsta[1] && pos < mzcc.lqsta[2]) return 1;
  if (pos >= mzcc.lqsta[2] && pos < mzcc.lqend[2]) return 2;
  if (pos >= mzcc.lqend[2] && pos < mzcc.lqend[kSysDiv]) return kSysDiv;
  return 2;
}

// Collect for the words short (left < 0), keeping the supporting bank where
// relocation sees it; lsup follows the move.
void collect_for_lift(int jbias, int32_t b, int32_t& lsup, int64_t left) {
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

// Take total words at the growing end of division d and write the bank's
// header there (data zeroed: nzero words, 0 all, < 0 none); its address.
inline int32_t write_bank(const LiftReq& r, int d, int32_t total, const Io& io, int32_t idn,
                          int nzero) {
  const int32_t nl = r.nl, nd = r.nd;
  int32_t first;
  if (mzcc.mode[d] == 0) {
    first = mzcc.lqend[d];
    mzcc.lqend[d] += total;
  } else {
    mzcc.lqsta[d] -= total;
    first = mzcc.lqsta[d];
  }
  const int32_t l = first + io.nio + nl + 1;

  vzero(&LQ(l - nl), nl + 9);
  if (nd > 0 && nzero >= 0) {
    int32_t nz = nzero == 0 || nzero > nd ? nd : nzero;
    vzero(&IQ(l + 1), nz);
  }
  LQ(first) = int32_t((uint32_t(io.high) << kFwHigh) | uint32_t(io.nio + nl + kBkLead));
  for (int k = 0; k < io.nio; ++k) LQ(first + 1 + k) = io.w[k];
  IQ(l + kBkIdn) = idn;
  IQ(l + kBkId) = r.id;
  IQ(l + kBkNl) = nl;
  IQ(l + kBkNs) = r.ns;
  IQ(l + kBkNd) = nd;
  IQ(l) = io.nio << 18;
  return l;
}

// Link the bank l in at its place: into the target link word before the
// bank there (JBIAS <= 0), or before the bank the supporting link held.
inline void link_bank(int32_t l, int jbias, const Place& p) {
  if (jbias < 0 || jbias == 0) {
    int32_t nx = LQ(p.target);
    LQ(l) = nx;
    if (nx != 0) LQ(nx + kBkOrig) = l;
    LQ(l + kBkUp) = p.up;
    LQ(l + kBkOrig) = p.target;
    LQ(p.target) = l;
  } else if (jbias == 1) {
    if (p.b != 0) {
      LQ(l) = p.b;
      LQ(p.b + kBkOrig) = l;
    }
    LQ(l + kBkUp) = p.up;
    LQ(l + kBkOrig) = p.target;
    if (p.target != 0) LQ(p.target) = l;
  }
}

}  // namespace

int32_t mzlift_core(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                    int nzero) {
  return mzlift_raw(ixdiv, lout, lsup, jbias, desc, nzero, -1, nullptr);
}

int32_t mzlift_raw(int ixdiv, int32_t* lout, int32_t lsup, int jbias, const int32_t* desc,
                   int nzero, int rawnio, const int32_t* rawio) {
  MzTrace tr("MZLIFT");
  if (jbias >= 2) lsup = 0;
  const LiftReq r{lsup, jbias, desc, desc[0], desc[1], desc[2], desc[3], desc[4]};

  if (ixdiv != -7) {
    if (ixdiv == 0 || ixdiv == 1 || ixdiv == 2 || ixdiv == kSysDiv)
      mzcb.jqdivi = ixdiv;
    else
      mzsdiv(ixdiv, 0);
    if (lout) mzchnb(*lout);
  }
  const int given = mzcb.jqdivi;

  uint32_t top = uint32_t(r.id) >> 24;
  int64_t size = int64_t(r.nd) + r.nl + kBkFixed;
  if (top == 0 || top == 255 || size >= mzcc.lqstor || r.ns < 0 || r.ns > r.nl ||
      r.nl > kMzMaxLinks || r.nd < 0 || jbias > 2)
    lift_fail(r, 1);

  Place p;
  Io io;
  io.high = 0;
  int d = 0;
  for (;;) {
    p = find_place(r, lsup);
    take_io(r, p.nb, rawnio, rawio, io);
    d = pick_div(r, given, lsup, p.nb);
    mzcb.jqdivi = d;
    mzresv();
    int64_t left = int64_t(mzcb.reserve) - (size + io.nio);
    if (left >= 0) break;
    // Short: collect, and find the place again.
    collect_for_lift(jbias, p.b, lsup, left);
  }
  mzcb.jqdivi = d;

  const int32_t l = write_bank(r, d, int32_t(size) + io.nio, io, p.idn, nzero);
  link_bank(l, jbias, p);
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
