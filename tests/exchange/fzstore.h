// Test support of the exchange-file tests: a fresh small store with the
// exchange-file state reset, so that every test starts from the same bank
// addresses; the bytes and records of a written file; a structure's
// signature.
#pragma once

#include "exchange/fz.h"
#include "exchange/fzint.h"
#include "store/mz.h"
#include "tests/support/smallstore.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zoqtest {

inline void fresh_fz_store() {
  small_store();
  fzlink.base = 0;
  fzcx.lunx = 0;
  fzci.luni = 0;
}

// The bytes of a file.
inline std::vector<char> bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The words of the unformatted records of a file (the 4-byte length
// markers around each dropped).
inline std::vector<std::vector<int32_t>> records_of(const std::string& file) {
  const std::vector<char> b = bytes_of(file);
  std::vector<std::vector<int32_t>> out;
  for (size_t p = 0; p + 4 <= b.size();) {
    int32_t n;
    std::memcpy(&n, &b[p], 4);
    std::vector<int32_t> r(size_t(n) / 4);
    std::memcpy(r.data(), &b[p + 4], size_t(n));
    out.push_back(r);
    p += 8 + size_t(n);
  }
  return out;
}

// The structure below entry e in a canonical form: per bank in walk order
// its header words, data, and its links (structural, reference and up) as
// walk numbers (0 none, -1 outside the structure).
inline std::vector<int64_t> signature(int32_t e) {
  std::vector<int32_t> order;
  std::vector<int32_t> todo{e};
  while (!todo.empty()) {
    int32_t l = todo.back();
    todo.pop_back();
    for (; l != 0; l = LQ(l)) {
      order.push_back(l);
      for (int k = IQ(l + kBkNs); k >= 1; --k)
        if (LQ(l - k) != 0) todo.push_back(LQ(l - k));
    }
  }
  auto num = [&](int32_t v) -> int64_t {
    if (v == 0) return 0;
    for (size_t k = 0; k < order.size(); ++k)
      if (order[k] == v) return int64_t(k) + 1;
    return -1;
  };
  std::vector<int64_t> s;
  for (int32_t l : order) {
    for (int k = 4; k >= 1; --k) s.push_back(IQ(l - k));
    for (int k = 1; k <= IQ(l + kBkNd); ++k) s.push_back(IQ(l + k));
    for (int k = 1; k <= IQ(l + kBkNl); ++k) s.push_back(num(LQ(l - k)));
    s.push_back(num(LQ(l + kBkUp)));
  }
  return s;
}

}  // namespace zoqtest
