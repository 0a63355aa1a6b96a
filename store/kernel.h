// Kernel library: word and character utilities, bit fields, option letters,
// sorting, call by stored address, system services (date, CPU clock,
// terminal test, shell command, byte-stream files, unformatted record
// reads, abnormal end, next-event re-entry) and the kernel's random numbers
// and special functions.
//
// Conventions: word vectors are passed as pointers to their first word and
// counted in 32-bit words (a double is two words); positions given as
// arguments (j1, j2, jl, jr, bit numbers) count from 1, as the callers do.
// Text words hold four characters, the first in the lowest-addressed byte.
#pragma once

#include <complex>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/config.h"

// ------------------------------------------------------------ shared records
// Secondary results of cleft, csetdi, datime and xinbs: word k is w[k-1].
struct Slate {
  int32_t w[40];
};
extern Slate slate;

// ------------------------------------------------------------ word vectors
// target(i) = source(i), i = 1..n in increasing order.
void ucopy(const void* source, void* target, int n);
// The same copy, correct for overlapping areas in either direction.
void ucopy2(const void* source, void* target, int n);
// target(n+1-i) = source(i).
void ucopiv(const void* source, void* target, int n);
// vector(j1..j2) = 0; nothing when j2 < j1.
void uzero(void* vector, int j1, int j2);
// vector(1..n) = 0.
void vzero(void* vector, int n);
// vector(1..n) = value.
void vfill(void* vector, int n, int32_t value);
// vector(1..n) = the blank word.
void vblank(void* vector, int n);
// Reverse the byte order of each of n words in place / while copying.
void vxinvb(void* vector, int n);
void vxinvc(const void* source, void* target, int n);
// Index (from 1) of the first word equal to word; 0 when none.
int iucomp(int32_t word, const void* vector, int n);
// Length of the first run of >= minimum equal words in vector(jl..jr); its
// first index in start; 0 and start = jr + 1 when there is none.
int iusame(const void* vector, int jl, int jr, int minimum, int& start);

// ------------------------------------------------------------ characters
// Pack n characters into text words, k per word (k > 4 counts as 4),
// blank-filled. A bad count ends the run through abend.
void uctoh(const char* chars, void* words, int k, int n);
void uctoh1(const char* chars, void* words, int n);
// Unpack n characters from text words of k characters each.
void uhtoc(const void* words, int k, char* chars, int n);
// n one-character words to a string (the first byte of each word).
void uh1toc(const void* words, char* chars, int n);
// Spread n characters of packed text words into one word each.
void ublow(const void* words, void* out, int n);
// code(j) = the first character of word j as 0..255.
void izhnum(const void* words, void* codes, int n);
// Lower-case A-Z in place.
void cutol(char* s, int len);
// Remove blanks from s(jl..jr) (1-based); slate words 1, 2 as documented.
void cleft(char* s, int jl, int jr);
// Decimal digits of value right-justified to end at s(jr); slate words 1-4.
void csetdi(int32_t value, char* s, int jl, int jr);

// ------------------------------------------------------------ bit fields
int32_t jbit(int32_t word, int j);
int32_t jbyt(int32_t word, int j, int nb);
void sbit(int32_t value, int32_t& word, int j);
void sbit0(int32_t& word, int j);
int32_t sbit1(int32_t& word, int j);
void sbyt(int32_t value, int32_t& word, int j, int nb);
// Bits 24-32 as a number, 511 read as 0.
int32_t iumode(int32_t word);

// ------------------------------------------------------------ options, sorting
// flags[j] = 1 when letter j of letters occurs in options, else 0.
void uoptc(std::string_view options, std::string_view letters, int32_t* flags);
// Sort the index vector over the keys: mode > 0 real keys, < 0 integer keys,
// 0 text keys (icmpch); direction != 0 reverses; initialise == 0 sets
// index(i) = i first. Index entries count from 1.
void sortzv(const void* keys, int32_t* index, int n, int mode, int direction, int initialise);
void sorttf(const float* keys, int32_t* index, int n);
void sortti(const int32_t* keys, int32_t* index, int n);
void sorttc(const int32_t* keys, int32_t* index, int n);
// Unsigned comparison of two words: -1, 0, 1.
int icmpch(int32_t a, int32_t b);

// ------------------------------------------------------------ addresses
// Word address of a variable (byte address / 4).
intptr_t locf(const void* variable);
// Call by stored address.
using KRoutine = void (*)();
// tarsub: the routine kept by jumpst for the jumpx calls.
extern KRoutine tarsub;
intptr_t jumpad(KRoutine routine);
void jumpst(intptr_t number);
int32_t jumpx0();
int32_t jumpx1(void* a1);
int32_t jumpx2(void* a1, void* a2);
int32_t jumpx3(void* a1, void* a2, void* a3);
int32_t jumpx4(void* a1, void* a2, void* a3, void* a4);

// ------------------------------------------------------------ system services
// Local date "dd/mm/yy" and time "hh.mm.ss" (8 characters each, no NUL).
void datimh(char* date, char* time);
// The same two fields from a given broken-down time.
void datimh_format(const std::tm& t, char* date, char* time);
// Date as yymmdd and time as hhmm; year..second in slate words 1-6.
void datime(int32_t& date, int32_t& time);
// CPU clock: start with a limit (seconds); used, left, and since last call.
void timest(float limit);
void timex(float& seconds);
void timel(float& seconds);
void timed(float& seconds);
// True when standard input is a terminal.
bool intrac();
// Run a command through the shell (trailing blanks removed); its wait
// status, -1 when no shell could be started. Flushes every output unit
// first; when standard input is not a terminal the command reads /dev/null.
int systemf(std::string_view command);
int systei(const char* command, int length);
// The job name: the text words of "NotBatch".
void jobnam(int32_t* name);

// Byte-stream files. A failed open gives descriptor -1 and status -1 or the
// system error number; positions are 64-bit.
void cfopen(int32_t& descriptor, int medium, int record_words, std::string_view mode,
            int buffer_words, std::string_view name, int32_t& status);
void cfget(int32_t descriptor, int medium, int words_wanted, int32_t& words_read, void* buffer,
           int32_t& status);
void cfput(int32_t descriptor, int medium, int nwords, const void* buffer, int32_t& status);
void cfseek(int32_t descriptor, int medium, int record_words, int64_t record, int32_t& status);
void cfrew(int32_t descriptor, int medium);
void cfweof(int32_t descriptor, int medium, int32_t& status);
void cfclos(int32_t descriptor, int medium);

// Unformatted record reads from a record-I/O unit.
void xinbf(int unit, void* buffer, int32_t& n);
void xinbs(int unit, void* buffer, int nb, void* x, int32_t& n);

// Kernel version lines.
void quorgt(int unit);
void gshowf(int unit);

// Abnormal end: flush our output, exit status 7.
[[noreturn]] void abend();
// Next-event re-entry point and the program's (empty) next-event routine.
void qnexte();
void qnext();
void umlog(std::string_view name, std::string_view tag);

// ------------------------------------------------------------ random numbers, special functions
extern uint32_t mcgn;  // seed of rndm, 12345 at start
// Uniform in (0, 1).
float rndm(float dummy = 0.0f);
// Two standard normal numbers.
void rannor(float& a, float& b);
// Poisson-distributed n; flag 1 when the mean is not positive.
void poissn(float mean, int32_t& n, int32_t& flag);
void poiset(float amu);
// w(z) = exp(-z^2) erfc(-iz).
std::complex<double> wwerf(std::complex<double> z);
// In-place radix-2 FFT of 2^|m| complex values stored as (re, im) float pairs;
// the sign of the exponent is the sign of m; m = 0 does nothing.
void cfft(float* a, int m);
