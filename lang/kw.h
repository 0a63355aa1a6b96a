// Keyword definitions: the KEYWORD and KEYEDIT statements, keyword banks
// and the shared attribute table keywdi/keywdc.
//
// Keyword bank: below KEYW at its link -1; 3 links, 2 structural; data
// self-describing (words and links below).
#pragma once

#include <cstdint>
#include <string_view>

// Keyword bank words (IQ(l + w)); the head is that of a command bank:
//
//   word  1    2        3      4        5           6
//        +----+--------+------+--------+-----------+---+
//        | 82 | dir no | line | process| subprocess| m |
//        +----+--------+------+--------+-----------+---+
//   attribute k at word kKwAttr + kKwAttrLen * (k - 1):
//         +1   +2     +3..+5        +6   +7..+10
//        +----+------+-------------+----+------------------+
//        | 66 | type | dim1..dim3  | 69 | name (16 chars)  |
//        +----+------+-------------+----+------------------+
inline constexpr int kKwCtl = 1;       // word 1  control word 82 (five integers follow)
inline constexpr int kKwDir = 2;       // word 2  number in the keyword directory
inline constexpr int kKwLine = 3;      // word 3  definition line
inline constexpr int kKwProc = 4;      // word 4  process code
inline constexpr int kKwSub = 5;       // word 5  subprocess code
inline constexpr int kKwNattr = 6;     // word 6  number of attributes m
inline constexpr int kKwAttr = 6;      // attribute k at word 6 + 10(k - 1) + offset
inline constexpr int kKwAttrLen = 10;  // words per attribute
inline constexpr int kKwAttrCtl = 1;   // +1  66 (four integers follow)
inline constexpr int kKwType = 2;      // +2  attribute type 1..10
inline constexpr int kKwDim = 3;       // +3..+5  dimensions 1, 2, 3
inline constexpr int kKwNameCtl = 6;   // +6  69 (four text words follow)
inline constexpr int kKwName = 7;      // +7..+10  attribute name
// Keyword links (LQ(l - k)).
inline constexpr int kKwChain = 1;     // link -1 chain of its command banks
inline constexpr int kKwDefaults = 2;  // link -2 the DEFAULTS bank
inline constexpr int kKwProto = 3;     // link -3 an element keyword's prototype (reference)
// Keyword bank status bit: a keyword of the dictionary redefined after it
// (its number is a dictionary number, its definition the user's: SAVE
// writes it).
inline constexpr int kKwBitRedefined = 16;

inline constexpr int kMaxAttr = 100;
// Type letters in type order (1 N ... 10 V); the dumps print a range as R.
inline constexpr std::string_view kTypeLetters = "NIRDLSBPCV";
inline constexpr std::string_view kDumpLetters = "NIRDLSBRCV";

struct Keywdi {
  int32_t type[kMaxAttr];
  int32_t dim1[kMaxAttr];
  int32_t dim2[kMaxAttr];
  int32_t dim3[kMaxAttr];
};
struct Keywdc {
  char name[kMaxAttr][16];
};
extern Keywdi keywdi;
extern Keywdc keywdc;

// Process code 1: KEYWORD (subprocess 1) and KEYEDIT (2).
void kwmain(const char* label);
// Type, dimensions and new name of attribute k (1-based) from its list.
void kwdim(int k, int& ierr);
// Default values of attribute k into the DEFAULTS bank from value first on.
void kwgrp(int k, int first, int& ierr);
// Book and define the keyword bank (current command), DEFAULTS, prototype.
// An element keyword whose name the full bank directory cannot take is
// refused (status error, current command 0) before either directory has it.
void kwmake(std::string_view name, int ipr, int isp, int m);
void kwput(int32_t lkey, int m);
void kwget(int32_t lkey, int& iln, int& ipr, int& isp, int& m);
void kwdump(int32_t lkey);
