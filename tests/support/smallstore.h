// Test support: a fresh small store for the tests that book their own banks
// without the command language.
#pragma once

#include <cstdint>

#include "store/mz.h"

namespace zoqtest {

// A fresh store 0 over the first 400000 words (limit word 200000), with
// the messages quiet.
inline void small_store() {
  const int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 200000, 400000);
}

}  // namespace zoqtest
