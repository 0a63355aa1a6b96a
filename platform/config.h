// Size and representation assumptions of the program, checked at compile time.
//
// The store is an array of 32-bit words; integers, single reals and text
// words occupy one word, a double two. Text words hold their first character
// in the lowest-addressed byte, which the little-endian targets (x86-64 and
// i386) read as the least significant byte.
#pragma once

#include <climits>
#include <cstdint>
#include <limits>

namespace zoq {

using word = int32_t;  // one store word
using real = float;    // a single-precision real word
using dreal = double;  // a double, two store words

static_assert(CHAR_BIT == 8, "bytes of 8 bits");
static_assert(sizeof(word) == 4 && sizeof(real) == 4, "store words are 32 bits");
static_assert(sizeof(dreal) == 2 * sizeof(word), "a double spans two store words");
static_assert(std::numeric_limits<real>::is_iec559 && std::numeric_limits<dreal>::is_iec559,
              "IEEE 754 arithmetic");
static_assert(sizeof(int) == 4, "int is 32 bits on both targets");
#if defined(__i386__)
static_assert(sizeof(void*) == 4, "i386 build");
#if !defined(__SSE2_MATH__)
#error "the i386 build needs -msse2 -mfpmath=sse so that its numbers match the x86-64 build"
#endif
#elif defined(__x86_64__)
static_assert(sizeof(void*) == 8, "x86-64 build");
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian targets only");

// The blank text word: four blanks.
inline constexpr word kBlankWord = 0x20202020;  // 538976288

}  // namespace zoq
