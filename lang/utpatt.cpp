// Wildcard patterns: utpatt compiles a pattern into a chain of PATT banks,
// utmtpt matches a whole name against it with backtracking over the
// repetitions; utmtch, utdash, setbit, getbit.
//
// PATT: 1 structural link, 10 integer data words: 1 kind (1 any, 2 class,
// 3 negated class, 4 repetition, 5 literal), 2 the literal's code, 3-10 the
// class as 256 bits. A repetition token stands right before the token it
// repeats.
#include "lang/ut.h"

#include <cstring>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/lk.h"
#include "store/kernel.h"

void setbit(int n, int32_t* set, int value) { sbit(value & 1, set[n / 32], (n - 1) % 32 + 1); }

void getbit(int n, const int32_t* set, int& value) { value = jbit(set[n / 32], (n - 1) % 32 + 1); }

void utdash(std::string_view p, int& i, int last, int32_t token, bool& closed) {
  closed = false;
  auto add = [&](int code) {
    if (code == 0) return;
    setbit(code, &IQ(token + 3), 1);
  };
  const int first = i;
  while (i <= last) {
    unsigned char c = p[i - 1];
    if (c == ']') {
      ++i;
      closed = true;
      return;
    }
    if (c == '-' && i != first && i != last) {
      int lo = (unsigned char)p[i - 2], hi = (unsigned char)p[i];
      if (lo > hi) std::swap(lo, hi);
      for (int k = lo; k <= hi; ++k) add(k);
      i += 2;
      continue;
    }
    if (c == '\\') {
      if (i == last) {
        ++i;
        return;
      }
      add((unsigned char)p[i]);
      i += 2;
      continue;
    }
    add(c);
    ++i;
  }
}

void utpatt(std::string_view pattern, int32_t& head) {
  head = 0;
  int l = int(pattern.size());
  while (l > 0 && pattern[l - 1] == ' ') --l;
  if (l == 0) return;
  bool invalid = pattern[0] == '*';
  int i = 1;
  int32_t& chain = refer[kRfScratch];
  chain = 0;
  while (!invalid && i <= l) {
    mzbook(2, refer[kRfScratch + 10], 0, 2, "PATT", 1, 1, 10, 2, 0);
    int32_t t = refer[kRfScratch + 10];
    char c = pattern[i - 1];
    if (c == '.') {
      IQ(t + 1) = 1;
      ++i;
    } else if (c == '[') {
      if (i == l) {
        invalid = true;
      } else {
        if (pattern[i] == '^') {
          IQ(t + 1) = 3;
          i += 2;
        } else {
          IQ(t + 1) = 2;
          i += 1;
        }
        bool closed;
        utdash(pattern, i, l, t, closed);
        if (!closed) invalid = true;
      }
    } else if (c == '*') {
      IQ(t + 1) = 4;
      ++i;
    } else if (c == '\\') {
      if (i == l) invalid = true;
      else {
        IQ(t + 1) = 5;
        IQ(t + 2) = (unsigned char)pattern[i];
        i += 2;
      }
    } else {
      IQ(t + 1) = 5;
      IQ(t + 2) = (unsigned char)c;
      ++i;
    }
    // A repetition goes right after the chain's first bank (the token it
    // repeats, which was written last); every other token in front.
    t = refer[kRfScratch + 10];
    if (IQ(t + 1) == 4 && chain) zshunt(0, t, chain, 0, 0);
    else zshunt(0, t, refer.at(kRfScratch), 1, 0);
    refer[kRfScratch + 10] = 0;
  }
  if (invalid) {
    mzdrop(0, chain, "L");
    chain = 0;
    char lines[2][120];
    aafill(lines[0], 120, "Invalid pattern: \"" + std::string(pattern) + "\"");
    aafill(lines[1], 120, "\".*\" used.");
    aawarn("UTPATT", 2, &lines[0][0]);
    return;
  }
  ztopsy(0, refer[kRfScratch]);
  head = refer[kRfScratch];
  chain = 0;
}

void utmtch(std::string_view name, int pos, int last, int32_t token, int& match) {
  match = 0;
  if (pos > last || token == 0) return;
  unsigned char c = name[pos - 1];
  int bit;
  switch (IQ(token + 1)) {
    case 1: match = 1; break;
    case 2: getbit(c, &IQ(token + 3), bit); match = bit; break;
    case 3: getbit(c, &IQ(token + 3), bit); match = !bit; break;
    case 5: match = IQ(token + 2) == c; break;
    default: break;
  }
}

void utmtpt(int32_t head, std::string_view name, int& match) {
  match = 1;
  if (head == 0) return;
  int n = int(name.size());
  while (n > 0 && name[n - 1] == ' ') --n;
  struct Saved {
    int pos;
    int32_t next;
    int k;
  };
  static std::vector<Saved> saved;  // kept between calls: no allocation once grown
  saved.clear();
  int pos = 1;
  int32_t tok = head;
  for (;;) {
    bool back = false;
    if (tok == 0) {
      if (pos > n) return;
      back = true;
    } else if (IQ(tok + 1) == 4) {
      int k = pos;
      int32_t rep = LQ(tok);
      int m;
      for (;;) {
        utmtch(name, pos, n, rep, m);
        if (!m) break;
        ++pos;
      }
      tok = rep ? LQ(rep) : 0;
      saved.push_back({pos, tok, k});
      continue;
    } else {
      int m;
      utmtch(name, pos, n, tok, m);
      if (m) {
        ++pos;
        tok = LQ(tok);
        continue;
      }
      back = true;
    }
    if (back) {
      for (;;) {
        if (saved.empty()) {
          match = 0;
          return;
        }
        Saved s = saved.back();
        saved.pop_back();
        s.pos -= 1;
        if (s.pos >= s.k) {
          saved.push_back(s);
          pos = s.pos;
          tok = s.next;
          break;
        }
      }
    }
  }
}
