// Structure ("tape") files: the header record tphead and the element
// records tpelem (optics, survey and beam-property files) and tpstrc (the
// STRUCTURE command, with field errors and multipole components); flstrc,
// the STRUCTURE command itself.
//
// Element values are read by position (value k = data words 7k+3, 7k+4 of
// the current element, refer word 7); the corrector bank is refer word 5,
// the field-error bank refer word 9.
#pragma once

#include <string_view>

// Header of the used line (refer word 11) for the writing command.
void tphead(int stream, std::string_view command);
// Element record of the current element under name (16 characters).
void tpelem(const char* name, int stream);
// STRUCTURE element record(s); order is the highest multipole order.
void tpstrc(const char* name, int stream, int order);
// STRUCTURE (process 12, subprocess 17) on the current command.
void flstrc();
