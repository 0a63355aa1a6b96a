// Stand-ins for the command language's records and message routines, so
// the io tests run without the command loop: messages are counted as the
// language counts them and kept for the tests to inspect.
#include "tests/io/iotest.h"

#include <cstring>

Status status;
LinkArea refer;
Optlog optlog;
Header header;

namespace iotest {
std::vector<std::string> log;
}

namespace {
void keep(const char* kind, std::string_view rout, int n, const char* lines, int len) {
  std::string m = std::string(kind) + " " + std::string(rout) + ":";
  for (int k = 0; k < std::max(n, 1); ++k) {
    std::string_view s(lines + size_t(k) * size_t(len), size_t(len));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    m += (k ? " | " : " ") + std::string(s);
  }
  iotest::log.push_back(m);
}
}  // namespace

void aafail(std::string_view rout, int n, const char* lines, int len) {
  keep("E", rout, n, lines, len);
  status.w[kStErr] = 1;
  ++status.w[kStFail];
}
void aawarn(std::string_view rout, int n, const char* lines, int len) {
  keep("W", rout, n, lines, len);
  ++status.w[kStWarn];
}
void aainfo(std::string_view rout, int n, const char* lines, int len) {
  keep("I", rout, n, lines, len);
}
void aafail(std::string_view rout, std::string_view text) {
  aafail(rout, 1, text.data(), int(text.size()));
}
void aawarn(std::string_view rout, std::string_view text) {
  aawarn(rout, 1, text.data(), int(text.size()));
}
void aainfo(std::string_view rout, std::string_view text) {
  aainfo(rout, 1, text.data(), int(text.size()));
}
void prpage(int stream) {}
void prline(int stream) {}
