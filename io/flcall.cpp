// flcall: CALL and RETURN of command files, nested at most kMaxCall deep.
// The CALL stack (private here) keeps for each level the input stream to
// return to, its line count and the CPU time at which the level opened.
// Both drop what is left of the current input line, so that a statement
// after CALL on the same line runs neither before nor after the call.
#include "io/fl.h"

#include <cstring>
#include <string>

#include "io/iolang.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr int kMaxCall = 10;

struct CallStack {
  int level = 0;                 // open CALL levels; 0 the main input
  int32_t ifilst[kMaxCall + 1];  // input stream to return to
  int32_t ilinst[kMaxCall + 1];  // its line count
  float time1[kMaxCall + 1];     // CPU seconds when the level opened
};
CallStack cs;

std::string stream_name(int stream) {
  char name[kFlName];
  flname(stream, name, kFlName);
  return std::string(aatrim(name, kFlName));
}

// Drop the rest of the current line; only text that is not a comment is
// worth the warning.
void skip_rest() {
  bool text = false;
  for (int i = lnbufi.pos; i >= 1 && i <= lnbufi.len && !text; ++i) {
    const char c = lnbufc.c[i - 1];
    if (c == '!') break;
    text = c != ' ';
  }
  if (text) aawarn("FLCALL", "Text after CALL or RETURN command skipped.");
  lnbufi.pos = lnbufi.len + 1;
}

void push(int stream) {
  ++cs.level;
  cs.ifilst[cs.level] = zunit.w[kZuCur];
  cs.ilinst[cs.level] = lnbufi.count;
  timex(cs.time1[cs.level]);
  zunit.w[kZuCur] = stream;
  lnbufi.count = 0;
}

void call() {
  if (cs.level >= kMaxCall) {
    aafail("FLCALL", fio::sformat("('CALL''s cannot be nested more than ',i2,' levels deep "
                                  "--- CALL ignored.')",
                                  {kMaxCall}));
    return;
  }
  char file[kFlName];
  flnset("call", file, kFlName);
  utgstr(refer[kRfCmd], 1, 1, file, kFlName);
  if (std::memcmp(file, "TERM", 4) != 0) {
    // A file being read (the current input or one a level returns to)
    // would be pushed a second time on its one stream.
    char fixed[kFlName];
    int32_t n = 0, e = 0;
    flnfix(std::string_view(file, kFlName), "SRFD", fixed, n, e);
    for (int k = cs.level + 1; k >= 1; --k) {
      const int s = k > cs.level ? zunit.w[kZuCur] : cs.ifilst[k];
      if (s < kFlFirstFree || s > kFlStreams) continue;
      char name[kFlName];
      flname(s, name, kFlName);
      if (n > 0 && std::memcmp(name, fixed, size_t(n)) == 0) {
        aafail("FLCALL", "File already being read: " + stream_name(s) + " --- CALL ignored.");
        return;
      }
    }
    int32_t stream = 0;
    flopen(std::string_view(file, kFlName), "SRFD", 0, 0, stream, status.w[kStErr]);
    if (status.w[kStErr] != 0) return;
    push(stream);
    aainfo("FLCALL", "Now reading file: " + stream_name(stream));
    status.w[kStPrompt] = 0;
    return;
  }
  if (zunit.w[kZuCur] == zunit.w[kZuStdin]) {
    rdwarn("FLCALL", "Already reading standard input --- CALL ignored.");
  } else if (optlog.w[kOptInter]) {
    push(zunit.w[kZuStdin]);
    aainfo("FLCALL", "Now reading standard input.");
    status.w[kStPrompt] = intrac();
  } else {
    rdwarn("FLCALL", "Not running interactively --- cannot CALL terminal.");
  }
}

void back() {
  if (cs.level == 0) {
    aawarn("FLCALL", "RETURN on main input file --- Replaced by STOP.");
    zend();
    zoqstop(0);
  }
  if (zunit.w[kZuCur] != zunit.w[kZuStdin]) flclos(zunit.w[kZuCur], status.w[kStErr]);
  zunit.w[kZuCur] = cs.ifilst[cs.level];
  lnbufi.count = cs.ilinst[cs.level];
  const std::string now = "Now reading file: " + stream_name(zunit.w[kZuCur]);
  if (optlog.w[kOptTrace]) {
    float time2 = 0;
    timex(time2);
    char lines[2][120];
    aafill(lines[0], 120,
           fio::sformat("(f12.3,' seconds used to read file.')", {time2 - cs.time1[cs.level]}));
    aafill(lines[1], 120, now);
    aainfo("FLCALL", 2, lines[0]);
  } else {
    aainfo("FLCALL", now);
  }
  if (--cs.level == 0) {
    status.w[kStPrompt] = intrac();
    if (status.w[kStScan] && optlog.w[kOptInter] && zunit.w[kZuCur] == zunit.w[kZuStdin]) {
      aainfo("FLCALL", "Leaving scanning mode.");
      status.w[kStScan] = 0;
    }
  }
}

}  // namespace

void flcall(int code) {
  skip_rest();
  if (code == 1)
    call();
  else
    back();
}
