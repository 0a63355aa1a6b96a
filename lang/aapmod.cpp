// Cached maps of the used line: aapmod drops them when a bank defined
// under the name of a position in the range is marked modified, aapdrp
// drops them unconditionally.
//
// Used line (refer word 11): data words 2, 3 the range; link -1 the
// per-position directory numbers (SDIR), -9 the chain of TRANSPORT maps,
// -10 the chain of Lie maps.
#include "lang/aa.h"

#include "lang/di.h"
#include "lang/lk.h"
#include "store/kernel.h"

namespace {

void drop_maps(std::string_view rout) {
  int32_t l = refer[kRfLine];
  if (l == 0) return;
  if (LQ(l - kSqTmap)) {
    if (optlog.w[kOptDebug]) aainfo(rout, "Dropping TRANSPORT map for main beam line.");
    mzdrop(0, LQ(refer[kRfLine] - kSqTmap), "L");
  }
  l = refer[kRfLine];
  if (LQ(l - kSqLmap)) {
    if (optlog.w[kOptDebug]) aainfo(rout, "Dropping Lie algebraic map for main beam line.");
    mzdrop(0, LQ(refer[kRfLine] - kSqLmap), "L");
  }
}

}  // namespace

void aapmod() {
  int32_t l = refer[kRfLine];
  if (l && LQ(l - kSqDir)) {
    int32_t ls = LQ(l - kSqDir);
    for (int p = IQ(l + kSqFirst); p <= IQ(l + kSqLast); ++p) {
      if (p < 1 || p > IQ(ls + kBkNd)) continue;
      int32_t lb = dibank(kDirBank, IQ(ls + p));
      if (lb && jbit(IQ(lb), kBitModified)) {
        status.w[kStStale] = 1;
        break;
      }
    }
  }
  if (!status.w[kStStale]) return;
  status.w[kStStale] = 0;
  drop_maps("AAPMOD");
}

void aapdrp() { drop_maps("AAPDRP"); }
