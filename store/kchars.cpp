// Character utilities: packing characters into text words and back, lower
// case, blank removal, decimal digits into a string, option letters.
//
// Text words hold their first character in the lowest-addressed byte; unused
// positions are blanks. A negative count, or a positive count with fewer
// than one character per word, ends the run through abend.
#include "store/kernel.h"

#include <cstdint>
#include <cstring>

namespace {

inline void check_count(int k, int n) {
  if (n < 0 || (n > 0 && k < 1)) abend();
}

inline unsigned char* bytes(void* p) { return static_cast<unsigned char*>(p); }
inline const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

}  // namespace

void uctoh(const char* chars, void* words, int k, int n) {
  check_count(k, n);
  if (n == 0) return;
  if (k > 4) k = 4;
  unsigned char* out = bytes(words);
  for (int done = 0; done < n; done += k, out += 4) {
    const int take = n - done < k ? n - done : k;
    std::memset(out, ' ', 4);
    std::memcpy(out, chars + done, size_t(take));
  }
}

void uctoh1(const char* chars, void* words, int n) { uctoh(chars, words, 1, n); }

void uhtoc(const void* words, int k, char* chars, int n) {
  check_count(k, n);
  if (n == 0) return;
  if (k > 4) k = 4;
  const unsigned char* in = bytes(words);
  for (int done = 0; done < n; done += k, in += 4) {
    const int take = n - done < k ? n - done : k;
    std::memcpy(chars + done, in, size_t(take));
  }
}

void uh1toc(const void* words, char* chars, int n) { uhtoc(words, 1, chars, n); }

void ublow(const void* words, void* out, int n) {
  check_count(1, n);
  const unsigned char* in = bytes(words);
  unsigned char* o = bytes(out);
  for (int i = 0; i < n; ++i, o += 4) {
    std::memset(o, ' ', 4);
    o[0] = in[i];
  }
}

void izhnum(const void* words, void* codes, int n) {
  const unsigned char* in = bytes(words);
  int32_t* c = static_cast<int32_t*>(codes);
  for (int j = 0; j < n; ++j) c[j] = in[4 * size_t(j)];
}

void cutol(char* s, int len) {
  for (int i = 0; i < len; ++i)
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] - 'A' + 'a');
}

// slate word 1: non-blank characters kept; word 2: position after them.
void cleft(char* s, int jl, int jr) {
  if (jl > jr) {
    slate.w[0] = jr + 1 - jl;
    slate.w[1] = jr + 1;
    return;
  }
  int to = jl;
  for (int j = jl; j <= jr; ++j)
    if (s[j - 1] != ' ') s[to++ - 1] = s[j - 1];
  slate.w[0] = to - jl;
  slate.w[1] = to;
  for (int j = to; j <= jr; ++j) s[j - 1] = ' ';
}

// slate words: 1 digits written, 2 position in front of the digits,
// 3 position in front of the signed number, 4 zero when all fitted else jl.
void csetdi(int32_t value, char* s, int jl, int jr) {
  uint32_t mag = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  int j = jr;
  bool all = true;
  do {
    if (j < jl) {
      all = false;
      break;
    }
    s[j - 1] = char('0' + mag % 10);
    --j;
    mag /= 10;
  } while (mag != 0);
  slate.w[0] = jr - j;
  slate.w[1] = j;
  if (all && value < 0) {
    if (j >= jl) {
      s[j - 1] = '-';
      --j;
    } else {
      all = false;
    }
  }
  slate.w[2] = j;
  slate.w[3] = all ? 0 : jl;
}

void uoptc(std::string_view options, std::string_view letters, int32_t* flags) {
  for (size_t j = 0; j < letters.size(); ++j)
    flags[j] = options.find(letters[j]) != std::string_view::npos ? 1 : 0;
}
