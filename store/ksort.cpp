// Index sorting: sortzv and the heap sorts sorttf, sortti, sorttc over real,
// integer and unsigned (icmpch) keys. Index entries count from 1 and name
// key(entry); the order of equal keys is the one the heap steps give.
#include "store/kernel.h"

namespace {

// In-place heap sort of index(1..n) so that the keys ascend. less(a, b)
// compares the keys of index entries a and b.
template <class Less>
void heap_sort(int32_t* index, int n, Less less) {
  if (n <= 1) return;
  auto x = [index](int p) -> int32_t& { return index[p - 1]; };  // index(p)
  for (int p = 2; p <= n; ++p) {
    const int32_t e = x(p);
    int q = p;
    while (q / 2 >= 1 && less(x(q / 2), e)) {
      x(q) = x(q / 2);
      q /= 2;
    }
    x(q) = e;
  }
  int32_t e = x(n);
  x(n) = x(1);
  for (int s = n - 1; s >= 2; --s) {
    int q = 1;
    for (;;) {
      int c = 2 * q;
      if (c > s) break;
      if (c < s && less(x(c), x(c + 1))) ++c;
      if (!less(e, x(c))) break;
      x(q) = x(c);
      q = c;
    }
    x(q) = e;
    e = x(s);
    x(s) = x(1);
  }
  x(1) = e;
}

}  // namespace

int icmpch(int32_t a, int32_t b) {
  const uint32_t ua = uint32_t(a), ub = uint32_t(b);
  return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

void sorttf(const float* keys, int32_t* index, int n) {
  heap_sort(index, n, [keys](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
}

void sortti(const int32_t* keys, int32_t* index, int n) {
  heap_sort(index, n, [keys](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
}

void sorttc(const int32_t* keys, int32_t* index, int n) {
  heap_sort(index, n,
            [keys](int32_t a, int32_t b) { return icmpch(keys[a - 1], keys[b - 1]) < 0; });
}

void sortzv(const void* keys, int32_t* index, int n, int mode, int direction, int initialise) {
  if (n <= 0) return;
  if (initialise == 0)
    for (int i = 0; i < n; ++i) index[i] = i + 1;
  if (n == 1) return;
  if (mode > 0)
    sorttf(static_cast<const float*>(keys), index, n);
  else if (mode < 0)
    sortti(static_cast<const int32_t*>(keys), index, n);
  else
    sorttc(static_cast<const int32_t*>(keys), index, n);
  if (direction != 0)
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(index[i], index[j]);
}
