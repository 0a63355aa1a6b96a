// Internals of the bank dump shared by its two files. Not for use outside
// exchange/.
#pragma once

#include <cstdint>
#include <string_view>

// Print a word list of dzc1.n words (word j is words[j - 1], numbered
// dzc1.offset + j, whose store address is addr0 + step * j) under a title.
void dzlist(const int32_t* words, int32_t addr0, int32_t step, std::string_view title);
// Put the line buffer's line k to the unit with the page control.
void dzflush(int k);
