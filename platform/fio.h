// Record I/O: numbered units, edit-descriptor formats, list-directed and
// internal I/O, unformatted sequential and direct-access records.
//
// Owns the unit table (5 standard input, 6 standard output, 0 standard
// error, any other number once opened) and the cache of parsed formats.
// Number editing follows the Fortran rules digit for digit (rounding to
// nearest, asterisks for a value that does not fit its field, the forms of
// E, D, G and kP), so listings agree with the reference runs.
//
// Status values returned by every call: 0 success, kEof (-1) end of file,
// a positive value an error (kErrXxx below). No call throws or aborts.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace fio {

inline constexpr int kEof = -1;
inline constexpr int kErrOpen = 1;     // file cannot be opened / status clash
inline constexpr int kErrNotOpen = 2;  // unit not connected
inline constexpr int kErrFormat = 3;   // bad format text
inline constexpr int kErrConvert = 4;  // bad input field
inline constexpr int kErrRecord = 5;   // record too short / too long / bad record number
inline constexpr int kErrIo = 6;       // system read or write failure
inline constexpr int kErrMode = 7;     // formatted call on an unformatted unit or the like

enum class Status { Old, New, Unknown, Scratch, Replace };
enum class Form { Formatted, Unformatted };
enum class Access { Sequential, Direct };
enum class Action { ReadWrite, Read, Write };

// Connect a unit to a file. recl is the record length of a direct-access
// file, in bytes (characters for a formatted one). An already connected unit
// is closed first. Status Old needs the file, New refuses an existing one.
int open(int unit, std::string_view file, Status status = Status::Unknown,
         Form form = Form::Formatted, Access access = Access::Sequential, int recl = 0,
         Action action = Action::ReadWrite);
// Disconnect; keep = false deletes the file. Closing a closed unit is no
// error; kErrIo when any write of the unit, or the final flush, failed.
int close(int unit, bool keep = true);
bool is_open(int unit);
// Whether the unit is connected to a regular file (not a pipe or device).
bool is_regular(int unit);
// The unit connected to the file (compared as absolute path), 0 when none.
int unit_of(std::string_view file);
bool exists(std::string_view file);
// The file name of a connected unit, empty when not connected.
std::string name_of(int unit);
int rewind(int unit);
int backspace(int unit);
int endfile(int unit);
// Push buffered output of a unit (or of every unit) to the system; the
// unit's first write failure (kErrIo), 0 when every write so far went out.
int flush(int unit);
int flush_all();
// The first write failure of a unit so far (0 none); close reports it too.
int error(int unit);
// The system's words for that failure ("No space left on device"), empty
// when the unit has none or the system gave no reason.
std::string reason(int unit);
// Once at start: a file-size limit fails the write instead of ending the
// process, and closed standard streams get /dev/null.
void init();
// True when the unit's last read reached end of file.
bool at_eof(int unit);

// ---------------------------------------------------------------- items
enum class Kind : uint8_t { Int, Real, Double, Logical, Text };

struct In;

// One item of an output list: a scalar value, or an array of n elements
// (text arrays: n strings of len characters each).
struct Out {
  Kind kind;
  int32_t n = 1;
  int32_t len = 0;
  union {
    int64_t i;
    float r;
    double d;
    bool l;
  } v{};
  const void* p = nullptr;  // array data or text characters
  int32_t lsize = 1;        // bytes of a logical array element (bool 1, store word 4)

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Out(T x) : kind(Kind::Int) {
    v.i = int64_t(x);
  }
  Out(float x) : kind(Kind::Real) { v.r = x; }
  Out(double x) : kind(Kind::Double) { v.d = x; }
  Out(bool x) : kind(Kind::Logical) { v.l = x; }
  Out(char c) = delete;
  Out(const char* s);
  Out(std::string_view s) : kind(Kind::Text), len(int32_t(s.size())), p(s.data()) {}
  Out(const std::string& s) : Out(std::string_view(s)) {}
  Out(Kind k, const void* data, int32_t count, int32_t l = 0)
      : kind(k), n(count), len(l), p(data) {}
  // An input item written out: arr(x, n) on non-const data makes an In.
  Out(const In& in);
};

// One item of an input list: where to store n elements.
struct In {
  Kind kind;
  int32_t n = 1;
  int32_t len = 0;
  void* p = nullptr;
  int32_t lsize = 1;  // bytes of a logical element (bool 1, store word 4)

  In(int32_t& x) : kind(Kind::Int), p(&x) {}
  In(float& x) : kind(Kind::Real), p(&x) {}
  In(double& x) : kind(Kind::Double), p(&x) {}
  In(bool& x) : kind(Kind::Logical), p(&x) {}
  In(std::span<char> s) : kind(Kind::Text), len(int32_t(s.size())), p(s.data()) {}
  template <size_t N>
  In(char (&s)[N]) : kind(Kind::Text), len(int32_t(N)), p(s) {}
  In(std::string& s) : kind(Kind::Text), len(int32_t(s.size())), p(s.data()) {}
  In(Kind k, void* data, int32_t count, int32_t l = 0) : kind(k), n(count), len(l), p(data) {}
};

inline Out::Out(const In& in) : kind(in.kind), n(in.n), len(in.len), p(in.p), lsize(in.lsize) {}

// Arrays as list items.
inline Out arr(const int32_t* a, int n) { return Out(Kind::Int, a, n); }
inline Out arr(const float* a, int n) { return Out(Kind::Real, a, n); }
inline Out arr(const double* a, int n) { return Out(Kind::Double, a, n); }
inline Out arr_text(const char* a, int len, int n) { return Out(Kind::Text, a, n, len); }
inline In arr(int32_t* a, int n) { return In(Kind::Int, a, n); }
inline In arr(float* a, int n) { return In(Kind::Real, a, n); }
inline In arr(double* a, int n) { return In(Kind::Double, a, n); }
inline In arr_text(char* a, int len, int n) { return In(Kind::Text, a, n, len); }
// A logical stored in a 32-bit word (1 true, 0 false); read sets 1 or 0.
Out logical_word(const int32_t& w);
In logical_word(int32_t& w);

using OutList = std::initializer_list<Out>;
using InList = std::initializer_list<In>;
// Lists built at run time (the span overloads below).
using OutSpan = std::span<const Out>;
using InSpan = std::span<const In>;

// ---------------------------------------------------------------- formats
// A parsed format. format() parses once per distinct text and keeps the
// result for the rest of the run; the reference stays valid.
struct Format;
const Format& format(std::string_view text);
// Nonzero when the text is not a valid format (the error status).
int check_format(std::string_view text);

// ---------------------------------------------------------------- formatted I/O
// Write records to a unit under a format. Records end at "/", at the end of
// the format and at reversion; a "$" at the end suppresses the record end.
int write(int unit, std::string_view fmt, OutList items = {});
int write(int unit, const Format& fmt, OutList items = {});
// Read records from a unit under a format; short records read as blanks.
int read(int unit, std::string_view fmt, InList items = {});
int read(int unit, const Format& fmt, InList items = {});

// Internal files: buf holds consecutive records of reclen characters
// (reclen 0: buf is one record). Written records are blank-filled; writing
// past the last record is kErrRecord.
int swrite(std::span<char> buf, std::string_view fmt, OutList items = {}, int reclen = 0);
int swrite(std::span<char> buf, const Format& fmt, OutList items = {}, int reclen = 0);
int sread(std::string_view buf, std::string_view fmt, InList items = {}, int reclen = 0);
int sread(std::string_view buf, const Format& fmt, InList items = {}, int reclen = 0);
// Convenience: the text of the records written (joined by '\n', trailing
// blanks kept as the format made them). Not for hot paths.
std::string sformat(std::string_view fmt, OutList items = {});
// The same for a list-directed record.
std::string sformat_list(OutList items);
// The same transfers with lists built at run time.
int write(int unit, const Format& fmt, OutSpan items);
int read(int unit, const Format& fmt, InSpan items);
int swrite(std::span<char> buf, const Format& fmt, OutSpan items, int reclen = 0);
int sread(std::string_view buf, const Format& fmt, InSpan items, int reclen = 0);
std::string sformat(std::string_view fmt, OutSpan items);
std::string sformat_list(OutSpan items);

// List-directed write and read.
int write_list(int unit, OutList items);
int read_list(int unit, InList items);
// reclen as for sread: records of reclen characters, 0 one record.
int sread_list(std::string_view buf, InList items, int reclen = 0);
int sread_list(std::string_view buf, InSpan items, int reclen = 0);
int swrite_list(std::span<char> buf, OutList items);

// ---------------------------------------------------------------- unformatted
// Sequential unformatted records, framed by a 4-byte length before and after.
int uwrite(int unit, OutList items);
int uwrite_bytes(int unit, const void* data, int32_t nbytes);
// Read one record into the items (a record longer than the list is fine,
// a shorter one is kErrRecord). nbytes, when given, receives the record length.
int uread(int unit, InList items);
int uread_bytes(int unit, void* data, int32_t maxbytes, int32_t& nbytes);

// Direct access (fixed record length recl, records numbered from 1).
// Formatted units take a format; unformatted ones the raw items.
int dwrite(int unit, int32_t rec, OutList items);
int dread(int unit, int32_t rec, InList items);
int dwrite(int unit, int32_t rec, std::string_view fmt, OutList items);
int dread(int unit, int32_t rec, std::string_view fmt, InList items);

}  // namespace fio
