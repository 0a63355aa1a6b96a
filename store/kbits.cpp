// Bit fields of 32-bit words, bits numbered 1 (least significant) to 32.
// Positions outside the word read as 0 and leave words unchanged when
// written; a field running past bit 32 is cut there.
#include "store/kernel.h"

namespace {

// Mask of the bits j..j+nb-1 that lie inside the word (j >= 1, nb >= 1).
inline uint32_t field_mask(int j, int nb) {
  if (nb > 32) nb = 32;
  return uint32_t((((uint64_t(1) << nb) - 1) << (j - 1)) & 0xffffffffu);
}

}  // namespace

int32_t jbit(int32_t word, int j) {
  if (j < 1 || j > 32) return 0;
  return int32_t((uint32_t(word) >> (j - 1)) & 1u);
}

int32_t jbyt(int32_t word, int j, int nb) {
  if (j < 1 || j > 32 || nb < 1) return 0;
  return int32_t((uint32_t(word) & field_mask(j, nb)) >> (j - 1));
}

void sbit(int32_t value, int32_t& word, int j) {
  if (j < 1 || j > 32) return;
  const uint32_t bit = 1u << (j - 1);
  word = int32_t((value & 1) ? (uint32_t(word) | bit) : (uint32_t(word) & ~bit));
}

void sbit0(int32_t& word, int j) { sbit(0, word, j); }

int32_t sbit1(int32_t& word, int j) {
  sbit(1, word, j);
  return word;
}

void sbyt(int32_t value, int32_t& word, int j, int nb) {
  if (j < 1 || j > 32 || nb < 1) return;
  const uint32_t mask = field_mask(j, nb);
  word = int32_t((uint32_t(word) & ~mask) | ((uint32_t(value) << (j - 1)) & mask));
}

int32_t iumode(int32_t word) {
  const int32_t m = jbyt(word, 24, 9);
  return m == 511 ? 0 : m;
}
