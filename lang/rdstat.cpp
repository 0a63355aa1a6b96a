// Input lines and statement collection: rdinit, rdline, rdstat.
//
// rdline reads 80-column records from the current input (zunit.cur) and
// echoes them; rdstat turns the characters of one or more lines into the
// canonical statement in stbufc (upper case outside strings, blanks
// squeezed or turned into ",", ending with ";"). The line buffer persists:
// what follows a ";" is the start of the next statement.
#include "lang/rd.h"

#include <cstring>
#include <span>

#include "lang/aa.h"
#include "platform/fio.h"

Lnbufc lnbufc;
Lnbufi lnbufi;
Stbufc stbufc;
Stbufi stbufi;

namespace {

constexpr int kWide = 4096;  // record width read, so that cut-off text can be seen
constexpr char kEndLine[] = "END_FILE! *** Generated line ***";
bool at_end = false;  // the current line is the generated end line

bool in_set(char c, std::string_view extra) {
  return chtype.t[uint8_t(c)] <= 10 || extra.find(c) != std::string_view::npos;
}
bool name_cont(char c) { return in_set(c, ".'_"); }
bool left_sep(char c) { return in_set(c, ".'\"@$)]"); }
bool right_sep(char c) { return in_set(c, ".'\"@$([#"); }

}  // namespace

bool rdeof() { return at_end; }

void rdinit() {
  at_end = false;
  lnbufi.count = 0;
  lnbufi.pos = kLineLen + 1;
  lnbufi.len = kLineLen;
  std::memset(lnbufc.c, ' ', kLineLen);
  stbufi.line = 0;
  stbufi.cursor = 0;
  stbufi.len = 0;
}

bool rdline() {
  static char buf[kWide];
  for (;;) {
    if (status.w[kStPrompt]) fio::write(zunit.w[kZuStdout], "(' Z: ==>',$)");
    int rc = fio::read(zunit.w[kZuCur], "(a4096)", {fio::In(std::span<char>(buf, kWide))});
    bool eof = rc != 0;
    at_end = eof;
    bool cut = false;
    std::memset(lnbufc.c, ' ', kLineLen);
    if (eof) {
      std::memcpy(lnbufc.c, kEndLine, sizeof kEndLine - 1);
    } else {
      lnbufi.count += 1;
      // A tab reads as one blank.
      for (char& ch : buf)
        if (ch == '\t') ch = ' ';
      std::memcpy(lnbufc.c, buf, kLineLen);
      // Text cut off a comment line loses nothing that is read.
      for (int i = kLineLen; i < kWide && !cut && buf[0] != '!'; ++i) cut = buf[i] != ' ';
    }
    if (optlog.w[kOptEcho]) {
      std::string_view line(lnbufc.c, kLineLen);
      if (lnbufi.count % 5 == 0)
        fio::write(zunit.w[kZuEcho], "(' ',i9,5x,a80)", {lnbufi.count, line});
      else
        fio::write(zunit.w[kZuEcho], "(15x,a80)", {line});
    }
    // A read failure other than end of file (a directory, an unreadable
    // file) must not loop: it ends this input like its end.
    if (eof && rc != fio::kEof)
      aafail("RDLINE", "Input stream cannot be read --- treated as end of file.");
    if (cut) aawarn("RDLINE", "Line longer than 80 characters --- text after column 80 ignored.");
    lnbufi.pos = 1;
    lnbufi.len = kLineLen;
    if (eof) return true;
    bool blank = true;
    for (int i = 0; i < kLineLen && blank; ++i) blank = lnbufc.c[i] == ' ';
    if (!blank && lnbufc.c[0] != '!') return false;
  }
}

void rdstat(int& ierr) {
  ierr = 0;
  if (lnbufi.pos > lnbufi.len) rdline();
  stbufi.line = lnbufi.count;
  stbufi.cursor = 1;
  stbufi.len = 0;
  char prev = ';';
  bool full = false;

  // Store one character; false when the buffer is full (then the statement
  // is cut: its last character becomes ";" and it is returned as read).
  auto store = [&](char c) {
    if (stbufi.len >= kStmtLen) {
      char line[120];
      std::memset(line, ' ', sizeof line);
      fio::swrite(std::span<char>(line, sizeof line),
                  "('Statement too long for input buffer, available length = ',i6)", {kStmtLen});
      stbufi.cursor = stbufi.len;
      rdfail("RDSTAT", 1, line);
      stbufi.cursor = 1;
      stbufc.c[kStmtLen - 1] = ';';
      full = true;
      return false;
    }
    stbufc.c[stbufi.len++] = c;
    prev = c;
    return true;
  };
  auto end_stmt = [&]() {
    if (!full) store(';');
  };
  auto at_eof = [&](std::string_view what) { aawarn("RDSTAT", what); };

  for (;;) {
    if (full) return;
    char c = ';';
    if (lnbufi.pos <= lnbufi.len) c = chcode.upper[uint8_t(lnbufc.c[lnbufi.pos++ - 1])];
    if (c == ';') {
      end_stmt();
      return;
    }
    if (c == '!') {
      lnbufi.pos = lnbufi.len + 1;
      end_stmt();
      return;
    }
    if (c == '&') {
      if (rdline()) {
        at_eof("End of file after continuation \"&\" --- statement closed.");
        end_stmt();
        return;
      }
      continue;
    }
    if (c == '\'' && name_cont(prev)) {
      store(c);
      continue;
    }
    if (c == '"' || c == '\'') {
      const char q = c;
      if (!store(q)) return;
      bool warned = false;
      for (;;) {
        if (lnbufi.pos > lnbufi.len) {
          if (!warned) aawarn("RDSTAT", "String overruns end of line.");
          warned = true;
          if (rdline()) {
            at_eof("End of file inside a string --- string and statement closed.");
            if (store(q)) end_stmt();
            return;
          }
          continue;
        }
        char r = lnbufc.c[lnbufi.pos++ - 1];
        if (!store(r)) return;
        if (r == q) {
          if (lnbufi.pos <= lnbufi.len && lnbufc.c[lnbufi.pos - 1] == q) {
            ++lnbufi.pos;
            if (!store(q)) return;
            continue;
          }
          break;
        }
      }
      continue;
    }
    if (c == ' ') {
      for (;;) {
        if (lnbufi.pos > lnbufi.len) break;
        char b = lnbufc.c[lnbufi.pos - 1];
        if (b == ' ') {
          ++lnbufi.pos;
        } else if (b == '&') {
          if (rdline()) {
            at_eof("End of file after continuation \"&\" --- statement closed.");
            end_stmt();
            return;
          }
        } else {
          break;
        }
      }
      char nx = lnbufi.pos <= lnbufi.len ? chcode.upper[uint8_t(lnbufc.c[lnbufi.pos - 1])] : ';';
      if (left_sep(prev) && right_sep(nx)) {
        if (!store(',')) return;
      } else {
        prev = ' ';
      }
      continue;
    }
    if (!store(c)) return;
  }
}
