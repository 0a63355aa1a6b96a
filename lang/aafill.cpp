// Small text helpers shared by the command language: blank-padded copies
// into fixed fields and texts without trailing blanks.
#include "lang/aa.h"

#include <cstring>

void aafill(char* field, int len, std::string_view text) {
  int n = int(text.size()) < len ? int(text.size()) : len;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', len - n);
}

std::string_view aatrim(const char* s, int len) {
  int n = len;
  while (n > 0 && s[n - 1] == ' ') --n;
  if (n == 0) return " ";
  return std::string_view(s, n);
}
