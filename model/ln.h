// Lines, lists, sequences and used lines: the line bank BLST, the sequence
// bank, the used line SEQ with its position banks, the link area lnlink,
// the definition dispatcher of process code 6, the expansion (lnrefe), the
// used-line services every process calls (lnchck, utbeam, utelem, utgpos,
// utgrng, anylcav, lnmark) and the range records.
//
// BLST, the bank of a LINE or LIST: lang/lb.h, where the list decoder
// fills it.
//
// Sequence bank (a SEQUENCE command bank): 1-6 head, 7-13 REFER, 14 16004,
// member k (k >= 2) at double words 2k+11, 2k+12; link -1 the member list
// SDIR (word 1 last index, words 2.. directory numbers), link -k the
// expression of member k's position.
//
// Used line SEQ (14 links, 11 structural; 21 data words, self-describing):
//
//   data |  1 |   2   |  3   |  4   |   5   |  6  | 7-10 | 11-20 | 21 |
//        | 66 | first | last | symm | super | 229 | name | range |  0 |
//   link | -1   | -2   | -3   | -4   | -5   | -6   | -9   | -10  | -11  | -12..-14 |
//        | SDIR | SFLG | EALI | EFLD | ENUM | COTB | TMAP | LMAP | SPLT | tables   |
//
//   -7, -8 empty; -12..-14 (reference) the orbit-correction tables
//   (kSqCor, kSqMon, kSqElm in optics/codata.h).
//
// Position flag word (SFLG), bits from 1:
//   |32 ........ 13|12 |11 |10 | 9 | 8 | 7 | 6 | 5 | 4 | 3 2 1 |
//   |  occurrence  |ERR|B0 |TRK|TWS|OPT|SEC|REF|LIE|FST| code  |
//   code 1 element, 2 begin of a line, 3 end of a line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/lb.h"
#include "lang/lk.h"
#include "store/mz.h"

// The refer word kRfLine and the SEQ words and links (kSq...): lang/lk.h,
// where the language's cache resets read them.
// EALI bank of a position (link -p of the EALI list): 6 or 10 doubles,
// value v at data words 2v-1, 2v.
inline constexpr int kEaDx = 1;      // words 1-2 DX horizontal displacement, m
inline constexpr int kEaDy = 3;      // words 3-4 DY vertical displacement, m
inline constexpr int kEaDs = 5;      // words 5-6 DS longitudinal displacement, m
inline constexpr int kEaDphi = 7;    // words 7-8 DPHI rotation, rad
inline constexpr int kEaDtheta = 9;  // words 9-10 DTHETA rotation, rad
inline constexpr int kEaDpsi = 11;   // words 11-12 DPSI rotation, rad
inline constexpr int kEaMrex = 13;   // words 13-14 MREX horizontal reading error (monitors)
inline constexpr int kEaMrey = 15;   // words 15-16 MREY vertical reading error
inline constexpr int kEaMredx = 17;  // words 17-18 horizontal dispersion reading error
inline constexpr int kEaMredy = 19;  // words 19-20 vertical dispersion reading error
// Value i (from 0) is at QD(l + 2 * i + kEaDx).
// EFLD bank of a position (link -p of the EFLD list): per order k = 0..m a
// pair of doubles, normal then skew: QD(l + kEfOrder * k + kEfNorm).
inline constexpr int kEfOrder = 4;  // data words per order
inline constexpr int kEfNorm = 1;   // words 4k+1, 4k+2 normal component of order k
inline constexpr int kEfSkew = 3;   // words 4k+3, 4k+4 skew component of order k
// SPLT bank of a split point (chained from link -p of the SPLT list, by
// rising fraction; self-describing).
inline constexpr int kSpHead = 1;  // word 1 control word 69 (4 text words follow)
inline constexpr int kSpName = 2;  // words 2-5 name of the split point, 16 characters
inline constexpr int kSpCtl = 6;   // word 6 control word 35 (one double follows)
inline constexpr int kSpFrac = 7;  // words 7-8 fraction of the element length
// Flag-word fields.
inline constexpr int32_t kPosCode = 7;  // bits 1-3 position code (mask)
inline constexpr int kPosCodeBit = 1;   // the code field for jbyt: first bit
inline constexpr int kPosCodeLen = 3;   // and width
inline constexpr int kPosElem = 1;      // code 1 element
inline constexpr int kPosBegin = 2;     // code 2 begin of a line
inline constexpr int kPosEnd = 3;       // code 3 end of a line
inline constexpr int kBitFirst = 4;     // bit 4 FIRST selection
inline constexpr int kBitLie = 5;       // bit 5 LIE selection
inline constexpr int kBitRefer = 6;     // bit 6 REFER selection
inline constexpr int kBitSecond = 7;    // bit 7 SECOND selection
inline constexpr int kBitOptics = 8;    // bit 8 OPTICS selection
inline constexpr int kBitTwiss = 9;     // bit 9 TWISS selection, also PRINT
inline constexpr int kBitTrack = 10;    // bit 10 TRACK selection
inline constexpr int kBitBeta0 = 11;    // bit 11 a BETA0 or SIGMA0 bank refers here
inline constexpr int kBitError = 12;    // bit 12 ERROR selection
inline constexpr int kOccShift = 12;    // bits 13-32 occurrence number
inline constexpr int kOccBit = 13;      // the occurrence field for jbyt, sbyt: first bit
inline constexpr int kOccLen = 20;      // and width
inline constexpr int32_t kOccMax = (1 << 20) - 1;
inline int32_t posbit(int bit) { return int32_t(1u << (bit - 1)); }
inline int poscode(int32_t flag) { return flag & kPosCode; }
inline int32_t posocc(int32_t flag) { return int32_t(uint32_t(flag) >> kOccShift); }

// Sequence bank words and links (1-13 the command head and the REFER cell).
inline constexpr int kSbPosCtl = 14;  // word 14 control word of the member positions (16004 new)
inline constexpr int kSbList = 1;     // link -1 member list; link -k member k's position expression
inline constexpr int kSbSel = 1;      // member list link -1: the editor's selection bank
inline constexpr int kSmLast = 1;     // member list word 1 last member index; word k member k
inline constexpr int kSbPos = 11;     // member k's position: QD(l + 2 * k + kSbPos), k >= 2

// lnlink ("/LNLINK/", 17 reference links, counted from 0).
inline constexpr int kLlCmd = 0;       // command bank being expanded
inline constexpr int kLlLine = 1;      // bank of the line named
inline constexpr int kLlNew = 2;       // new used line (lnrefe)
inline constexpr int kLlSup = 3;       // its supporting bank
inline constexpr int kLlArgs = 4;      // actual-argument bank
inline constexpr int kLlRef = 5;       // bank referred to by the current cell; list being selected
inline constexpr int kLlWalk = 6;      // bank being walked
inline constexpr int kLlListKey = 7;   // the LIST keyword bank
inline constexpr int kLlUsed = 8;      // used line being filled (lnxpnd)
inline constexpr int kLlOpen = 9;      // sequence open in the sequence editor
inline constexpr int kLlMembers = 10;  // a sequence's member list
inline constexpr int kLlSeq = 11;      // sequence bank being defined, expanded or rebuilt
inline constexpr int kLlTmp1 = 12;     // scratch links 12-15 (install work links, drifts)
inline constexpr int kLlTmp2 = 13;
inline constexpr int kLlTmp3 = 14;
inline constexpr int kLlTmp4 = 15;  // also the install work bank SEQU
inline constexpr int kLlSel = 16;   // the editor's selection bank
extern LinkArea lnlink;

// RANG bank (a decoded range): its words are named in lang/dc.h (kRgBegin,
// kRgEnd for the two places; kRgCode 1 #S 2 #E 3 #F 4 #L 5 #n 6 name 7 bare
// name, kRgName, kRgIndex position number or occurrence).

// The range records rngint, rnglog, rngchr (utbeam fills them): lang/aa.h.

// Run-wide counter of generated drift names.
struct Lndrft {
  int32_t count;
};
extern Lndrft lndrft;

// ------------------------------------------------------------ definitions
void lninit();
// Book and head a BLST bank below the keyword (at its link -1) into the
// arena word bank (the list decoder reaches it through lnmakep, lang/aa.h).
void lnmake(int32_t& bank, int32_t lkey);
// Process code 6: LINE (1), SEQUENCE (2), LIST (3), editor codes 11-18.
void lnmain(const char* label, int ifs, int ife);
void lnbeam(const char* label, int ifs, int ife);
void lnlist(const char* label);
// SEQUENCE ... ENDSEQUENCE: reads the member statements itself.
void lnseq(const char* label);
// A member element named name (16 characters) of its own: booked into
// lnlink[kLlTmp2] as a copy of class bank lnlink[kLlTmp3] (keyword
// lnlink[kLlTmp4]), with the statement's attributes read into it; false,
// with the bank dropped and the three links cleared, after an error.
bool lnclone(const char* name);
// Debug listing of a line bank on the echo stream.
void lndump(int32_t lbank, const char* label);
// Process code 23: the sequence editor as commands of its own mode.
void lnedit(int ipr, int isp);

// ------------------------------------------------------------ expansion
// Expand the line-type value j of command bank lcmd into a new SEQ booked at
// bias jbias below lsup (as mzbook). lseq receives it, 0 after an error
// (statement error flag set).
void lnrefe(int32_t lcmd, int j, int32_t& lseq, int32_t lsup, int jbias);
// Fill SDIR and SFLG of the used line lnlink[kLlUsed] for the definition of name
// number iname, with actual-argument bank lnlink[kLlArgs] (0 none).
void lnxpnd(int iname);
// Record one position (code 1-3) of name number iname.
void lnxput(int code, int iname, int& count, int& capacity);
// Reset all replacement lists; select the next member of list lnlink[kLlRef].
void lnxres();
void lnxlst(int dir);
// Expand the sequence bank lnlink[kLlSeq] into the used line lnlink[kLlUsed].
void lnxseq(int& count, int& capacity);
// Drop a used line with its generated drifts; link is the word holding it.
void lndrop(int32_t& link);
// Occurrence counters of all bank-directory names := 0.
void utclrc();

// ------------------------------------------------------------ used-line services
// ierr 0 when a line is in use; else "USE command missing." under rout, 1.
void lnchck(const char* rout, int& ierr);
// Head of used line lseq (nothing for 0): range, symmetry, superperiods,
// line name (16) and range text (40).
void utbeam(int32_t lseq, int& first, int& last, bool& symm, int& super, char* name, char* range);
// Position i of lseq: flag word, name (16), occurrence, element number;
// the element bank into refer word 7; error banks into refer 1, 9, 5 when
// stflag 12, 13, 14 are on.
void utelem(int32_t lseq, int i, int32_t& flag, char* name, int& occ, int& enumb);
// Resolve place 0 (first) or 3 (second) of RANG bank lrang on lseq.
void utgpos(int32_t lrang, int32_t lseq, int place, int& pos, int& ierr);
void utgrng(int32_t lrang, int32_t lseq, int& first, int& last, int& ierr);
// Whether the range in use of the working line holds a linac cavity.
bool anylcav();
// Mark the working line's precomputed maps obsolete (status word 12).
void lnmark(const char* rout);
// Mark modified (status bit 7) every bank above a modified one in the
// dependency tree below lbank (LUMP elements, lines, lists, sequences);
// visited banks keep bit 8.
void lnpmod(int32_t lbank);
// Whether element bank le derives (through its class chain) from name iname.
bool lnisa(int32_t le, int iname);
// Number of positions of used line lseq.
inline int lnnpos(int32_t lseq) { return lseq ? IQ(LQ(lseq - kSqDir) + kBkNd) : 0; }
// Whether a list with one link per position of used line lseq (alignment
// and field errors, split points) fits a bank; false after the error
// "Used line has <n> positions, more than the 64000 a position list can
// hold." under rout.
bool lnfits(std::string_view rout, int32_t lseq);

// ------------------------------------------------------------ sequence editor
// The sequence open in the editor is lnlink[kLlOpen]; its member list (link -1)
// holds k_last in word 1 and the name numbers of members 2..k_last; the
// editor's selection bank hangs at link -1 of the member list.
struct LnMember {
  int32_t name;  // directory number
  double pos;    // position (data words 2k + 11, 2k + 12)
  int32_t sel;   // selection mark
  int32_t expr;  // position expression (link -k), 0 when constant
};
// Members 2..k_last of sequence seq (default the open one), and back
// (k_last = size + 1; expressions are relinked to their new indices and
// owner). Nothing may book or drop banks between the two calls.
void lnegetm(std::vector<LnMember>& m, int32_t seq = 0);
void lneputm(const std::vector<LnMember>& m, int32_t seq = 0);
// Hang expression bank e (0: none) at link -k of sequence seq as member k's
// position expression: owner, origin and target word follow.
void lnelink(int32_t e, int32_t seq, int k);
// New positions are first built in the work bank SEQU (lnlink[kLlTmp4]; new
// position j at data words 2j-1, 2j, its expression at link -j), so that
// each one is made from the old positions before any of them is stored.
// An operand is member k of the open sequence or value k of the current
// command, with its expression; op joins it to the operands before it
// (0 for the first, 1 "+", 2 "-", grouped from the left).
struct LnTerm {
  int op;
  bool cmd;
  int k;
};
// Book the work bank for n positions.
void lnework(int n);
// Position j := the operands; an expression when any operand is one, a
// constant otherwise. Too long for the code buffer: its value alone, with a
// warning under rout naming member name number iname.
void lneset(const char* rout, int iname, int j, std::initializer_list<LnTerm> terms);
// Move position j out of the work bank into x (pos and expr).
void lnetake(int j, LnMember& x);
// Drop the work bank with the expressions still in it.
void lnedrop();
// Mark the open sequence and the banks above it modified.
void lnemark();
// Whether value j of the editor command (refer[kRfCmd]) was given.
bool lnegiven(int j);
// Name value j of the editor command, trimmed; empty when blank.
std::string lnename(int j);
// Whether member name number `member` is iname or derives from it.
bool lnesame(int32_t iname, int member);
// The name number of element nm; 0, with "Element ... is unknown." from
// rout, when nm names no element.
int lneelem(const char* rout, std::string_view nm);
// Resolve place 0 or 3 of RANG bank lrang among the members of list ml.
void lnepos(int32_t lrang, int32_t ml, int place, int& index, int& ierr);
void lnebgn();
void lnesel();
// Process-6 editor statements (subprocess codes 11-18).
void lnedsx(const char* label, int isp);
void lneins();
void lnemov();
void lnerem();
void lnecyc();
void lneref();
void lnerep();
