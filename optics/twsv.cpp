// The TWISS table (twbtsv: one segment per momentum deviation, one row per
// position of the working line) and the TUNES table (twsmsv: one row per
// momentum deviation), in the table store.
//
// The tables are held in twlink words 4 and 6 while a TWISS command fills
// them, the row buffer in twlink word 3. Phases are stored in units of
// 2 pi. ORDER TWISS-COLUMNS: the column tables below and the words of
// optic1 they come from must agree.
#include "optics/tw.h"

#include <cstring>
#include <numbers>
#include <string>

#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kInvTwoPi = 0.15915494309189535;

constexpr int kTwissCols = 31, kTunesCols = 17;
constexpr char kTwissNames[kTwissCols][17] = {
    "DELTAP", "S",    "BETX",   "ALFX",   "MUX",    "BETY",   "ALFY",  "MUY",
    "X",      "PX",   "Y",      "PY",     "DX",     "DPX",    "DY",    "DPY",
    "WX",     "PHIX", "DMUX",   "WY",     "PHIY",   "DMUY",   "DDX",   "DDPX",
    "DDY",    "DDPY", "ENERGY", "R(1,1)", "R(2,1)", "R(1,2)", "R(2,2)"};
// optic1 word (0-based) of each column from 2 on; -1 DELTAP. Phases marked.
constexpr int kTwissWord[kTwissCols] = {-1,      kOwS,    kOwBetx,   kOwAlfx, kOwMux, kOwBety,
                                        kOwAlfy, kOwMuy,  kOwX,      kOwPx,   kOwY,   kOwPy,
                                        kOwDx,   kOwDpx,  kOwDy,     kOwDpy,  kOwWx,  kOwPhix,
                                        kOwDmux, kOwWy,   kOwPhiy,   kOwDmuy, kOwDdx, kOwDdpx,
                                        kOwDdy,  kOwDdpy, kOwEnergy, kOwR11,  kOwR21, kOwR12,
                                        kOwR22};
constexpr bool kTwissPhase[kTwissCols] = {false, false, false, false, true,  false, false, true,
                                          false, false, false, false, false, false, false, false,
                                          false, true,  true,  false, true,  true,  false, false,
                                          false, false, false, false, false, false, false};
constexpr char kTunesNames[kTunesCols][17] = {"DELTAP", "ALFA",  "GAMMATR", "QX",    "QY",
                                              "XIX",    "XIY",   "XRMS",    "YRMS",  "XMAX",
                                              "YMAX",   "BXMAX", "BYMAX",   "DXMAX", "DYMAX",
                                              "DXRMS",  "DYRMS"};
// beaaux word (0-based) of each TUNES column.
constexpr int kTunesWord[kTunesCols] = {23, 21, 22, 1,  11, 2,  12, 8, 18,
                                        7,  17, 5,  15, 6,  16, 9,  19};

void pack_names(const char (*names)[17], int n, char* out) {
  std::memset(out, ' ', size_t(n) * 16);
  for (int k = 0; k < n; ++k) std::memcpy(out + 16 * k, names[k], std::strlen(names[k]));
}

// Store value v in column c (0-based) of row buffer b of table t.
inline void put(int32_t t, int32_t b, int c, double v) {
  const int32_t cpos = LQ(t - kTabCpos);
  const int32_t w = b + IQ(cpos + c + 1) + 1;
  if (IQ(LQ(t - kTabCfrm) + c + 1) == kTbDouble)
    QD(w) = v;
  else
    Q(w) = float(v);
}

inline double get(int32_t t, int32_t b, int c) {
  const int32_t cpos = LQ(t - kTabCpos);
  const int32_t w = b + IQ(cpos + c + 1) + 1;
  return IQ(LQ(t - kTabCfrm) + c + 1) == kTbDouble ? double(QD(w)) : double(Q(w));
}

void close_table(int kl, const char* text, const char* rout) {
  if (twlink[kl] == 0) return;
  tbpdsc(twlink[kl], "CIRCUM", 4, 0, optic0.w[kOwS], "");
  char name[16];
  tbgnam(twlink[kl], name);
  tbclos(twlink[kl]);
  twlink[kl] = 0;
  std::string msg(text);
  msg.append(name, 16);
  aainfo(rout, msg);
}

}  // namespace

void twbtsv(int mode, int pos) {
  twlkin();
  if (mode == 1) {
    const int32_t lseq = refer[kRfLine];
    const int ncol = twdata.w[kTdCouple] ? 31 : 27;
    char names[kTwissCols * 16];
    pack_names(kTwissNames, kTwissCols, names);
    int32_t formats[kTwissCols];
    for (int k = 0; k < kTwissCols; ++k) formats[k] = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
    tbcrea(std::string_view(twchar.c + kTcTwiss, 16), twdata.w[kTdNdelta], lnnpos(lseq), ncol,
           names, formats, 1, twlink[kTwTable]);
    if (twlink[kTwTable] == 0) return;
    tbpdsc(twlink[kTwTable], "TYPE", 5, 0, 0.0, "TWISS");
    int32_t lr;
    mzbook(2, lr, twlink[kTwTable], -kTabRange, "BRNG", 0, 0, 21, 7, 0);
    const int32_t ls = refer[kRfLine];
    for (int k = 1; k <= 21; ++k) IQ(lr + k) = IQ(ls + k);
    return;
  }
  const int32_t t = twlink[kTwTable];
  if (t == 0) return;
  if (mode == 2) {
    int32_t b = 0;
    tbset(t, pos, 3, b);
    twlink[kTwRow] = b;
    if (b == 0) return;
    // put() for every column, the column banks read once: the row's
    // words are none of theirs.
    const int32_t tt = twlink[kTwTable];
    const int ncol = IQ(tt + kTabNcol);
    const int32_t cpos = LQ(tt - kTabCpos), cfrm = LQ(tt - kTabCfrm);
    for (int c = 0; c < ncol; ++c) {
      double v = c == 0 ? beaaux.w[kBaDeltap] : optic1.w[kTwissWord[c]];
      if (kTwissPhase[c]) v *= kInvTwoPi;
      const int32_t w = b + IQ(cpos + c + 1) + 1;
      if (IQ(cfrm + c + 1) == kTbDouble)
        QD(w) = v;
      else
        Q(w) = float(v);
    }
  } else if (mode == 3) {
    int32_t b = 0;
    tbset(t, pos, 1, b);
    twlink[kTwRow] = b;
    if (b == 0) return;
    const int32_t tt = twlink[kTwTable];
    const int ncol = IQ(tt + kTabNcol);
    beaaux.w[kBaDeltap] = get(tt, b, 0);
    const int nread = twdata.w[kTdCouple] && ncol == 31 ? 31 : 27;
    for (int c = 1; c < nread; ++c) {
      double v = get(tt, b, c);
      if (kTwissPhase[c]) v *= kTwoPi;
      optic1.w[kTwissWord[c]] = v;
    }
  } else if (mode == 4) {
    close_table(kTwTable, "Lattice functions saved in table: ", "TWBTSV");
  }
}

void twsmsv(int mode, int index) {
  twlkin();
  if (mode == 1) {
    char names[kTunesCols * 16];
    pack_names(kTunesNames, kTunesCols, names);
    int32_t formats[kTunesCols];
    for (int k = 0; k < kTunesCols; ++k) formats[k] = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
    tbcrea(std::string_view(twchar.c + kTcTunes, 16), 1, twdata.w[kTdNdelta], kTunesCols, names,
           formats, 1, twlink[kTwTunes]);
    if (twlink[kTwTunes] != 0) tbpdsc(twlink[kTwTunes], "TYPE", 5, 0, 0.0, "TUNES");
    return;
  }
  if (twlink[kTwTunes] == 0) return;
  if (mode == 2) {
    int32_t b = 0;
    tbset(twlink[kTwTunes], index, 3, b);
    twlink[kTwRow] = b;
    if (b == 0) return;
    for (int c = 0; c < kTunesCols; ++c) put(twlink[kTwTunes], b, c, beaaux.w[kTunesWord[c]]);
  } else if (mode == 4) {
    close_table(kTwTunes, "Tunes saved in table: ", "TWSMSV");
  }
}
