// jumpx5..jumpx9: call the routine kept in tarsub with five to nine
// arguments, as jumpx0..jumpx4 of the kernel do with fewer.
#include "build32/build32.h"

#include "store/kernel.h"

namespace {

template <class... A>
int32_t call_kept(A... args) {
  using Fn = int32_t (*)(A...);
  return reinterpret_cast<Fn>(tarsub)(args...);
}

}  // namespace

int32_t jumpx5(void* a1, void* a2, void* a3, void* a4, void* a5) {
  return call_kept(a1, a2, a3, a4, a5);
}
int32_t jumpx6(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
  return call_kept(a1, a2, a3, a4, a5, a6);
}
int32_t jumpx7(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7) {
  return call_kept(a1, a2, a3, a4, a5, a6, a7);
}
int32_t jumpx8(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8) {
  return call_kept(a1, a2, a3, a4, a5, a6, a7, a8);
}
int32_t jumpx9(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
               void* a9) {
  return call_kept(a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
