// The dynamic store: one arena of 32-bit words holding the store's words,
// the registered link areas and the system links; banks, divisions, link
// areas, the working space and its work stack, booking, lifting, pushing,
// dropping, flagging, copying, garbage collection with relocation, division
// selection and bank checks, structure marking, I/O characteristics,
// conditions and fatal errors, and the linear-structure utilities.
//
// Invariant a reader must not miss: a bank address kept anywhere but in a
// registered link area, a bank link or a permanent link is stale after any
// call that can book, push, copy or drop banks (a collection may run).
//
// Addresses. Every address is an LQ index into the arena (an int32_t):
// LQ(k) is arena word k + 1, IQ(k) = LQ(k + 8), Q(k) the same word as IQ(k)
// read as a float. Word 0 of the arena is word 0 of `store`. Link areas live
// in the arena too (above the store's words), so relocation, origin links
// and `SYSL` entries are plain arena indices, never C++ pointers.
//
// Bank at address L (link k of the bank is LQ(L-k)):
//
//   LQ(L-NL-NIO-1)  first word: bits 1-16 NIO+NL+12, bits 17-32 I/O char.
//   LQ(L-NL-NIO)..  NIO further I/O words
//   LQ(L-NL)..LQ(L-NS-1)  reference links NL..NS+1
//   LQ(L-NS)..LQ(L-1)     structural links NS..1
//   LQ(L)   next     LQ(L+1) up     LQ(L+2) origin (index of the link word
//                                            that points to this bank)
//   IQ(L-5) IDN   IQ(L-4) ID (text word)   IQ(L-3) NL   IQ(L-2) NS
//   IQ(L-1) ND    IQ(L)   status            IQ(L+1)..IQ(L+ND) data
//
// Status word bits (1 = least significant): 1-18 user, 19-22 NIO,
// 25 dropped, 26 output mark, 28 transient walk mark.
//
// Argument conventions:
// - store and division indices are int (0 = store 0, division of support);
// - a bank address is an int32_t LQ index; outputs are int32_t& (a local, or
//   a link-area word through its view);
// - LSUP for JBIAS <= 0 is a bank address (passed by value: when the call
//   collects garbage, re-read it from the link that holds it); for JBIAS 1
//   it is the LQ index of the link word (a link-area word, a bank link or a
//   permanent link), found with lqindex(word) or LinkArea::at(k); for
//   JBIAS >= 2 it is ignored;
// - identifiers are strings (first 4 characters kept) or text words made by
//   ztext("ROOT"); options are strings of letters (".", "" = none).
//
// Link areas. A module obtains its link record as arena words once, at its
// first use, and reaches the words through a view:
//
//   LinkArea refer;                           // module's record, zero at start
//   ...
//   refer = mzlink(0, "/REFER/", 0, 43);     // NS = 0 structural, NL = 43
//   mzbook(2, refer[4], refer.at(4), 1, "CMND", 3, 3, 10, 2, 0);
//   int32_t lcmd = refer[4];                  // read the bank address
//
// refer[k] is word k (counted from 0) of the area as an int32_t&, refer.at(k)
// its LQ index. mzlink zeroes the area; collections relocate it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// ------------------------------------------------------------ arena
inline constexpr int32_t kStoreWords = 56000010;    // words of `store`
inline constexpr int32_t kLinkRegionWords = 65536;  // link areas + system links
inline constexpr int32_t kArenaWords = kStoreWords + kLinkRegionWords;
inline constexpr int32_t kFillWord = 0xFF8000;  // fence and guard words

// The arena: store words 0..kStoreWords-1, then the link region. Zero pages
// until touched.
extern int32_t store[kArenaWords];

// Views (k is an LQ / IQ index).
inline int32_t& LQ(int32_t k) { return store[k + 1]; }
inline int32_t& IQ(int32_t k) { return store[k + 9]; }

// Single-precision view of IQ(k); reads and writes go through bit_cast.
struct QRef {
  int32_t* w;
  operator float() const { return std::bit_cast<float>(*w); }
  QRef& operator=(float v) {
    *w = std::bit_cast<int32_t>(v);
    return *this;
  }
  QRef& operator=(const QRef& o) {
    *w = *o.w;
    return *this;
  }
  QRef& operator+=(float v) { return *this = float(*this) + v; }
  QRef& operator-=(float v) { return *this = float(*this) - v; }
  QRef& operator*=(float v) { return *this = float(*this) * v; }
  QRef& operator/=(float v) { return *this = float(*this) / v; }
};
inline QRef Q(int32_t k) { return QRef{&store[k + 9]}; }

// Double precision at IQ(k), IQ(k+1) (bank data: double j of a bank of
// doubles at L is QD(L + 2j - 1); working space: double k is QD(2k - 1)).
struct QDRef {
  int32_t* w;
  operator double() const {
    double d;
    std::memcpy(&d, w, 8);
    return d;
  }
  QDRef& operator=(double v) {
    std::memcpy(w, &v, 8);
    return *this;
  }
  QDRef& operator=(const QDRef& o) {
    std::memcpy(w, o.w, 8);
    return *this;
  }
  QDRef& operator+=(double v) { return *this = double(*this) + v; }
  QDRef& operator-=(double v) { return *this = double(*this) - v; }
  QDRef& operator*=(double v) { return *this = double(*this) * v; }
  QDRef& operator/=(double v) { return *this = double(*this) / v; }
};
inline QDRef QD(int32_t k) { return QDRef{&store[k + 9]}; }
inline double qdget(int32_t k) { return QD(k); }
inline void qdput(int32_t k, double v) { QD(k) = v; }

// LQ index of a word of the arena (fatal use of a word outside it is the
// caller's fault: the result is then meaningless).
inline int32_t lqindex(const int32_t& word) { return int32_t(&word - store) - 1; }

// Four characters as one text word, blank-filled, first in the lowest byte.
constexpr int32_t ztext(std::string_view s) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = i < int(s.size()) ? static_cast<unsigned char>(s[i]) : ' ';
    w |= uint32_t(c) << (8 * i);
  }
  return int32_t(w);
}

// A registered link area seen as consecutive arena words, counted from 0.
struct LinkArea {
  int32_t base = 0;  // LQ index of word 0; 0 until registered
  int32_t& operator[](int k) const { return LQ(base + k); }
  int32_t at(int k) const { return base + k; }
};

// Bank header words, offsets from L (the bank drawn at the top of this file):
//
//   IQ(L-5) kBkIdn  IDN        LQ(L)   kBkNext  next
//   IQ(L-4) kBkId   ID         LQ(L+1) kBkUp    up
//   IQ(L-3) kBkNl   NL         LQ(L+2) kBkOrig  origin
//   IQ(L-2) kBkNs   NS
//   IQ(L-1) kBkNd   ND         IQ(L) status, IQ(L+1)..IQ(L+ND) data
//
inline constexpr int kBkIdn = -5;  // IQ: numeric identifier IDN
inline constexpr int kBkId = -4;   // IQ: identifier, a text word
inline constexpr int kBkNl = -3;   // IQ: NL, number of links
inline constexpr int kBkNs = -2;   // IQ: NS, number of structural links
inline constexpr int kBkNd = -1;   // IQ: ND, number of data words
inline constexpr int kBkNext = 0;  // LQ: next bank of the linear structure
inline constexpr int kBkUp = 1;    // LQ: up bank (supporting bank)
inline constexpr int kBkOrig = 2;  // LQ: origin, LQ index of the link word pointing here
// Next item after bank L: L + IQ(L + kBkNd) + kBkTail (its first word).
inline constexpr int kBkTail = 9;
// First word's low half: NIO + NL + kBkLead; so L = first + low half - (kBkLead - 1).
inline constexpr int kBkLead = 12;
// First word of an item: bits 1-16 kFwLow; above kFwHigh the I/O characteristic
// (a bank), or for a short dead area of n words n again in bits 17-24 (kFwDeadN).
inline constexpr int32_t kFwLow = 0xFFFF;
inline constexpr int kFwHigh = 16;
inline constexpr int32_t kFwDeadN = 0xFF;
// Words of a bank besides its NIO I/O words, NL links and ND data words.
inline constexpr int kBkFixed = 10;
// Most links a bank may have (mzbook, mzpush refuse more as a fatal case).
inline constexpr int kMzMaxLinks = 64000;
// Division index word (mzixco, mzsdiv):
//
//   31  30     27 26                          1
//   |cmp| store  |  division number, or mask  |
//
inline constexpr int32_t kIxDiv = 0x3FFFFFF;  // bits 1-26 division number or mask
inline constexpr int kIxStoreShift = 26;      // bits 27-30 store number
inline constexpr int32_t kIxStoreMask = 15;
inline constexpr int32_t kIxCompound = 1 << 30;  // bit 31 the low bits are a mask
// Status word IQ(L), bits from 1:
//
//   32..29  28    27  26    25    24..23  22..19  18..1
//   ------  walk  --  mark  drop  ------  NIO     user bits (7 modified)
//
inline constexpr int kBitModified = 7;   // user bit: bank modified since its maps were made
inline constexpr int kBitUserLast = 18;  // last user bit; mask kStUser
inline constexpr int32_t kStUser = 0x3FFFF;
inline constexpr int kBitNio = 19;       // first bit of NIO (4 bits, 19-22)
inline constexpr int32_t kNioMask = 15;  // NIO field after the shift
inline constexpr int kBitDropped = 25;   // bank dropped
inline constexpr int kBitMark = 26;      // output mark (mzmark, mzcopy)
inline constexpr int kBitWalk = 28;      // transient walk mark (mzflag, mzdrop)

// Small bank accessors (L a bank address).
inline int32_t mzbnl(int32_t l) { return IQ(l + kBkNl); }
inline int32_t mzbns(int32_t l) { return IQ(l + kBkNs); }
inline int32_t mzbnd(int32_t l) { return IQ(l + kBkNd); }
inline int32_t& mzbnext(int32_t l) { return LQ(l + kBkNext); }
inline int32_t& mzbup(int32_t l) { return LQ(l + kBkUp); }
inline int32_t& mzborig(int32_t l) { return LQ(l + kBkOrig); }
inline bool mzbdropped(int32_t l) { return (IQ(l) >> (kBitDropped - 1)) & 1; }

// ------------------------------------------------------------ shared records
// Result words of store calls: IQUEST(k) is w[k-1]. Word 1 the return code;
// on a fatal error words 9-10 the routine's name, 11 on its parameters.
struct Quest {
  int32_t w[100];
};
extern Quest quest;
inline int32_t& IQUEST(int k) { return quest.w[k - 1]; }
inline constexpr int kQuCode = 1;  // word 1 return code of the last call
inline constexpr int kQuName = 9;  // words 9-10 on a fatal error: routine name, two text words
inline constexpr int kQuPar = 11;  // words 11.. on a fatal error: its parameters

// Stream numbers shared with the program, words counted from 0: 0 current
// input, 1 store print unit, 2 PRINT, 3 ECHO (store messages), 4, 5 standard
// input, 6 standard output.
struct Zunit {
  int32_t w[10];
};
extern Zunit zunit;
inline constexpr int kZuCur = 0;     // current input stream
inline constexpr int kZuStore = 1;   // store print stream
inline constexpr int kZuPrint = 2;   // PRINT stream
inline constexpr int kZuEcho = 3;    // ECHO stream: the store's messages
inline constexpr int kZuFour = 4;    // stream 4, fixed for the run
inline constexpr int kZuStdin = 5;   // standard input
inline constexpr int kZuStdout = 6;  // standard output

// Condition of the last ztell (word 0) and its flag / action (word 1).
struct Ztellc {
  int32_t w[2];
};
extern Ztellc ztellc;
inline constexpr int kZtCond = 0;  // condition number
inline constexpr int kZtFlag = 1;  // flag in, action out

// Work stack in the working space's data, counted in doubles: top and the
// highest top reserved so far (the working space reaches that far).
struct Wstack {
  int32_t top;
  int32_t reserve;
};
extern Wstack wstack;

// Package state: version (3.79), phase, fatal re-entry count, log levels.
struct Zstate {
  float version;
  int32_t phase;
  int32_t nfatal;
  int32_t loglevel;
  int32_t storelog;
};
extern Zstate zstate;

// Lowest and highest address of the banks changed by the last mzflag or
// marked by the last mzmark.
struct Zlimit {
  int32_t low;
  int32_t high;
};
extern Zlimit zlimit;

// Bank check result (mzchls, mzchln): w[0] first word, w[1] L, w[2] NIO,
// w[3] ID, w[4] NL, w[5] NS, w[6] ND, w[7] next item, w[8] verdict
// (0 valid, 7 invalid, -7 outside the division area).
struct Mzcn {
  int32_t w[9];
};
extern Mzcn mzcn;
inline constexpr int kCnFirst = 0;    // first word of the item
inline constexpr int kCnL = 1;        // bank address L
inline constexpr int kCnNio = 2;      // NIO
inline constexpr int kCnId = 3;       // identifier
inline constexpr int kCnNl = 4;       // NL
inline constexpr int kCnNs = 5;       // NS
inline constexpr int kCnNd = 6;       // ND (-n for a short dead area of n words)
inline constexpr int kCnNext = 7;     // first word of the next item
inline constexpr int kCnVerdict = 8;  // 0 valid, 7 invalid, -7 outside the division area

// Decoded I/O characteristic (mziocr): word k is w[k-1]; w[9] twice the
// number of groups, w[10] the restart position, pairs (type, count) from w[12].
struct Mzioc {
  int32_t w[212];
};
extern Mzioc mzioc;
inline constexpr int kIoGroups2 = 9;   // twice the number of groups
inline constexpr int kIoRestart = 10;  // restart position
inline constexpr int kIoPairs = 12;    // first (type, count) pair

// Machine constants: bits per word, bits per character, characters per
// word, page lines (58, 58, 0), line width 132, the fill word (w[0..8] are
// words 1..9).
struct Zmach {
  int32_t w[9];
};
extern Zmach zmach;

// Character tables: zbcd words 1-11 blank and the digits, 12-107 the 96
// characters as text words, 108 the byte value of blank, 109-203 the byte
// values of characters 1-95; zceta words 1-256 the internal position of a
// byte value b at word b+1, 257-512 its 6-bit position. Word k is w[k-1].
struct Zbcd {
  int32_t w[203];
};
extern Zbcd zbcd;
struct Zceta {
  int32_t w[512];
};
extern Zceta zceta;
inline constexpr int kBcBlank0 = 0;       // zbcd: blank, then the digits 1-9, 0 (words 1-11)
inline constexpr int kBcChars = 11;       // zbcd: the 96 characters as text words (words 12-107)
inline constexpr int kBcBlankByte = 107;  // zbcd: byte value of blank (word 108)
inline constexpr int kBcBytes = 108;      // zbcd: byte values of characters 1-95 (words 109-203)
inline constexpr int kCeSix = 256;        // zceta: 6-bit positions (words 257-512)

// Dump page header: words 1-20 blank, 21 run date yymmdd, 22 time hhmm,
// then page counters (word k is w[k-1]); zunitz word 4 the dump line count.
struct Zheadp {
  int32_t w[27];
};
extern Zheadp zheadp;
inline constexpr int kZhTitle = 20;  // words 1-20 the title, blank
inline constexpr int kZhDate = 20;   // word 21 run date, yymmdd
inline constexpr int kZhTime = 21;   // word 22 run time, hhmm
inline constexpr int kZhPage = 22;   // word 23 the page number printed
inline constexpr int kZhPages = 23;  // words 24-27 page counters: other, store, PRINT, ECHO unit
struct Zunitz {
  int32_t w[4];
};
extern Zunitz zunitz;
inline constexpr int kZzLines = 3;  // word 4 lines on the current dump page

// Link-area table: data of the SYSL bank at system link 1, IQ(L + k).
//
//   1 last word used | 2..6 entry "qwsp" | 7..11 entry "system" | 12.. user areas
//   entry: +0 first LQ index, +1 end (last + 1), +2 NS (bit 31 a flag), +3,+4 name
//
inline constexpr int kSyUsed = 1;   // last data word in use
inline constexpr int kSyTable = 2;  // first entry
inline constexpr int kSyUser = 12;  // first entry of mzlink's areas
inline constexpr int kSyEntry = 5;  // words per entry
inline constexpr int kSyFirst = 0;  // entry word: first LQ index of the area
inline constexpr int kSyEnd = 1;    // entry word: end of the area (last + 1)
inline constexpr int kSyNs = 2;     // entry word: structural links
inline constexpr int kSyName = 3;   // entry words: name, two text words

// Division table of store 0 (divisions 1, 2 and the system division 20;
// arrays indexed by division number 1..20).
struct Mzcc {
  int32_t lqsta[21];
  int32_t lqend[21];
  int32_t maxsize[21];
  int32_t mode[21];   // 0 grows upward, 1 downward
  int32_t kind[21];   // kind word: bits 21-24 kind, low bits own bit
  int32_t mask1[21];  // link masks
  int32_t mask2[21];
  int32_t name[21][2];  // two text words
  int32_t nwipe[21], ngarbu[21], ngarba[21], npush[21], nredc[21], highw[21];
  int32_t lqstor;             // store end: highest address a division may reach
  int32_t lowarea, higharea;  // range of registered link areas
};
extern Mzcc mzcc;

// A count that changes whenever the store moves banks (collections, wipes,
// pushes and reductions of divisions 1, 2 and the system division 20): a
// bank address kept while it holds still is valid. Summed in 32 bits
// (wrapping; only compared for equality), cheap in the 32-bit build too.
inline uint32_t mzmoves() {
  uint32_t g = 0;
  for (int d : {1, 2, 20})
    g += uint32_t(mzcc.ngarbu[d]) + uint32_t(mzcc.ngarba[d]) + uint32_t(mzcc.nwipe[d]) +
         uint32_t(mzcc.npush[d]) + uint32_t(mzcc.nredc[d]);
  return g;
}

// Selected store and division, with the store parameters.
struct Mzcb {
  int32_t nstore;  // selected store number (-1 none)
  int32_t jqdivi;  // selected division, 0 when none
  int32_t jqdivr;  // working division of the last mzresv
  int32_t jqkind, jqmode, jqdivn, jqpart, jqdivl, jqdivh;
  int32_t reserve;  // free reserve of the working division
  int32_t fence, nqstru, nqref, nqlink, nqminr, lq2end;
  int32_t ndivu;  // last user division (2)
  int32_t ndivs;  // system division (20)
  int32_t log;
  int32_t name[2];
};
extern Mzcb mzcb;

// ------------------------------------------------------------ store routines
// Initialise the package (first store call of the run). list[0] < 0: option
// bits of -list[0] (2: log level -2, 1: message stream 6). Also resets the
// whole arena state, so a test may start again.
void mtarvo(const int32_t* list);
// 10000 x the package version into IQUEST(1) (37900).
void mzvers();
// Create store 0 over words of `store` (word numbers, not LQ indices):
// fence, first permanent link, first reference link, first work link,
// limit word (LQ2END), last word. The program passes
// mzstor(ix, "/ /", ".", 0, 2, 10, 10, 5600009, 56000009); tests may pass a
// smaller last word. IXSTOR is written unless it is store 0 and was 0.
void mzstor(int32_t& ixstor, std::string_view name, std::string_view options, int32_t fence,
            int32_t first_link, int32_t first_ref, int32_t first_work, int32_t limit, int32_t last);
// Usage statistics of every store (the map of mzmaps) on the message stream.
void mzend();
void mzmaps();

// Book a bank: identifier (4 characters kept), NL links (first NS
// structural), ND data words, I/O characteristic ioch (0-7 basic type;
// coded words followed by their NIO words in the vector form), nzero data
// words to clear (0 all, > 0 the first nzero, < 0 none). L receives the
// address. A full store ends the run (condition 99).
void mzbook(int ixdiv, int32_t& l, int32_t lsup, int jbias, std::string_view id, int nl, int ns,
            int nd, int ioch, int nzero);
void mzbook(int ixdiv, int32_t& l, int32_t lsup, int jbias, std::string_view id, int nl, int ns,
            int nd, const int32_t* ioch, int nzero);
// Lift from a descriptor: ID text word, NL, NS, ND, IOCH, NIO I/O words.
void mzlift(int ixdiv, int32_t& l, int32_t lsup, int jbias, const int32_t* desc, int nzero);
// Excess of free words of the division over need into IQUEST(11), its size
// IQUEST(12) and maximum IQUEST(13); option "G" collects when short.
void mzneed(int ixdiv, int need, std::string_view options);

// Reserve n zeroed words of the link region (not registered); LQ index of
// the first. Fatal when the region is exhausted.
int32_t mzarea(int n);
// Register the link area from word first to word last (LQ indices), the
// words before firstref structural; last == first: first..firstref all
// structural. Zeroes the area.
void mzlink(int ixstor, std::string_view name, int32_t first, int32_t firstref, int32_t last);
// Reserve and register nl words of which the first ns are structural.
LinkArea mzlink(int ixstor, std::string_view name, int ns, int nl);
// Working space: first and last data word as LQ indices (IQ(k) is LQ index
// k + 8), iflag -1..4 as the table of the package says.
void mzwork(int ixstor, int32_t first_data, int32_t last_data, int iflag);
// Make the working space hold doubles 1..top of the work stack (mzwork flag
// 2 when top passes the reserve; the reserve then becomes top).
void wsneed(int32_t top);

// Change NL by incnl and ND by incnd ("I": only structural neighbours are
// re-pointed, no other link may hold the bank). L receives the new address.
void mzpush(int ixstor, int32_t& l, int incnl, int incnd, std::string_view options);
// Drop L and its dependents ("L": its linear structure too; "V": only the
// dependents). L = 0 does nothing.
void mzdrop(int ixstor, int32_t l, std::string_view options);
// Set (option "Z": clear) status bit over L's data structure ("L" with its
// linear structure, "V" not L itself).
void mzflag(int ixstor, int32_t l, int bit, std::string_view options);
// Copy the structure of the entry bank into the target division and link
// it at lsup/jbias ("S" the bank alone, "Z" zero outside links). IQUEST(1)
// 0 and IQUEST(2) the words copied, or the error code; returns the copy.
int32_t mzcopy(int ixdivs, int32_t lentry, int ixdivt, int32_t lsup, int jbias,
               std::string_view options);

// Automatic collection for the selected division (reserve set negative).
void mzgar1();
// Collect the divisions of ixgarb and wipe those of ixwipe.
void mzgarb(int ixgarb, int ixwipe);
// Empty the divisions (0: every division of kind 1); links into them read 0.
void mzwipe(int ixdiv);

// Division selection and checks.
void mzsdiv(int ix, int flag);
int32_t mzixco(int32_t i1, int32_t i2, int32_t i3, int32_t i4);
int32_t mzdvac(int32_t ix);
int mzfdiv(int ixstor, int32_t l);
void mzresv();
void mzchls(int ixstor, int32_t l);
void mzchln(int ixstor, int32_t ln);
// Fatal when the variable lies inside the store's divisions.
void mzchnb(const int32_t& variable);

// Mark a structure with bit 26 ("L" linear structure, "V" not the head,
// "-" skip the listed identifiers); IQUEST(2) the words marked.
void mzmark(int ixstor, int32_t head, std::string_view options, int n, const int32_t* ids);
// Decode a bank's I/O characteristic (first word, then its I/O words).
void mziocr(const int32_t* words);
// Internal character code of a character (1-95, 96 others).
int izbcd(char c);

// Bank search and structure utilities.
int32_t lzfind(int ixstor, int32_t lfirst, int32_t value, int jw);
int32_t lzlong(int ixstor, int32_t lfirst, int n, const int32_t* keys, int jw);
int32_t lzlast(int ixstor, int32_t lfirst);
int nzbank(int ixstor, int32_t lfirst);
void ztopsy(int ixstor, int32_t& head);
void zsorti(int ixstor, int32_t& head, int jw);
void zshunt(int ixstor, int32_t lsh, int32_t lsup, int jbias, int iflag);

// ------------------------------------------------------------ conditions
// Announce a condition; returns only for a final flag 0.
void ztell(int condition, int flag);
// Fatal-error report, then zabend; does not return (except while the
// package primes it inside mtarvo).
void zfatal();
void zfatam(std::string_view message);
void zphase(int request);
void zvautx();

// Exits the program supplies (weak defaults here): the condition exit sets
// ztellc.w[kZtFlag]; zend returns; zabend does not return. Define them in a file
// the program links anyway: a weak default already satisfies the reference,
// so an archive member holding only these would not be pulled in.
void ztelus();
void zend();
[[noreturn]] void zabend();
