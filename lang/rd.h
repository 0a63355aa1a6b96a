// Statement reader: input lines, the statement buffer, the character
// tables and the scanning primitives every decoder uses.
//
// A statement is collected into stbufc up to its ";", upper-cased outside
// strings, blanks squeezed out or turned into "," separators. The scan
// cursor (stbufi.cursor, 1-based) is shared by all decoders; the character
// at the cursor is stbufc.c[cursor - 1]. Decoders never read past the final
// ";" (rdchar gives ";" there).
#pragma once

#include <cstdint>
#include <string_view>

// ------------------------------------------------------------ records
inline constexpr int kLineLen = 80;      // columns of an input line
inline constexpr int kStmtLen = 150000;  // capacity of the statement buffer

struct Lnbufc {
  char c[kLineLen];  // the current input line
};
struct Lnbufi {
  int32_t count;  // lines read from the current input (generated end line not counted)
  int32_t pos;    // next character of the line, 1-based
  int32_t len;    // line length (80 once a line is read)
};
struct Stbufc {
  char c[kStmtLen];  // the statement; always ends with ";"
};
struct Stbufi {
  int32_t line;    // line at which the statement began
  int32_t cursor;  // scan cursor, 1-based
  int32_t len;     // characters stored
};
struct Chtype {
  int32_t t[256];  // digit value 0-9, letter 10, other 11
};
struct Chcode {
  char lower[256];  // upper-case letters to lower case
  char upper[256];  // lower-case letters to upper case
};
extern Lnbufc lnbufc;
extern Lnbufi lnbufi;
extern Stbufc stbufc;
extern Stbufi stbufi;
extern Chtype chtype;
extern Chcode chcode;

// ------------------------------------------------------------ routines
// Build chtype and chcode; once, before anything is read.
void chinit();
// Forget the current line and statement; the next rdstat reads a new line.
void rdinit();
// Read the next line that is neither blank nor a "!" comment line from the
// current input (zunit.cur), echoing it when ECHO is on. End of file (and a
// read error, reported) gives the generated line "END_FILE! ..."; returns
// true in that case.
bool rdline();
// True while the current line is the generated end-of-file line.
bool rdeof();
// Collect the next statement into stbufc; ierr is always returned 0.
void rdstat(int& ierr);
// A name or quoted string at the cursor into name (blank-filled to cap);
// len 0 when there is neither (cursor unchanged).
void rdword(char* name, int& len, int cap);
// A quoted string at the cursor (the cursor stands on the quote).
void rdstrg(char* text, int& len, int cap);
void rdint(int32_t& value, int& ierr);
void rdnumb(double& value, int& ierr);
void rdlogc(int32_t& value, int& ierr);
// Extent of a bracketed list at the cursor; open 0 when none.
void rdform(int& open, int& close, int& ierr);
// Require the character at the cursor to be one of chars.
void rdtest(std::string_view chars, int& ierr);
// Advance to the first character of chars / over characters of chars.
void rdfind(std::string_view chars);
void rdskip(std::string_view chars);
// Decoder error and warning: the message, then the statement echo.
void rdfail(std::string_view rout, int n, const char* lines, int linelen = 120);
void rdfail(std::string_view rout, std::string_view text);
void rdwarn(std::string_view rout, int n, const char* lines, int linelen = 120);
void rdwarn(std::string_view rout, std::string_view text);
// Statement echo with "???" at the cursor.
void rdmark();

// The character at the cursor (";" beyond the statement), and stepping.
inline char rdchar() {
  return stbufi.cursor >= 1 && stbufi.cursor <= stbufi.len ? stbufc.c[stbufi.cursor - 1] : ';';
}
inline char rdchar_at(int pos) { return pos >= 1 && pos <= stbufi.len ? stbufc.c[pos - 1] : ';'; }
inline void rdnext() { ++stbufi.cursor; }
inline bool rdletter(char c) { return chtype.t[uint8_t(c)] == 10; }
inline bool rddigit(char c) { return chtype.t[uint8_t(c)] < 10; }
