// Block I/O package: logical records of 16- or 32-bit words written into
// fixed-length blocks with a block header, and the word packing and IBM
// floating-point conversions used to fill them.
//
// A buffer of 32-bit words is also a sequence of 16-bit units: unit u lies in
// word (u + 1) / 2, in its low-order half when u is odd, its high-order half
// when u is even (1-based). On the little-endian hosts the units therefore
// follow each other in memory order, each least significant byte first.
//
// Block (units from 1): header of 12 units (24 with 32-bit header words,
// the more significant unit first), then records, then padding (one unit
// 65535 and zeros):
//   header word  1 units in block   2 header length  3 block number
//                4 first record header position     5 format id (10101)
//                6 field 9   7-8 marker 29954 31280 (32-bit: 522144444 twice)
//                9 0   10 8012   11 word size   12 header length
// Record: NH header words (1 length in words with the header, 2 field 5 or
// the caller's, 3 NH, 4 record number or the caller's, 5.. the caller's),
// then the data.
#pragma once

#include <cstdint>
#include <string>

// Package record: limits, current unit, unit entries (field f of entry e is
// entry[e-1][f-1], fields as the unit table of the package).
struct Epcomm {
  int32_t maxent, entlen, maxerr, msgunit, wordbits, padq, hdrlen, nset;
  int32_t curunit, curent, nent;
  int32_t nerr;
  int32_t entry[10][33];
  bool started;
};
extern Epcomm epcomm;

// File names per entry number (blank: the default name).
struct Epvaxn {
  char name[10][255];
};
extern Epvaxn epvaxn;

// Entry field numbers.
inline constexpr int kEpBlockLen = 1, kEpWordSize = 3, kEpFormat = 4, kEpRecWord2 = 5,
                     kEpRecNum = 6, kEpHeadLen = 7, kEpPad = 8, kEpHeadWord6 = 9, kEpUnit = 10,
                     kEpBlocks = 11, kEpRecords = 12, kEpUsed = 14, kEpFirstRec = 15,
                     kEpDirection = 16, kEpDescr = 25, kEpHead32 = 29, kEpAccess = 33;

void epinit();
// The file of the unit (its name once the first block opened it, else
// empty), and the system's words for the last block write that failed
// ("No space left on device"; empty when none did).
std::string epfile(int unit);
std::string epwhy();
// Set field number of the unit's entry to value (1-9 and 25-33; else error 16).
void epsetw(int unit, int number, int32_t value, int32_t& ierr);
// Write one logical record (mode 1 words of the record's size, 2 low 16 bits
// of each integer, 3 integers as two units, low half first).
void epoutl(int unit, int mode, int nh, int32_t* header, int nwords, const int32_t* data,
            int32_t* buffer, int32_t& ierr);
// Write the current block and end the file.
void epend(int unit, int32_t* buffer, int32_t& ierr);
void epeof(int unit, int32_t& ierr);
void epunit(int unit, int32_t& ierr);
void epuref(int unit);
// Start the first block of the current unit, opening its file; ierr 1 when
// the file cannot be opened (nothing is then written).
void ephead(int32_t* buffer, int32_t& ierr);
void epbout(int32_t* buffer, int32_t& ierr);
void epopen(int mode, int32_t& ierr);
void eperrh(int unit, int code);

// Word packing (start positions 1-based; n < 1 does nothing).
void bun16w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n);
void bun32w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n);
void blo16w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n);
void blo32w(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n);
void w16mov(const int32_t* src, int isrc, int32_t* tgt, int itgt, int n);
// n characters (rounded up to even) with the bytes of each pair exchanged.
void stoasc(const void* src, int isrc, void* tgt, int itgt, int n);
// In place: mode 1 keep low 16 bits, 2 exchange halves, 3 IEEE to IBM single
// then exchange halves (cfribm: exchange then IBM to IEEE).
void ctoibm(int32_t* a, int n, int mode);
void cfribm(int32_t* a, int n, int mode);
