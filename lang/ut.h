// Typed attribute access, string utilities and wildcard patterns.
//
// Getters and setters address values of a command bank by position j
// (1..n), in the cells drawn in lang/aa.h. A getter copies only set values
// of its own type and leaves every other array element as the caller
// preset it. Positions i1..i2; nothing happens when i2 < i1.
#pragma once

#include <cstdint>
#include <string_view>

// ------------------------------------------------------------ getters
void utgflt(int32_t L, int i1, int i2, double* a);
void utgint(int32_t L, int i1, int i2, int32_t* a);
void utglog(int32_t L, int i1, int i2, bool* a);
// names of 16 characters each
void utgnam(int32_t L, int i1, int i2, char* a);
// strings of m characters each
void utgstr(int32_t L, int i1, int i2, char* a, int m);
// a[j-1] = attribute type of value j when set, else 0 (j = 1..n)
void utgtyp(int32_t L, int32_t* a);

// ------------------------------------------------------------ setters
void utpflt(int32_t L, int i1, int i2, const double* a);
void utpint(int32_t L, int i1, int i2, const int32_t* a);
void utplog(int32_t L, int i1, int i2, const bool* a);
void utpnam(int32_t L, int i1, int i2, const char* a);

// ------------------------------------------------------------ strings
// Position of the last non-blank character; 1 for an empty or blank string.
void utleng(std::string_view s, int& len);
int lastnb(std::string_view s);
// Index (1..n) of word in a table of n 16-character names: exact, else a
// unique abbreviation of at least two characters; 0 when absent or ambiguous.
void utlook(std::string_view word, const char* table, int n, int& index);
// "name[occurrence]" in 16 characters.
void utocnm(std::string_view name, int occ, char* label);
void ncopy(const int32_t* source, int32_t* target, int n);

// ------------------------------------------------------------ patterns
// Compile a pattern into a chain of PATT banks at the arena word head.
void utpatt(std::string_view pattern, int32_t& head);
// match = 1 when name (without trailing blanks) matches the whole pattern.
void utmtpt(int32_t head, std::string_view name, int& match);
// Whether character pos (1-based) of name matches the token bank.
void utmtch(std::string_view name, int pos, int last, int32_t token, int& match);
// Fill the class set of token from pattern text at pos up to its "]".
void utdash(std::string_view pattern, int& pos, int last, int32_t token, bool& closed);
// Bit n of a set of 32-bit words.
void setbit(int n, int32_t* set, int value);
void getbit(int n, const int32_t* set, int& value);
