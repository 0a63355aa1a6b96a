// Call by stored address: jumpad gives a number for a routine, jumpst keeps
// the routine in `tarsub`, jumpx0..jumpx4 call it with their arguments
// passed on unchanged. The number is the routine's address itself.
#include "store/kernel.h"

KRoutine tarsub = nullptr;

namespace {

template <class... A>
int32_t call_kept(A... args) {
  using Fn = int32_t (*)(A...);
  return reinterpret_cast<Fn>(tarsub)(args...);
}

}  // namespace

intptr_t jumpad(KRoutine routine) { return reinterpret_cast<intptr_t>(routine); }

void jumpst(intptr_t number) { tarsub = reinterpret_cast<KRoutine>(number); }

int32_t jumpx0() { return call_kept<>(); }
int32_t jumpx1(void* a1) { return call_kept(a1); }
int32_t jumpx2(void* a1, void* a2) { return call_kept(a1, a2); }
int32_t jumpx3(void* a1, void* a2, void* a3) { return call_kept(a1, a2, a3); }
int32_t jumpx4(void* a1, void* a2, void* a3, void* a4) { return call_kept(a1, a2, a3, a4); }
