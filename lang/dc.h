// Attribute decoders: one phrase's value text into the 7-word cells of a
// command bank (lang/aa.h), with the sub-banks at link -j: STRG (string
// text), a BLST line, RANG (range), CONS (constraint), VREF (variable
// reference), EXPR (expression). Also the beam-line list decoders dclist
// and dcform.
//
// RANG: 6 integers (below). CONS: 2 structural links (expressions of the
// cells), 16 data words (below).
#pragma once

#include <cstdint>

#include "store/mz.h"

// RANG words: the begin place at offset kRgBegin, the end place at kRgEnd.
//    +1     +2                +3
//   +------+-----------------+-------+
//   | code | directory number| index |
//   +------+-----------------+-------+
inline constexpr int kRgBegin = 0;  // offset of the begin place (words 1-3)
inline constexpr int kRgEnd = 3;    // offset of the end place (words 4-6)
inline constexpr int kRgCode = 1;   // +1 place code
inline constexpr int kRgName = 2;   // +2 directory number of the name
inline constexpr int kRgIndex = 3;  // +3 occurrence index
// CONS words: two value cells in the command-bank cell form (lang/aa.h).
//    1    2      3..9     10..16
//   +----+------+--------+--------+
//   | 18 | kind | cell 1 | cell 2 |
//   +----+------+--------+--------+
inline constexpr int kCnsCtl = 1;     // word 1 18 (one integer follows)
inline constexpr int kCnsKind = 2;    // word 2 kind: 1 ">", 2 "<", 3 both, 4 "="
inline constexpr int kCnsCell1 = 3;   // cell 1 (lower limit or equality) from word 3
inline constexpr int kCnsCell2 = 10;  // cell 2 (upper limit) from word 10

// dclink words (counted from 0).
inline constexpr int kDlSub = 0;      // sub-bank being made or dropped
inline constexpr int kDlCmd = 1;      // command bank being filled
inline constexpr int kDlForm = 2;     // formal arguments of the line being decoded
inline constexpr int kDlLineKey = 3;  // the keyword LINE
inline constexpr int kDlLine = 4;     // the line bank
extern LinkArea dclink;

void dcinit();
// Decode the value text of one phrase of attribute type `type` into bank
// from value pos on (never beyond last); pos returns the first value not
// filled.
void dcattr(int type, int32_t bank, int& pos, int last, int& ierr);
void dcrept(int& count);
// Decoders of types 1, 6, 7, 8, 9, 10 for value j of dclink[kDlCmd].
void dcname(int j, int& ierr);
void dcstrg(int j, int& ierr);
void dcbeam(int j, int& ierr);
void dcrang(int j, int& ierr);
void dccons(int j, int& ierr);
void dcvref(int j, int& ierr);
void dcindx(int32_t& i1, int32_t& i2, int32_t& i3, int& ierr);
// Beam-line list at the cursor into the cells of the line bank held in the
// arena word `line` (which follows the bank when it moves).
void dclist(int32_t& line, int& ierr);
// Formal argument list between statement positions open and close.
void dcform(int32_t& line, int open, int close, int& ierr);
