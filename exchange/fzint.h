// Internals shared by the exchange-file files: bit fields of the control
// bank's status word, the "/FZLINK/" link area (0 head of the control-bank
// chain, 1 current input bank, 2 current output bank) and the control-bank
// look-up. Not for use outside exchange/.
#pragma once

#include <cstdint>

#include "store/mz.h"

// Field of n bits starting at bit j (1 = least significant).
inline int32_t fzbits(int32_t w, int j, int n) {
  return int32_t((uint32_t(w) >> (j - 1)) & ((1u << n) - 1));
}
inline int32_t fzput(int32_t w, int j, int n, int32_t v) {
  const uint32_t m = ((1u << n) - 1) << (j - 1);
  return int32_t((uint32_t(w) & ~m) | ((uint32_t(v) << (j - 1)) & m));
}

extern LinkArea fzlink;
// Register "/FZLINK/" once.
void fzlinit();
// The control bank of a unit, 0 when it has none.
int32_t fzfind(int lun);

// Exchange format helpers shared by the writer and the reader.
#include <vector>
// Append the bank table of the last fzotab to out.
void fzxtab(std::vector<int32_t>& out);
// Convert back n words of material at store word first, which stood at
// word rec (from 0) of the data of the logical record just read; 0 or
// error 251. Conversion problems are counted in control-bank word 24.
int fzxcvi(int32_t first, int32_t n, int32_t rec);
// Convert n words of a user header by its characteristic: rec < 0 on the
// way out, else its place in the logical record just read.
void fzxcvh(int32_t* words, int n, const int32_t* ioch, int nioch, int32_t rec);
// A word with its bytes reversed.
int32_t fzxswp(int32_t w);
// The next read of the direct-access input file goes back to the block
// where its last logical record began and positions on that record.
void fzxback();
// Swap the record layer's piece boundaries of the logical record read last
// with cuts: a file's pending structure keeps its own while another file is
// read.
void fzxcuts(std::vector<int32_t>& cuts);
// Forget the structure pending on unit lun (the file is ended, rewound,
// closed or declared afresh).
void fzidrop(int lun);
// Forget the alphanumeric reader's line state (after a rewind).
void fzarst();
// Words the memory medium needs for one logical record of nwrl data words
// written from the start of the buffer (headers, the record, padding
// headers; option S: sopt).
int32_t fzxmem(int32_t nwrl, int32_t lrec, bool sopt);
