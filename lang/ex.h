// Expressions: the reader exread (operator precedence, constant folding,
// postfix code), exmake (store a read expression as a value, booking EXPR
// and its VREF banks), the global lists EDIR and VDIR, and exoper, the
// operation of one code.
//
// EXPR bank (at link -i of the owning bank; n links, all structural, link
// -k the VREF of operation k; 5n + 5 data words, below); status bit 2:
// deferred. VREF bank: 1 reference link, 15 data words (below).
#pragma once

#include <cstdint>
#include <string_view>

#include "store/mz.h"

// EXPR words: operation k at words 5k-4..5k, offsets from word 5k:
//         -4   -3     -2        -1..0
//        +----+------+---------+-------------------+
//        | 18 | code | 36 / 34 | constant (double) |
//        +----+------+---------+-------------------+
//   closing group at words 5n+1..5n+5, offsets from word 5n:
//         +1   +2  +3   +4                  +5
//        +----+---+----+-------------------+---+
//        | 18 | 0 | 34 | owner's data word | 0 |
//        +----+---+----+-------------------+---+
inline constexpr int kExOpLen = 5;        // words per operation
inline constexpr int kExOpCtl = -4;       // word 5k-4  18 (one integer follows)
inline constexpr int kExCode = -3;        // word 5k-3  operation code
inline constexpr int kExValCtl = -2;      // word 5k-2  36 constant, 34 otherwise
inline constexpr int kExConst = -1;       // words 5k-1..5k  constant (or first value word)
inline constexpr int kExClose = 5;        // words of the closing group
inline constexpr int kExCloseCtl = 1;     // word 5n+1  18
inline constexpr int kExCloseCode = 2;    // word 5n+2  0
inline constexpr int kExCloseValCtl = 3;  // word 5n+3  34
inline constexpr int kExOwner = 4;        // word 5n+4  the owner's data word receiving the value
inline constexpr int kExCloseTail = 5;    // word 5n+5  0
// VREF words (link -1 the referenced bank):
//    1     2..5   6..9   10   11     12..14    15
//   +-----+------+------+----+------+---------+----------+
//   | 133 | bank | attr | 98 | kind | indices | position |
//   +-----+------+------+----+------+---------+----------+
inline constexpr int kVrCtl = 1;      // word 1  133 (eight text words follow)
inline constexpr int kVrBank = 2;     // words 2-5  bank name (16 characters)
inline constexpr int kVrAttr = 6;     // words 6-9  attribute name (blank for a plain name)
inline constexpr int kVrIntCtl = 10;  // word 10  98 (six integers follow)
inline constexpr int kVrKind = 11;    // word 11  kind: 1 name, 2 name with attribute
inline constexpr int kVrIdx = 12;     // words 12-14  the three indices
inline constexpr int kVrPos = 15;     // word 15  resolved value position in the bank
inline constexpr int kVrRef = 1;      // link -1  the referenced bank
// EDIR and VDIR data words (link -k the k-th bank listed).
inline constexpr int kEdCount = 1;    // word 1  number of banks listed
inline constexpr int kEdOrdered = 2;  // word 2  (EDIR) number in dependency order

// A list holds more entries than one bank has links in a chain of banks of
// its name: the list bank at its root link, each further one at the next
// link of the one before. Every bank but the last has kMzMaxLinks links,
// and the counts above (in the first bank) cover the whole chain, so a
// list of one bank is the plain list. Entry k of the list headed by ld:
inline int32_t& exentry(int32_t ld, int k) {
  while (k > kMzMaxLinks) {
    ld = LQ(ld);
    k -= kMzMaxLinks;
  }
  return LQ(ld - k);
}

inline constexpr int kMaxOps = 100;  // code buffer and stack capacity

// Operand codes.
inline constexpr int kGetCon = -1, kGetPar = -2, kGetAttr = -3, kGetSeq = -4;

struct Exprsa {
  int32_t n;                  // number of operations
  int32_t code[kMaxOps + 1];  // code of operation k (1-based)
  int32_t i1[kMaxOps + 1], i2[kMaxOps + 1], i3[kMaxOps + 1];
};
struct Exprsr {
  double c[kMaxOps + 1];  // constant of operation k
};
struct Exprsc {
  char bank[kMaxOps + 1][16];  // bank name of operation k
  char attr[kMaxOps + 1][16];  // attribute name of operation k
};
struct Funnam {
  char name[27][16];  // operation names 1-26
};
struct Fundat {
  int32_t prio[27], cls[27], nargs[27];  // per operation 1-26
};
extern Exprsa exprsa;
extern Exprsr exprsr;
extern Exprsc exprsc;
extern Funnam funnam;
extern Fundat fundat;
// exlink words (counted from 0).
inline constexpr int kEkOwner = 0;    // owning bank
inline constexpr int kEkExpr = 1;     // current expression
inline constexpr int kEkParKey = 2;   // the PARAMETER keyword
inline constexpr int kEkValExpr = 3;  // the referenced value's expression
inline constexpr int kEkVref = 4;     // current variable reference
extern LinkArea exlink;

void exinit();
// Read one expression at the cursor. mode 1 constant, 2 normal, 3 deferred.
// kind: 0 failed, 1 constant (value), 2 expression, 3 deferred.
void exread(int mode, double& value, int& kind);
// Store the expression just read as the value in data words w, w+1 of
// bank (its expression at link -i).
void exmake(int32_t bank, int i, int w, double value, int kind);
// Enter refer[8] (an EXPR) in EDIR with its references in VDIR; refer[14]
// (a VREF) in VDIR.
void exlkex();
void exlkvr();
// Apply operation op to the value stack stk[1..lev]; faults warn and give 0.
void exoper(int op, double* stk, int& lev);
// Expression update before a command; deferred values on read.
void exfill();
void exordr();
void exupdt();
void exeval(int32_t lexpr);
// Code listing of one expression bank on the ECHO stream.
void exdump(int32_t lexpr);
