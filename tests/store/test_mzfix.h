// Fixture of the store tests: a fresh package and store 0 over the first
// `last` words of the arena (the program's size by default), quiet, with an
// empty working space, and a link area for the test's own bank addresses.
#pragma once

#include <gtest/gtest.h>

#include "store/mz.h"

inline LinkArea mz_fresh_store(int32_t last = 56000009, int ns = 8, int nl = 16) {
  int32_t list[1] = {-2};
  mtarvo(list);
  int32_t limit = last == 56000009 ? 5600009 : (last + 1) / 10 + 200;
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, limit, last);
  mzwork(0, 0, 0, -1);
  // Messages and reports on standard error (unit 0), where death tests
  // look for them.
  zunit.w[kZuStore] = zunit.w[kZuPrint] = zunit.w[kZuEcho] = 0;
  zunit.w[kZuStdout] = 0;
  return mzlink(0, "/TESTLK/", ns, nl);
}

// Words of a bank's first word, next, up, origin and header.
inline int32_t mz_first(int32_t l) {
  return LQ(l - IQ(l + kBkNl) - ((IQ(l) >> (kBitNio - 1)) & kNioMask) - 1);
}
