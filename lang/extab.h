// Table and position expressions: quantities of a table row named by a
// column, a descriptor, a string parameter or a derived quantity of the
// table's type (exstrg, exmak1, exevl1), and the operand pushes and
// operations with which the sequence code builds element positions in the
// code buffer of lang/ex.h (exload, excopy, exfact, exbin).
//
// Table expression bank EXPR (n links, all structural; 5n data words, no
// closing group: its value goes to the caller):
//   op k: 5k-4 18  5k-3 code  5k-2 36 (constant) or 34  5k-1..5k value
//   codes -5 GETTABI, -6 GETTABS, -7 GETTABD: word 5k-1 the column's CPOS;
//   -8 GETDESC: link -k a GTBD bank (0 links, 4 text words: the name);
//   -2, -3: link -k a VREF resolved when the bank is made.
// Table expressions are not in the global lists: their owner drops them.
//
// Position expressions: the caller clears exprsa.n and exstki.lev, pushes
// and combines operands, then stores the top with exmake (lang/ex.h):
// value exstkr.val[1], kind 1 when exstki.kind[1] is 0, else 2.
#pragma once

#include <cstdint>
#include <string_view>

#include "lang/ex.h"

// Operand codes of table expressions. A column of table format f (2-4:
// integer, single, double real) is read by code -3 - f.
inline constexpr int kGetTabI = -5, kGetTabS = -6, kGetTabD = -7, kGetDesc = -8;
inline constexpr int kGetTabFirstFmt = 2, kGetTabLastFmt = 4;

// ------------------------------------------------------------ records
// exstki, exstkr: the operand stack of the position expressions; level,
// then per level its operand kind (0 constant, 1 reference, 2 function of
// non-constant operands) and value.
struct Exstki {
  int32_t lev;
  int32_t kind[kMaxOps + 2];
};
struct Exstkr {
  double val[kMaxOps + 2];
};
extern Exstki exstki;
extern Exstkr exstkr;

// ------------------------------------------------------------ table expressions
// The table store's lookups (tbcol, tbqdsc, tbgdsc of io/tb.h, a folder
// above the language), set by the program's top at start-up (aainit).
extern void (*tbcolp)(int32_t ltab, std::string_view name, int32_t& iform, int32_t& ipos);
extern void (*tbqdscp)(int32_t ltab, std::string_view name, int32_t& itype);
extern void (*tbgdscp)(int32_t ltab, std::string_view name, int32_t& itype, int32_t& ival,
                       double& dval, char* text, int len);
// Compile the quantity name (16 characters) for table ltab: a constant
// into value, or an expression booked at link -k of bank lbank. ierr (out)
// 0 when the name was understood; 1 after the warning "... is not table
// column or string." or a reading error. Overwrites the statement buffer.
void exstrg(const char* name, int32_t ltab, int32_t lbank, int k, double& value, int& ierr);
// Book the table expression of the code buffer at link -k of lbank.
void exmak1(int32_t ltab, int32_t lbank, int k);
// Evaluate table expression lexp on row buffer lrow of table ltab.
void exevl1(int32_t lexp, int32_t ltab, int32_t lrow, double& value);

// ------------------------------------------------------------ position operands
// Push data words w, w+1 of lbank: a constant, or (an EXPR at link -i) a
// reference GETATTR bank[attr] or, with a blank attribute, GETSEQ bank[w].
void exload(const char* bank, const char* attr, int32_t lbank, int i, int w);
// Push data words w, w+1 of lbank with a copy of the code of its EXPR at
// link -i, if any, so that the combined expression stays live.
void excopy(int32_t lbank, int i, int w);
// Multiply the top operand by f.
void exfact(double f);
// Apply a two-operand operation (1-5) to the two top operands.
void exbin(int op);
