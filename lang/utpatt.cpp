// Wildcard patterns: utpatt compiles a pattern into a chain of PATT banks,
// utmtpt matches a whole name against it (the matches of a backtracking
// search, found by a table over pattern items x name positions, so that
// many repetitions cost no more than one); utmtch, utdash, setbit, getbit.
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
      if (i == l)
        invalid = true;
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
    if (IQ(t + 1) == 4 && chain)
      zshunt(0, t, chain, 0, 0);
    else
      zshunt(0, t, refer.at(kRfScratch), 1, 0);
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
    case 2:
      getbit(c, &IQ(token + 3), bit);
      match = bit;
      break;
    case 3:
      getbit(c, &IQ(token + 3), bit);
      match = !bit;
      break;
    case 5: match = IQ(token + 2) == c; break;
    default: break;
  }
}

void utmtpt(int32_t head, std::string_view name, int& match) {
  match = 1;
  if (head == 0) return;
  int n = int(name.size());
  while (n > 0 && name[n - 1] == ' ') --n;
  // The chain as items: a token, and whether a repetition stands before it.
  struct Item {
    int32_t tok;
    bool star;
  };
  static std::vector<Item> items;  // kept between calls: no allocation once grown
  static std::vector<uint8_t> ok;  // ok[i][p]: items i.. match name from p on
  items.clear();
  for (int32_t tok = head; tok != 0;) {
    if (IQ(tok + 1) == 4) {
      int32_t rep = LQ(tok);
      if (rep == 0) break;  // a trailing "*" repeats nothing: it matches nothing more
      items.push_back({rep, true});
      tok = LQ(rep);
    } else {
      items.push_back({tok, false});
      tok = LQ(tok);
    }
  }
  // What the backtracking search over the repetitions accepts, found in
  // time proportional to pattern x name: row i from the last item back,
  // positions from n + 1 back to 1 (column n + 2 a guard).
  const size_t t = items.size(), w = size_t(n) + 3;
  ok.assign((t + 1) * w, 0);
  ok[t * w + size_t(n) + 1] = 1;
  for (size_t i = t; i-- > 0;) {
    uint8_t* row = &ok[i * w];
    const uint8_t* below = &ok[(i + 1) * w];
    for (int p = n + 1; p >= 1; --p) {
      int m;
      utmtch(name, p, n, items[i].tok, m);
      if (items[i].star)
        row[p] = below[p] || (m && row[p + 1]);
      else
        row[p] = m && below[p + 1];
    }
  }
  match = ok[1];
}
