// Element parameter vector: nine doubles per element kind from the element
// bank's attribute values (attribute j's double at data word 7j + 3).
#include "plot/bmgelm.h"

#include <algorithm>

#include "store/mz.h"

// A null bank leaves nine zeros. Otherwise the kind code in word 5 picks a list saying which
// attribute fills each place of p.
void bmgelm(int32_t le, double* p) {
  std::fill(p, p + 9, 0.0);
  if (le == 0) return;
  int code = IQ(le + 5);
  int nattr = IQ(le + 6);
  // An attribute number beyond the bank's own count reads as zero, so shorter banks need no
  // special case.
  auto a = [&](int j) { return j <= nattr ? double(QD(le + 7 * j + 3)) : 0.0; };
  // The place in the list is the index in p, and 0 leaves that place zero: {2, 0, 3} gives p[0] =
  // a(2) and p[2] = a(3).
  auto put = [&](std::initializer_list<int> slots) {
    int s = 0;
    for (int j : slots) {
      if (j > 0) p[s] = a(j);
      ++s;
    }
  };
  if (code > 40) code = 1;
  switch (code) {
    case 2: case 3: put({2, 3, 4, 8, 7, 5, 6, 9, 10}); break;
    case 26: put({2, 3, 4, 0, 7}); break;
    case 5: put({2, 0, 3, 0, 4}); break;
    case 6: put({2, 0, 0, 3, 4}); break;
    case 7: put({2, 0, 0, 0, 4, 3}); break;
    case 8: put({0, 3, 5, 7, 4, 9, 6, 8, 10}); break;
    case 9: put({2, 0, 0, 0, 0, 3}); break;
    case 10: put({2, 0, 0, 0, 0, 5, 3, 4}); break;
    case 11: put({2, 0, 0, 0, 4, 3}); break;
    case 12: case 13: put({0, 0, 0, 0, 0, 3}); break;
    case 14: put({2, 0, 0, 0, 3}); break;
    case 15: put({2, 0, 0, 0, 3, 4}); break;
    case 16: put({2, 0, 0, 0, 0, 3}); break;
    case 27: put({2, 0, 0, 0, 0, 6, 4, 5}); break;
    case 4: case 22: case 23: case 25: break;
    default:
      if (code >= 28 && code <= 40) break;
      put({2});
  }
}
