// Main program of zoq64 and zoq32.
#include "store/kernel.h"

int main() {
  timest(1.0e9f);
  return 0;
}
