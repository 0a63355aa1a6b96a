// Exchange files, bank dumps and block I/O (the part the command language
// needs now).
#pragma once

#include <cstdint>
#include <string_view>

#include "exchange/ep.h"

// Debug dump of the bank at l (option "V": and everything below it).
void dzshow(std::string_view title, int ixstor, int32_t l, std::string_view options, int i1,
            int i2, int i3, int i4);
