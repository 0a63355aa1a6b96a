// Record I/O internals shared by the fio*.cpp files: the parsed format, the
// edit engine that walks it, the record buffers and the number editors.
// Not for use outside platform/.
#pragma once

#include "platform/fio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fio {

// Edit operations of a parsed format.  ORDER EDOP
enum class Op : uint8_t {
  Lit,  // literal text: lit_off/lit_len in the literal pool
  A,
  I,
  F,
  E,
  D,
  G,
  ES,
  L,
  Z,  // data edits (w, d, e, m)
  T,
  TL,
  TR,      // positioning (w = n); nX is TR
  Slash,   // record end (rep times)
  Colon,   // stop when the list is exhausted
  Dollar,  // no record end at the end of the statement
  P,       // scale factor w
  BN,
  BZ,  // blanks ignored / zero in numeric input
  SP,
  SS,    // plus sign shown / not shown
  GBeg,  // group start: rep, jump = index of its GEnd
  GEnd,  // group end: jump = index of its GBeg
  End,   // end of format
};

inline bool is_data(Op op) { return op >= Op::A && op <= Op::Z; }

struct Ed {
  Op op;
  bool has_w = false;  // a width was given (A, G without w)
  bool has_e = false;  // an exponent width was given (Ew.dEe)
  int32_t rep = 1;
  int32_t w = 0, d = 0, e = 0, m = 0;
  int32_t lit_off = 0, lit_len = 0;
  int32_t jump = 0;
};

}  // namespace fio

struct fio::Format {
  std::vector<Ed> eds;
  std::string lits;    // literal pool
  int32_t revert = 0;  // index to revert to when the list outlasts the format
  int error = 0;       // nonzero: not a valid format
};

namespace fio {

// Parse text into f (f.error set on a fault).
void parse_format(std::string_view text, Format& f);

// Output record being assembled: characters [0, len), next column pos.
struct OutRec {
  std::string buf;
  int32_t pos = 0;
  int32_t len = 0;
  void reset() {
    pos = 0;
    len = 0;
  }
  // Room for n characters at pos; blanks fill any gap left by positioning.
  char* put(int32_t n) {
    int32_t end = pos + n;
    if (int32_t(buf.size()) < end) buf.resize(size_t(end) * 2 + 64, ' ');
    if (pos > len) std::fill(buf.data() + len, buf.data() + pos, ' ');
    char* p = buf.data() + pos;
    pos = end;
    if (end > len) len = end;
    return p;
  }
};

// Input record being consumed: characters [0, len) of data, column pos;
// columns past len read as blanks.
struct InRec {
  const char* data = nullptr;
  int32_t len = 0;
  int32_t pos = 0;
};

// Where formatted records go to and come from.
struct Sink {
  virtual ~Sink() = default;
  // A record is complete (newline = false: end without record mark, "$").
  virtual int emit(const OutRec& r, bool newline) = 0;
};
struct Source {
  virtual ~Source() = default;
  // Fetch the next record into r: 0, kEof or an error.
  virtual int next(InRec& r) = 0;
};

using OutSpan = std::span<const Out>;
using InSpan = std::span<const In>;
inline OutSpan span_of(OutList l) { return OutSpan(l.begin(), l.size()); }
inline InSpan span_of(InList l) { return InSpan(l.begin(), l.size()); }

int run_write(const Format& f, OutSpan items, OutRec& rec, Sink& sink);
int run_read(const Format& f, InSpan items, Source& src);
int run_write_list(OutSpan items, OutRec& rec, Sink& sink);
int run_read_list(InSpan items, Source& src);

// ------------------------------------------------------------ number editing
// Each editor writes w characters at out (w asterisks when the value does
// not fit; width 0, as in I0 and F0.d, writes the minimal field) and returns
// the number written, at most cap. m < 0: no minimum digit count given.
struct NumOpts {
  int scale = 0;      // kP
  bool plus = false;  // SP
};
int edit_int(char* out, int cap, int w, int m, int64_t v, const NumOpts& o);
int edit_f(char* out, int cap, int w, int d, double x, const NumOpts& o);
int edit_e(char* out, int cap, int w, int d, int e, char letter, bool es, double x,
           const NumOpts& o);
int edit_g(char* out, int cap, int w, int d, int e, double x, bool single, const NumOpts& o);
int edit_z(char* out, int cap, int w, int m, uint64_t bits, int nbits);
// List-directed real: s significant digits (9 for a float, 17 for a
// double), e exponent digits, in a field of s + e + 5 characters.
int edit_list_real(char* out, int cap, double x, int s, int e);

// Input conversions of one field (BN: blanks dropped; BZ: blanks as zeros).
int conv_int(const char* s, int n, bool bz, int64_t& v);
int conv_real(const char* s, int n, int d, int scale, bool bz, bool single, double& v, float& vf);
int conv_logical(const char* s, int n, bool& v);

}  // namespace fio
