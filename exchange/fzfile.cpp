// Exchange-file control: fzfile (declare a unit and book its control bank
// "FZ  " in the system division), fzficr (option letters), fzloc (find the
// control bank by unit and load its state), fzmach (rewind or close),
// fzendo and fzendi (end a file, print its statistics, drop its bank).
//
// The control banks hang in one linear chain on the structural link 0 of
// "/FZLINK/", newest first. Their addresses are found again at every call
// (a collection of the system division may move them).
#include "exchange/fz.h"

#include <cstring>
#include <string>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

// Keeps one control bank per declared unit and moves the state of the file in hand between that
// bank and a few global records. fzfile turns option letters into status bits, a record length and
// a new bank. fzloc later finds the bank, refills fzcf and, by its mode, fzcx with fzlink[2] for
// output or fzci with fzlink[1] for input. fzmach acts on whatever file fzcf describes, so
// load_state has to run before it. fzendo and fzendi share end_files, which checks the unit and
// passes each file to endo_one or endi_one.
Fzcf fzcf;
Fzcx fzcx;
Fzci fzci;
Fzstat fzstat;
Fzcseg fzcseg;
LinkArea fzlink;

namespace {

// The place of a letter here is its index in fzcf.opt. The digits come first, so that opt[0] to
// opt[3] are the flags of "0" to "3", which fzficr relies on when it looks for NEOF.
constexpr std::string_view kFileOpts = "0123MCADT*KLYFXNSUIORPQ";
// Compatibility table: rows C A D T * K L Y F X N S U, columns M C A D T * K L Y.
constexpr std::string_view kRows[13] = {"C-",         "A--",        "D-+-",       "T-- -",
                                        "*-----",     "K---??+",    "L---+++-",   "Y----++--",
                                        "F--iddd---", "Xiiii++iii", "N+++++d+++", "Si++++++++",
                                        "U++-------"};

int optpos(char c) { return int(kFileOpts.find(c)); }
// The letter must occur in kFileOpts: for any other one optpos gives -1, which is no valid index.
int32_t& fopt(char c) { return fzcf.opt[optpos(c)]; }

// Options of the end routines "TNCIORUXKQ0123".
struct EndOpts {
  int t, n, c, i, o, r, u, x, k, q;
  // Smallest digit given, or -1 when there was none, in which case the bank keeps its NEOF.
  int neof;
};

EndOpts end_options(std::string_view options) {
  EndOpts e{};
  e.neof = -1;
  for (char ch : options) {
    char c = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    switch (c) {
      case 'T': e.t = 1; break;
      case 'N': e.n = 1; break;
      case 'C': e.c = 1; break;
      case 'I': e.i = 1; break;
      case 'O': e.o = 1; break;
      case 'R': e.r = 1; break;
      case 'U': e.u = 1; break;
      case 'X': e.x = 1; break;
      case 'K': e.k = 1; break;
      case 'Q': e.q = 1; break;
      default:
        // Of several digits the smallest wins, so "31" gives 1. Characters not listed are passed
        // over in silence.
        if (c >= '0' && c <= '3' && (e.neof < 0 || c - '0' < e.neof)) e.neof = c - '0';
    }
  }
  return e;
}

void print_stats(int32_t l, bool output) {
  const int unit = zunit.w[kZuStore];
  const bool native = fzbits(IQ(l), kFzStFormat, 3) == 0;
  // A native file has its statistics end at the logical records; the others go on to the words
  // with conversion problems.
  const int last = native ? kFzNlrec : kFzNconv;
  // Labels are picked by the distance of a word from kFzNsysEof, so their order must follow the
  // order of the statistics words in the bank.
  static const char* const out_lab[] = {" System EOF",   " Tarvo  EOF",      " End-of-Run",
                                        " Start-of-Run", " Pilot records",   " Non-empty d/s",
                                        " Empty d/s",    " Number of errors"};
  static const char* const in_lab[] = {" System EOF",         " Tarvo  EOF",
                                       " End-of-Run",         " Start-of-Run",
                                       " Pilot records",      " Non-empty d/s selected",
                                       " Empty d/s selected", " Read or Data errors"};
  fio::write(unit,
             output ? "(10X,'Number of objects written : ')" : "(10X,'Number of objects read : ')");
  for (int k = kFzNsysEof; k <= last; ++k) {
    const int32_t v = IQ(l + k);
    if (k <= kFzNerr) {
      fio::write(unit, "(10X,I9,A)",
                 {v, output ? out_lab[k - kFzNsysEof] : in_lab[k - kFzNsysEof]});
    } else if (k == kFzWordsM) {
      fio::write(unit, "(7X,I12,A)", {v, " Mega-words +"});
    } else if (k == kFzWords) {
      fio::write(unit, "(7X,I12,A)", {v, " words"});
    } else {
      static const char* const tail_out[] = {" Logical records", " Physical records",
                                             " Steering blocks", " Words with conversion problems"};
      static const char* const tail_in[] = {" Good logical records", " Good physical records",
                                            " Steering blocks", " Words with conversion problems"};
      fio::write(unit, "(10X,I9,A)", {v, output ? tail_out[k - kFzNlrec] : tail_in[k - kFzNlrec]});
    }
  }
  // Remembers the pilot count just printed; endo_one and endi_one compare the two words and print
  // again only when the count has changed.
  IQ(l + kFzNpilotPr) = IQ(l + kFzNpilot);
}

// Copies the status and data words 1-40 out of the bank, so that a file's statistics can still be
// read after drop_bank has removed it.
void fill_stat(int32_t l) {
  fzstat.lun = IQ(l + kBkIdn);
  fzstat.status = IQ(l);
  for (int k = 1; k <= 40; ++k) fzstat.data[k - 1] = IQ(l + k);
}

// The output (fzcx) or input (fzci) control record takes the file's
// parameters from the control bank's image in fzcf.
template <class Control>
void take_file(Control& c, int lun, int activity) {
  c.lun = lun;
  c.status = fzcf.status;
  c.medium = fzcf.medium;
  c.format = fzcf.format;
  c.dflag = fzcf.dflag;
  c.access = fzcf.access;
  c.bit16 = fzcf.bit16;
  c.word1 = fzcf.word1;
  // Passed separately because fzloc may have changed the activity (18 to 0) after load_state
  // filled fzcf.
  c.activity = activity;
  c.paroff = fzcf.paroff;
  c.log = fzcf.log;
  c.lrec = fzcf.lrec;
}

void clear_words(int32_t l, int a, int b) {
  for (int k = a; k <= b; ++k) IQ(l + k) = 0;
}

// The unit number is read from the bank, so everything keyed on it is cleared before mzdrop; l
// must not be used afterwards. Clearing lunx and luni keeps the control records from naming a unit
// without a bank.
void drop_bank(int32_t l) {
  fzidrop(IQ(l + kBkIdn));
  if (fzcx.lunx == IQ(l + kBkIdn)) fzcx.lunx = 0;
  if (fzci.luni == IQ(l + kBkIdn)) fzci.luni = 0;
  mzdrop(0, l, ".");
}

// Takes a snapshot: later changes to the bank do not reach fzcf, so callers that alter the
// activity or status load again before fzmach. The option flags, ndrop and neof in fzcf stay those
// of the last fzficr call.
void load_state(int32_t l) {
  const int32_t st = IQ(l);
  fzcf.lun = IQ(l + kBkIdn);
  fzcf.status = st;
  fzcf.medium = fzbits(st, kFzStMedium, 3);
  fzcf.format = fzbits(st, kFzStFormat, 3);
  fzcf.dflag = fzbits(st, kFzStDflag, 1);
  fzcf.access = fzbits(st, kFzStAccess, 3);
  fzcf.bit16 = fzbits(st, kFzStBit16, 1);
  fzcf.word1 = IQ(l + kFzWord1);
  fzcf.activity = IQ(l + kFzAct);
  fzcf.paroff = IQ(l + kFzParOff);
  fzcf.log = IQ(l + kFzLog);
  fzcf.lrec = IQ(l + kFzLrec);
}

}  // namespace

void fzlinit() {
  if (fzlink.base == 0) fzlink = mzlink(0, "/FZLINK/", 1, 3);
}

// Gives 0 for a unit not declared. It books the link area itself if need be, so it may be the
// first call made.
int32_t fzfind(int lun) {
  fzlinit();
  for (int32_t l = fzlink[0]; l != 0; l = LQ(l))
    if (IQ(l + kBkIdn) == lun) return l;
  return 0;
}

// Mode 0 sets each flag to 1 (given), -1 (implied) or 0 (absent or ruled out) and leaves text
// alone, so a null pointer will do. Any other mode writes at most 12 letters, a blank, a digit and
// the final null, so text needs 15 bytes.
void fzficr(int mode, std::string_view options, char* text) {
  if (mode == 0) {
    for (auto& f : fzcf.opt) f = 0;
    fzcf.ndrop = 0;
    for (char ch : options) {
      char c = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
      int p = optpos(c);
      if (p != int(std::string_view::npos)) fzcf.opt[p] = 1;
    }
    constexpr std::string_view cols = "MCADT*KLY";
    constexpr std::string_view rows = "CADT*KLYFXNSU";
    for (int c = 0; c < int(cols.size()); ++c) {
      if (fopt(cols[c]) == 0) continue;
      for (int r = 0; r < int(rows.size()); ++r) {
        // A column acts only on rows behind its own letter, so each pair is settled once and in
        // favour of the earlier letter. With "DT", column D meets "-" in row T: T is cleared and
        // ndrop becomes 1. M has no row and acts on all of them.
        if (rows.find(cols[c]) != std::string_view::npos && r <= int(rows.find(cols[c]))) continue;
        std::string_view row = kRows[r];
        char t = c + 1 < int(row.size()) ? row[c + 1] : ' ';
        int32_t& f = fopt(rows[r]);
        if (t == '-' && f != 0) {
          f = 0;
          ++fzcf.ndrop;
        } else if (t == 'i' && f == 0) {
          f = -1;
        }
      }
    }
    if (fopt('I') == 0 && fopt('O') == 0) fopt('I') = 1;
    fzcf.neof = -1;
    // Counting down leaves the smallest digit given: "31" ends with neof 1.
    for (int d = 3; d >= 0; --d)
      if (fzcf.opt[d] != 0) fzcf.neof = d;
    bool any = false;
    for (char c : std::string_view("MCADT*"))
      if (fopt(c) != 0) any = true;
    if (!any) fopt('*') = -1;
    return;
  }
  // Re-encode: the letters given (flag exactly 1), then " digit".
  std::string s;
  for (int p = optpos('M'); p < int(kFileOpts.size()); ++p)
    if (fzcf.opt[p] == 1 && s.size() < 12) s += kFileOpts[p];
  // Implied flags become 1 only after the letters are collected, so the text shows just what was
  // asked for. From here on given and implied options can no longer be told apart.
  for (auto& f : fzcf.opt) f = f < 0 ? -f : f;
  s.resize(12, ' ');
  if (fzcf.neof >= 0) {
    s += ' ';
    s += char('0' + fzcf.neof);
  }
  std::memcpy(text, s.data(), s.size());
  text[s.size()] = '\0';
}

void fzfile(int lun, int lrec, std::string_view options) {
  zstate.version = 3.79f;
  // Saved at once, because IQUEST(kQuCode) is both an input, the file descriptor for options K and
  // L, and the word the result goes into.
  const int32_t desc = IQUEST(kQuCode);
  fzficr(0, options, nullptr);
  int log = zstate.loglevel;
  if (fopt('Q') != 0 && log > -2) log = -2;
  const int unit = zunit.w[kZuStore];
  if (log >= 0)
    fio::write(unit, "(1X/' FZFILE.  LUN=',I3,' initialize for OPT= ',A)", {lun, options});
  if (mzcb.nstore < 0) zfatam("FZFILE - no dynamic store initialized.");
  // With option P a refusal returns to the caller with its code: 1 unit already declared, 2
  // invalid unit, 4 negative descriptor. Without P the same cases go to zfatam.
  const bool p = fopt('P') != 0;
  if (lun <= 0) {
    IQUEST(kQuCode) = 2;
    if (p) return;
    zfatam("FZFILE - LUN invalid.");
  }
  // X is implied by M, C, A, D, K, L and Y, so a file stays native only when none of these is in
  // force and X was not given.
  const bool native = fopt('M') == 0 && fopt('A') == 0 && fopt('X') == 0;
  int lprint;
  int lkeep;
  if (native) {
    // The bank keeps two words less than the length reported: lrec 0 gives 2440 and 2438, and 3000
    // with option O gives 2499 and 2497.
    lprint = lrec <= 0 ? 2440 : lrec;
    if ((fopt('T') != 0 || fopt('O') != 0) && lprint > 2499) lprint = 2499;
    lkeep = lprint - 2;
  } else {
    // Rounded down to a multiple of 30: 1000 becomes 990, while 20 becomes 0 and so falls back to
    // 900. Option A takes 900 whatever was asked.
    lprint = lrec / 30 * 30;
    if (lprint <= 0 || fopt('A') != 0) lprint = 900;
    lkeep = lprint;
  }
  int32_t st = 0;
  // Values above 3, which come from M and C, make fzmach return without rewinding or closing
  // anything.
  int medium = 0;
  if (fopt('M') != 0) {
    medium = 6;
  } else if (fopt('C') != 0) {
    medium = 4 + (fopt('T') != 0 ? 1 : 0);
  } else {
    medium = (fopt('T') != 0 ? 1 : 0) + (fopt('K') != 0 ? 2 : 0);
  }
  // X has to be tested last, since M, A and D imply it and would otherwise all end up as format 1.
  // The value 0 is left for native files.
  int format = 0;
  if (fopt('M') != 0)
    format = 3;
  else if (fopt('A') != 0)
    format = 4;
  else if (fopt('D') != 0)
    format = 2;
  else if (fopt('X') != 0)
    format = 1;
  int dflag = 0;
  if (format != 0) dflag = fopt('A') != 0 ? 1 : (fopt('N') != 0 ? 0 : 1);
  // Access 2 means the file is reached through a descriptor, which is kept in word kFzWord1 of the
  // bank and used by fzmach with cfrew and cfclos.
  int access = 0;
  if (fopt('C') != 0)
    access = 3;
  else if (fopt('K') != 0 || fopt('L') != 0)
    access = 2;
  if (access == 2 && desc < 0) {
    IQUEST(kQuCode) = 4;
    if (p) return;
    zfatam("FZFILE - L mode and IQUEST(1) < 0 on call.");
  }
  if (fzfind(lun) != 0) {
    IQUEST(kQuCode) = 1;
    if (p) return;
    zfatam("FZFILE - File already open.");
  }
  fzidrop(lun);  // nothing of an earlier file on the unit is pending
  // The status field has two bits and cannot hold the -1 for "no digit", so that case is stored as
  // 0.
  const int neof = fzcf.neof < 0 ? 0 : fzcf.neof;
  const int bit16 = native ? 1 : (fopt('N') != 0 || fopt('U') != 0 || fopt('A') != 0);
  st = fzput(st, kFzStMedium, 3, medium);
  st = fzput(st, kFzStFormat, 3, format);
  st = fzput(st, kFzStDflag, 1, dflag);
  st = fzput(st, kFzStAccess, 3, access);
  st = fzput(st, kFzStIn, 1, fopt('I') != 0);
  st = fzput(st, kFzStOut, 1, fopt('O') != 0);
  st = fzput(st, kFzStNeof, 2, neof);
  st = fzput(st, kFzStS, 1, fopt('S') != 0);
  st = fzput(st, kFzStBit16, 1, bit16);
  const int paroff = native ? 0 : (fopt('I') != 0 ? 141 : 61);
  // The words from kFzWork to paroff-1 are the work area that fzloc clears; the parameters and the
  // record buffer follow. For an output file with lkeep 900 this makes 61+7+4+900+8 = 980 words.
  const int nd = native ? 170 : paroff + 7 + 4 + lkeep + 8;
  int32_t lfz = 0;
  const int32_t d[5] = {ztext("FZ"), 2, 1, nd, 2};
  mzlift(24, lfz, fzlink.at(0), 1, d, 0);
  IQ(lfz + kBkIdn) = lun;
  // Added with OR so that bits already present in the status word of the new bank survive.
  IQ(lfz) |= st;
  IQ(lfz + kFzWord1) = access == 2 ? desc : 0;
  IQ(lfz + kFzParOff) = paroff;
  IQ(lfz + kFzLog) = log;
  IQ(lfz + kFzLrec) = lkeep;
  if (!native) {
    IQ(lfz + paroff + kPbLrec) = lkeep;
    IQ(lfz + paroff + kPbNw) = lkeep;
    IQ(lfz + paroff + kPbBufOff) = 7;
    IQ(lfz + paroff + kPbOutOff) = (format == 4 && fopt('O') != 0) ? 128 : 0;
  }
  // Dropped options are reported at every log level, even with Q; the plain message needs level -1
  // or higher.
  if (fzcf.ndrop > 0) {
    char text[16];
    fzficr(1, options, text);
    fio::write(unit, "(' FZFILE.  !!! Incompatible options, use LREC=',I5,        ', options= ',A)",
               {lprint, std::string_view(text)});
  } else if (log >= -1) {
    char text[16];
    fzficr(1, options, text);
    fio::write(unit, "(' FZFILE.  Use LREC=',I5,', options= ',A)",
               {lprint, std::string_view(text)});
  }
  // Must come before fzmach, which takes unit, medium, access and format from fzcf.
  load_state(lfz);
  if (fopt('R') != 0) fzmach(0);
  IQUEST(kQuCode) = 0;
}

int32_t fzloc(int lun, int mode) {
  // The sign of mode only chooses silence, as does a negative IQUEST(kQuCode) on entry; the size
  // chooses the use: 2 output, 1 input, 0 just find and load. A silent refusal returns 0 with code
  // 1.
  const bool silent = mode < 0 || IQUEST(kQuCode) < 0;
  const int m = mode < 0 ? -mode : mode;
  const int32_t l = fzfind(lun);
  if (l == 0) {
    if (m > 0 && !silent) {
      IQUEST(11) = lun;
      IQUEST(12) = mode;
      zfatam("FZLOC - unit has no exchange file.");
    }
    IQUEST(kQuCode) = 1;
    return 0;
  }
  load_state(l);
  auto refuse = [&](int32_t why) -> int32_t {
    if (silent) {
      IQUEST(kQuCode) = 1;
      return 0;
    }
    IQUEST(11) = lun;
    IQUEST(12) = mode;
    IQUEST(13) = why;
    zfatam(m == 2 ? "FZLOC - file not usable for output." : "FZLOC - file not usable for input.");
    return 0;
  };
  const int act = IQ(l + kFzAct);
  if (m == 2) {
    // An activity above 10 other than 18 means writing has begun, so the checks are skipped and
    // the work area is left intact. A first use must start from activity 0 or 10 and gets a
    // cleared work area unless the file is native.
    if (!(act > 10 && act != 18)) {
      if (fzbits(IQ(l), kFzStOut, 1) == 0) return refuse(fzbits(IQ(l), kFzStIn, 2));
      if (act != 0 && act != 10) return refuse(act);
      if (fzbits(IQ(l), kFzStFormat, 3) != 0) clear_words(l, kFzWork, IQ(l + kFzParOff) - 1);
    }
    fzcx.lunx = lun;
    take_file(fzcx, lun, act);
    float chk = 12345.0f;
    std::memcpy(&fzcx.pilot[kPiCheck], &chk, 4);
    // The 0.2 guards against truncation: 3.79 as a float lies slightly below 3.79, so the product
    // is about 37899.9996 and would become 37899; with the addition it gives 37900.
    fzcx.pilot[kPiVersion] = int32_t(10000.0 * double(zstate.version) + 0.2);
    fzcx.pilot[kPiKind] = 0;
    fzcx.pilot[kPiSpare] = 0;
    fzlink[2] = l;
  } else if (m == 1) {
    int a = act;
    // Activities 1 to 7 mean reading has begun and its work area must be kept. Otherwise reading
    // may start from 0, 8 or 18; 18 is what endo_one leaves on a written file rewound for input,
    // and it is turned into 0 here.
    if (!(a >= 1 && a <= 7)) {
      if (fzbits(IQ(l), kFzStIn, 1) == 0) return refuse(fzbits(IQ(l), kFzStIn, 2));
      if (a != 0 && a != 8 && a != 18) return refuse(a);
      if (a == 18) a = 0;
      IQ(l + kFzAct) = a;
      if (fzbits(IQ(l), kFzStFormat, 3) != 0) clear_words(l, kFzWork, IQ(l + kFzParOff) - 1);
    }
    fzci.luni = lun;
    take_file(fzci, lun, a);
    fzlink[1] = l;
  }
  IQUEST(kQuCode) = 0;
  return l;
}

void fzmach(int mode) {
  if (fzcf.medium > 3) return;
  const int32_t l = fzfind(fzcf.lun);
  const int log = l != 0 ? IQ(l + kFzLog) : -2;
  const int unit = zunit.w[kZuStore];
  if (fzcf.access == 2) {
    // A reference, so that the -1 set on closing stays in the bank and a later rewind or close
    // returns at once. Without a bank the copy in fzcf serves.
    int32_t& fd = l != 0 ? IQ(l + kFzWord1) : fzcf.word1;
    if (fd < 0) return;
    if (mode == 2) {
      cfclos(fd, 0);
      fd = -1;
    } else {
      cfrew(fd, 0);
    }
  } else if (mode == 2) {
    fio::close(fzcf.lun);
  } else {
    if (fzcf.format == 2) return;
    fio::rewind(fzcf.lun);
    // The reader of alphanumeric records may hold a line read ahead; unless it is forgotten, the
    // next read after the rewind would start with that old line.
    if (fzcf.format == 4) fzarst();
  }
  if (log >= 0)
    fio::write(unit, mode == 2 ? "(10X,'LUN=',I4,' Close')" : "(10X,'LUN=',I4,' Rewind')",
               {fzcf.lun});
}

namespace {

// Options T, N and C rule out the others: T also N, C, I and O (true: the
// file's bank goes), N also C, I and O, C also I and O; R, U and X go with
// T or N only.
bool settle_end_options(EndOpts& e) {
  bool drop = false;
  if (e.t) {
    e.n = e.c = e.i = e.o = 0;
    drop = true;
  }
  if (e.n) e.c = e.i = e.o = 0;
  if (!e.t && !e.n) e.r = e.u = e.x = 0;
  if (e.c) e.i = e.o = 0;
  return drop;
}

// The log level for ending the file of control bank l: option Q silences
// it, else at level 0 and up the call is told with the format head.
int end_log(int32_t l, const EndOpts& e, std::string_view options, const char* head) {
  int log = IQ(l + kFzLog);
  // The level is also changed in the bank, so a file that keeps its bank stays silent in later
  // calls.
  if (e.q) {
    IQ(l + kFzLog) = -2;
    log = -2;
  } else if (log >= 0) {
    fio::write(zunit.w[kZuStore], head, {int32_t(IQ(l + kBkIdn)), IQ(l + kFzAct), options});
  }
  return log;
}

// The options come by value because they are altered here, while end_files uses the same set for
// the next unit.
void endo_one(int32_t l, EndOpts e, std::string_view options) {
  const int lun = IQ(l + kBkIdn);
  const int unit = zunit.w[kZuStore];
  // Worked out before settle_end_options, which clears letters. The target is the activity the
  // file must reach: 16, or 15 as soon as C is given. fzout is called only while the activity is
  // below it, so an end already written is not written twice.
  int target = 0;
  if (e.t || e.n || e.i || (e.o && !e.i)) target = 16;
  if (e.c) target = 15;
  const bool drop = settle_end_options(e);
  if (e.i) {
    e.r = 1;
    if (e.o) e.o = -1;
  } else if (e.o) {
    e.r = 1;
  }
  const int log = end_log(l, e, options,
                          "(1X/' FZENDO.  For output file at LUN=',I3,                ', Last "
                          "activity=',I2,', OPT= ',A)");
  const int act = IQ(l + kFzAct);
  if (act > 10 && act != 18) {
    // Makes this file the current one in fzcf and fzcx before the medium is tested and fzout is
    // called.
    fzloc(lun, 2);
    if (fzcf.medium != 6 && act < target) fzout(lun, 0, 0, target, ".", 0, 0, nullptr);
    // fzout may have caused banks to move, so the old address is not used again.
    l = fzfind(lun);
    if (log >= 0 && IQ(l + kFzNpilot) != IQ(l + kFzNpilotPr)) print_stats(l, true);
    fill_stat(l);
  }
  if (!e.n) {
    if (e.i && e.neof >= 0) {
      IQ(l) = fzput(IQ(l), kFzStNeof, 2, e.neof);
      if (log >= 0) fio::write(unit, "(10X,'LUN=',I4,' Set NEOF =',I2)", {lun, e.neof});
    }
    if (e.r) {
      clear_words(l, 11, 33);
      if (e.o > 0) {
        IQ(l + kFzAct) = 10;
      } else {
        IQ(l + kFzAct) = 18;
        if (e.o == 0) IQ(l) = fzput(IQ(l), kFzStOut, 1, 0);
      }
      load_state(l);
      fzmach(0);
    }
  } else {
    IQ(l + kFzAct) = 10;
    clear_words(l, 30, 36);
    if (e.r) {
      load_state(l);
      fzmach(0);
    }
  }
  if (e.x) {
    load_state(l);
    fzmach(2);
  }
  // Rewound, moved on or closed: no structure is pending any more.
  if (e.n || e.r || e.x) fzidrop(lun);
  if (fzcx.lunx == lun) fzcx.lunx = 0;
  // Comes last, since l is needed by all the steps before it.
  if (drop) drop_bank(l);
}

void endi_one(int32_t l, EndOpts e, std::string_view options) {
  const int lun = IQ(l + kBkIdn);
  const int unit = zunit.w[kZuStore];
  const bool drop = settle_end_options(e);
  if (e.i) {
    e.o = 0;
    e.r = 1;
  }
  const int log = end_log(l, e, options,
                          "(1X/' FZENDI.  For input file at LUN=',I3,                 ', Last "
                          "activity=',I2,', OPT= ',A)");
  const int act = IQ(l + kFzAct);
  bool after_n_without_r = false;
  // Activities below 8 mean that the input side has not been ended yet; only then are statistics
  // printed and saved.
  if (act < 8) {
    if (log >= 0 && IQ(l + kFzNpilot) != IQ(l + kFzNpilotPr)) print_stats(l, false);
    fill_stat(l);
    bool rest = true;
    if (e.n) {
      IQ(l + kFzAct) = 8;
      clear_words(l, 30, 36);
      if (e.r) {
        load_state(l);
        fzmach(0);
      } else {
        after_n_without_r = true;
      }
    } else if (!e.c) {
      if (e.r) {
        IQ(l + kFzAct) = 8;
        clear_words(l, 11, 33);
        load_state(l);
        fzmach(0);
      }
    } else {
      if (IQ(l + kFzAct) != 5 && log >= -2)
        fio::write(unit,
                   "(' FZENDI.  LUN=',I3,' not positioned on system EoF;',     ' C-option is "
                   "redundant.')",
                   {lun});
      // Nothing is lost by leaving early: when C is still set here, settle_end_options has already
      // cleared O, R and X, and T and N were not given.
      rest = false;
    }
    if (!rest) {
      if (fzci.luni == lun) fzci.luni = 0;
      return;
    }
  }
  if (e.o && !after_n_without_r) {
    // Activity 10 is one of the two values from which fzloc lets output start.
    IQ(l + kFzAct) = 10;
    if (e.neof >= 0) {
      IQ(l) = fzput(IQ(l), kFzStNeof, 2, e.neof);
      if (log >= 0) fio::write(unit, "(10X,'LUN=',I4,' Set NEOF =',I2)", {lun, e.neof});
    }
  }
  if (e.x) {
    load_state(l);
    fzmach(2);
  }
  if (e.n || e.r || e.o || e.x) fzidrop(lun);
  if (fzci.luni == lun) fzci.luni = 0;
  if (drop) drop_bank(l);
}

void end_files(int lun, std::string_view options, bool output) {
  EndOpts e = end_options(options);
  const int unit = zunit.w[kZuStore];
  if (lun == 0) {
    fzlinit();
    // Each file in turn; the chain may lose banks as they are dropped.
    int32_t luns[64];
    int n = 0;
    // Unit numbers are collected rather than addresses, because ending one file can drop or move
    // the banks of the chain; each unit is looked up again when its turn comes.
    for (int32_t l = fzlink[0]; l != 0 && n < 64; l = LQ(l)) luns[n++] = IQ(l + kBkIdn);
    for (int k = 0; k < n; ++k) {
      int32_t l = fzfind(luns[k]);
      if (l == 0) continue;
      const int act = IQ(l + kFzAct);
      // With unit 0 fzendo touches only files on which writing has begun. When a unit is named,
      // its output bit is enough, so a file merely declared can be ended too.
      if (output && act > 10 && act != 18) endo_one(l, e, options);
      if (!output && act < 8) endi_one(l, e, options);
    }
    return;
  }
  int32_t l = fzfind(lun);
  bool valid = false;
  if (l != 0) {
    const int act = IQ(l + kFzAct);
    if (output)
      valid = (act > 10 && act != 18) || fzbits(IQ(l), kFzStOut, 1) != 0;
    else
      valid = act < 8 || fzbits(IQ(l), kFzStIn, 1) != 0;
  }
  if (!valid) {
    if (!e.q) {
      fio::write(unit,
                 output ? "(1X/' FZENDO.  LUN=',I3,' is not a valid output file')"
                        : "(1X/' FZENDI.  LUN=',I3,' is not a valid input file')",
                 {lun});
      if (l != 0) fio::write(unit, "(10X,'last activity=',I2)", {IQ(l + kFzAct)});
    }
    return;
  }
  if (output)
    endo_one(l, e, options);
  else
    endi_one(l, e, options);
}

}  // namespace

void fzendo(int lun, std::string_view options) { end_files(lun, options, true); }
void fzendi(int lun, std::string_view options) { end_files(lun, options, false); }
