// Stand-ins for kernel calls the store uses, until the kernel library lands.
#include <cstdio>
#include <cstdlib>

#include "platform/fio.h"
#include "store/kernel.h"

__attribute__((weak)) void datime(int32_t& date, int32_t& time) {
  date = 261221;
  time = 1200;
}
__attribute__((weak)) void abend() {
  fio::flush_all();
  std::fflush(nullptr);
  std::_Exit(7);
}
__attribute__((weak)) void qnexte() {}
