// Exchange files of the store: declaration and control (fzfile, fzloc,
// fzmach, fzendo, fzendi, fzficr), writing a data structure (fzout, fzotab,
// fzoffn, fzon1..fzon6, fzotxt), reading one (fzin, fziffn, fzimtb, fzirel,
// fzilin, fzidia), and the store dump and load of the whole structure below
// the root (fzdump, fzload, fzcheck).
//
// Native mode: one logical record is one unformatted record of the record
// I/O facility (platform/fio.h), which frames it with a 4-byte byte count
// before and after. The exchange formats "X" (sequential), "D" (direct
// access), "M" (memory buffer) and "A" (alphanumeric lines) pack logical
// records into stamped physical records (fzx.cpp, fza.cpp), carried by a
// record-I/O unit, a byte-stream descriptor ("K", "L"), a user routine
// ("C", fzuser) or the caller's memory buffer ("M", fzmemb).
//
// Logical record (words):   1 NWRL  2 LRTYP  3..NWRL+2 data
// Pilot data words:         1 12345.0  2 version x 10000  3 kind  4 0
//                           5 NWTXT  6 NWSEG  7 NWTAB  8 NWBK  9 LENTRY
//                           10 NUH + NIOCH, then IOCH, user header,
//                           segment table, text, bank table
//
// Control bank "FZ  " (one per declared unit, system division, numeric ID
// the unit; link 1 structural, link 2 the optional text bank):
//   status bits  1-3 medium  4-6 format  7 data-format flag  8-10 access
//                11 input  12 output  13-14 NEOF  15 option S  16 bit 16
//   data words   1 descriptor  2 activity  3 parameter offset  4 log level
//                5 LREC  11-24 counters  26 last fzin code  27 last LRTYP
//                29 run  30 pending event  31-32 record/offset  41-43 S
//                47 the S structure was jumped (direct access)
//                50.. characteristic or saved special record
//                68.. segment table  130.. bank table part of the pilot
#pragma once

#include <cstdint>
#include <string_view>

// ------------------------------------------------------------ control
// Declare unit lun as an exchange file with record length lrec and options
// "0123MCADT*KLYFXNSUIORPQ". IQUEST(1) 0, or with "P" 1 already declared,
// 2 invalid unit, 4 byte-stream mode without descriptor; fatal otherwise.
void fzfile(int lun, int lrec, std::string_view options);
// Find the control bank of lun and load its state (mode 0 look, 1 input,
// 2 output, negative: silent query). Returns the bank address, 0 when not
// found (IQUEST(1) then 1 for the silent forms).
int32_t fzloc(int lun, int mode);
// Rewind (mode 0, 1) or close (2) the unit of the file located last.
void fzmach(int mode);
// End an output / input file ("TNCIORUXKQ0123"); lun 0: every file.
void fzendo(int lun, std::string_view options);
void fzendi(int lun, std::string_view options);
// Decode (mode 0) the options of fzfile into fzcf, or re-encode (mode 1)
// them into text (12 characters and the NEOF digit).
void fzficr(int mode, std::string_view options, char* text);

// ------------------------------------------------------------ output
// Write the data structure at lentry of division ixdiv (ievent 0 or 1), or
// a special event (ievent < 0 start of run, 13 flush, 14 end of run, 15 end
// of file, 16 end of data). Options "DISZMLNP". IQUEST(1) 0 done, 1 output
// limit reached, -1 write after end of data refused, -2 failure. Option P
// returns a failure instead of reporting it fatally: a bad bank table
// (its condition in IQUEST(2)), a memory buffer too small (14), a native
// record the system did not take (19, the record I/O status in IQUEST(3));
// the unit then takes no further records, also without P.
void fzout(int lun, int ixdiv, int32_t lentry, int ievent, std::string_view options, int ioch,
           int nuh, const int32_t* uhead);
// Bank table of the structure named by fzcx into the work table.
void fzotab();
// Native formatter: writes by the output state's LRTYP.
void fzoffn(const int32_t* uhead);
// One native logical record from k vectors (NWRL = the sum of the lengths).
void fzon1(const int32_t* v1, int n1);
void fzon2(const int32_t* v1, int n1, const int32_t* v2, int n2);
void fzon3(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3);
void fzon4(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4);
void fzon5(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4, const int32_t* v5, int n5);
void fzon6(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4, const int32_t* v5, int n5, const int32_t* v6, int n6);
// Text size of the text bank at link 2 of the output control bank.
void fzotxt();

// ------------------------------------------------------------ input
// Read the next data structure into division ixdiv (0: division 2) and
// attach it at lsup with jbias (1: lsup is the LQ index of a link word; 2:
// stand-alone, lsup receives the entry). nuh: capacity in, words out.
// Options "ERSATDFGH234". IQUEST(1) 0 read, 1-6 events, negative faults.
void fzin(int lun, int ixdiv, int32_t& lsup, int jbias, std::string_view options, int& nuh,
          int32_t* uhead);
// Native reader: 1 next pilot or special record, 2 bank table, 3 material.
void fziffn(int mode);
void fzimtb();
void fzirel();
// Chain the banks read without a table; the entry in IQUEST(1).
void fzilin();
void fzidia();

// ------------------------------------------------------------ exchange mode
// Exchange formatter: writes by the output state's LRTYP (-1 flush, 0 bank
// material, 1 special record, 2 or 3 pilot) through the record layer.
void fzoffx(const int32_t* uhead);
// Exchange reader: 1 next pilot or special record, 2 bank table, 3 material.
void fziffx(int mode);
// Record layer, output: act on the LRTYP word (> 0 start a logical record
// of NWRL words, 0 record complete, -1 flush, 9 end of file, < -1 system
// end-of-file marks); append words; write end-file marks.
void fzorec();
void fzotrn(const int32_t* words, int n);
void fzophr();
// Record layer, input: next logical record into fzci (NWRL, LRTYP; flag -1
// continues the current one); take n words of it (words null: skip them);
// read one physical record. IQUEST(1) 0, 1 end of file, else an error code.
void fzirec(int flag);
void fzitrn(int32_t* words, int n);
// Physical readers (sequential, direct access, memory, alphanumeric): the
// next block into the layer's buffer; IQUEST(1) 0, 1 end of data, or the
// error code.
void fziphr();
void fziphd();
void fziphm();
void fzipha();
// Check the 8-word block header (mode 0 input file, else output file):
// flag > 0 a silent test, IQUEST(1) 1 valid and of the file's length, else
// 0; flag <= 0: IQUEST(1) 0 valid, 3 valid but another length (input), 1
// not valid (dumped as error 201 unless flag is -1). Copies it to fzhci.
void fzichh(int mode, const int32_t* header, int flag);
// Print the first n words of a block (16 below file log level 4).
void fzidum(const int32_t* block, int n);
// Adopt the length of the block header in fzhci as the input file's LREC
// (mode 0 always, 1 only for a block opening with a start of run):
// IQUEST(1) 0 adopted, 1 not, 2 the header's length exceeds LREC.
void fziprl(int mode);

// ------------------------------------------------------------ alphanumeric
// Encode the n words of one physical record (stamped: its four stamp words
// left out; fast != 0 a fast record) as 80-column lines on the formatted
// unit lun. A write error is fatal.
void fzoasc(int lun, const int32_t* words, int n, int fast);
// Analyse n words into types, type characters and repeats.
void fzoapk(const int32_t* words, int n);
// Write the line being built (last: the record's last line).
void fzoaln(bool last);
// Read and decode the next record of n words from lun into words (words
// 1-4 of a stamped record are left to the caller); skip != 0 passes a fast
// record over undecoded. IQUEST(1) 0, < 0 end of file, 7 a decoding error
// (its code 310-320 in IQUEST(12)), else the read status; IQUEST(92) 7 for
// a fast record, 0 for a stamped one.
void fziasc(int lun, int32_t* words, int n, int skip);
// Read the next line of lun (a line read ahead comes first): 0, < 0 end
// of file, else the read status.
int fzialn(int lun);

// ------------------------------------------------------------ media
// Connect the caller's memory buffer of size words to the "M" file lun
// (null disconnects). Each fzout writes from its first word, each pilot
// hunt of fzin reads from it. IQUEST(1) 0, 1 not a memory file.
void fzmemb(int lun, int32_t* buffer, int32_t size);
// Connect the user routine of the "C" file lun (null disconnects). It is
// called with the physical record's buffer and an action code (1 write,
// 0 read) and IQUEST(1) unit, (2) words, (3) flag word (write; on read 1
// while a pilot is hunted), (4) record number (direct access, else 0),
// (5) medium code - 4; on return IQUEST(1) < 0 end of file, > 0 an error,
// IQUEST(2) the words read. IQUEST(1) 0, 1 not a "C" file.
using FzRoutine = int32_t (*)(int32_t* buffer, int32_t* code);
void fzuser(int lun, FzRoutine routine);

// ------------------------------------------------------------ dump and load
// Store dump: stamp the root bank (word 2 the real 100.0, words 3-4 the
// 8-character version, words 5-18 the 7 doubles of coest) and write the
// root structure of division 2 to the opened unformatted unit lun, then end
// the file. Returns 0, or the fzout code: -2 with IQUEST(2) 19 when the
// system refused a record (the unit's fio error says why). The unit is
// no exchange file afterwards either way; the caller closes it.
int fzdump(int lun, std::string_view version, const double* coest);
// Store load: read the structure into fresh space of division 2 and check
// it whole; only then drop everything else in division 2 and put the new
// root into the root link. Returns 0 loaded, or the fzin code (< 0, or an
// event > 0) with the previous structure untouched. check out: 0 good,
// 1 wrong floating-point check value, 2 other major version (first four
// characters), 3 other minor version; filever receives the file's 8
// characters, coest the 7 doubles of words 5-18 (when loaded).
// accept, when given, judges the structure read (its entry bank) before
// anything is replaced; false refuses it like damaged data (-3).
int fzload(int lun, std::string_view version, double* coest, int& check, char* filever,
           bool (*accept)(int32_t entry) = nullptr);
// Store dump check: read the structure of the opened unit lun and judge it
// as fzload would (same reader, same checks, same accept), then give its
// words back. Returns 0 when fzload would take it, else the code fzload
// would return; the structure in the store stays as it was.
int fzcheck(int lun, bool (*accept)(int32_t entry) = nullptr);

// ------------------------------------------------------------ shared records
// Option flags and decoded state of the last fzfile / fzloc call.
struct Fzcf {
  int32_t lun, status, medium, format, dflag, access, bit16, word1, activity, paroff, log, lrec;
  int32_t opt[23];  // one per letter of "0123MCADT*KLYFXNSUIORPQ" (-1 implied)
  int32_t ndrop;    // options dropped as incompatible
  int32_t neof;     // lowest digit given, -1 none
};
extern Fzcf fzcf;

// quest words of the exchange-file calls (IQUEST(k); word 1 the code, kQuCode).
inline constexpr int kQuFzRec = 5;  // fzin, fzout: physical record where the logical record started
inline constexpr int kQuFzOff = 6;  //   and its offset there
inline constexpr int kQuFzEvent = 11;  // fzin: the event read
inline constexpr int kQuFzKind = 12;   //   the pilot's kind word
inline constexpr int kQuFzEntry = 13;  //   the entry bank read
inline constexpr int kQuFzNwbk = 14;   //   NWBK, words of bank material
inline constexpr int kQuFzNuh = 20;    //   user header characteristic length (words from 21)
// Request to the user routine of a "C" file (fzuser), IQUEST(k).
inline constexpr int kQuUsUnit = 1;    // unit
inline constexpr int kQuUsWords = 2;   // words of the record
inline constexpr int kQuUsFlag = 3;    // flag word (write); 1 while a pilot is hunted (read)
inline constexpr int kQuUsRec = 4;     // record number (direct access, else 0)
inline constexpr int kQuUsMedium = 5;  // medium code - 4

// Pilot data words as held in Fzcx::pilot and Fzci::pilot (index = word - 1).
inline constexpr int kPiCheck = 0;    // word 1  the real 12345.0 (run word of a special record)
inline constexpr int kPiVersion = 1;  // word 2  package version x 10000
inline constexpr int kPiKind = 2;     // word 3  kind
inline constexpr int kPiSpare = 3;    // word 4  0
inline constexpr int kPiNwtxt = 4;    // word 5  NWTXT, text words
inline constexpr int kPiNwseg = 5;    // word 6  NWSEG, segment table words
inline constexpr int kPiNwtab = 6;    // word 7  NWTAB, bank table words
inline constexpr int kPiNwbk = 7;     // word 8  NWBK, bank material words
inline constexpr int kPiLentry = 8;   // word 9  LENTRY, entry address
inline constexpr int kPiNuh = 9;      // word 10 NUH + NIOCH, user header and its characteristic
inline constexpr int kPiWords = 10;

// Output state of the current output file.
struct Fzcx {
  int32_t lunx;  // unit last located for output (0: look up)
  int32_t lun, ixdiv, ievent;
  int32_t status, medium, format, dflag, access, bit16, word1, activity, paroff, log, lrec;
  int32_t optd, opti, opts, optz, optm, optl, optn, optp;
  int32_t nwrl, lrtyp;
  int32_t pilot[kPiWords];
  int32_t ioch[16];
  int32_t nuh, nioch, inrun;
  int32_t lentry;
  int32_t nwseg, nwtab, nwbk;
};
extern Fzcx fzcx;

// Input state of the current input file.
struct Fzci {
  int32_t luni;
  int32_t lun, ixdiv;
  int32_t status, medium, format, dflag, access, bit16, word1, activity, paroff, log, lrec;
  int32_t opte, optr, opts, opta, optt, optd, optf, optg, opth;
  int32_t level;  // read level 0-4
  int32_t lrtyp, nwrl;
  int32_t pilot[kPiWords];
  int32_t ioch[16];
  int32_t nuhmax, nuh;
  int32_t event;  // 1 pilot type 2, 0 type 3
  int32_t nwseg, nwtab, nwbk, lentry;
  int32_t state;          // reader status
  int32_t code, ndet;     // error code, detail words in IQUEST(14..)
  int64_t words;          // words moved during the call
  int32_t nlrec;          // logical records during the call
  int32_t entry;          // new entry address
  int32_t div, reserved;  // division and words taken by fzimtb
  int32_t area;           // first word of the reserved area
};
extern Fzci fzci;

// Header words of the last physical record checked by fzichh.
struct Fzhci {
  int32_t w[8];
  int32_t seq, offset, nfast, flags, length;
};
extern Fzhci fzhci;

// Left by the end routines: unit, status word, data words 1-40.
struct Fzstat {
  int32_t lun, status;
  int32_t data[40];
};
extern Fzstat fzstat;

// Segment table: count, per segment its division's two name words and
// its word count; selection words (T / D of fzin) and the unit selected for.
struct Fzcseg {
  int32_t nseg;
  int32_t name[20][2];
  int32_t count[20];
  int32_t select[20];
  int32_t lunsel;
};
extern Fzcseg fzcseg;
