// Character tables of the reader: chtype (digit value, letter, other) and
// chcode (lower- and upper-casing maps).
#include "lang/rd.h"

Chtype chtype;
Chcode chcode;

void chinit() {
  for (int i = 0; i < 256; ++i) {
    chtype.t[i] = 11;
    chcode.lower[i] = char(i);
    chcode.upper[i] = char(i);
  }
  for (int i = 0; i < 10; ++i) chtype.t[uint8_t('0' + i)] = i;
  for (int i = 0; i < 26; ++i) {
    chtype.t[uint8_t('A' + i)] = 10;
    chtype.t[uint8_t('a' + i)] = 10;
    chcode.lower[uint8_t('A' + i)] = char('a' + i);
    chcode.upper[uint8_t('a' + i)] = char('A' + i);
  }
}
