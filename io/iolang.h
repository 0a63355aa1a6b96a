// The command-language services that the file and table routines call:
// the message routines, the records status, optlog and header, and the
// decoder message with the line echo. Everything the io library takes from
// the language passes through this header, so a change of the language's
// interface touches this one place.
#pragma once

#include <cstdint>
#include <string_view>

#if __has_include("lang/aa.h")
#include "lang/aa.h"
#else
// The language's declarations as lang/aa.h gives them (same layout), for
// builds in which the language is not present yet.
#include "store/mz.h"
inline constexpr int kStErr = 0;
inline constexpr int kStWarn = 2;
inline constexpr int kStFail = 3;
struct Status {
  int32_t w[20];
};
extern Status status;
inline constexpr int kOptDouble = 1, kOptWarn = 6, kOptInfo = 7;
struct Optlog {
  bool w[22];
};
extern Optlog optlog;
inline constexpr int kZuCur = 0, kZuPrint = 2, kZuEcho = 3, kZuStdin = 5, kZuStdout = 6;
struct Header {
  char c[120];
};
extern Header header;
void aafail(std::string_view rout, int n, const char* lines, int len = 120);
void aawarn(std::string_view rout, int n, const char* lines, int len = 120);
void aainfo(std::string_view rout, int n, const char* lines, int len = 120);
void aafail(std::string_view rout, std::string_view text);
void aawarn(std::string_view rout, std::string_view text);
void aainfo(std::string_view rout, std::string_view text);
void prpage(int stream);
void prline(int stream);
#endif

// Decoder error on a line that the io routines scan themselves (TFS
// files): the error message, then the echo of the line with "???" at the
// cursor (1-based), headed by the line number.
void iofail(std::string_view rout, std::string_view text, std::string_view line, int cursor,
            int lineno);
