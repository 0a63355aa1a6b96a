// The command-language services that the stream table and the table
// routines call: the message routines, the records status, optlog and
// header, the table expressions, and the decoder message with the line
// echo. The file commands (flmain and the commands it runs) read their
// command banks through the language's own headers as well.
#pragma once

#include <cstdint>
#include <string_view>

#include "lang/aa.h"
#include "lang/extab.h"  // table expressions of the listing

// Decoder error on a line that the io routines scan themselves (TFS
// files): the error message, then the echo of the line with "???" at the
// cursor (1-based), headed by the line number.
void iofail(std::string_view rout, std::string_view text, std::string_view line, int cursor,
            int lineno);
