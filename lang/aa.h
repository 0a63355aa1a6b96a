// Control of the command language: start-up and end of run, the command
// loop, command banks and their execution, messages, page heads, user hooks.
//
// Shared records of the run (words counted from 0): status, optlog, optint,
// optflt, header, message (zunit and wstack are the store's); the link
// areas refer ("/REFER/") and aalink ("/AALINK/") live in the store's arena.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/mz.h"

// ------------------------------------------------------------ records
// status: statement and run state.
inline constexpr int kStErr = 0;      // error flag of the current statement
inline constexpr int kStScan = 1;     // scanning mode
inline constexpr int kStWarn = 2;     // warning count
inline constexpr int kStFail = 3;     // error count
inline constexpr int kStMode = 4;     // process code of the open multi-command mode
inline constexpr int kStGraph = 5;    // graphics opened
inline constexpr int kStInitial = 6;  // the last optics run started from given initial values
inline constexpr int kStStabX = 8, kStStabY = 9, kStStabL = 10;  // motion stable in x, y, t
inline constexpr int kStStale = 12;   // cached maps of the main line stale
inline constexpr int kStPrompt = 13;  // prompt for interactive input
struct Status {
  int32_t w[20];
};
extern Status status;

// optlog: logical options.
inline constexpr int kOptDebug = 0, kOptDouble = 1, kOptEcho = 2, kOptInter = 3, kOptTrace = 4,
                     kOptVerify = 5, kOptWarn = 6, kOptInfo = 7, kOptSymplec = 8, kOptRbarc = 9,
                     kOptKeepGuess = 19, kOptReset = 20, kOptList = 21;
// The two unnamed switches: the running energy is carried in optic1 (word
// 36) instead of taken from the beam; the beam-beam kick acts on the orbit.
inline constexpr int kOptCavEnergy = 10, kOptBbKick = 11;
struct Optlog {
  bool w[22];
};
extern Optlog optlog;
// optint: dump levels COMMAND, DEFINE, EXPRESS, KEYWORD, LINE.
inline constexpr int kDumpCommand = 0, kDumpDefine = 1, kDumpExpress = 2, kDumpKeyword = 3,
                     kDumpLine = 4;
struct Optint {
  int32_t w[5];
};
extern Optint optint;
inline constexpr int kOfCofact = 0;  // COFACT, the orbit factor
struct Optflt {
  double w[1];
};
extern Optflt optflt;

// zunit and its word names kZu*: store/mz.h.

// header: 1-80 title, 81-88 date, 89-96 time, 97-104 version, 105-120 system
// (character offsets from 0 below).
inline constexpr int kHdTitle = 0;     // 80 characters
inline constexpr int kHdDate = 80;     // 8 characters
inline constexpr int kHdTime = 88;     // 8 characters
inline constexpr int kHdVersion = 96;  // 8 characters
inline constexpr int kHdSystem = 104;  // 16 characters
struct Header {
  char c[120];
};
extern Header header;

// message: lines that callers build for the message routines.
struct Message {
  char l[8][120];
};
extern Message message;

// ------------------------------------------------------------ start and end
// Read the next statement and decode its head (label, keyword, formal list).
void aaread(char* label, char* keyword, int& ifs, int& ife);
void zend();
[[noreturn]] void zabend();
void ztelus();
// End the process with an exit status after flushing every unit: 0 normal
// end, 2 start-up failure, 7 full store or fatal error, or a listing (the
// echo or print stream) that could not be written whole.
[[noreturn]] void zoqstop(int code);
// A listing file closed before the end failed to write (zoqstop then ends
// the run with status 7).
void zlost();
void spmain(int ipr, int isp);
inline constexpr int kDictUnit = 11;   // the dictionary stream
inline constexpr int kPrintUnit = 14;  // the PRINT stream at start

// ------------------------------------------------------------ messages
// lines: n texts of len characters each (callers use 120).
void aafail(std::string_view rout, int n, const char* lines, int len = 120);
void aawarn(std::string_view rout, int n, const char* lines, int len = 120);
void aainfo(std::string_view rout, int n, const char* lines, int len = 120);
void aafail(std::string_view rout, std::string_view text);
void aawarn(std::string_view rout, std::string_view text);
void aainfo(std::string_view rout, std::string_view text);
// Range records of the used line, filled by utbeam (model/) and read by
// the page heads (prhead): rngint 0 first, 1 last position, 2
// superperiods; rnglog 0 symmetry; rngchr 1-16 line name, 17-56 range.
inline constexpr int kRiFirst = 0;  // word 1 first position of the range
inline constexpr int kRiLast = 1;   // word 2 last position
inline constexpr int kRiSuper = 2;  // word 3 superperiods
inline constexpr int kRlSymm = 0;   // rnglog word 1 symmetry flag
struct Rngint {
  int32_t w[3];
};
struct Rnglog {
  bool w[1];
};
inline constexpr int kRcName = 0;    // rngchr characters 1-16 line name
inline constexpr int kRcRange = 16;  // rngchr characters 17-56 range text
struct Rngchr {
  char c[56];
};
extern Rngint rngint;
extern Rnglog rnglog;
extern Rngchr rngchr;
void prpage(int stream);
void prline(int stream);
void prhead(std::string_view command, std::string_view title, double deltap, int mode, int& nline,
            int page);

// ------------------------------------------------------------ command bank words
// Data words of a command bank of n values (IQ(l + w), w counted from 1):
//
//   word  1    2        3       4        5           6   7j..7j+6
//        +----+--------+-------+--------+-----------+---+----------------+
//        | 82 | dir no | line  | process| subprocess| n | cell of value j|
//        +----+--------+-------+--------+-----------+---+----------------+
//   cell  +0   +1         +2            +3..+6
//        +----+----------+-------------+--------------------------------+
//        | 18 | type code| 69 / 68 / 66| name, real (2 words) or integer|
//        +----+----------+-------------+--------------------------------+
// Link -j holds the sub-bank of value j. Every bank made from a keyword
// (elements, parameters, lines, sequences) has this head.
inline constexpr int kCmCtl = 1;      // word 1  control word 82 (five integers follow)
inline constexpr int kCmDir = 2;      // word 2  directory number of the bank's name
inline constexpr int kCmLine = 3;     // word 3  definition line (input line number)
inline constexpr int kCmProc = 4;     // word 4  process code
inline constexpr int kCmSub = 5;      // word 5  subprocess code
inline constexpr int kCmNval = 6;     // word 6  number of values n
inline constexpr int kCmCell = 7;     // words per cell; cell of value j at word 7j
inline constexpr int kCmCellCtl = 0;  // word 7j    18 (one integer follows)
inline constexpr int kCmType = 1;     // word 7j+1  type code: 10 x attribute type + state
inline constexpr int kCmValCtl = 2;   // word 7j+2  69 name, 68 real, 66 other types
inline constexpr int kCmVal = 3;      // words 7j+3..7j+6  the value
// Whether value j of command bank l was given: the bank exists, has a value
// j and the state digit of its type code is not 0.
inline bool cmgiven(int32_t l, int j) {
  return l != 0 && j >= 1 && j <= IQ(l + kCmNval) && IQ(l + kCmCell * j + kCmType) % 10 != 0;
}
// An element bank (process code 5) has three links after its n values.
inline constexpr int kElTmap = 1;   // link -(n+1) stored TRANSPORT map (a lump's, or a cached map)
inline constexpr int kElLmap = 2;   // link -(n+2) stored Lie map (a lump's, or a cached map)
inline constexpr int kElClass = 3;  // link -(n+3) the element class (reference)
// ------------------------------------------------------------ element classes
// The class of an element bank is its subprocess code (word kCmSub).
// ORDER ELEMENT-CLASSES: dict's element keywords (PR=5, SP the class), this
// enum, kElClassInfo below and the dispatches naming a class agree.
enum ElClass : int32_t {
  kEcDrift = 1,
  kEcRbend = 2,
  kEcSbend = 3,
  kEcMatrix = 4,
  kEcQuadrupole = 5,
  kEcSextupole = 6,
  kEcOctupole = 7,
  kEcMultipole = 8,
  kEcSolenoid = 9,
  kEcRfcavity = 10,
  kEcElseparator = 11,
  kEcSrot = 12,
  kEcYrot = 13,
  kEcHkicker = 14,
  kEcKicker = 15,
  kEcVkicker = 16,
  kEcHmonitor = 17,
  kEcMonitor = 18,
  kEcVmonitor = 19,
  kEcEcollimator = 20,
  kEcRcollimator = 21,
  kEcBeambeam = 22,
  kEcLump = 23,
  kEcInstrument = 24,
  kEcMarker = 25,
  kEcGbend = 26,
  kEcLcavity = 27,
  kEcIdent1 = 28,  // 28-30: identity maps, no keyword yet
  kEcIdent2 = 29,
  kEcIdent3 = 30,
  kEcUserFirst = 31,  // 31-40: user elements (tmuser, ttelem, lmuser)
  kEcUserLast = 40,
};
// What a class has: its keyword, the routines of its transfer map, its
// tracking kick and its Lie map, and its properties. "-" where a class has
// none of its own (the drift's routine or the identity serve).
inline constexpr unsigned kEcfMemo = 1;     // map depends only on bank, orbit and memo key
inline constexpr unsigned kEcfRadiate = 2;  // map and kick apply the radiation half-kicks
inline constexpr unsigned kEcfBend = 4;     // a dipole: writes the radiation-integral words
inline constexpr unsigned kEcfUser = 8;     // a user element
struct ElClassInfo {
  const char* keyword;
  const char* map;   // optics/ transfer map
  const char* kick;  // track/ tracking kick
  const char* lie;   // lie/ Lie map
  unsigned flags;
};
inline constexpr ElClassInfo kElClassInfo[kEcUserLast + 1] = {
    {"", "", "", "", 0},
    {"DRIFT", "tmdrf", "ttdrf", "lmdrf", kEcfMemo},
    {"RBEND", "tmbend", "ttbend", "lmbend", kEcfMemo | kEcfRadiate | kEcfBend},
    {"SBEND", "tmbend", "ttbend", "lmbend", kEcfMemo | kEcfRadiate | kEcfBend},
    {"MATRIX", "tmarb", "tttrak", "lmarb", 0},
    {"QUADRUPOLE", "tmquad", "ttquad", "lmquad", kEcfMemo | kEcfRadiate},
    {"SEXTUPOLE", "tmsext", "ttsext", "lmsext", kEcfMemo | kEcfRadiate},
    {"OCTUPOLE", "tmoct", "ttoct", "lmoct", kEcfMemo | kEcfRadiate},
    {"MULTIPOLE", "tmmult", "ttmult", "lmmult", kEcfMemo | kEcfRadiate},
    {"SOLENOID", "tmsol", "ttsol", "lmsol", 0},
    {"RFCAVITY", "tmrf", "ttrf", "lmrf", 0},
    {"ELSEPARATOR", "tmsep", "ttsep", "lmsep", kEcfRadiate},
    {"SROT", "tmsrot", "ttsrot", "lmsrot", 0},
    {"YROT", "tmyrot", "ttyrot", "lmyrot", 0},
    {"HKICKER", "tmcorr", "ttcorr", "lmcorr", 0},
    {"KICKER", "tmcorr", "ttcorr", "lmcorr", 0},
    {"VKICKER", "tmcorr", "ttcorr", "lmcorr", 0},
    {"HMONITOR", "tmdrf", "ttdrf", "lmdrf", kEcfMemo},
    {"MONITOR", "tmdrf", "ttdrf", "lmdrf", kEcfMemo},
    {"VMONITOR", "tmdrf", "ttdrf", "lmdrf", kEcfMemo},
    {"ECOLLIMATOR", "tmdrf", "trkill", "lmdrf", kEcfMemo},
    {"RCOLLIMATOR", "tmdrf", "trkill", "lmdrf", kEcfMemo},
    {"BEAMBEAM", "tmbb", "ttbb", "-", 0},
    {"LUMP", "tmlump", "tmlump", "lmlump", 0},
    {"INSTRUMENT", "tmdrf", "ttdrf", "lmdrf", kEcfMemo},
    {"MARKER", "-", "-", "-", 0},
    {"GBEND", "tmbend", "ttbend", "lmbend", kEcfMemo | kEcfRadiate | kEcfBend},
    {"LCAVITY", "tmlcav", "ttlcav", "lmlcav", 0},
    {"", "-", "-", "-", 0},
    {"", "-", "-", "-", 0},
    {"", "-", "-", "-", 0},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
    {"", "tmuser", "tmuser", "lmuser", kEcfUser},
};
// Flags of class code; 0 for a code the table does not list.
inline constexpr unsigned elclass_flags(int code) {
  return code >= 1 && code <= kEcUserLast ? kElClassInfo[code].flags : 0u;
}
// Whether the map of class code may be memoised (not for a code unlisted).
inline constexpr bool elclass_memo(int code) { return (elclass_flags(code) & kEcfMemo) != 0; }
inline constexpr bool elclass_bend(int code) { return (elclass_flags(code) & kEcfBend) != 0; }
inline constexpr bool elclass_user(int code) { return code >= kEcUserFirst && code <= kEcUserLast; }
// PROC bank of a procedure (at its link -1): link -1 the procedure running
// before, links -2.. the body's commands.
inline constexpr int kPcUp = 1;      // link -1 the PROC of the procedure running before
inline constexpr int kPcBody = 2;    // links -2.. the body's commands
inline constexpr int kPcIdx = 1;     // word 1 index of the link being run (0 idle)
inline constexpr int kPcRounds = 2;  // word 2 rounds still to run

// ------------------------------------------------------------ command banks
// Book a command bank for the keyword (table loaded by kwget) at keyword
// link -k; L receives it.
void aabook(int32_t& L, std::string_view name, int ipr, int isp, int32_t lkey, int k);
void aacmnd(const char* label, const char* keyword);
void aaattr(int32_t ldef, int32_t lcmd, int nattr, int& ierr);
void aacopy(int32_t lsrc, int j, int32_t ltar);
// Drop a bank tree unless protected; link is the arena word holding it.
void aadrop(int32_t& link);
// Routines of higher folders that the language calls, set by the program's
// top at start-up (aainit): the command executor aaexec, through which the
// procedure runner aaruns executes each command; the definition routine of
// process code 6 (lines, sequences, lists: lnmain), which a procedure body
// also reaches; the maps of a LUMP just defined (aaelem: lmreset, then
// lmdefl); and the booking of a BLST bank below a keyword, through which
// the attribute decoder reads an anonymous list (lnmake).
extern void (*aaexecp)(const char* label, const char* keyword);
extern void (*aalinep)(const char* label, int ifs, int ife);
extern void (*aalumpp)();
extern void (*lnmakep)(int32_t& bank, int32_t lkey);
// Set the modified bit of bank L.
void aamark(std::string_view rout, int32_t L);
// Formatted dump of command bank L on the ECHO stream.
void aadump(int32_t L);

// ------------------------------------------------------------ definitions
// Definition statements of process codes 2 (parameters), 3 (strings), 5
// (elements) and 10 (procedures), for the current keyword and command.
void aapara(const char* label, const char* keyword);
void aastrg(const char* label, const char* keyword);
void aaelem(const char* label, const char* keyword);
// True for a LUMP bank whose LINE (attribute 4) is not given, as a LUMP
// made by MAKELUMP: such a definition is refused when read.
inline bool lump_without_line(int32_t l) { return IQ(l + kCmNval) >= 4 && !cmgiven(l, 4); }
void aasubr(const char* label, const char* keyword);
// DEFINE dump of the bank just defined under label (the current command);
// what names it for the store dump ("parameter", "string", "element").
// A bank made by the statement (made) that the directory refused is dropped.
void aadefd(const char* label, std::string_view what, bool made);
// Read the statement's attribute phrases (with phrases, when it has any; m
// attributes, the current keyword's defaults) into the current command
// bank and define it under label. After an error the bank is dropped
// instead: false.
bool aadefn(const char* label, int m, bool phrases = true);
// Collect the body of the current procedure bank; run it.
void aaproc();
void aaruns();
// The SUBROUTINE named by value 1 of the current command (an EXECUTE); 0
// after the decoder error "... is not known as a subroutine.".
int32_t aasubf();
// Drop the used line's cached maps when a bank of its range is marked
// modified (aapmod), or always (aapdrp).
void aapmod();
void aapdrp();
// Side effects of redefining the element or line name number (one warning);
// for an element or line keyword (number in the keyword directory) the
// warning counts the definitions that go with the old keyword.
void aasmod(int number, int32_t lold, int32_t lnew);

// ------------------------------------------------------------ services
// Commands of process code 11 on the current command bank (VALUE and the
// "SPECIAL" table are in io/; top/ dispatches them).
void aaopts();
void aaset();
// Global parameters: value of name (0 when none is defined; the name is
// entered in the bank directory), and setting it (defining it if needed).
void aagetp(std::string_view name, double& value);
void aasetp(std::string_view name, double value);

// ------------------------------------------------------------ user hooks
void usercm(int ipr, int isp);
void userdf(int ipr, int isp);
double user0();
double user1(double x);
double user2(double x, double y);

// ------------------------------------------------------------ small helpers
// Blank-padded copy of text into a fixed field.
void aafill(char* field, int len, std::string_view text);
// Text without trailing blanks.
std::string_view aatrim(const char* s, int len);
