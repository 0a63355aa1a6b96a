// Name directories: the keyword directory (capacity 1000, root links -1 to
// -4) and the bank directory (capacity 10000, root links -5 to -8).
//
// A directory is four banks whose addresses stand in four consecutive refer
// words (21-24 keywords, 17-20 banks); a directory argument is the refer
// index of the first:
//   INDX  C data words: word i = number of the i-th name in collating order
//   NAME  4C text words: name k in words 4k-3..4k (16 characters)
//   PNTR  C reference links: link -k = bank defined under name k;
//         3 data words (below)
//   OCC   C data words: occurrence counter of name k
// Numbers are given in order of entry and never reused.
#pragma once

#include <cstdint>
#include <string_view>

// The four banks, by offset from the directory's first refer word:
//   +0 INDX  +1 NAME  +2 PNTR  +3 OCC
// PNTR data words:
//    1   2             3
//   +---+-------------+------+
//   | N | growth step | mark |
//   +---+-------------+------+
inline constexpr int kDiIndx = 0;     // refer offset of INDX
inline constexpr int kDiName = 1;     // refer offset of NAME
inline constexpr int kDiPntr = 2;     // refer offset of PNTR
inline constexpr int kDiOcc = 3;      // refer offset of OCC
inline constexpr int kDiNameLen = 4;  // NAME text words per name
inline constexpr int kPnCount = 1;    // PNTR word 1  number of names N
inline constexpr int kPnStep = 2;     // PNTR word 2  growth step (initial capacity)
inline constexpr int kPnMark = 3;     // PNTR word 3  mark: N at the end of the dictionary

inline constexpr int kDirBank = 17;  // refer words 17-20
inline constexpr int kDirKey = 21;   // refer words 21-24

void dimake(int capacity, int p, int dir);
// Exact lookup, then (3 <= length <= 15) a unique abbreviation. number 0:
// absent; pos is then the insertion point.
void dilook(int dir, std::string_view name, int& pos, int& number);
// dilook, then bank = PNTR link -number (0 when absent or undefined).
void difind(int dir, std::string_view name, int& number, int32_t& bank);
// Enter a name at pos; number 0 and an error when the directory is full
// (kMzMaxLinks names).
void diadd(int dir, std::string_view name, int pos, int& number);
// The number of the name, entering it when absent (no bank defined); 0
// when it is absent and the directory full.
void direfe(int dir, std::string_view name, int& number);
// Whether name (exact) can be defined: present, or the directory has room;
// false, with the error diadd gives, when the directory is full. Lets a
// caller refuse a statement before it changes anything.
bool diroom(int dir, std::string_view name);
// Define bank under name with the redefinition rules (exact lookup); a
// refused bank is dropped, except on a change of category, which leaves it
// to the caller. True when the bank is defined under the name.
bool didefi(int dir, std::string_view name, int32_t bank);
void didrop(int dir, std::string_view name);
// The 16-character name of a number; blank for 0.
void diname(int dir, int number, char* name);
void dimark(int dir);
// Bank defined under a number (0 when none), and the number of names.
int32_t dibank(int dir, int number);
int dicount(int dir);
// Clear every entry whose bank carries status bit 1 (a tree being dropped).
void diclean(int dir);
// Install bank under a number directly (no redefinition checks).
void disetb(int dir, int number, int32_t bank);
