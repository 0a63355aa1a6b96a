// flassi: the stream assignment. Attributes 1-3 of the current command
// (strings of 80 characters) name the new input, echo and print files; a
// blank one leaves its stream alone, "TERM" means standard output. Once
// the old echo or print file is closed the stream is standard output until
// the new file is open, so that a failed reroute leaves no stream naming a
// closed file and its messages are seen.
#include "io/fl.h"

#include <cstring>
#include <string>

#include "io/iolang.h"
#include "lang/lk.h"
#include "lang/ut.h"

namespace {

std::string stream_name(int stream) {
  char name[kFlName];
  flname(stream, name, kFlName);
  return std::string(aatrim(name, kFlName));
}

bool blank(const char* s) {
  return std::string_view(s, kFlName).find_first_not_of(' ') == std::string_view::npos;
}

// Reroute the output stream in zunit word `word` (echo or print) to file.
// what names it in the messages; twice writes the switch message on the
// old and on the new stream (once when the old one was a file, now closed).
void reroute(const char* file, int word, const std::string& what, bool twice) {
  int32_t& unit = zunit.w[word];
  const std::string to_std = what + " stream rerouted to standard output.";
  bool closed = false;
  if (unit > 20) {
    aainfo("FLASSI", "Closing " + what + " file: " + stream_name(unit));
    flclos(unit, status.w[kStErr]);
    if (status.w[kStErr] != 0) zlost();
    // Until the new file is open, messages go to standard output.
    unit = zunit.w[kZuStdout];
    closed = true;
  }
  if (std::memcmp(file, "TERM", 4) == 0) {
    aainfo("FLASSI", to_std);
    unit = zunit.w[kZuStdout];
    if (twice && !closed) aainfo("FLASSI", to_std);
    return;
  }
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SWFD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] == 0 && stream != unit) {
    const std::string m = what + " stream rerouted to file: " + stream_name(stream);
    if (!closed) aainfo("FLASSI", m);
    unit = stream;
    if (twice || closed) aainfo("FLASSI", m);
  } else if (closed) {
    aainfo("FLASSI", to_std);
  }
}

}  // namespace

void flassi() {
  char file[3][kFlName];
  std::memset(file, ' ', sizeof file);
  utgstr(refer[kRfCmd], 1, 3, file[0], kFlName);
  if (!blank(file[0])) {
    int32_t stream = 0;
    flopen(std::string_view(file[0], kFlName), "SRFD", 0, 0, stream, status.w[kStErr]);
    if (status.w[kStErr] == 0 && stream != zunit.w[kZuCur]) {
      aainfo("FLASSI", "Now reading file: " + stream_name(stream));
      zunit.w[kZuCur] = stream;
    }
  }
  if (!blank(file[1])) {
    reroute(file[1], kZuEcho, "ECHO", true);
    zunit.w[kZuStore] = zunit.w[kZuEcho];
  }
  if (!blank(file[2])) reroute(file[2], kZuPrint, "PRINT", false);
}
