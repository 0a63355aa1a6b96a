// The table store: named tables of rows in segments, their descriptors,
// the row buffers and the paging file behind them, the TFS writer and
// reader, and the table listing.
//
// Invariant a reader must not miss: a table link (a TAB bank address) is
// stale after any call that books or drops banks unless it is held in a
// registered link area or a bank link; tbcomm words 0-9 are such an area.
//
// Bank TAB (division 2, 9 links of which 8 structural, 10 data words,
// self-describing), at L:
//
//   link -1 BRNG  range bank of a TWISS table (copy of SEQ data words 1-21)
//   link -2 SKEY  paging key of each segment's key bank (0 never written)
//   link -3 BKEY  key bank of the current segment: IDN = segment, data word
//                 r = paging key of row r, link -r = buffer holding row r
//   link -4 CNAM  column names, 4 text words each
//   link -5 CFRM  column format codes (kTbInt1 .. kTbText)
//   link -6 CPOS  ncol+1 words: CPOS(1) = 0, CPOS(j+1) = width of 1..j
//   link -7 DESC  descriptor chain, newest first
//   link -8 BUFF  chain of row buffers: IDN = row held (0 none)
//   link -9       the row buffer assigned most recently (reference)
//   data  1: 66   2: segments   3: rows per segment   4: columns
//         5: row width (words)  6: 69   7-10: name (16 characters)
//   status bit 1 open (buffers never spilled), bit 2 buffers present.
//
// Bank DESC (no links, self-describing): 1: 69, 2-5 name, 6 control word
// (17, 18, 19, 36 for types 1-4, n*16+5 for text of n words), 7.. value.
// A numeric descriptor read from a file with k values has the control word
// (k x words per value) x 16 + type and its values from word 7 on; the
// lookups return the first.
//
// Column j of a row buffer at B starts at IQ(B + CPOS(j) + 1). Missing
// values: integer 1000000000, real or double above kTbMissReal, string "~".
//
// Paging key: bits 17-32 the block number, unsigned (the block base, the
// record number before the block's first record, divided by 10), bits 1-16
// the word offset in the block plus 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/mz.h"

// ------------------------------------------------------------ constants
// Column format codes kept in a table (ORDER TBFMT).
inline constexpr int kTbInt1 = 1;    // integer, unsigned or bit-pattern form
inline constexpr int kTbInt = 2;     // integer
inline constexpr int kTbReal = 3;    // single-precision real
inline constexpr int kTbDouble = 4;  // double (2 words)
inline constexpr int kTbText = 5;    // 16 characters (4 words)

inline constexpr int32_t kTbMissInt = 1000000000;
inline constexpr double kTbMissReal = 8.99999976158142E34;  // bits 47315557AC659EC7
inline constexpr double kTbNoValue = 1.0E35;                // stored by producers

// TAB data words.
inline constexpr int kTabHead = 1;     // word 1 control word 66 (4 integers follow)
inline constexpr int kTabNseg = 2;     // word 2 number of segments
inline constexpr int kTabNrow = 3;     // word 3 rows per segment
inline constexpr int kTabNcol = 4;     // word 4 number of columns
inline constexpr int kTabWidth = 5;    // word 5 row width, words
inline constexpr int kTabTextCtl = 6;  // word 6 control word 69 (4 text words follow)
inline constexpr int kTabName = 7;     // words 7-10 table name, 16 characters
// TAB links (LQ(l - k)).
inline constexpr int kTabRange = 1;    // link -1 BRNG of a TWISS table: the used line's words 1-21
inline constexpr int kTabSkey = 2;     // link -2 SKEY paging key per segment
inline constexpr int kTabBkey = 3;     // link -3 BKEY key bank of the current segment
inline constexpr int kTabCnam = 4;     // link -4 CNAM column names
inline constexpr int kTabCfrm = 5;     // link -5 CFRM column format codes
inline constexpr int kTabCpos = 6;     // link -6 CPOS column positions
inline constexpr int kTabDesc = 7;     // link -7 DESC descriptor chain
inline constexpr int kTabBuff = 8;     // link -8 BUFF chain of row buffers
inline constexpr int kTabLast = 9;     // link -9 row buffer assigned last (reference)
inline constexpr int kTabOpen = 1;     // status bit 1 open
inline constexpr int kTabHasBuf = 2;   // status bit 2 buffers present
inline constexpr int kTbModified = 1;  // BUFF / BKEY status bit: modified
// DESC data words.
inline constexpr int kDscHead = 1;   // word 1 control word 69 (4 text words follow)
inline constexpr int kDscName = 2;   // words 2-5 descriptor name, 16 characters
inline constexpr int kDscCtl = 6;    // word 6 control word of the values (count x 16 + type)
inline constexpr int kDscValue = 7;  // word 7.. the values

// Rows per segment: the key bank holds one link per row, and a bank has at
// most 64000 links.
inline constexpr int kTbMaxRows = 64000;

// Paging blocks: 10 records of 512 words.
inline constexpr int kTbRecWords = 512;
inline constexpr int kTbBlock = 5120;

// tbcomm words (counted from 0). 0-2 structural links, 3-9 reference links.
inline constexpr int kTbTabs = 0;     // chain of TAB banks, newest first
inline constexpr int kTbTexp = 1;     // listing work bank TEXP
inline constexpr int kTbTsum = 2;     // listing work bank TSUM
inline constexpr int kTbRowBuf = 3;   // current row buffer
inline constexpr int kTbSpecial = 4;  // table "SPECIAL" while it is filled
inline constexpr int kTbCurDesc = 5;  // current descriptor bank
inline constexpr int kTbWrite = 6;    // table being written or listed
inline constexpr int kTbWalk = 7;     // walk link of the spill loop
inline constexpr int kTbCur = 8;      // table being created or opened
inline constexpr int kTbWalk2 = 9;    // walk over row buffers and key banks
// 10-18 paging state.
inline constexpr int kTbWBase = 10;   // base of the current write block
inline constexpr int kTbFBase = 11;   // base of the last block on the file (-1 none)
inline constexpr int kTbB1Mod = 12;   // block buffer 1 modified
inline constexpr int kTbB1Base = 13;  // base of the block in buffer 1 (-1 none)
inline constexpr int kTbSpare = 14;
inline constexpr int kTbSpecRows = 15;  // row count of "SPECIAL"
inline constexpr int kTbWUsed = 16;     // words used in the write block
inline constexpr int kTbFOpen = 17;     // 123456 while the paging file is open
inline constexpr int kTbStream = 18;    // stream number of the paging file

// ------------------------------------------------------------ records
// tbcomm: words 0-9 are the registered link area "/TBCOMM/" (in the store's
// arena); words 10-18 and the two block buffers live here.
struct Tbcomm {
  LinkArea lnk;
  int32_t w[19];           // paging state at its own word numbers 10-18
  int32_t blk1[kTbBlock];  // block buffer 1: an older block read back
  int32_t blk2[kTbBlock];  // block buffer 2: the write block
  int32_t& operator[](int k) { return k < 10 ? lnk[k] : w[k]; }
};
extern Tbcomm tbcomm;

// Work areas of the TFS writer, reader and listing: 100 name slots then
// 100 format slots of 20 characters; 100 format codes then 100 widths.
inline constexpr int kThNames = 0;      // slots 0-99: column names; tbhedf: format codes
inline constexpr int kThFormats = 100;  // slots 100-199: format strings; tbhedf: widths
struct Tbhedc {
  char slot[200][20];
};
extern Tbhedc tbhedc;
struct Tbhedf {
  int32_t w[200];
};
extern Tbhedf tbhedf;

// ------------------------------------------------------------ table store
// Start the table store (first call registers "/TBCOMM/"); a nonzero
// stream becomes the paging stream; the paging state is reset.
void tbinit(int stream);
// Create table name (16 characters) with nseg segments of nrow rows and
// ncol columns (names: ncol x 16 characters; formats: ncol codes), open,
// with descriptors TIME, DATE, ORIGIN, COMMENT, nbuf row buffers and
// segment 1 current. ltab (out) the table. A table of that name is
// replaced (warning) and division 2 collected at once.
void tbcrea(std::string_view name, int nseg, int nrow, int ncol, const char* names,
            const int32_t* formats, int nbuf, int32_t& ltab);
// Find and open a table by name (16 characters, in/out; blank = the newest
// table, whose name is returned) with nbuf row buffers; ltab (out) 0 and
// an error when absent.
void tbopen(char* name, int nbuf, int32_t& ltab);
// Close a table (its buffers may then be spilled); sets ltab to 0.
void tbclos(int32_t& ltab);
// Delete a table and everything below it; sets ltab to 0.
void tbdrop(int32_t& ltab);
// Make segment iseg current; ierr (out) set to 1 on failure, else kept.
void tbseg(int32_t ltab, int iseg, int32_t& ierr);
// Make row irow of the current segment addressable: mode 1 read, 2 update,
// 3 overwrite (zeroed). lbuf (out) the row buffer, 0 for a row never
// written (mode 1) or on failure.
void tbset(int32_t ltab, int irow, int mode, int32_t& lbuf);
// Find a column by name (exact, then unique abbreviation): iform and ipos
// (out) its format code and CPOS; 0 and 0 when absent or ambiguous.
void tbcol(int32_t ltab, std::string_view name, int32_t& iform, int32_t& ipos);
// Add a descriptor of type 1-5 (integer ival; double dval; text).
void tbpdsc(int32_t ltab, std::string_view name, int itype, int32_t ival, double dval,
            std::string_view text);
// Read a descriptor: type, integer, double and text (len characters) out;
// the type is left unchanged and a warning given when it is absent.
void tbgdsc(int32_t ltab, std::string_view name, int32_t& itype, int32_t& ival, double& dval,
            char* text, int len);
// Quiet lookup: itype (out) the descriptor's type or 0.
void tbqdsc(int32_t ltab, std::string_view name, int32_t& itype);
// The table's name (16 characters out).
void tbgnam(int32_t ltab, char* name);
// Validate a table link; ok (out) 1 or 0 with a warning under rout.
void tbchck(std::string_view rout, int32_t ltab, int32_t& ok);

// ------------------------------------------------------------ paging file
// Write an item of count words under key (0 = new item, key out); count
// (in/out) the words written; istat 0, 1 bad key, 3 I/O error, -1 count
// differs from the stored one.
void tboutp(int32_t& key, int32_t& count, const int32_t* words, int32_t& istat);
// Read an item; count (in/out) the words read; istat as tboutp.
void tbinpt(int32_t key, int32_t& count, int32_t* words, int32_t& istat);
// Block transfers of ceil(count/512) records from record base+1.
void tbput(const int32_t* buffer, int32_t base, int32_t count, int32_t& istat);
void tbget(int32_t* buffer, int32_t base, int32_t count, int32_t& istat);
// Open the paging file: a private temporary file, removed from its
// directory at once, so that it goes with the process however it ends.
void tbfile();
// Write bank lbank's data words as an item; the key is data word index
// of the bank lkeys (stored there for a new item, lkeys marked modified).
void tbwrit(int32_t lbank, int32_t lkeys, int index);
// Read an item into bank lbank's data words (key 0: zero them).
void tbread(int32_t lbank, int32_t key);
// Provide the key bank and nbuf row buffers of the table in tbcomm word 8.
void tbbuff(int nbuf);
// Spill a table: write back and drop its row buffers and key bank.
void tbdump(int32_t ltab);

// ------------------------------------------------------------ TFS files
// Write table name (16 characters; blank = newest) on an open stream.
void tbwtfs(std::string_view name, int stream);
// Read a TFS file from an open stream into a new table name (left open;
// one of that name is replaced and division 2 collected); errors set the
// statement's error flag and drop the table.
void tbrtfs(std::string_view name, int stream);

// ------------------------------------------------------------ listing
// The table-listing command on the current command bank (refer word 4):
// attribute 1 the table, 2 the quantities listed, 3 those summed.
void tblist();
// The listing itself: table name (16 characters; blank = newest), nlist
// quantities to list and nsum to sum (16-character names each, blanks
// skipped), on the print stream.
void tblprt(const char* name, int nlist, const char* lnames, int nsum, const char* snames);

// ------------------------------------------------------------ "SPECIAL"
// PUSH and ENDPUSH (process 11, subprocesses 7, 8): append a row of the
// current command's set values to the table "SPECIAL"; close it and
// write it when a file name is given.
void aapush();
void aaepush();
