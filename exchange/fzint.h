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

// Control bank "FZ" status word fields (first bit; widths at the call):
//
//   16   15  14-13  12  11  10-8    7    6-4     3-1
//   |b16| S | NEOF |out| in|access|dflag|format|medium|
//
inline constexpr int kFzStMedium = 1;  // 3 bits medium code
inline constexpr int kFzStFormat = 4;  // 3 bits format (0 native, 1 X, 2 D, 3 M, 4 A)
inline constexpr int kFzStDflag = 7;   // data-format flag
inline constexpr int kFzStAccess = 8;  // 3 bits access method
inline constexpr int kFzStIn = 11;     // input permitted (with kFzStOut: 2 direction bits)
inline constexpr int kFzStOut = 12;    // output permitted
inline constexpr int kFzStNeof = 13;   // 2 bits NEOF
inline constexpr int kFzStS = 15;      // option S
inline constexpr int kFzStBit16 = 16;  // bit 16

// Control bank "FZ" data words, IQ(L + k) (status bits and layout in fz.h).
inline constexpr int kFzWord1 = 1;      // byte-stream descriptor, user routine or memory buffer
inline constexpr int kFzAct = 2;        // activity, 0-18
inline constexpr int kFzParOff = 3;     // offset of the record layer's parameter block (0 native)
inline constexpr int kFzLog = 4;        // log level of the file
inline constexpr int kFzLrec = 5;       // LREC: data words per record (native), else record length
inline constexpr int kFzMemBuf = 8;     // memory mode: buffer address
inline constexpr int kFzMemSize = 9;    // memory mode: buffer size, words
inline constexpr int kFzNsysEof = 11;   // system end-of-file marks written or read
inline constexpr int kFzNpkgEof = 12;   // package end-of-file records
inline constexpr int kFzNeor = 13;      // end-of-run records
inline constexpr int kFzNsor = 14;      // start-of-run records
inline constexpr int kFzNpilot = 15;    // pilot records (data structures)
inline constexpr int kFzNfull = 16;     // non-empty data structures
inline constexpr int kFzNempty = 17;    // empty data structures
inline constexpr int kFzNerr = 18;      // errors
inline constexpr int kFzWordsM = 19;    // words moved, millions
inline constexpr int kFzWords = 20;     // words moved, below one million
inline constexpr int kFzNlrec = 21;     // logical records
inline constexpr int kFzNphys = 22;     // physical records
inline constexpr int kFzNstamp = 23;    // stamped physical records
inline constexpr int kFzNconv = 24;     // words with conversion problems
inline constexpr int kFzCode = 26;      // return code of the last fzin (consecutive-error count)
inline constexpr int kFzLrtyp = 27;     // type of the last record read
inline constexpr int kFzNpilotPr = 28;  // pilot count at the last statistics print
inline constexpr int kFzRun = 29;       // current run number
inline constexpr int kFzPend = 30;    // pending event for the next fzin (1 end of file, 2 special)
inline constexpr int kFzRecNo = 31;   // physical record where the last logical record started
inline constexpr int kFzRecOff = 32;  // its offset there
inline constexpr int kFzNrec = 33;    // physical records of the file (record layer)
inline constexpr int kFzEofA = 34;    // carried in the package end-of-file record
inline constexpr int kFzEofB = 35;
inline constexpr int kFzLimM = 37;     // output limit, millions of words (0, 0 none)
inline constexpr int kFzLim = 38;      // output limit, words
inline constexpr int kFzWork = 40;     // record layer's working words from here (non-native)
inline constexpr int kFzSNwtab = 41;   // after option S: NWTAB of the pending structure
inline constexpr int kFzSNwbk = 42;    //   NWBK
inline constexpr int kFzSLentry = 43;  //   LENTRY
inline constexpr int kFzNpad = 44;     // padding words of the output buffer
inline constexpr int kFzUflag = 45;    // flag word for a user routine (1 record started, 2 flushed)
inline constexpr int kFzContEnd = 46;  // end of the continued logical record (input)
inline constexpr int kFzSJump = 47;    // the S structure was jumped (direct access)
inline constexpr int kFzUhv =
    50;  // length, then the user header's characteristic or special record
inline constexpr int kFzSeg = 68;   // length, then the segment table of the pending structure
inline constexpr int kFzTab = 130;  // length, then the bank table part found in the pilot

// Record layer's parameter block in the control bank, IQ(L + IQ(L + kFzParOff) + k):
// working words in front of it, the block from word 0, the physical-record
// buffer from word kPbBuf.
inline constexpr int kPbPrepared = -7;  // the buffer is prepared for the next record
inline constexpr int kPbFastLeft = -6;  // fast records still to write or read (0: next one stamped)
inline constexpr int kPbAnnounce =
    -5;  // output: fast records announced; input: sequence number expected next
inline constexpr int kPbStamped = -4;  // the buffer is a stamped record
inline constexpr int kPbLeft = -3;     // words of the current logical record still to come
inline constexpr int kPbPos = -2;      // position in the physical record, words from its first
inline constexpr int kPbFilled = -1;   // the buffer holds words to write
inline constexpr int kPbLrec = 0;      // LREC, the physical record length
inline constexpr int kPbNw = 1;        // words per record handed to the medium
inline constexpr int kPbBufOff = 2;    // buffer offset (7)
inline constexpr int kPbInOff = 3;     // input offset (0)
inline constexpr int kPbOutOff = 4;    // output offset (0, or 128 for "A" with "O")
inline constexpr int kPbBuf = 8;       // first word of the buffer (kPbNw + the offset 7)

// Physical-record header, words of the buffer (stamped records).
inline constexpr int kBhStamp = 0;  // words 0-3 the stamp
inline constexpr int kBhLen = 4;    // record length; bit 32 end of file, bits 31, 30 flags
inline constexpr int kBhSeq = 5;    // sequence number (stamped records of the file)
inline constexpr int kBhFirst = 6;  // offset of the first logical record starting here
inline constexpr int kBhFast = 7;   // fast records following
inline constexpr int kBhWords = 8;

// Text bank at link 2 of the control bank, LQ(L - kFzLnText); its words IQ(LT + k).
inline constexpr int kFzLnText = 2;
inline constexpr int kFzTxtLen = 1;  // text length, words
inline constexpr int kFzTxt = 5;     // first text word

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
