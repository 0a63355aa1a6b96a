// The stream table: flinit, flopen, fltext, fltclo, flclos, fldele,
// flname, flnset, flnfix, flsyst, flend, fltell, and the records fltabc and
// fltabi. Opens, closes and deletes go through the record-I/O units of
// platform/fio.h; every message carries the routine's name.
#include "io/fl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "io/iolang.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "platform/fio.h"

// The arrays are indexed by stream number, so entry k holds the name, the access, direction, form
// and disposition letters of stream k. Names are blank-padded to kFlName characters and carry no
// terminating zero.
Fltabc fltabc;
// State per stream: 1 open, 0 closed but still known, -1 free or deleted. A name can remain in
// fltabc after its state has gone to -1, so the state decides whether an entry counts.
Fltabi fltabi;

namespace {

// Integer in a Fortran iN field: right-justified, asterisks when too wide.
std::string fmti(int width, long value) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%*ld", width, value);
  // With %*ld the width is only a minimum, so n exceeds it just when the number does not fit:
  // width 3 gives "  7" for 7 and "***" for 1000.
  if (n > width) return std::string(size_t(width), '*');
  return buf;
}

std::string trimmed(const char* s, int len) {
  while (len > 0 && s[len - 1] == ' ') --len;
  return std::string(s, size_t(len));
}

std::string stored_name(int k) { return trimmed(fltabc.name[k], kFlName); }

// A letter beyond the end of a short code reads as blank, which the callers treat as "not R", "not
// D" or "not F" instead of reading past the view.
char letter(std::string_view code, size_t j) { return j < code.size() ? code[j] : ' '; }

// Two message lines of 120 characters for the message routines.
struct Lines {
  char l[2][120];
  // Each line is cut at 120 characters and otherwise keeps its blank filling. The two rows lie
  // next to each other, so the message routines get the address of the first and a count of 2.
  Lines(std::string_view a, std::string_view b) {
    std::memset(l, ' ', sizeof l);
    std::memcpy(l[0], a.data(), std::min<size_t>(a.size(), 120));
    std::memcpy(l[1], b.data(), std::min<size_t>(b.size(), 120));
  }
};

// A warning "Stream number n <what>," over its file name.
void stream_warning(const char* rout, int stream, std::string_view what) {
  Lines m("Stream number " + fmti(3, stream) + " " + std::string(what) + ",",
          "file name: " + stored_name(stream));
  aawarn(rout, 2, m.l[0]);
}

// Whether name (its 80 characters) is the cut head of a longer string
// value of the current command, the source of every file name given by a
// user: such a name would open another file than the one asked for.
bool cut_name(const char* name) {
  // The command bank is examined before its cells are read: without a bank, or with a value count
  // its data words or links cannot hold, the answer is simply no. The 64-bit product keeps a
  // damaged count from overflowing.
  const int32_t lc = refer[kRfCmd];
  if (lc <= 0 || IQ(lc + kBkNd) < 6) return false;
  const int n = IQ(lc + kCmNval);
  if (n < 0 || kCmCell * int64_t(n) + kCmNval > IQ(lc + kBkNd) || n > IQ(lc + kBkNl)) return false;
  for (int j = 1; j <= n; ++j) {
    if (IQ(lc + kCmCell * j + kCmType) != 61) continue;
    const int32_t ls = LQ(lc - j);
    const int len = IQ(lc + kCmCell * j + kCmVal);
    // Only a text longer than the 80-character field can have been cut, and the length must fit
    // its bank at four characters a word.
    if (ls == 0 || len <= kFlName || len > 4 * IQ(ls + kBkNd)) continue;
    const char* text = reinterpret_cast<const char*>(&IQ(ls + 1));
    // An 85-character value counts as cut when its first 80 characters equal the name and one of
    // the last five is not blank; trailing blanks alone lose nothing.
    if (std::memcmp(text, name, kFlName) == 0 &&
        std::string_view(text + kFlName, size_t(len - kFlName)).find_first_not_of(' ') !=
            std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

void flinit() {
  // Blanks, not zeros, are the empty value here: names compare and print as padded fields, and an
  // unset letter is a blank.
  std::memset(&fltabc, ' ', sizeof fltabc);
  for (int k = 0; k <= kFlStreams; ++k) fltabi.state[k] = -1;
  fltabi.state[0] = -1;
  flnset("standard input", fltabc.name[5], kFlName);
  flnset("standard output", fltabc.name[6], kFlName);
  // Units 5 and 6 are entered as open without a call to flsyst, since the process starts with them
  // connected.
  fltabi.state[5] = 1;
  fltabi.state[6] = 1;
  zunit.w[kZuStdin] = 5;
  zunit.w[kZuStdout] = 6;
}

void flnset(std::string_view dflt, char* name, int len) {
  // A name longer than the field is cut without notice. "pooldump" in an 80-character field
  // becomes 8 characters and 72 blanks.
  int n = std::min<int>(int(dflt.size()), len);
  std::memcpy(name, dflt.data(), size_t(n));
  if (len > n) std::memset(name + n, ' ', size_t(len - n));
}

void flnfix(std::string_view name, std::string_view code, char* fixed, int32_t& len,
            int32_t& ierr) {
  flnset(name, fixed, kFlName);
  // The length counts the characters taken from the caller, before padding; flopen compares that
  // many when it searches the table.
  len = int32_t(std::min<size_t>(name.size(), kFlName));
  ierr = 0;
}

// Translates the code letters into one open of the record layer. "SWUD" gives sequential,
// unformatted, Replace and Write; "SRUD" gives Old and Read, so a missing input file is an error.
// Direct access for writing keeps Unknown and ReadWrite, so existing records are not thrown away.
void flsyst(const char* name, std::string_view code, int reclen, int reserved, int stream,
            int32_t& ierr) {
  ierr = 0;
  const bool read = letter(code, 1) == 'R';
  const bool direct = letter(code, 0) == 'D';
  const fio::Form form = letter(code, 2) == 'F' ? fio::Form::Formatted : fio::Form::Unformatted;
  // A sequential file opened for writing starts empty, as a Fortran write
  // from the first record leaves it.
  fio::Status st = read ? fio::Status::Old : fio::Status::Unknown;
  fio::Action act = read ? fio::Action::Read : fio::Action::ReadWrite;
  if (!read && !direct) {
    st = fio::Status::Replace;
    act = fio::Action::Write;
  }
  int rc = fio::open(stream, trimmed(name, kFlName), st, form,
                     direct ? fio::Access::Direct : fio::Access::Sequential,
                     direct ? 4 * reclen : 0, act);
  if (rc != 0) {
    // Whatever code the record layer returned, the caller sees 1, and the unit is closed so that
    // the number can be used again.
    ierr = 1;
    fio::close(stream, true);
  }
}

void flopen(std::string_view name, std::string_view code, int reclen, int reserved, int32_t& stream,
            int32_t& ierr) {
  const char acc = letter(code, 0), dir = letter(code, 1), frm = letter(code, 2),
             dsp = letter(code, 3);
  char wname[kFlName];
  int32_t n = 0;
  flnfix(name, code, wname, n, ierr);
  if (cut_name(wname)) {
    aafail("FLOPEN", "File name longer than 80 characters: " + std::string(wname, kFlName));
    ierr = 1;
    return;
  }

  int k = 0;
  // The state is not looked at, so a closed or deleted file opened again under its name gets its
  // former stream number back.
  for (int j = 1; j <= kFlStreams; ++j) {
    if (std::memcmp(fltabc.name[j], wname, size_t(n)) == 0) {
      k = j;
      break;
    }
  }
  if (k != 0) {
    char line[120];
    // Both letters are checked before giving up, so one call can report two conflicts. The error
    // takes effect further down, once stream is set.
    if (fltabc.form[k] != frm) {
      std::snprintf(line, sizeof line, "Inconsistent format code. Old = %c, new = %c",
                    fltabc.form[k], frm);
      aafail("FLOPEN", line);
      ierr = 1;
    }
    if (fltabc.access[k] != acc) {
      std::snprintf(line, sizeof line, "Inconsistent access code. Old = %c, new = %c",
                    fltabc.access[k], acc);
      aafail("FLOPEN", line);
      ierr = 1;
    }
    std::memcpy(fltabc.name[k], wname, kFlName);
  } else {
    // Entries in state -1 are used up first; only then is a closed one recycled, because that
    // makes the table forget its file name.
    for (int j = kFlFirstFree; j <= kFlStreams && k == 0; ++j)
      if (fltabi.state[j] == -1) k = j;
    for (int j = kFlFirstFree; j <= kFlStreams && k == 0; ++j)
      if (fltabi.state[j] == 0) k = j;
    if (k == 0) {
      aafail("FLOPEN", "File name table full.");
      ierr = 1;
      return;
    }
    std::memcpy(fltabc.name[k], wname, kFlName);
    fltabc.access[k] = acc;
    fltabc.direction[k] = ' ';
    fltabc.form[k] = frm;
    fltabc.disposition[k] = dsp;
    // The entry stays at -1 until flsyst succeeds, so a failed open leaves it available.
    fltabi.state[k] = -1;
  }
  stream = k;

  if (fltabi.state[k] == 1) {
    // An open stream is handed back only for the direction it is open in.
    if (fltabc.direction[k] != dir) {
      std::string t = std::string("File already open for ") +
                      (fltabc.direction[k] == 'R' ? "input: " : "output: ") + stored_name(k);
      aafail("FLOPEN", t);
      ierr = 1;
      return;
    }
    // The same direction is only a warning: the stream is returned as it is, without another
    // flsyst call that would empty an output file.
    aawarn("FLOPEN", "File already open: " + stored_name(k));
    return;
  }
  if (ierr != 0) return;

  int32_t bad = 0;
  flsyst(wname, code, reclen, reserved, k, bad);
  if (bad == 0) {
    fltabi.state[k] = 1;
    fltabc.direction[k] = dir;
  } else {
    std::string t = std::string("Unable to open ") + (dir == 'R' ? "input" : "output") +
                    " file: " + std::string(wname, kFlName);
    aafail("FLOPEN", t);
    ierr = 1;
  }
}

// Opens a text file on a unit the caller has chosen, bypassing the name search. It issues no
// message on failure, only ierr = 1, and then leaves the table entry untouched.
void fltext(std::string_view name, std::string_view direction, int reserved, int stream,
            int32_t& ierr) {
  const bool read = letter(direction, 0) == 'R';
  std::string file = trimmed(name.data(), int(name.size()));
  int rc = fio::open(stream, file, read ? fio::Status::Old : fio::Status::Replace,
                     fio::Form::Formatted, fio::Access::Sequential, 0,
                     read ? fio::Action::Read : fio::Action::Write);
  if (rc != 0) {
    fio::close(stream, true);
    ierr = 1;
    return;
  }
  // A unit outside the table is opened all the same, but no entry is kept for it.
  if (stream < 1 || stream > kFlStreams) {
    ierr = 0;
    return;
  }
  ierr = 0;
  flnset(name, fltabc.name[stream], kFlName);
  fltabc.access[stream] = 'S';
  fltabc.direction[stream] = read ? 'R' : 'W';
  fltabc.form[stream] = 'F';
  fltabc.disposition[stream] = 'D';
  fltabi.state[stream] = 1;
}

// Changes the table only; the unit itself must be closed by the caller, as fldump does through
// fio::close after a failed write.
void fltclo(int stream) {
  if (stream < 1 || stream > kFlStreams || fltabi.state[stream] != 1) return;
  fltabi.state[stream] = 0;
  fltabc.direction[stream] = ' ';
}

// The stored name is compared without its trailing blanks, so a name passed with padding does not
// match.
bool flheld(int stream, std::string_view name) {
  return stream >= 1 && stream <= kFlStreams && fltabi.state[stream] == 1 &&
         stored_name(stream) == name;
}

void flclos(int stream, int32_t& ierr) {
  ierr = 0;
  if (stream < 1 || stream > kFlStreams) {
    aawarn("FLCLOS",
           "Unable to close stream number " + fmti(3, stream) + " --- number out of range.");
    return;
  }
  const int state = fltabi.state[stream];
  // Closing twice, or closing a reserved stream below kFlFirstFree, gives a warning and leaves
  // ierr at 0; only a failed close sets it.
  if (state == 0) {
    stream_warning("FLCLOS", stream, "already closed");
    return;
  }
  if (stream < kFlFirstFree) {
    stream_warning("FLCLOS", stream, "cannot be closed");
    return;
  }
  if (state != 1) return;
  int rc = fio::close(stream, true);
  // The record layer lets the unit go also when its last writes failed, so
  // the stream is closed either way: a later open of the name opens the
  // file again instead of handing back a stream that writes nowhere.
  fltabi.state[stream] = 0;
  fltabc.direction[stream] = ' ';
  if (rc != 0) {
    Lines m("Unable to close stream number " + fmti(3, stream) + ", code = " + fmti(3, rc) + ",",
            "file name: " + stored_name(stream));
    aafail("FLCLOS", 2, m.l[0]);
    ierr = 1;
  }
}

void fldele(int stream, int32_t& ierr) {
  ierr = 0;
  if (stream < 1 || stream > kFlStreams) {
    aawarn("FLDELE",
           "Unable to delete stream number " + fmti(3, stream) + ", number out of range.");
    return;
  }
  const int state = fltabi.state[stream];
  if (state == -1) {
    stream_warning("FLDELE", stream, "already deleted");
    return;
  }
  if (stream < kFlFirstFree) {
    stream_warning("FLDELE", stream, "cannot be deleted");
    return;
  }
  int rc = 0;
  // Deletion happens by closing with keep set to false, which needs a connected unit. A stream in
  // state 0 has none, so its file is opened again first under the stored name.
  if (state == 0) rc = fio::open(stream, stored_name(stream), fio::Status::Unknown);
  if (rc == 0) rc = fio::close(stream, false);
  if (rc == 0) {
    aainfo("FLDELE", "File deleted: " + stored_name(stream));
    // State -1 makes the entry one of the first that flopen hands out again, and flname returns
    // blanks for it from now on.
    fltabi.state[stream] = -1;
    fltabc.direction[stream] = ' ';
  } else {
    Lines m("Unable to delete stream number " + fmti(3, stream) + ", code = " + fmti(3, rc),
            "file name: " + stored_name(stream));
    aafail("FLDELE", 2, m.l[0]);
    ierr = 1;
  }
}

void flname(int stream, char* name, int len) {
  if (stream < 1 || stream > kFlStreams || fltabi.state[stream] == -1) {
    std::memset(name, ' ', size_t(len));
    return;
  }
  flnset(std::string_view(fltabc.name[stream], kFlName), name, len);
}

void flend() {
  for (int k = kFlFirstFree; k <= kFlStreams; ++k) {
    // Disposition S removes the file even when the stream was closed earlier, while D needs action
    // only if it is still open. Entries at -1 are passed over.
    if (fltabc.disposition[k] == 'S' && (fltabi.state[k] == 0 || fltabi.state[k] == 1))
      fldele(k, status.w[kStErr]);
    else if (fltabc.disposition[k] == 'D' && fltabi.state[k] == 1)
      flclos(k, status.w[kStErr]);
  }
}

void fltell() {
  const int echo = zunit.w[kZuEcho];
  fio::write(echo, "(' '/' FLTELL.  Known files:'/' Stream',t16,'File name',t61,'  Status'/' ')");
  for (int k = 1; k <= kFlStreams; ++k) {
    if (fltabi.state[k] != 0 && fltabi.state[k] != 1) continue;
    // Letters that were never set print as blanks.
    auto ch = [](char c) { return std::string(1, c == '\0' ? ' ' : c); };
    fio::write(echo, "(' ',i6,t16,a,t61,4(' ',a1))",
               {k, std::string_view(fltabc.name[k], kFlName), ch(fltabc.access[k]),
                ch(fltabc.direction[k]), ch(fltabc.form[k]), ch(fltabc.disposition[k])});
  }
}
