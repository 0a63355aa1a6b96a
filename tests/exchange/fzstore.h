// Test support: a fresh small store with the exchange-file state reset, so
// every test starts from the same bank addresses.
#pragma once

#include "exchange/fz.h"
#include "exchange/fzint.h"
#include "store/mz.h"

namespace zoqtest {

inline void fresh_fz_store() {
  const int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 200000, 400000);
  fzlink.base = 0;
  fzcx.lunx = 0;
  fzci.luni = 0;
}

}  // namespace zoqtest
