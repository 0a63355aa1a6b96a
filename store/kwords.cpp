// Word-vector utilities: copies, fills, byte reversal, searches and the
// word address of a variable. Also owns the shared record `slate`.
//
// Vectors are counted in 32-bit words; n <= 0 does nothing.
#include "store/kernel.h"

#include <cstring>

Slate slate{};

namespace {

inline int32_t* words(void* p) { return static_cast<int32_t*>(p); }
inline const int32_t* words(const void* p) { return static_cast<const int32_t*>(p); }

inline uint32_t swap_bytes(uint32_t w) { return __builtin_bswap32(w); }

}  // namespace

// Forward copy word by word: an overlap with the target above the source
// repeats words, which callers use to propagate a pattern.
void ucopy(const void* source, void* target, int n) {
  const auto* s = static_cast<const unsigned char*>(source);
  auto* t = static_cast<unsigned char*>(target);
  for (int i = 0; i < n; ++i) {
    int32_t w;
    std::memcpy(&w, s + 4 * size_t(i), 4);
    std::memcpy(t + 4 * size_t(i), &w, 4);
  }
}

void ucopy2(const void* source, void* target, int n) {
  if (n > 0) std::memmove(target, source, 4 * size_t(n));
}

void ucopiv(const void* source, void* target, int n) {
  if (n <= 0) return;
  const int32_t* s = words(source);
  int32_t* t = words(target);
  if (s == t) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(t[i], t[j]);
    return;
  }
  for (int i = 0; i < n; ++i) t[n - 1 - i] = s[i];
}

void uzero(void* vector, int j1, int j2) {
  if (j2 < j1) return;
  std::memset(words(vector) + (j1 - 1), 0, 4 * size_t(j2 - j1 + 1));
}

void vzero(void* vector, int n) {
  if (n > 0) std::memset(vector, 0, 4 * size_t(n));
}

void vfill(void* vector, int n, int32_t value) {
  int32_t* v = words(vector);
  for (int i = 0; i < n; ++i) v[i] = value;
}

void vblank(void* vector, int n) { vfill(vector, n, zoq::kBlankWord); }

void vxinvb(void* vector, int n) {
  uint32_t* v = static_cast<uint32_t*>(vector);
  for (int i = 0; i < n; ++i) v[i] = swap_bytes(v[i]);
}

void vxinvc(const void* source, void* target, int n) {
  const uint32_t* s = static_cast<const uint32_t*>(source);
  uint32_t* t = static_cast<uint32_t*>(target);
  for (int i = 0; i < n; ++i) t[i] = swap_bytes(s[i]);
}

int iucomp(int32_t word, const void* vector, int n) {
  const int32_t* v = words(vector);
  for (int i = 0; i < n; ++i)
    if (v[i] == word) return i + 1;
  return 0;
}

// Runs are maximal: the length returned is the whole run, not just minimum.
int iusame(const void* vector, int jl, int jr, int minimum, int& start) {
  const int32_t* w = words(vector);
  auto v = [w](int j) { return w[j - 1]; };  // word j
  int j = jl;
  while (j <= jr) {
    int k = j;
    while (k < jr && v(k + 1) == v(j)) ++k;
    const int length = k - j + 1;
    if (length >= minimum) {
      start = j;
      return length;
    }
    j = k + 1;
  }
  start = jr + 1;
  return 0;
}

intptr_t locf(const void* variable) {
  return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(variable) / 4);
}
