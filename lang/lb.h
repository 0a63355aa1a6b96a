// The beam-line bank BLST of a LINE or LIST: its words, links and ring
// cells. The list decoder (dclist, dcform) fills it; the line expansion
// (model/ln.h) walks it.
//
// BLST (below its keyword at link -1; 3 links, 1 structural; data
// self-describing): 1 82  2 directory number  3 definition line  4 process
// 5 subprocess  6 attribute count  7 2  8 main ring head offset  9-10
// formal cells / list selection  11.. cells of 6 words (at offset c: words
// c+1 type, c+2 previous, c+3 next, c+4 signed repeat, c+5 reference,
// c+6 actual-argument ring head).
//
//   data | 1-7  |  8   |   9   |  10   | 11 ...
//        | head | ring | forms | f-end | cells (kLbCells = 10 is the first offset)
//   cell at offset c:  | c+1  | c+2  | c+3  | c+4    | c+5 | c+6  |
//                      | type | prev | next | repeat | ref | args |
//   links | -1 FORM formal names | -2 entered from | -3 type-3 return |
#pragma once

// BLST data words (1-6 the command head) and links.
inline constexpr int kLbCtl = 7;     // word 7 control word 2 (integers from word 8 on)
inline constexpr int kLbHead = 8;    // word 8 offset of the main ring head (decoding: next free)
inline constexpr int kLbFcell = 9;   // word 9 first formal-argument cell; list: current slot
inline constexpr int kLbFend = 10;   // word 10 last word of the formal cells; list: passes left
inline constexpr int kLbCells = 10;  // cells start at offset 10
inline constexpr int kLsHead = 10;   // LIST bank: offset of the slot ring head (type 1)
inline constexpr int kLsSlot = 16;   // LIST bank: offset of the slot cell
inline constexpr int kLbForm = 1;    // link -1 FORM bank, formal argument names (4 words each)
inline constexpr int kLbFrom = 2;    // link -2 bank the line was entered from
inline constexpr int kLbBack = 3;    // link -3 bank a type-3 ring returns to
// BLST cell words: word w of the cell at offset c is IQ(l + c + w).
inline constexpr int kLcType = 1;   // cell word 1 type (1-7)
inline constexpr int kLcPrev = 2;   // cell word 2 previous cell
inline constexpr int kLcNext = 3;   // cell word 3 next cell
inline constexpr int kLcRep = 4;    // cell word 4 signed repeat count (negative: reflected)
inline constexpr int kLcRef = 5;    // cell word 5 reference: ring head or directory number
inline constexpr int kLcArgs = 6;   // cell word 6 actual-argument ring head
inline constexpr int kLcWords = 6;  // words per cell
