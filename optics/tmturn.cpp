// One-turn map cache: the closed orbit and the second-order map about it,
// kept per momentum deviation and map switches in TMAP banks below the line.
//
// TMAP (no links, 518 data words): 1 deviation (single precision), 2 switch
// key (stflag words 10-19 as ten bits, word 10 the most significant), 3-14
// the closed orbit, 15-86 R, 87-518 T (doubles).
#include "optics/tm.h"

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "model/en.h"
#include "model/ln.h"
#include "store/mz.h"

namespace {

constexpr int kDevWord = 1, kKeyWord = 2, kOrbitWord = 3, kRWord = 15, kTWord = 87,
              kTmapWords = 518;

// The line whose cache is searched, kept where collections relocate it.
LinkArea turnlink;

int32_t switch_key() {
  int32_t key = 0;
  for (int k = 0; k < 10; ++k) key = (key << 1) | (stflag.w[10 + k] != 0 ? 1 : 0);
  return key;
}

void keep_guess() {
  if (optlog.w[kOptKeepGuess])
    for (int k = 0; k < 6; ++k) coesti.orbit[k] = optic0.w[kOwX + k];
}

}  // namespace

void tmturn(int32_t lseq, double deltap, bool& eflag) {
  const int32_t key = switch_key();
  const float dp = float(deltap);
  for (int32_t l = LQ(lseq - kSqTmap); l != 0; l = LQ(l)) {
    const float diff = float(Q(l + kDevWord)) - dp;
    if (!((diff < 0.0f ? -diff : diff) < 1.0e-6f) || IQ(l + kKeyWord) != key) continue;
    for (int k = 0; k < 6; ++k) optic0.w[kOwX + k] = QD(l + kOrbitWord + 2 * k);
    keep_guess();
    for (int k = 0; k < 36; ++k) maptrn.rt[k] = QD(l + kRWord + 2 * k);
    for (int k = 0; k < 216; ++k) maptrn.tt[k] = QD(l + kTWord + 2 * k);
    return;
  }
  lkreg(turnlink, "/TMTURN/", 1);
  turnlink[0] = lseq;
  tmclor(turnlink[0], deltap, true, eflag);
  if (eflag) {
    turnlink[0] = 0;
    return;
  }
  tmscnd(turnlink[0]);
  int32_t l = 0;
  mzbook(2, l, turnlink[0], -kSqTmap, "TMAP", 0, 0, kTmapWords, 4, -1);
  Q(l + kDevWord) = dp;
  IQ(l + kKeyWord) = key;
  for (int k = 0; k < 6; ++k) QD(l + kOrbitWord + 2 * k) = optic0.w[kOwX + k];
  for (int k = 0; k < 36; ++k) QD(l + kRWord + 2 * k) = maptrn.rt[k];
  for (int k = 0; k < 216; ++k) QD(l + kTWord + 2 * k) = maptrn.tt[k];
  keep_guess();
  turnlink[0] = 0;
}
