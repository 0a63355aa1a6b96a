// Moving 16-bit units between arrays of 32-bit words, byte-pair exchange of
// text, and the IEEE / IBM single-precision conversions.
#include "exchange/ep.h"

#include <cstring>

namespace {

inline uint32_t uw(int32_t w) { return static_cast<uint32_t>(w); }

// Units count from 1: units 1 and 2 share a[0], the odd one in the low half and the even one in
// the high half. Unit 5 gives (5 + 1) / 2 - 1 = 2, the low half of a[2].
inline uint16_t unit_get(const int32_t* a, int u) {
  uint32_t w = uw(a[(u + 1) / 2 - 1]);
  return (u & 1) ? uint16_t(w & 0xFFFF) : uint16_t(w >> 16);
}

// Rewrites one half of the word and keeps the other, so a neighbouring unit survives.
inline void unit_put(int32_t* a, int u, uint16_t v) {
  uint32_t w = uw(a[(u + 1) / 2 - 1]);
  w = (u & 1) ? ((w & 0xFFFF0000u) | v) : ((w & 0xFFFFu) | (uint32_t(v) << 16));
  a[(u + 1) / 2 - 1] = int32_t(w);
}

inline uint32_t swap_halves(uint32_t w) { return (w << 16) | (w >> 16); }

// For 1.0 (0x3F800000) e is 127, q is 261, ex is 65 and l is 3; the fraction 0x800000 shifts to
// 0x100000, giving 0x41100000.
uint32_t ieee_to_ibm(uint32_t v) {
  const uint32_t s = v & 0x80000000u;
  const int32_t e = int32_t((v >> 23) & 0xFF);
  const uint32_t f = v & 0x7FFFFF;
  const int32_t q = e + 134;
  int32_t ex = q / 4;
  int32_t l = 4 - q % 4;
  if (l == 4) {
    l = 0;
    ex -= 1;
  }
  const uint32_t m = f + 0x800000u;
  // Rounds the magnitude half up. The largest sum, 0x1000000 at l = 1, shifts to 0x800000, so
  // rounding cannot carry into the exponent.
  const uint32_t fr = l == 0 ? m : (m + (1u << (l - 1))) >> l;
  return (fr + (uint32_t(ex) << 24)) | s;
}

uint32_t ibm_to_ieee(uint32_t w) {
  const uint32_t s = w & 0x80000000u;
  const int32_t ex = int32_t((w >> 24) & 0x7F);
  const uint32_t f = w & 0xFFFFFF;
  // The top hexadecimal digit tells how many left shifts bring the leading one to bit 23, where
  // IEEE leaves it implied.
  const uint32_t lead = f >> 20;
  int b = 0;
  if (lead >= 8)
    b = 0;
  else if (lead >= 4)
    b = 1;
  else if (lead >= 2)
    b = 2;
  else if (lead == 1)
    b = 3;
  const int32_t c = 4 * ex - b;
  uint32_t r;
  // c - 130 becomes the IEEE exponent: up to 130 it would not be positive, and above 384 it would
  // reach the reserved 255.
  if (c <= 130)
    r = 0x00800000u;
  else if (c > 384)
    r = 0x7F7FFFFFu;  // beyond the IEEE range: the largest finite value
  else
    r = ((f << b) & ~0x800000u & 0xFFFFFFu) + (uint32_t(c - 130) << 23);
  return r | s;
}

}  // namespace

void bun16w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n) {
  for (int i = 0; i < n; ++i) unit_put(tgt, itgt + i, uint16_t(uw(src[isrc + i - 1]) & 0xFFFF));
}

// itgt counts units, so with an even itgt a source word straddles two target words.
void bun32w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t w = uw(src[isrc + i - 1]);
    unit_put(tgt, itgt + 2 * i, uint16_t(w & 0xFFFF));
    unit_put(tgt, itgt + 2 * i + 1, uint16_t(w >> 16));
  }
}

void blo16w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n) {
  for (int i = 0; i < n; ++i) tgt[itgt + i - 1] = int32_t(unit_get(src, isrc + i));
}

void blo32w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t lo = unit_get(src, isrc + 2 * i), hi = unit_get(src, isrc + 2 * i + 1);
    tgt[itgt + i - 1] = int32_t(lo | (hi << 16));
  }
}

void w16mov(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n) {
  for (int i = 0; i < n; ++i) unit_put(tgt, itgt + i, unit_get(src, isrc + i));
}

void stoasc(const void* src, int isrc, void* tgt, int itgt, int n) {
  if (n < 1) return;
  const auto* s = static_cast<const unsigned char*>(src) + (isrc - 1);
  auto* t = static_cast<unsigned char*>(tgt) + (itgt - 1);
  // An odd n is rounded up, so n = 5 reads and writes six bytes; both areas must hold the extra
  // one.
  const int m = n + (n & 1);
  for (int j = 0; j < m; j += 2) {
    const unsigned char a = s[j], b = s[j + 1];
    t[j] = b;
    t[j + 1] = a;
  }
}

void ctoibm(int32_t* a, int n, int mode) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = uw(a[i]);
    switch (mode) {
      case 1: w &= 0xFFFF; break;
      case 2: w = swap_halves(w); break;
      // Zero bypasses the conversion, which would add the implied leading bit and make it nonzero.
      case 3: w = swap_halves(w != 0 ? ieee_to_ibm(w) : 0); break;
      default: return;
    }
    a[i] = int32_t(w);
  }
}

void cfribm(int32_t* a, int n, int mode) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = uw(a[i]);
    switch (mode) {
      case 1: w &= 0xFFFF; break;
      case 2: w = swap_halves(w); break;
      case 3:
        // The halves are put back in order before the conversion, the reverse of the order in
        // ctoibm.
        w = swap_halves(w);
        if (w != 0) w = ibm_to_ieee(w);
        break;
      default: return;
    }
    a[i] = int32_t(w);
  }
}
