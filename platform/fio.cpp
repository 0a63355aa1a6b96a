// Record I/O: the unit table and the transfers on units and internal files.
//
// A unit owns a C stdio stream (unit 6 is `stdout` itself, so direct printf
// diagnostics keep their place in the listing), its output record buffer
// and its input line buffer; both buffers are reused, so a transfer in the
// steady state allocates nothing. Sequential writes make the record written
// the last of the file (the file is cut at the first write after an open,
// rewind, read or backspace), as Fortran sequential files behave; only a
// regular file is cut, so pipes and devices take output as they are.
//
// Every write is checked: the first failure of a unit (a full disk, a
// file-size limit, a closed pipe) is kept and reported again by its flush
// and its close, so output buffered in the C stream cannot be lost silently.
#include "platform/fio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/fioint.h"

namespace fio {
namespace {

// Longest text record kept, and longest passed over to its line end.
constexpr size_t kRecordKeep = size_t(1) << 16;
constexpr size_t kRecordSkip = size_t(1) << 24;

enum class Last : uint8_t { None, Read, Write };

struct Unit {
  FILE* f = nullptr;
  bool standard = false;  // stdin, stdout or stderr: never closed
  bool borrowed = false;  // writes through stdout or stderr (the file named is one of them)
  bool scratch = false;
  bool eof = false;
  bool cut = false;      // the file was cut at the current position
  bool seekable = true;  // a regular file (or block device): seeks and cuts work
  bool regular = true;   // a regular file: a sequential write cuts it
  int err = 0;           // first failed write or flush (kErrIo), kept to the close
  int sys = 0;           // errno of that failure
  Last last = Last::None;
  Form form = Form::Formatted;
  Access access = Access::Sequential;
  Action action = Action::ReadWrite;
  int recl = 0;
  std::string name;
  OutRec out;
  std::string line;                // current input record
  std::vector<unsigned char> raw;  // unformatted record bytes
};

std::vector<Unit*>& table() {
  static auto* t = new std::vector<Unit*>(100, nullptr);
  return *t;
}

Unit* std_unit(int n) {
  auto* u = new Unit;
  u->standard = true;
  u->f = n == 5 ? stdin : n == 6 ? stdout : stderr;
  u->name = n == 5 ? "stdin" : n == 6 ? "stdout" : "stderr";
  u->action = n == 5 ? Action::Read : Action::Write;
  u->seekable = u->regular = false;
  return u;
}

// The unit numbered n, nullptr when not connected.
Unit* find(int n) {
  if (n < 0) return nullptr;
  auto& t = table();
  if (size_t(n) >= t.size()) return nullptr;
  Unit*& u = t[size_t(n)];
  if (u == nullptr && (n == 0 || n == 5 || n == 6)) u = std_unit(n);
  return u;
}

Unit*& slot(int n) {
  auto& t = table();
  if (size_t(n) >= t.size()) t.resize(size_t(n) + 1, nullptr);
  return t[size_t(n)];
}

std::string abs_path(std::string_view file) {
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(file), ec);
  if (ec) return std::string(file);
  return p.lexically_normal().string();
}

// A failed write or flush of the unit: its first one is kept with the
// system's errno, which says why (a full device, a pipe without reader).
int write_failed(Unit& u) {
  if (u.err == 0) {
    u.err = kErrIo;
    u.sys = errno;
  }
  return kErrIo;
}

// Prepare a unit for writing: the switch from reading needs a seek, and a
// sequential file ends at the record written.
int begin_write(Unit& u) {
  if (u.action == Action::Read) return kErrMode;
  if (u.err != 0) return u.err;
  if (u.last != Last::Write) {
    if (u.seekable) {
      if (fseeko(u.f, 0, SEEK_CUR) != 0) return write_failed(u);
      if (u.regular && u.access == Access::Sequential && !u.cut) {
        off_t pos = ftello(u.f);
        if (fflush(u.f) != 0 || ftruncate(fileno(u.f), pos) != 0) return write_failed(u);
        u.cut = true;
      }
    }
    u.last = Last::Write;
  }
  u.eof = false;
  return 0;
}

int begin_read(Unit& u) {
  if (u.action == Action::Write) return kErrMode;
  if (u.last != Last::Read) {
    if (u.standard || !u.seekable) {
      if (u.standard) fflush(stdout);  // a prompt shows before the program waits for input
    } else if (fseeko(u.f, 0, SEEK_CUR) != 0) {
      return kErrIo;
    }
    u.last = Last::Read;
  }
  return 0;
}

// Read one text record into u.line; kEof at end of file. A record keeps at
// most kRecordKeep characters (more than any reader takes); the rest up to
// the line end is passed over, so a file without line ends costs no more
// memory than one record. Past kRecordSkip characters without a line end
// (a device such as /dev/zero) the read stops with kErrRecord. A carriage
// return before the line end is dropped, so CR-LF files read as LF ones.
int get_line(Unit& u) {
  if (u.eof) return kEof;
  u.line.clear();
  FILE* f = u.f;
  int c;
  bool any = false;
  size_t seen = 0;
  while ((c = getc_unlocked(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (++seen <= kRecordKeep) {
      u.line.push_back(char(c));
    } else if (seen > kRecordSkip) {
      u.line.clear();
      return kErrRecord;
    }
  }
  if (c == EOF) {
    if (ferror(f)) {
      clearerr(f);
      return kErrIo;
    }
    if (!any) {
      clearerr(f);
      u.eof = true;
      return kEof;
    }
  }
  if (!u.line.empty() && u.line.back() == '\r' && seen <= kRecordKeep) u.line.pop_back();
  return 0;
}

struct UnitSink final : Sink {
  Unit& u;
  explicit UnitSink(Unit& un) : u(un) {}
  int emit(const OutRec& r, bool newline) override {
    OutRec& rec = const_cast<OutRec&>(r);
    size_t n = size_t(r.len);
    if (newline) {
      if (rec.buf.size() <= n) rec.buf.resize(n * 2 + 64, ' ');
      rec.buf[n++] = '\n';
    }
    if (n != 0 && fwrite(rec.buf.data(), 1, n, u.f) != n) return write_failed(u);
    return 0;
  }
};

struct UnitSource final : Source {
  Unit& u;
  explicit UnitSource(Unit& un) : u(un) {}
  int next(InRec& r) override {
    int st = get_line(u);
    if (st != 0) return st;
    r.data = u.line.data();
    r.len = int32_t(u.line.size());
    r.pos = 0;
    return 0;
  }
};

// Internal file: records of reclen characters in buf.
struct BufSink final : Sink {
  std::span<char> buf;
  int reclen;
  int nrec;
  int k = 0;
  BufSink(std::span<char> b, int rl) : buf(b) {
    reclen = rl > 0 ? rl : int(b.size());
    nrec = reclen > 0 ? int(b.size()) / reclen : 0;
  }
  int emit(const OutRec& r, bool) override {
    if (k >= nrec || r.len > reclen) return kErrRecord;
    char* p = buf.data() + size_t(k) * size_t(reclen);
    std::memcpy(p, r.buf.data(), size_t(r.len));
    std::memset(p + r.len, ' ', size_t(reclen - r.len));
    ++k;
    return 0;
  }
};

struct BufSource final : Source {
  std::string_view buf;
  int reclen;
  size_t off = 0;
  BufSource(std::string_view b, int rl) : buf(b), reclen(rl) {}
  int next(InRec& r) override {
    if (reclen <= 0) {
      if (off > 0 || (buf.empty() && off > 0)) return kEof;
      r.data = buf.data();
      r.len = int32_t(buf.size());
      r.pos = 0;
      off = buf.size() + 1;
      return 0;
    }
    if (off + size_t(reclen) > buf.size()) return kEof;
    r.data = buf.data() + off;
    r.len = reclen;
    r.pos = 0;
    off += size_t(reclen);
    return 0;
  }
};

struct StringSink final : Sink {
  std::string& s;
  bool first = true;
  explicit StringSink(std::string& str) : s(str) {}
  int emit(const OutRec& r, bool) override {
    if (!first) s.push_back('\n');
    first = false;
    s.append(r.buf.data(), size_t(r.len));
    return 0;
  }
};

// Direct-access formatted records: record rec, rec+1, ... of a unit.
struct DirectSink final : Sink {
  Unit& u;
  int32_t rec;
  std::string pad;
  DirectSink(Unit& un, int32_t r) : u(un), rec(r) {}
  int emit(const OutRec& r, bool) override {
    if (r.len > u.recl) return kErrRecord;
    if (fseeko(u.f, off_t(rec - 1) * u.recl, SEEK_SET) != 0) return write_failed(u);
    if (fwrite(r.buf.data(), 1, size_t(r.len), u.f) != size_t(r.len)) return write_failed(u);
    for (int i = r.len; i < u.recl; ++i)
      if (putc_unlocked(' ', u.f) == EOF) return write_failed(u);
    ++rec;
    return 0;
  }
};

struct DirectSource final : Source {
  Unit& u;
  int32_t rec;
  DirectSource(Unit& un, int32_t r) : u(un), rec(r) {}
  int next(InRec& r) override {
    u.line.resize(size_t(u.recl));
    if (fseeko(u.f, off_t(rec - 1) * u.recl, SEEK_SET) != 0) return kErrRecord;
    if (fread(u.line.data(), 1, size_t(u.recl), u.f) != size_t(u.recl)) {
      clearerr(u.f);
      return kErrRecord;
    }
    r.data = u.line.data();
    r.len = u.recl;
    r.pos = 0;
    ++rec;
    return 0;
  }
};

OutRec& internal_rec() {
  static auto* r = new OutRec;
  return *r;
}

int formatted_unit(int unit, Unit*& u) {
  u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  if (u->form != Form::Formatted || u->access != Access::Sequential) return kErrMode;
  return 0;
}

// Bytes of the items of an unformatted transfer, appended to raw.
void pack(std::vector<unsigned char>& raw, OutList items) {
  for (const Out& it : items) {
    int n = it.p == nullptr && it.kind != Kind::Text ? 1 : it.n;
    for (int e = 0; e < n; ++e) {
      unsigned char b[8];
      size_t m = 0;
      switch (it.kind) {
        case Kind::Int: {
          int32_t v = it.p ? static_cast<const int32_t*>(it.p)[e] : int32_t(it.v.i);
          std::memcpy(b, &v, 4);
          m = 4;
          break;
        }
        case Kind::Real: {
          float v = it.p ? static_cast<const float*>(it.p)[e] : it.v.r;
          std::memcpy(b, &v, 4);
          m = 4;
          break;
        }
        case Kind::Double: {
          double v = it.p ? static_cast<const double*>(it.p)[e] : it.v.d;
          std::memcpy(b, &v, 8);
          m = 8;
          break;
        }
        case Kind::Logical: {
          bool t = it.p == nullptr ? it.v.l
                   : it.lsize == 4 ? static_cast<const int32_t*>(it.p)[e] != 0
                                   : static_cast<const bool*>(it.p)[e];
          int32_t v = t ? 1 : 0;
          std::memcpy(b, &v, 4);
          m = 4;
          break;
        }
        case Kind::Text: {
          const auto* s = static_cast<const unsigned char*>(it.p) + size_t(e) * size_t(it.len);
          raw.insert(raw.end(), s, s + it.len);
          continue;
        }
      }
      raw.insert(raw.end(), b, b + m);
    }
  }
}

size_t elem_size(const In& it) {
  switch (it.kind) {
    case Kind::Double: return 8;
    case Kind::Text: return size_t(it.len);
    default: return 4;
  }
}

// Scatter n bytes of a record into the items; kErrRecord when too short.
int unpack(const unsigned char* data, size_t n, InList items) {
  size_t off = 0;
  for (const In& it : items) {
    size_t es = elem_size(it);
    for (int e = 0; e < it.n; ++e) {
      if (off + es > n) return kErrRecord;
      const unsigned char* s = data + off;
      switch (it.kind) {
        case Kind::Logical: {
          int32_t v;
          std::memcpy(&v, s, 4);
          if (it.lsize == 4)
            static_cast<int32_t*>(it.p)[e] = v != 0 ? 1 : 0;
          else
            static_cast<bool*>(it.p)[e] = v != 0;
          break;
        }
        default: std::memcpy(static_cast<unsigned char*>(it.p) + size_t(e) * es, s, es); break;
      }
      off += es;
    }
  }
  return 0;
}

}  // namespace

Out::Out(const char* s) : kind(Kind::Text), len(int32_t(std::strlen(s))), p(s) {}

Out logical_word(const int32_t& w) { return Out(w != 0); }
In logical_word(int32_t& w) {
  In in(Kind::Logical, &w, 1);
  in.lsize = 4;
  return in;
}

// ---------------------------------------------------------------- units

namespace {

// True when the regular file name is open on some unit other than the
// standard streams, and that unit or the new connection (action) writes.
bool connected_elsewhere(const std::string& name, Action action) {
  struct stat sn;
  if (::stat(name.c_str(), &sn) != 0 || !S_ISREG(sn.st_mode)) return false;
  for (Unit* o : table()) {
    if (o == nullptr || o->standard || o->borrowed || o->f == nullptr) continue;
    if (action == Action::Read && o->action == Action::Read) continue;
    struct stat so;
    if (fstat(fileno(o->f), &so) == 0 && so.st_dev == sn.st_dev && so.st_ino == sn.st_ino)
      return true;
  }
  return false;
}

}  // namespace

int open(int unit, std::string_view file, Status status, Form form, Access access, int recl,
         Action action) {
  if (unit < 0 || unit > 1000000) return kErrOpen;
  if (access == Access::Direct && recl <= 0) return kErrOpen;
  close(unit, true);
  std::string name(file);
  bool there = status != Status::Scratch && exists(name);
  if (status == Status::Old && !there) return kErrOpen;
  if (status == Status::New && there) return kErrOpen;
  FILE* f = nullptr;
  // A name for the file that standard output or error already writes
  // (/dev/stdout, or its very file) is written through that stream, in
  // order with the echo and without cutting it.
  FILE* shared = nullptr;
  if (there && action != Action::Read && access == Access::Sequential) {
    struct stat sn, so;
    if (::stat(name.c_str(), &sn) == 0)
      for (FILE* s : {stdout, stderr})
        if (shared == nullptr && fstat(fileno(s), &so) == 0 && so.st_dev == sn.st_dev &&
            so.st_ino == sn.st_ino)
          shared = s;
  }
  // A regular file already connected to another unit is not connected
  // again when either connection writes: the second would cut or overwrite
  // what the first one writes.
  if (shared == nullptr && there && status != Status::Scratch && connected_elsewhere(name, action))
    return kErrOpen;
  if (shared != nullptr) {
    f = shared;
  } else if (status == Status::Scratch) {
    f = tmpfile();
  } else if (action == Action::Read) {
    f = fopen(name.c_str(), "rb");
  } else if (status == Status::Replace || status == Status::New || !there) {
    f = fopen(name.c_str(), action == Action::Write ? "wb" : "w+b");
  } else {
    f = fopen(name.c_str(), action == Action::Write ? "r+b" : "r+b");
  }
  if (f == nullptr) return kErrOpen;
  auto* u = new Unit;
  u->f = f;
  struct stat sb;
  if (shared != nullptr) {
    u->borrowed = true;
    u->regular = u->seekable = false;
  } else if (fstat(fileno(f), &sb) == 0) {
    u->regular = S_ISREG(sb.st_mode);
    u->seekable = u->regular || S_ISBLK(sb.st_mode);
  }
  u->scratch = status == Status::Scratch;
  u->form = form;
  u->access = access;
  u->recl = recl;
  u->action = action;
  u->name = name;
  slot(unit) = u;
  return 0;
}

int close(int unit, bool keep) {
  Unit* u = find(unit);
  if (u == nullptr) return 0;
  if (u->standard) return flush(unit);
  int st = u->err;
  if (u->action != Action::Read && (fflush(u->f) != 0 || ferror(u->f))) st = kErrIo;
  if (!u->borrowed && fclose(u->f) != 0) st = kErrIo;
  if (!keep && !u->scratch && std::remove(u->name.c_str()) != 0 && st == 0) st = kErrIo;
  slot(unit) = nullptr;
  delete u;
  return st;
}

bool is_open(int unit) { return find(unit) != nullptr; }

int unit_of(std::string_view file) {
  std::string want = abs_path(file);
  auto& t = table();
  for (size_t n = 0; n < t.size(); ++n) {
    Unit* u = t[n];
    if (u != nullptr && !u->standard && !u->scratch && abs_path(u->name) == want) return int(n);
  }
  return 0;
}

bool is_regular(int unit) {
  Unit* u = find(unit);
  return u != nullptr && u->regular;
}

bool exists(std::string_view file) {
  std::string name(file);
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string name_of(int unit) {
  Unit* u = find(unit);
  return u != nullptr ? u->name : std::string();
}

int rewind(int unit) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  u->eof = false;
  if (u->standard) return 0;
  fflush(u->f);
  if (fseeko(u->f, 0, SEEK_SET) != 0) return kErrIo;
  u->last = Last::None;
  u->cut = false;
  return 0;
}

int backspace(int unit) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  if (u->standard || u->access == Access::Direct) return kErrMode;
  if (u->eof) {  // back over the end of file: positioned after the last record
    u->eof = false;
    return 0;
  }
  fflush(u->f);
  off_t pos = ftello(u->f);
  if (pos <= 0) return 0;
  off_t to = 0;
  if (u->form == Form::Unformatted) {
    int32_t len;
    if (fseeko(u->f, pos - 4, SEEK_SET) != 0 || fread(&len, 4, 1, u->f) != 1) return kErrRecord;
    to = pos - 8 - len;
    if (to < 0) return kErrRecord;
  } else {
    // Back past the newline ending the previous record, then to the start.
    off_t p = pos - 1;
    while (p > 0) {
      if (fseeko(u->f, p - 1, SEEK_SET) != 0) return kErrIo;
      int c = getc_unlocked(u->f);
      if (c == '\n') break;
      --p;
    }
    to = p;
  }
  if (fseeko(u->f, to, SEEK_SET) != 0) return kErrIo;
  u->last = Last::None;
  u->cut = false;
  return 0;
}

int endfile(int unit) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  if (u->standard) return 0;
  if (fflush(u->f) != 0) write_failed(*u);
  if (u->regular) {  // only a regular file ends where the unit stands
    off_t pos = ftello(u->f);
    if (ftruncate(fileno(u->f), pos) != 0) return kErrIo;
  }
  u->eof = true;
  return 0;
}

int flush(int unit) {
  Unit* u = find(unit);
  if (u == nullptr) return 0;
  if (u->action != Action::Read && (fflush(u->f) != 0 || ferror(u->f))) write_failed(*u);
  return u->err;
}

int flush_all() {
  int st = 0;
  auto& t = table();
  for (size_t n = 0; n < t.size(); ++n)
    if (t[n] != nullptr && flush(int(n)) != 0) st = kErrIo;
  fflush(stdout);
  fflush(stderr);
  return st;
}

int error(int unit) {
  Unit* u = find(unit);
  return u != nullptr ? u->err : 0;
}

std::string reason(int unit) {
  Unit* u = find(unit);
  return u != nullptr && u->err != 0 && u->sys != 0 ? std::string(std::strerror(u->sys))
                                                    : std::string();
}

void init() {
  // A file-size limit makes the write fail (EFBIG) instead of ending the
  // run; a pipe whose reader went away likewise fails the write (EPIPE).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A closed standard stream gets /dev/null, so no file opened later takes
  // its descriptor (the echo would then land in that file).
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (n >= 0 && n != fd) {
        dup2(n, fd);
        ::close(n);
      }
    }
}

bool at_eof(int unit) {
  Unit* u = find(unit);
  return u != nullptr && u->eof;
}

// ---------------------------------------------------------------- formatted

int write(int unit, const Format& fmt, OutList items) { return write(unit, fmt, span_of(items)); }

int write(int unit, const Format& fmt, OutSpan items) {
  Unit* u;
  int st = formatted_unit(unit, u);
  if (st != 0) return st;
  st = begin_write(*u);
  if (st != 0) return st;
  UnitSink sink(*u);
  return run_write(fmt, items, u->out, sink);
}

int write(int unit, std::string_view fmt, OutList items) { return write(unit, format(fmt), items); }

int read(int unit, const Format& fmt, InList items) { return read(unit, fmt, span_of(items)); }

int read(int unit, const Format& fmt, InSpan items) {
  Unit* u;
  int st = formatted_unit(unit, u);
  if (st != 0) return st;
  st = begin_read(*u);
  if (st != 0) return st;
  UnitSource src(*u);
  return run_read(fmt, items, src);
}

int read(int unit, std::string_view fmt, InList items) { return read(unit, format(fmt), items); }

int swrite(std::span<char> buf, const Format& fmt, OutList items, int reclen) {
  return swrite(buf, fmt, span_of(items), reclen);
}

int swrite(std::span<char> buf, const Format& fmt, OutSpan items, int reclen) {
  BufSink sink(buf, reclen);
  return run_write(fmt, items, internal_rec(), sink);
}

int swrite(std::span<char> buf, std::string_view fmt, OutList items, int reclen) {
  return swrite(buf, format(fmt), items, reclen);
}

int sread(std::string_view buf, const Format& fmt, InList items, int reclen) {
  return sread(buf, fmt, span_of(items), reclen);
}

int sread(std::string_view buf, const Format& fmt, InSpan items, int reclen) {
  BufSource src(buf, reclen);
  return run_read(fmt, items, src);
}

int sread(std::string_view buf, std::string_view fmt, InList items, int reclen) {
  return sread(buf, format(fmt), items, reclen);
}

std::string sformat(std::string_view fmt, OutList items) { return sformat(fmt, span_of(items)); }

std::string sformat(std::string_view fmt, OutSpan items) {
  std::string s;
  StringSink sink(s);
  OutRec rec;
  run_write(format(fmt), items, rec, sink);
  return s;
}

std::string sformat_list(OutList items) { return sformat_list(span_of(items)); }

std::string sformat_list(OutSpan items) {
  std::string s;
  StringSink sink(s);
  OutRec rec;
  run_write_list(items, rec, sink);
  return s;
}

int write_list(int unit, OutList items) {
  Unit* u;
  int st = formatted_unit(unit, u);
  if (st != 0) return st;
  st = begin_write(*u);
  if (st != 0) return st;
  UnitSink sink(*u);
  return run_write_list(span_of(items), u->out, sink);
}

int read_list(int unit, InList items) {
  Unit* u;
  int st = formatted_unit(unit, u);
  if (st != 0) return st;
  st = begin_read(*u);
  if (st != 0) return st;
  UnitSource src(*u);
  return run_read_list(span_of(items), src);
}

int sread_list(std::string_view buf, InList items, int reclen) {
  return sread_list(buf, span_of(items), reclen);
}

int sread_list(std::string_view buf, InSpan items, int reclen) {
  BufSource src(buf, reclen);
  return run_read_list(items, src);
}

int swrite_list(std::span<char> buf, OutList items) {
  BufSink sink(buf, 0);
  return run_write_list(span_of(items), internal_rec(), sink);
}

// ---------------------------------------------------------------- unformatted

int uwrite_bytes(int unit, const void* data, int32_t nbytes) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  if (u->form != Form::Unformatted || u->access != Access::Sequential) return kErrMode;
  int st = begin_write(*u);
  if (st != 0) return st;
  if (nbytes < 0) return kErrRecord;
  if (fwrite(&nbytes, 4, 1, u->f) != 1) return write_failed(*u);
  if (nbytes > 0 && fwrite(data, 1, size_t(nbytes), u->f) != size_t(nbytes))
    return write_failed(*u);
  if (fwrite(&nbytes, 4, 1, u->f) != 1) return write_failed(*u);
  return 0;
}

int uwrite(int unit, OutList items) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  u->raw.clear();
  pack(u->raw, items);
  return uwrite_bytes(unit, u->raw.data(), int32_t(u->raw.size()));
}

namespace {
// Read one unformatted record into u.raw.
int get_record(Unit& u) {
  if (u.form != Form::Unformatted || u.access != Access::Sequential) return kErrMode;
  int st = begin_read(u);
  if (st != 0) return st;
  if (u.eof) return kEof;
  int32_t len;
  size_t got = fread(&len, 1, 4, u.f);
  if (got == 0 && feof(u.f)) {
    clearerr(u.f);
    u.eof = true;
    return kEof;
  }
  if (got != 4 || len < 0) return kErrRecord;
  // A damaged length marker must not make us allocate more than the file holds.
  struct stat sb;
  if (fstat(fileno(u.f), &sb) == 0 && S_ISREG(sb.st_mode)) {
    const off_t here = ftello(u.f);
    if (here >= 0 && off_t(len) + 4 > sb.st_size - here) {
      clearerr(u.f);
      return kErrRecord;
    }
  }
  u.raw.resize(size_t(len));
  if (len > 0 && fread(u.raw.data(), 1, size_t(len), u.f) != size_t(len)) {
    clearerr(u.f);
    return kErrRecord;
  }
  int32_t tail;
  if (fread(&tail, 1, 4, u.f) != 4 || tail != len) {
    clearerr(u.f);
    return kErrRecord;
  }
  return 0;
}
}  // namespace

int uread(int unit, InList items) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  int st = get_record(*u);
  if (st != 0) return st;
  return unpack(u->raw.data(), u->raw.size(), items);
}

int uread_bytes(int unit, void* data, int32_t maxbytes, int32_t& nbytes) {
  Unit* u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  int st = get_record(*u);
  if (st != 0) return st;
  nbytes = int32_t(u->raw.size());
  size_t m = u->raw.size() < size_t(maxbytes) ? u->raw.size() : size_t(maxbytes);
  if (m > 0) std::memcpy(data, u->raw.data(), m);
  return 0;
}

// ---------------------------------------------------------------- direct access

namespace {
int direct_unit(int unit, int32_t rec, Form form, Unit*& u) {
  u = find(unit);
  if (u == nullptr) return kErrNotOpen;
  if (u->access != Access::Direct || u->form != form) return kErrMode;
  if (rec < 1) return kErrRecord;
  return 0;
}
}  // namespace

int dwrite(int unit, int32_t rec, OutList items) {
  Unit* u;
  int st = direct_unit(unit, rec, Form::Unformatted, u);
  if (st != 0) return st;
  if (u->action == Action::Read) return kErrMode;
  u->raw.clear();
  pack(u->raw, items);
  if (u->raw.size() > size_t(u->recl)) return kErrRecord;
  u->raw.resize(size_t(u->recl), 0);
  if (fseeko(u->f, off_t(rec - 1) * u->recl, SEEK_SET) != 0) return write_failed(*u);
  if (fwrite(u->raw.data(), 1, u->raw.size(), u->f) != u->raw.size()) return write_failed(*u);
  u->last = Last::Write;
  return 0;
}

int dread(int unit, int32_t rec, InList items) {
  Unit* u;
  int st = direct_unit(unit, rec, Form::Unformatted, u);
  if (st != 0) return st;
  if (u->action == Action::Write) return kErrMode;
  u->raw.resize(size_t(u->recl));
  if (fseeko(u->f, off_t(rec - 1) * u->recl, SEEK_SET) != 0) return kErrRecord;
  if (fread(u->raw.data(), 1, u->raw.size(), u->f) != u->raw.size()) {
    clearerr(u->f);
    return kErrRecord;
  }
  u->last = Last::Read;
  return unpack(u->raw.data(), u->raw.size(), items);
}

int dwrite(int unit, int32_t rec, std::string_view fmt, OutList items) {
  Unit* u;
  int st = direct_unit(unit, rec, Form::Formatted, u);
  if (st != 0) return st;
  if (u->action == Action::Read) return kErrMode;
  DirectSink sink(*u, rec);
  u->last = Last::Write;
  return run_write(format(fmt), span_of(items), u->out, sink);
}

int dread(int unit, int32_t rec, std::string_view fmt, InList items) {
  Unit* u;
  int st = direct_unit(unit, rec, Form::Formatted, u);
  if (st != 0) return st;
  if (u->action == Action::Write) return kErrMode;
  DirectSource src(*u, rec);
  u->last = Last::Read;
  return run_read(format(fmt), span_of(items), src);
}

}  // namespace fio
