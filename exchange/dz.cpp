// Block I/O start and bank dumps: empty until the exchange files come.
#include "exchange/dz.h"

void epinit() {}
void dzshow(std::string_view, int, int32_t, std::string_view, int, int, int, int) {}
