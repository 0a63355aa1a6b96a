// The stream table: every file opened by name and the fixed streams opened
// at start-up, with their names, code letters and states.
//
// A stream number is the record-I/O unit (platform/fio.h) of its file.
// Streams 1-20 are fixed units the program opens itself (5 standard input,
// 6 standard output, 11 "dict", 14 "print"); streams 21-50 are handed out
// by name by flopen. The four code letters are access ("S" sequential,
// "D" direct), direction ("R", "W"; blank while not open), form ("F"
// formatted, "U" unformatted) and disposition ("D" kept, "S" scratch).
// The codes in use are "SRFD", "SWFD", "SRUD" and "SWUD".
//
// Error flags: flopen, flclos and fldele set the flag they get to 0 on
// entry and to 1 on failure; callers pass the statement's error flag.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/tb.h"  // the start-up calls tbinit beside flinit

// ------------------------------------------------------------ records
// Closed-orbit guess (x, px, y, py, t, pt) and convergence tolerance: the
// closed-orbit search reads it, POOLDUMP and POOLLOAD keep it.
struct Coesti {
  double orbit[6];
  double tol = 1.0e-6;
};
extern Coesti coesti;

// ------------------------------------------------------------ routines
// Start the table: streams 1-50 nameless and free (state -1), every code
// letter blank; 5 "standard input" and 6 "standard output" open (state 1);
// zunit standard input 5, standard output 6.
void flinit();
// The store dump and load commands (attribute 1 the file, default "pooldump").
// The dump keeps the closed-orbit guess (below) beside the store.
void fldump();
void flload();
// Open the file name (its declared length is the compared length) with
// the four-letter code; reclen in words for direct access; reserved is not
// read. stream (out) the stream 21-50 used or found; ierr (out) 1 on a
// full table, a code clash, a stream open in the other direction or a
// failed open (each reported as an error).
void flopen(std::string_view name, std::string_view code, int reclen, int reserved, int32_t& stream,
            int32_t& ierr);
// Open the fixed stream number as a sequential formatted text file for
// reading ("R") or writing ("W") and record it; no message, ierr 1 on
// failure.
void fltext(std::string_view name, std::string_view direction, int reserved, int stream,
            int32_t& ierr);
// Mark a fixed stream opened by fltext as closed once its owner has closed
// it (the main program closes "dict" itself).
void fltclo(int stream);
// Close a stream of 21-50, keeping its file; warnings for fixed, closed or
// unknown streams; ierr 1 when the close fails.
void flclos(int stream, int32_t& ierr);
// Close a stream of 21-50 and delete its file; ierr 1 when that fails.
void fldele(int stream, int32_t& ierr);
// The stored file name of a stream into name (len characters, blank
// padded); blank when the stream is free.
void flname(int stream, char* name, int len);
// True while stream is open on the file name: a command that names an
// open file is handed its stream and may close it at its end.
bool flheld(int stream, std::string_view name);
// Copy a default file name into a name variable of len characters.
void flnset(std::string_view dflt, char* name, int len);
// Prepare a name for opening: fixed (80 characters out) the name blank
// padded, len (out) its declared length, ierr (out) cleared.
void flnfix(std::string_view name, std::string_view code, char* fixed, int32_t& len, int32_t& ierr);
// Open the unit stream on the 80-character name as the code says; reclen
// in words for direct access. ierr (out) 1 when the open fails.
void flsyst(const char* name, std::string_view code, int reclen, int reserved, int stream,
            int32_t& ierr);
// End streams 21-50: scratch ones deleted, open kept ones closed.
void flend();
// List the known streams on the echo stream.
void fltell();
// ------------------------------------------------------------ file commands
// The file-command process (process code 12): by subprocess code.
void flmain(int ipr, int isp);
// CALL (code 1) and RETURN (any other code) of command files; the rest of
// the input line after the statement is dropped (warned when it holds text).
void flcall(int code);
// Stream assignment: attributes 1-3 of the current command reroute the
// input, echo and print streams ("TERM" is standard output).
void flassi();
// The shell command: attribute 1 (512 characters, the previous command when
// omitted) runs through the system's command interpreter.
void flcsys();
// Table write and read: attribute 1 the table (default "TWISS"), 2 the file
// (default the table name).
void flwtfs();
void flrtfs();
// Parameter file: mode 1 sets, 2 adds factor x value to global parameters
// and real attributes of named objects from the rows of a TFS file.
void flxcit(int mode);
// MAKESEQ (file command 18): a SEQUENCE from the range in use of the
// working line.
void flseq();

// ------------------------------------------------------------ records
inline constexpr int kFlStreams = 50;    // highest stream number
inline constexpr int kFlFirstFree = 21;  // first stream handed out by name
inline constexpr int kFlName = 80;       // characters of a stored file name

// fltabc: name of stream k, then its code letters (index 0 is never used).
struct Fltabc {
  char name[kFlStreams + 1][kFlName];
  char access[kFlStreams + 1];
  char direction[kFlStreams + 1];
  char form[kFlStreams + 1];
  char disposition[kFlStreams + 1];
};
extern Fltabc fltabc;

// fltabi: state of stream k: -1 free, 0 known and closed, 1 open.
struct Fltabi {
  int32_t state[kFlStreams + 1];
};
extern Fltabi fltabi;

// fllink ("/FLLINK/", 2 reference links, counted from 0): 0 the temporary
// table of the parameter-file commands, 1 its current row.
inline constexpr int kFlTemp = 0, kFlRow = 1;
extern LinkArea fllink;
