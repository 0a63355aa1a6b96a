// Bank dumps: empty until the exchange files come.
#include "exchange/dz.h"

void dzshow(std::string_view, int, int32_t, std::string_view, int, int, int, int) {}
