// String utilities: utleng, lastnb, utlook (name tables with unique
// abbreviations), utocnm ("name[occurrence]" labels), ncopy.
#include "lang/ut.h"

#include <cstdio>
#include <cstring>

// Handles blank-padded text: finds its used length, looks names up in tables of 16-character
// entries and builds occurrence labels; ncopy copies integer words. Names carry no terminating
// zero, so lengths come from trimming blanks.
void utleng(std::string_view s, int& len) { len = lastnb(s); }

int lastnb(std::string_view s) {
  int n = int(s.size());
  while (n > 0 && s[n - 1] == ' ') --n;
  return n == 0 ? 1 : n;
}

void utlook(std::string_view word, const char* table, int n, int& index) {
  char w[16];
  std::memset(w, ' ', 16);
  std::memcpy(w, word.data(), word.size() < 16 ? word.size() : 16);
  index = 0;
  // Exact matches go first, so a full name is found even when it also begins a longer entry.
  for (int k = 0; k < n; ++k) {
    if (std::memcmp(table + 16 * k, w, 16) == 0) {
      index = k + 1;
      return;
    }
  }
  int l = 16;
  while (l > 0 && w[l - 1] == ' ') --l;
  if (l < 2) return;
  int found = 0, count = 0;
  for (int k = 0; k < n; ++k) {
    if (std::memcmp(table + 16 * k, w, l) == 0) {
      ++count;
      found = k + 1;
    }
  }
  if (count == 1) index = found;
}

void utocnm(std::string_view name, int occ, char* label) {
  char num[16];
  std::snprintf(num, sizeof num, "%8d", occ);
  int i = 0;
  while (i < 8 && num[i] == ' ') ++i;  // first digit or sign, 0-based
  int l = int(name.size());
  while (l > 0 && name[l - 1] == ' ') --l;
  // For occurrence 12, i is 6 and up to 12 name characters stay: 12 + "[12]" makes 16.
  int keep = l < i + 6 ? l : i + 6;  // the label then fits 16 characters
  std::memset(label, ' ', 16);
  int p = 0;
  for (int k = 0; k < keep && p < 16; ++k) label[p++] = name[k];
  if (p < 16) label[p++] = '[';
  for (int k = i; k < 8 && p < 16; ++k) label[p++] = num[k];
  if (p < 16) label[p++] = ']';
}

// Copies upwards, so a target overlapping the source must start below it.
void ncopy(const int32_t* source, int32_t* target, int n) {
  for (int i = 0; i < n; ++i) target[i] = source[i];
}
