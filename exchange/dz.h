// Bank dumps of the store for the debug options: dzshow (a bank and, with
// "V", its whole down structure), the per-bank steps with their link and
// division checks, the page control zpage, and the printing of data words
// by I/O characteristic and of links as guessed word lists. They only read
// the store and write on the store package's print unit (zunit word 1).
//
// Listing of one bank (table layout), 130-character lines:
//   " ID  .   IDN        L(DIV     ) SY/US/IO ssss/uuuuu/iiii NL/NS/ND ...
//      ... N/U/O/@O    next/      up/  origin/@origin"
//   " --------  LINK part of bank  --------"
//   "       1 /" then links 1-10 in 12 columns each
//   " --------  DATA part of bank  --------"
//   "       1 /" then ten items of 12 columns from column 11
// Messages: "0DZSHOW/<step> ?? <text of 63> ... <detail of 40> ?? ".
#pragma once

#include <cstdint>
#include <string_view>

#include "exchange/ep.h"

// Dump the bank at l of the store ixstor with options "VLDQZ"; first/last
// link (i1, i2) and data word (i3, i4), 0 meaning all. quest word 1: 0, or
// 1 when the dump stopped on an error. Text: a heading (blank: none).
void dzshow(std::string_view title, int ixstor, int32_t l, std::string_view options, int i1, int i2,
            int i3, int i4);
// One bank: header, links, data. quest word 1 = 1 on a fault.
void dzshpr(int32_t l, int i1, int i2, int i3, int i4);
// Header line of the current bank.
void dzbkhd();
// Division of an address into the current division name (quest 1 on failure).
void dzbkdv(int32_t address);
// 0: build the link-area range table; else check up and origin links.
void dzbkup(int32_t l);
// 0: build the allowed-division list; else check the bank's links against it.
void dzbkxr(int32_t l);
// Print from the line buffer: code 0 count lines, > 0 count blank lines,
// < 0 the message of that code.
void dztext(int code, std::string_view text, int count);
// Room for n lines on the unit (n < 0: new page).
void zpage(int unit, int n);
// Option flags from the letters.
void dzopt(std::string_view options);
// Data words first..last of the current bank by its I/O characteristic.
void dziopr(int first, int last);
void dzioph(int first, int last);
void dziopd(int first, int last);
// The current word list (dzc1 parameters) with a title line.
void dzdata(std::string_view title);
// Guessed kind of the current word of the list: 0 hexadecimal, 1 integer,
// 2 link.
int dztyp();

// Dump work record: option flags A..Z, the current bank and the word-list
// parameters.
struct Dzc1 {
  int32_t flag[26];
  int32_t first, bank, ioch, nl, ns, nd;
  int32_t offset, base, n, n1, cur, type;
};
extern Dzc1 dzc1;

// Character record: division name, line buffer (10 lines of 130), the step
// path "DZSHOW/" + step name, the detail text of messages.
struct Dzc1ch {
  char div[8];
  char line[10][130];
  char path[13];
  char detail[40];
};
extern Dzc1ch dzc1ch;
