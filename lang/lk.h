// Link areas and store helpers of the command language.
//
// refer ("/REFER/", 43 reference links) and aalink ("/AALINK/", 10) are
// registered by aainit; every bank address kept across a call that may
// book, push or drop banks is held in one of them (or another module's
// link area), never in a local variable.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/mz.h"

// refer words (counted from 0).
inline constexpr int kRfSource = 3;   // source bank of the statement
inline constexpr int kRfCmd = 4;      // current command
inline constexpr int kRfElem = 7;     // current element
inline constexpr int kRfExpr = 8;     // current expression
inline constexpr int kRfKey = 10;     // current keyword
inline constexpr int kRfVref = 14;    // current variable reference
inline constexpr int kRfScratch = 2;  // sub-bank being dropped or copied
// Banks of the current position of a line walk.
inline constexpr int kRfAli = 1;    // alignment-error bank
inline constexpr int kRfCorr = 5;   // corrector bank
inline constexpr int kRfField = 9;  // field-error bank
// Sub-bank links of the used line being walked.
inline constexpr int kRfWAli = 35;   // EALI list
inline constexpr int kRfWCotb = 36;  // orbit-correction table
inline constexpr int kRfWDir = 37;   // SDIR
inline constexpr int kRfWFld = 38;   // EFLD list
inline constexpr int kRfWFlg = 39;   // SFLG
inline constexpr int kRfWNum = 40;   // ENUM
inline constexpr int kRfLine = 11;  // the working line
extern LinkArea refer;
// The used line SEQ (model/ln.h draws it): data words.
inline constexpr int kSqHead = 1;     // word 1 control word 66 (four integers follow)
inline constexpr int kSqFirst = 2;    // word 2 first position of the range in use
inline constexpr int kSqLast = 3;     // word 3 last position of the range in use
inline constexpr int kSqSymm = 4;     // word 4 symmetry flag (0 false)
inline constexpr int kSqSuper = 5;    // word 5 number of superperiods
inline constexpr int kSqTextCtl = 6;  // word 6 control word 229 (fourteen text words follow)
inline constexpr int kSqName = 7;     // words 7-10 line name, 16 characters
inline constexpr int kSqRange = 11;   // words 11-20 range text, 40 characters
// SEQ links (LQ(lseq - k)).
inline constexpr int kSqDir = 1;    // link -1 SDIR directory number per position
inline constexpr int kSqFlg = 2;    // link -2 SFLG flag word per position
inline constexpr int kSqAli = 3;    // link -3 EALI list, alignment errors per position
inline constexpr int kSqFld = 4;    // link -4 EFLD list, field errors per position
inline constexpr int kSqNum = 5;    // link -5 ENUM element number per position
inline constexpr int kSqCotb = 6;   // link -6 COTB orbit-correction table
inline constexpr int kSqTmap = 9;   // link -9 TMAP chain, cached one-turn maps
inline constexpr int kSqLmap = 10;  // link -10 LMAP chain, one-turn Lie maps
inline constexpr int kSqSplt = 11;  // link -11 SPLT list, split points per position
// aalink words (counted from 0).
inline constexpr int kAlTarget = 0;    // command bank the phrase parser fills
inline constexpr int kAlDefaults = 1;  // its keyword's DEFAULTS bank
inline constexpr int kAlSource = 2;    // aacopy: source bank
inline constexpr int kAlCopy = 3;      // aacopy: target bank
inline constexpr int kAlKey = 4;       // aabook: keyword of the bank booked
inline constexpr int kAlBook = 5;      // aabook: the bank booked
inline constexpr int kAlProc = 6;      // PROC bank of the body being collected
inline constexpr int kAlRun = 7;       // PROC bank of the body running (its chain)
inline constexpr int kAlHold = 8;      // a bank held across a call (the old one of a redefinition)
inline constexpr int kAlNew = 9;       // the new bank of a redefinition
extern LinkArea aalink;

// Root bank links.
inline constexpr int kRootEdir = 9, kRootVdir = 10, kRootKeyw = 11, kRootActs = 12, kRootBact = 14,
                     kRootCmas = 17;
inline constexpr int kRootKdir = 1;    // links -1..-4 the keyword directory
inline constexpr int kRootBdir = 5;    // links -5..-8 the bank directory
inline constexpr int kRootLabels = 1;  // data word 1: generated labels of procedure bodies

// The characters of text word IQ(l + w) onward.
inline char* textp(int32_t l, int32_t w) { return reinterpret_cast<char*>(&IQ(l + w)); }
// The root bank.
inline int32_t lroot() { return LQ(1); }
// Register a module's link area on its first use.
inline void lkreg(LinkArea& area, std::string_view name, int nl) {
  if (area.base == 0) area = mzlink(0, name, 0, nl);
}
