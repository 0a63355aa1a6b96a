// The two built-in stroke fonts (generated tables, graphics/gxfont.cpp).
#pragma once

#include <cstdint>

extern const uint32_t kRomanInfo[95];
extern const uint32_t kRomanCodes[652];
extern const uint32_t kGreekInfo[91];
extern const uint32_t kGreekCodes[652];
