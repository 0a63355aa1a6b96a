// Definition writer: turns banks back into statements of the command
// language, in lines of at most 80 characters continued after "&", so that
// a written file reads back as written. A user sets the output stream
// (svinfo word 1), starts a line, appends pieces and ends the line.
//
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kSvLine = 80;

// svbuff: the line being built.
struct Svbuff {
  char c[kSvLine];
};
// svinfo: w[0] the output stream, w[1] the current column (characters in
// svbuff; 0 an empty line).
inline constexpr int kSvStream = 0;  // word 1 output stream
inline constexpr int kSvCol = 1;     // word 2 characters in svbuff (0 an empty line)
struct Svinfo {
  int32_t w[2];
};
extern Svbuff svbuff;
extern Svinfo svinfo;

// ------------------------------------------------------------ lines
// Start an empty line.
void svbegn();
// Write the line (when not empty) as one record; the line is then empty.
void svdump();
// The same after appending "&": the statement goes on on the next line.
void svcont();

// ------------------------------------------------------------ pieces
// Each piece first ends the line with svcont when it would pass its limit.
// The first n characters of text (limit 77).
void svlitt(std::string_view text, int n);
inline void svlitt(std::string_view text) { svlitt(text, int(text.size())); }
// A name of up to 16 characters, in double quotes when it is not a plain
// name (limit 76).
void svname(std::string_view name);
// An integer (limit 78).
void svint(int32_t i);
// A double in short form: "0.0", 14.0, 0.15E-2, 1.23456789E8 (limit 78).
void svreal(double x);
// The short form of svreal as text.
void svrtxt(double x, char* out, int& len);
// A string in double quotes, its quotes and backslashes doubled; long text
// runs on at column 1 of the next lines without "&".
void svstrg(std::string_view text, int n);

// ------------------------------------------------------------ values
// A variable reference VREF: NAME or NAME[ATTR(i, j, k)].
void svvref(int32_t lvref);
// An expression EXPR in infix form.
void svexpr(int32_t lexpr);
// Value cell `cell` of command bank lbank by attribute type.
void svattr(int32_t lbank, int cell, int type);
// The whole definition statement of a command or element bank.
void svbank(int32_t lbank);
// A parameter definition.
void svparm(int32_t lbank);
// A procedure with its body and its end statement.
void svsubr(int32_t lbank);
// A line or list body "(A,2*(B,C),-D,E(X,Y))" of a BLST bank.
void svlist(int32_t lbank);
// A line, sequence or list definition (lines named "*LIN." are skipped).
void svline(int32_t lbank);
// The member lines and ENDSEQUENCE of a sequence.
void svseq(int32_t lbank);
// A keyword definition in KEYWORD statement form: codes, then one line per
// attribute with its type letter, dimensions and default values.
void svdict(int32_t lkey);

// ------------------------------------------------------------ commands
// SAVE, SAVELINE, HELP and SHOW (process 12, subprocesses 10, 16, 13, 14)
// on the current command; svsnap writes one element with plain numbers.
void svmain();
void svslin();
void svsnap(int32_t lbank);
void svhelp();
void svshow();
// ESAVE (process 20, subprocess 5): the error banks of the ERROR-selected
// positions of the working line as SELECT, EALIGN and EFCOMP commands.
void ersave();
// VALUE (process 11, subprocess 5): each set value of the current command
// on the ECHO stream, its expression and the value it holds.
void aavalu();
