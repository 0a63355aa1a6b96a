// The command-language services that the file and table routines call:
// the message routines, the records status, optlog and header, and the
// decoder message with the line echo. Everything the io library takes from
// the language passes through this header, so a change of the language's
// interface touches this one place.
#pragma once

#include <cstdint>
#include <string_view>

#include "lang/aa.h"

// Table expressions (the expression compiler's part, declared here until
// the language declares them): exstrg compiles the quantity named by the
// 16-character name for table ltab into an expression bank at link -k of
// bank lbank, or returns a constant in value; ierr 0 when the name was
// understood. exevl1 evaluates expression lexp against row buffer lrow.
void exstrg(const char* name, int32_t ltab, int32_t lbank, int k, double& value, int& ierr);
void exevl1(int32_t lexp, int32_t ltab, int32_t lrow, double& value);

// Decoder error on a line that the io routines scan themselves (TFS
// files): the error message, then the echo of the line with "???" at the
// cursor (1-based), headed by the line number.
void iofail(std::string_view rout, std::string_view text, std::string_view line, int cursor,
            int lineno);
