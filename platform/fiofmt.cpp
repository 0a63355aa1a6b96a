// Formats of the record I/O layer: parsing edit-descriptor text into a list
// of edits, the cache that keeps each parsed format for the rest of the run,
// and the engine that walks a format over an item list for formatted and
// list-directed transfers (records go to a Sink and come from a Source).
//
// Walking follows the Fortran rules: control edits run until the next data
// edit, a colon or the end of the format once the list is exhausted; a list
// that outlasts the format ends the record and reverts to the last top-level
// group (with its repeat count), keeping the scale factor and sign mode.
#include "platform/fioint.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace fio {
namespace {

// Turns format text into a flat array of edits and drives record transfers from it. format()
// returns the cached Format, and run_write or run_read takes it together with the items. For an
// element they ask Walker::next for a data edit; on the way Walker hands control edits to WCtl or
// RCtl, which hold the record and the current modes, and put_item or get_item then converts the
// element. The list-directed pair needs no Format: run_write_list picks a field by kind, and
// run_read_list pulls tokens through ListIn into list_store. kMaxDepth bounds group nesting for
// Parser and Walker alike.
constexpr int kMaxDepth = 32;

// ---------------------------------------------------------------- parsing
struct Parser {
  // The text is only viewed, so it must outlive the parse; literals are copied into f.lits.
  std::string_view t;
  size_t i = 0;
  Format& f;

  void skip() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  }
  // Peeks at the next nonblank character in upper case without consuming it, though i does move
  // past the blanks. Returns 0 at the end of the text.
  int up() {
    skip();
    return i < t.size() ? std::toupper(static_cast<unsigned char>(t[i])) : 0;
  }
  bool digit() { return i < t.size() && t[i] >= '0' && t[i] <= '9'; }
  // An unsigned number after optional blanks; -1 when none.
  int num() {
    skip();
    if (!digit()) return -1;
    long v = 0;
    while (digit()) {
      // Once v reaches nine digits, further digits are consumed but dropped, so the result fits an
      // int: 12345678901 gives 123456789.
      if (v < 100000000) v = v * 10 + (t[i] - '0');
      ++i;
    }
    return int(v);
  }
  void add(Ed e) { f.eds.push_back(e); }

  // w[.d][Ee] after a descriptor letter: needd 1 requires .d.
  bool wde(Ed& e, bool needw, bool needd, bool allowe) {
    // Returns false only on a syntax fault. A missing width that is allowed leaves has_w false and
    // e.m at the -1 set by the caller.
    int w = num();
    if (w < 0) {
      if (needw) return false;
      return true;
    }
    e.w = w;
    e.has_w = true;
    skip();
    if (i < t.size() && t[i] == '.') {
      ++i;
      int d = num();
      if (d < 0) return false;
      e.d = d;
      e.m = d;
    } else if (needd) {
      return false;
    }
    if (allowe && up() == 'E') {
      size_t save = i;
      ++i;
      int ee = num();
      if (ee < 0) {
        // An E with no number after it belongs to the next descriptor, since commas are optional.
        // In G10.3ES12.4 the position goes back to the E and ES12.4 is parsed as an edit of its
        // own.
        i = save;
      } else {
        e.e = ee;
        e.has_e = true;
      }
    }
    return true;
  }

  // Fills f from the parenthesised text and returns 0 or kErrFormat. Parsing stops at the
  // parenthesis that closes the format, so text after it is not looked at. On a fault f is left
  // half built, and parse_format cleans it up.
  int run() {
    f.eds.clear();
    f.lits.clear();
    f.revert = 0;
    skip();
    if (i >= t.size() || t[i] != '(') return kErrFormat;
    ++i;
    int stack[kMaxDepth];
    int depth = 0;
    // Index of the latest group opened at depth 0, or -1 when there is none yet.
    int last_top = -1;
    for (;;) {
      skip();
      if (i >= t.size()) return kErrFormat;
      char c = t[i];
      // Commas are merely skipped, so they may be left out or doubled.
      if (c == ',') {
        ++i;
        continue;
      }
      if (c == ')') {
        ++i;
        if (depth == 0) {
          add(Ed{Op::End});
          // Points at the GBeg itself, not past it, so that reversion loads the repeat count
          // again. (I5,2(F8.2)) becomes I5, GBeg, F8.2, GEnd, End at indexes 0 to 4, and revert is
          // 1.
          f.revert = last_top >= 0 ? last_top : 0;
          return 0;
        }
        int b = stack[--depth];
        Ed e{Op::GEnd};
        e.jump = b;
        // The GEnd is not added yet, so the current size is the index it is about to take.
        f.eds[size_t(b)].jump = int(f.eds.size());
        add(e);
        continue;
      }
      // Optional signed count: repeat, scale factor, nX or nH.
      bool neg = false;
      bool sign = false;
      if (c == '-' || c == '+') {
        neg = c == '-';
        sign = true;
        ++i;
      }
      // n is -1 when no count was written, which the cases below tell apart from an explicit 0.
      int n = num();
      if (sign && n < 0) return kErrFormat;
      c = i < t.size() ? t[i] : 0;
      int u = up();
      // up() may have moved past blanks after the count, so c has to be read again.
      c = i < t.size() ? t[i] : 0;
      if (c == '\'' || c == '"') {
        char q = c;
        ++i;
        Ed e{Op::Lit};
        e.lit_off = int(f.lits.size());
        for (;;) {
          if (i >= t.size()) return kErrFormat;
          // A doubled quote stands for one quote character and does not end the literal: 'it''s'
          // stores the four characters it's.
          if (t[i] == q) {
            if (i + 1 < t.size() && t[i + 1] == q) {
              f.lits.push_back(q);
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          f.lits.push_back(t[i++]);
        }
        e.lit_len = int(f.lits.size()) - e.lit_off;
        add(e);
        continue;
      }
      if (c == '(') {
        ++i;
        // Walker::stack has the same size, so this limit also keeps the walk within its frames.
        if (depth >= kMaxDepth) return kErrFormat;
        if (n == 0) return kErrFormat;
        Ed e{Op::GBeg};
        e.rep = n > 0 ? n : 1;
        if (depth == 0) last_top = int(f.eds.size());
        stack[depth++] = int(f.eds.size());
        add(e);
        continue;
      }
      if (c == '/') {
        ++i;
        Ed e{Op::Slash};
        e.rep = n > 0 ? n : 1;
        add(e);
        continue;
      }
      if (c == ':') {
        ++i;
        add(Ed{Op::Colon});
        continue;
      }
      if (c == '$' || c == '\\') {
        ++i;
        add(Ed{Op::Dollar});
        continue;
      }
      if (u == 0) return kErrFormat;
      ++i;
      // Lit is only a starting value here; the switches below set the real operation or refuse the
      // letter.
      Ed e{Op::Lit};
      e.rep = n > 0 ? n : 1;
      // A count of zero has a meaning only for the scale factor, where 0P switches scaling off.
      if (n == 0 && u != 'P') return kErrFormat;
      switch (u) {
        case 'P':
          if (n < 0) return kErrFormat;
          e.op = Op::P;
          e.rep = 1;
          // The scale goes into w with its sign, so -2P gives w = -2. The loop then goes on
          // without needing a comma, which is what lets 1PE12.4 parse.
          e.w = neg ? -n : n;
          add(e);
          continue;
        case 'X':
          e.op = Op::TR;
          // The distance is held in w and rep stays 1, so 5X is a single move of five columns and
          // a bare X moves one.
          e.w = n > 0 ? n : 1;
          e.rep = 1;
          add(e);
          continue;
        case 'H': {
          // The n characters are taken as they stand, including quotes, commas and parentheses, so
          // they must all be present in the text.
          if (n <= 0 || i + size_t(n) > t.size()) return kErrFormat;
          e.op = Op::Lit;
          e.rep = 1;
          e.lit_off = int(f.lits.size());
          e.lit_len = n;
          f.lits.append(t.substr(i, size_t(n)));
          i += size_t(n);
          add(e);
          continue;
        }
        default: break;
      }
      // The letters handled below take no signed count, so -2I5 is refused.
      if (sign) return kErrFormat;
      // Means no minimum digit count was given; wde replaces it when .d follows, so I5 keeps -1
      // and I5.3 gets 3.
      e.m = -1;
      switch (u) {
        case 'T': {
          int v = up();
          e.op = Op::T;
          if (v == 'L' || v == 'R') {
            ++i;
            e.op = v == 'L' ? Op::TL : Op::TR;
          }
          int p = num();
          // T counts columns from 1 and tab() subtracts one, so T0 would give a negative position.
          // TL0 and TR0 are harmless moves of nothing.
          if (p < 0 || (e.op == Op::T && p == 0)) return kErrFormat;
          e.w = p;
          e.rep = 1;
          add(e);
          continue;
        }
        case 'B': {
          int v = up();
          if (v != 'N' && v != 'Z') return kErrFormat;
          ++i;
          e.op = v == 'N' ? Op::BN : Op::BZ;
          add(e);
          continue;
        }
        case 'S': {
          int v = up();
          // A bare S is treated as SS; the second letter is consumed only when it is P or S.
          e.op = Op::SS;
          if (v == 'P') {
            e.op = Op::SP;
            ++i;
          } else if (v == 'S') {
            ++i;
          }
          add(e);
          continue;
        }
        case 'A':
          e.op = Op::A;
          if (!wde(e, false, false, false)) return kErrFormat;
          if (e.has_w && e.w == 0) return kErrFormat;
          break;
        case 'I':
          e.op = Op::I;
          // Width 0 is accepted here because output uses it for a minimal field; get_item refuses
          // it when reading.
          if (!wde(e, true, false, false)) return kErrFormat;
          break;
        case 'Z':
          e.op = Op::Z;
          if (!wde(e, true, false, false)) return kErrFormat;
          break;
        case 'L':
          e.op = Op::L;
          if (!wde(e, false, false, false)) return kErrFormat;
          // L without a width takes one column, and has_w stays false.
          if (!e.has_w) e.w = 1;
          break;
        case 'F':
          e.op = Op::F;
          if (!wde(e, true, true, false)) return kErrFormat;
          break;
        case 'D':
          e.op = Op::D;
          // Unlike F, the exponent forms D, E and ES have no zero-width field.
          if (!wde(e, true, true, false) || e.w == 0) return kErrFormat;
          break;
        case 'E': {
          e.op = Op::E;
          if (up() == 'S') {
            ++i;
            e.op = Op::ES;
          }
          if (!wde(e, true, true, true) || e.w == 0) return kErrFormat;
          break;
        }
        case 'G':
          e.op = Op::G;
          if (!wde(e, true, false, true)) return kErrFormat;
          if (!e.has_w) return kErrFormat;
          break;
        default: return kErrFormat;
      }
      add(e);
    }
  }
};

// The transparent hash and comparison let the cache be searched with a string_view, without
// building a std::string for each lookup. Stored keys convert to string_view and so hash the same
// way as the argument.
struct SvHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct SvEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// The map is allocated once and never deleted, so references handed out by format() stay valid
// even while static objects are being destroyed at exit.
std::unordered_map<std::string, std::unique_ptr<Format>, SvHash, SvEq>& cache() {
  static auto* c = new std::unordered_map<std::string, std::unique_ptr<Format>, SvHash, SvEq>;
  return *c;
}

// ---------------------------------------------------------------- walking
// Position in a format: the edit index, the open groups and the repeats
// left of the current data edit.
struct Walker {
  const Format& f;
  int pc = 0;
  // Zero means the edit at pc has not been started; next() then loads its repeat count. For 3I4
  // the count runs 3, 2, 1, 0 over three items, and pc moves on only at 0.
  int rep_left = 0;
  int sp = 0;
  // Tells whether a data edit was used since the start or the last reversion; the End case relies
  // on it.
  bool data_seen = false;
  struct Frame {
    int beg;
    int left;
  } stack[kMaxDepth];

  explicit Walker(const Format& fm) : f(fm) {}

  // Advance to the next data edit. more: the list has items left. Control
  // edits go to ctl(ed) (0 or a status), record ends from reversion to
  // ctl.revert(). *out is the data edit, nullptr when the transfer ends.
  template <class Ctl>
  int next(bool more, Ctl& ctl, const Ed*& out) {
    for (;;) {
      const Ed& ed = f.eds[size_t(pc)];
      if (is_data(ed.op)) {
        // A data edit with no item left ends the transfer, even partway through its repeats.
        if (!more) {
          out = nullptr;
          return 0;
        }
        if (rep_left == 0) rep_left = ed.rep;
        data_seen = true;
        if (--rep_left == 0) ++pc;
        // The pointer refers into f.eds, so the Format must outlive its use.
        out = &ed;
        return 0;
      }
      switch (ed.op) {
        case Op::Colon:
          if (!more) {
            out = nullptr;
            return 0;
          }
          ++pc;
          break;
        case Op::GBeg:
          stack[sp].beg = pc;
          stack[sp].left = ed.rep;
          ++sp;
          ++pc;
          break;
        case Op::GEnd:
          if (--stack[sp - 1].left > 0) {
            // Goes to the edit after GBeg, as visiting GBeg again would reload the count and open
            // another frame. For 2(I3), left drops from 2 to 1 and loops, then to 0 and the frame
            // is closed.
            pc = stack[sp - 1].beg + 1;
          } else {
            --sp;
            ++pc;
          }
          break;
        case Op::End: {
          if (!more) {
            out = nullptr;
            return 0;
          }
          // Without this test a format such as ('x') would revert forever while items remain. It
          // applies to every pass: (I5,('x')) uses an item on the first pass, then fails when the
          // reverted group consumes none.
          if (!data_seen) return kErrFormat;  // items left but no data edit
          data_seen = false;
          pc = f.revert;
          // Reversion starts at depth 0, so no frame may be left open; the GBeg at the revert
          // index pushes its own again.
          sp = 0;
          int st = ctl.revert();
          if (st != 0) return st;
          break;
        }
        default: {
          int st = ctl(ed);
          if (st != 0) return st;
          ++pc;
          break;
        }
      }
    }
  }
};

// Element e of an output item as a double (numeric kinds).
inline double out_real(const Out& it, int e) {
  switch (it.kind) {
    case Kind::Real: return it.p ? double(static_cast<const float*>(it.p)[e]) : double(it.v.r);
    case Kind::Double: return it.p ? static_cast<const double*>(it.p)[e] : it.v.d;
    case Kind::Int: return it.p ? double(static_cast<const int32_t*>(it.p)[e]) : double(it.v.i);
    default: return 0;
  }
}
// Array elements are 32-bit, while the result is 64-bit, so callers that care about the range test
// it with fits32.
inline int64_t out_int(const Out& it, int e) {
  return it.p ? int64_t(static_cast<const int32_t*>(it.p)[e]) : it.v.i;
}
// lsize 4 marks logicals stored as 32-bit words, where any nonzero word is true; other sizes are
// read as bool.
inline bool out_bool(const Out& it, int e) {
  if (it.p == nullptr) return it.v.l;
  return it.lsize == 4 ? static_cast<const int32_t*>(it.p)[e] != 0
                       : static_cast<const bool*>(it.p)[e];
}
inline bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Tabbing, the same when reading or writing: T to column w, TL back w
// columns (to the first at most), TR forward w; pos counts from 0.
inline void tab(const Ed& ed, int32_t& pos) {
  if (ed.op == Op::T)
    pos = ed.w - 1;
  else if (ed.op == Op::TL)
    pos = pos > ed.w ? pos - ed.w : 0;
  else
    pos += ed.w;
}

// State of a formatted write.
struct WCtl {
  OutRec& rec;
  Sink& sink;
  NumOpts o;
  bool dollar = false;
  int revert() {
    int st = sink.emit(rec, true);
    // The record is cleared even when emit fails, after its status has been taken.
    rec.reset();
    return st;
  }
  int operator()(const Ed& ed) {
    switch (ed.op) {
      case Op::Lit: {
        // put() may reallocate the buffer, so p is good only until the next put().
        char* p = rec.put(ed.lit_len);
        std::memcpy(p, lits->data() + ed.lit_off, size_t(ed.lit_len));
        return 0;
      }
      case Op::T:
      case Op::TL:
      case Op::TR: tab(ed, rec.pos); return 0;
      case Op::Slash:
        // The first pass ends the current record and further ones emit empty records: 3/ after
        // some text gives that record and two empty ones.
        for (int k = 0; k < ed.rep; ++k) {
          int st = sink.emit(rec, true);
          rec.reset();
          if (st != 0) return st;
        }
        return 0;
      // Affects only the last emit in run_write; records ended by a slash or by reversion still
      // get their mark.
      case Op::Dollar: dollar = true; return 0;
      case Op::P: o.scale = ed.w; return 0;
      case Op::SP: o.plus = true; return 0;
      case Op::SS: o.plus = false; return 0;
      default: return 0;
    }
  }
  const std::string* lits = nullptr;
};

// Text characters of element e of a text item (or the bytes of an integer
// word under A).
inline void out_text(const Out& it, int e, const char*& s, int& n, char (&word)[8]) {
  if (it.kind == Kind::Text) {
    s = static_cast<const char*>(it.p) + size_t(e) * size_t(it.len);
    n = it.len;
    return;
  }
  int64_t v = out_int(it, e);
  int32_t w32 = int32_t(v);
  std::memcpy(word, &w32, 4);
  s = word;
  n = 4;
}

// Edit one element under a data edit into the record.
int put_item(const Ed& ed, const Out& it, int e, WCtl& c) {
  OutRec& rec = c.rec;
  char tmp[1400];
  int n = 0;
  int st = 0;
  Kind k = it.kind;
  Op op = ed.op;
  int w = ed.w;
  int m = ed.m;
  if (op == Op::G && k != Kind::Real && k != Kind::Double) {
    // G on non-reals edits as Iw, Lw or Aw (d is ignored).
    op = k == Kind::Int ? Op::I : k == Kind::Logical ? Op::L : Op::A;
    m = -1;
  }
  switch (op) {
    case Op::A: {
      if (k != Kind::Text && k != Kind::Int) {
        st = kErrConvert;
        n = w > 0 ? w : 1;
        std::memset(tmp, '*', size_t(n));
        break;
      }
      const char* s;
      int len;
      char word[8];
      out_text(it, e, s, len, word);
      if (!ed.has_w) {
        std::memcpy(rec.put(len), s, size_t(len));
        return 0;
      }
      char* p = rec.put(w);
      // A wide field is right-justified and a narrow one keeps the leftmost characters: abc gives
      // two blanks and abc under A5, and ab under A2.
      if (w >= len) {
        std::memset(p, ' ', size_t(w - len));
        std::memcpy(p + (w - len), s, size_t(len));
      } else {
        std::memcpy(p, s, size_t(w));
      }
      return 0;
    }
    case Op::I:
      if (k != Kind::Int) {
        st = kErrConvert;
        n = w > 0 ? w : 1;
        std::memset(tmp, '*', size_t(n));
        break;
      }
      n = edit_int(tmp, int(sizeof tmp), w, m, out_int(it, e), c.o);
      break;
    case Op::Z: {
      uint64_t bits = 0;
      int nb = 32;
      if (k == Kind::Int) {
        int64_t v = out_int(it, e);
        bits = uint64_t(v);
        // The digit width follows the value, so -1 is passed as a 32-bit quantity and only
        // integers outside the 32-bit range as 64-bit.
        nb = fits32(v) ? 32 : 64;
      } else if (k == Kind::Real) {
        float x = float(out_real(it, e));
        uint32_t b;
        // Z shows the stored bit pattern of a real, not its value, hence the copy instead of a
        // cast.
        std::memcpy(&b, &x, 4);
        bits = b;
      } else if (k == Kind::Double) {
        double x = out_real(it, e);
        std::memcpy(&bits, &x, 8);
        nb = 64;
      } else if (k == Kind::Logical) {
        bits = out_bool(it, e) ? 1 : 0;
      } else {
        st = kErrConvert;
      }
      n = edit_z(tmp, int(sizeof tmp), w, ed.m, bits, nb);
      break;
    }
    case Op::L: {
      if (k != Kind::Logical) {
        st = kErrConvert;
        n = w;
        std::memset(tmp, '*', size_t(n));
        break;
      }
      n = w;
      std::memset(tmp, ' ', size_t(n));
      // The letter sits in the last column, so L5 gives four blanks and then T or F.
      tmp[n - 1] = out_bool(it, e) ? 'T' : 'F';
      break;
    }
    case Op::F:
    case Op::E:
    case Op::D:
    case Op::ES:
    case Op::G: {
      if (k == Kind::Text || k == Kind::Logical) {
        st = kErrConvert;
        n = w > 0 ? w : 1;
        std::memset(tmp, '*', size_t(n));
        break;
      }
      double x = out_real(it, e);
      if (op == Op::F)
        n = edit_f(tmp, int(sizeof tmp), w, ed.d, x, c.o);
      else if (op == Op::G)
        n = edit_g(tmp, int(sizeof tmp), w, ed.d, ed.has_e ? ed.e : 0, x, k == Kind::Real, c.o);
      else
        n = edit_e(tmp, int(sizeof tmp), w, ed.d, ed.has_e ? ed.e : 0, op == Op::D ? 'D' : 'E',
                   op == Op::ES, x, c.o);
      break;
    }
    default: break;
  }
  std::memcpy(rec.put(n), tmp, size_t(n));
  return st;
}

// ------------------------------------------------------------ formatted read
struct RCtl {
  Source& src;
  InRec rec;
  // scale, like bz, persists across slashes and reversion, because only the record is replaced
  // there.
  int scale = 0;
  bool bz = false;
  int revert() { return src.next(rec); }
  int operator()(const Ed& ed) {
    switch (ed.op) {
      case Op::T:
      case Op::TL:
      case Op::TR: tab(ed, rec.pos); return 0;
      case Op::Slash:
        for (int k = 0; k < ed.rep; ++k) {
          int st = src.next(rec);
          if (st != 0) return st;
        }
        return 0;
      case Op::P: scale = ed.w; return 0;
      case Op::BN: bz = false; return 0;
      case Op::BZ: bz = true; return 0;
      case Op::Lit: return kErrFormat;  // no literals in an input format
      // SP, SS and the dollar edit have no effect on input.
      default: return 0;
    }
  }
  // The next w columns of the record: a field running past the record's end
  // is shortened to the columns that exist (a field starting past the end is
  // empty), as a padded record reads in Fortran. n receives the field length.
  const char* field(int w, int& n) {
    int p = rec.pos;
    // The position moves by the full width even when the field is cut short. With len 10 and pos
    // 8, a width of 5 gives n = 2 and leaves pos at 13, so the next field is empty.
    rec.pos += w;
    if (p >= rec.len) {
      n = 0;
      return rec.data;
    }
    n = p + w <= rec.len ? w : rec.len - p;
    return rec.data + p;
  }
};

// Store text s[0..n) into a character variable of len characters under
// Aw rules: a longer field gives its rightmost len characters, a shorter one
// is padded with blanks on the right.
void store_text(char* dst, int len, const char* s, int n) {
  if (n >= len) {
    std::memcpy(dst, s + (n - len), size_t(len));
  } else {
    std::memcpy(dst, s, size_t(n));
    std::memset(dst + n, ' ', size_t(len - n));
  }
}

void store_logical(const In& it, int e, bool v) {
  if (it.lsize == 4)
    static_cast<int32_t*>(it.p)[e] = v ? 1 : 0;
  else
    static_cast<bool*>(it.p)[e] = v;
}

// Converts one field into element e. A numeric or logical element is written only after its
// conversion and checks succeed, so on an error it keeps its old value.
int get_item(const Ed& ed, const In& it, int e, RCtl& c) {
  Kind k = it.kind;
  Op op = ed.op;
  if (op == Op::G && k != Kind::Real && k != Kind::Double)
    op = k == Kind::Int ? Op::I : k == Kind::Logical ? Op::L : Op::A;
  if (op == Op::A) {
    if (k == Kind::Text) {
      // A without a width reads as many columns as the variable is long.
      int w = ed.has_w ? ed.w : it.len;
      int n;
      const char* s = c.field(w, n);
      store_text(static_cast<char*>(it.p) + size_t(e) * size_t(it.len), it.len, s, n);
      return 0;
    }
    if (k == Kind::Int) {  // text word: four characters in an integer
      int w = ed.has_w ? ed.w : 4;
      int n;
      const char* s = c.field(w, n);
      char word[4];
      store_text(word, 4, s, n);
      std::memcpy(static_cast<int32_t*>(it.p) + e, word, 4);
      return 0;
    }
    return kErrConvert;
  }
  // Input needs a real column count, so I0, F0.d and G0, valid for output, are refused here.
  if (ed.w <= 0) return kErrFormat;
  int w;
  const char* s = c.field(ed.w, w);
  switch (op) {
    case Op::I:
    case Op::Z: {
      if (k != Kind::Int) return kErrConvert;
      int64_t v = 0;
      if (op == Op::I) {
        int st = conv_int(s, w, c.bz, v);
        if (st != 0) return st;
        if (!fits32(v)) return kErrConvert;
      } else {
        uint64_t u = 0;
        int nd = 0;
        for (int j = 0; j < w; ++j) {
          char ch = s[j];
          if (ch == ' ' || ch == '\t') continue;
          int dv = ch >= '0' && ch <= '9'   ? ch - '0'
                   : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                   : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                            : -1;
          // Leading zeros count towards the limit of eight digits, the size of a 32-bit word.
          // Blanks are skipped, and a field of blanks alone gives 0.
          if (dv < 0 || ++nd > 8) return kErrConvert;
          u = u * 16 + uint64_t(dv);
        }
        // The 32 bits are reinterpreted as signed, so FFFFFFFF is stored as -1.
        v = int64_t(int32_t(uint32_t(u)));
      }
      static_cast<int32_t*>(it.p)[e] = int32_t(v);
      return 0;
    }
    case Op::L: {
      if (k != Kind::Logical) return kErrConvert;
      bool v = false;
      int st = conv_logical(s, w, v);
      if (st != 0) return st;
      store_logical(it, e, v);
      return 0;
    }
    case Op::F:
    case Op::E:
    case Op::D:
    case Op::ES:
    case Op::G: {
      // Unlike output, input does not accept an integer item under the real edits.
      if (k != Kind::Real && k != Kind::Double) return kErrConvert;
      double v;
      float vf;
      int st = conv_real(s, w, ed.d, c.scale, c.bz, k == Kind::Real, v, vf);
      if (st != 0) return st;
      if (k == Kind::Real)
        static_cast<float*>(it.p)[e] = vf;
      else
        static_cast<double*>(it.p)[e] = v;
      return 0;
    }
    default: return kErrFormat;
  }
}

// ------------------------------------------------------------ list-directed
// Scanner over list-directed input: values separated by blanks, commas and
// record ends; "/" ends the transfer; r*c repeats c, r* gives r null values.
struct ListIn {
  // value() is the entry point: it serves pending repeats first, then scans the current record and
  // fetches another when needed. Position and repeat state last for one run_read_list call.
  Source& src;
  InRec rec;
  bool have = false;
  bool done = false;  // a slash was read
  int repeat = 0;     // values left of an r*c group
  bool rep_null = false;
  const char* rep_s = nullptr;
  // Has to be a copy, because the record the value came from may be replaced while repeats are
  // pending.
  std::string rep_text;  // the repeated value (kept across records)

  static bool sep(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\r'; }
  // On return 0 rec.pos is at a nonblank character inside the record, which value() and read_token
  // rely on. Blank and empty records are passed over.
  int skip_blanks() {
    for (;;) {
      if (!have || rec.pos >= rec.len) {
        int st = src.next(rec);
        if (st != 0) return st;
        have = true;
        continue;
      }
      char c = rec.data[rec.pos];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++rec.pos;
        continue;
      }
      return 0;
    }
  }
  // After a value: blanks, then one optional comma (on this record).
  void end_value() {
    while (rec.pos < rec.len &&
           (rec.data[rec.pos] == ' ' || rec.data[rec.pos] == '\t' || rec.data[rec.pos] == '\r'))
      ++rec.pos;
    // Taking one comma here is what makes a second one count as a null. In 1,,2 the first comma
    // goes with the 1, value() then meets the second and returns null, and the 2 follows.
    if (rec.pos < rec.len && rec.data[rec.pos] == ',') ++rec.pos;
  }
  // Next value: null (isnull), or text in val. Returns 0, kEof or an error.
  int value(bool& isnull, std::string& val) {
    if (repeat > 0) {
      --repeat;
      isnull = rep_null;
      val = rep_text;
      return 0;
    }
    int st = skip_blanks();
    if (st != 0) return st;
    char c = rec.data[rec.pos];
    if (c == ',') {
      ++rec.pos;
      isnull = true;
      return 0;
    }
    if (c == '/') {
      // The slash is not consumed.
      done = true;
      return 0;
    }
    // r*: repeat count
    int p = rec.pos;
    int r = 0;
    while (p < rec.len && rec.data[p] >= '0' && rec.data[p] <= '9')
      r = r * 10 + (rec.data[p++] - '0');
    if (p > rec.pos && p < rec.len && rec.data[p] == '*' && r > 0) {
      rec.pos = p + 1;
      // An asterisk followed by a separator or the record end means nulls: 2*,5 gives two nulls
      // and then 5.
      bool nul = rec.pos >= rec.len || sep(rec.data[rec.pos]);
      std::string v;
      if (!nul) read_token(v);
      end_value();
      // One value is returned right now, so 3*7 leaves two for later calls.
      repeat = r - 1;
      rep_null = nul;
      rep_text = v;
      isnull = nul;
      val = v;
      return 0;
    }
    isnull = false;
    read_token(val);
    end_value();
    return 0;
  }
  // Expects rec.pos on the first character of the value. An unquoted token stops before a
  // separator and leaves it for end_value().
  void read_token(std::string& v) {
    v.clear();
    char c = rec.data[rec.pos];
    if (c == '\'' || c == '"') {
      char q = c;
      ++rec.pos;
      for (;;) {
        if (rec.pos >= rec.len) {
          // a quoted string continues on the next record
          if (src.next(rec) != 0) return;
          continue;
        }
        char d = rec.data[rec.pos++];
        if (d == q) {
          // The doubled quote is recognised only when both characters are on the same record.
          if (rec.pos < rec.len && rec.data[rec.pos] == q) {
            v.push_back(q);
            ++rec.pos;
            continue;
          }
          break;
        }
        v.push_back(d);
      }
      // The mark lets list_store tell '12' from 12; it is not part of the value and is stripped
      // there.
      v.insert(v.begin(), '\x01');  // mark: quoted
      return;
    }
    while (rec.pos < rec.len && !sep(rec.data[rec.pos])) v.push_back(rec.data[rec.pos++]);
  }
};

int list_store(const In& it, int e, const std::string& val) {
  bool quoted = !val.empty() && val[0] == '\x01';
  const char* s = val.data() + (quoted ? 1 : 0);
  int n = int(val.size()) - (quoted ? 1 : 0);
  switch (it.kind) {
    case Kind::Text: {
      char* dst = static_cast<char*>(it.p) + size_t(e) * size_t(it.len);
      // Keeps the leftmost characters, the opposite of store_text: abcdef goes into four
      // characters as abcd. Shorter values are padded with blanks.
      int m = n < it.len ? n : it.len;
      std::memcpy(dst, s, size_t(m));
      std::memset(dst + m, ' ', size_t(it.len - m));
      return 0;
    }
    case Kind::Int: {
      // A quoted value is accepted only by text items, so '12' does not convert to a number.
      if (quoted) return kErrConvert;
      int64_t v;
      int st = conv_int(s, n, false, v);
      if (st != 0 || !fits32(v)) return kErrConvert;
      static_cast<int32_t*>(it.p)[e] = int32_t(v);
      return 0;
    }
    case Kind::Real:
    case Kind::Double: {
      if (quoted) return kErrConvert;
      double v;
      float vf;
      // d and scale are both 0, since a list-directed value has no descriptor to supply implied
      // decimals or a scale factor.
      int st = conv_real(s, n, 0, 0, false, it.kind == Kind::Real, v, vf);
      if (st != 0) return st;
      if (it.kind == Kind::Real)
        static_cast<float*>(it.p)[e] = vf;
      else
        static_cast<double*>(it.p)[e] = v;
      return 0;
    }
    case Kind::Logical: {
      if (quoted) return kErrConvert;
      bool v;
      int st = conv_logical(s, n, v);
      if (st != 0) return st;
      store_logical(it, e, v);
      return 0;
    }
  }
  return kErrConvert;
}

}  // namespace

void parse_format(std::string_view text, Format& f) {
  Parser p{text, 0, f};
  f.error = p.run();
  if (f.error != 0) {
    // After a fault the partial edits are replaced by a lone End, so eds is never empty and index
    // 0 and revert stay valid.
    f.eds.clear();
    f.eds.push_back(Ed{Op::End});
    f.revert = 0;
  }
}

// The key is the exact text, so formats that differ only in blanks are parsed separately. Faulty
// formats are cached too, and the caller finds the fault in error.
const Format& format(std::string_view text) {
  auto& c = cache();
  auto it = c.find(text);
  if (it != c.end()) return *it->second;
  auto f = std::make_unique<Format>();
  parse_format(text, *f);
  // Taken before the move; moving the unique_ptr hands over ownership but leaves the Format at the
  // same address.
  const Format& ref = *f;
  c.emplace(std::string(text), std::move(f));
  return ref;
}

int check_format(std::string_view text) { return format(text).error; }

int run_write(const Format& f, OutSpan items, OutRec& rec, Sink& sink) {
  if (f.error != 0) return f.error;
  rec.reset();
  Walker wk(f);
  WCtl c{rec, sink};
  c.lits = &f.lits;
  int status = 0;
  for (const Out& it : items) {
    // A value held inline counts as one element whatever n says; text always goes by n.
    int n = it.p == nullptr && it.kind != Kind::Text ? 1 : it.n;
    for (int e = 0; e < n; ++e) {
      const Ed* ed;
      int st = wk.next(true, c, ed);
      if (st != 0) return st;
      st = put_item(*ed, it, e, c);
      // The first conversion error is remembered while writing goes on, so the record still comes
      // out. Errors from the walk or the sink return at once instead.
      if (st != 0 && status == 0) status = st;
    }
  }
  const Ed* ed;
  // Runs the control edits after the last item, such as a closing literal. With an empty list this
  // is the whole transfer, so ('hi') still writes hi.
  int st = wk.next(false, c, ed);
  if (st != 0) return st;
  st = sink.emit(rec, !c.dollar);
  rec.reset();
  // A failure of the final emit takes precedence over an earlier conversion error.
  return st != 0 ? st : status;
}

int run_read(const Format& f, InSpan items, Source& src) {
  if (f.error != 0) return f.error;
  RCtl c{src};
  // The first record is fetched before the format is walked, so even a read with no items consumes
  // one.
  int st = src.next(c.rec);
  if (st != 0) return st;
  Walker wk(f);
  for (const In& it : items) {
    for (int e = 0; e < it.n; ++e) {
      const Ed* ed;
      st = wk.next(true, c, ed);
      if (st != 0) return st;
      st = get_item(*ed, it, e, c);
      // Unlike output, the first bad field stops the read; items before it are already stored.
      if (st != 0) return st;
    }
  }
  const Ed* ed;
  // Trailing slashes still take effect here: (I5/) with one item reads a second record.
  return wk.next(false, c, ed);
}

int run_write_list(OutSpan items, OutRec& rec, Sink& sink) {
  rec.reset();
  bool first = true;
  bool prev_text = false;
  // Only numbers and logicals go through tmp. By the s + e + 5 rule of edit_list_real the widest
  // real field is 17 + 3 + 5 = 25 characters.
  char tmp[64];
  for (const Out& it : items) {
    int n = it.p == nullptr && it.kind != Kind::Text ? 1 : it.n;
    for (int e = 0; e < n; ++e) {
      bool text = it.kind == Kind::Text;
      // Each value gets a leading blank except text directly after text, so a and b are written as
      // a blank followed by ab.
      if (first || !(text && prev_text)) *rec.put(1) = ' ';
      first = false;
      prev_text = text;
      int m = 0;
      switch (it.kind) {
        case Kind::Text: {
          const char* s = static_cast<const char*>(it.p) + size_t(e) * size_t(it.len);
          std::memcpy(rec.put(it.len), s, size_t(it.len));
          // Text was copied straight to the record, as its length is not bounded by tmp, so the
          // shared copy below is skipped.
          continue;
        }
        case Kind::Int: {
          int64_t v = out_int(it, e);
          // 11 columns hold -2147483648 and 20 hold the most negative 64-bit value, so the sign
          // always has room.
          m = edit_int(tmp, int(sizeof tmp), fits32(v) ? 11 : 20, -1, v, NumOpts{});
          break;
        }
        case Kind::Real: m = edit_list_real(tmp, int(sizeof tmp), out_real(it, e), 9, 2); break;
        case Kind::Double: m = edit_list_real(tmp, int(sizeof tmp), out_real(it, e), 17, 3); break;
        case Kind::Logical:
          tmp[0] = out_bool(it, e) ? 'T' : 'F';
          m = 1;
          break;
      }
      std::memcpy(rec.put(m), tmp, size_t(m));
    }
  }
  int st = sink.emit(rec, true);
  rec.reset();
  return st;
}

// Records are fetched only when a value is needed, so an empty list reads nothing. The scanner is
// local, so values left on the record after the last item are dropped.
int run_read_list(InSpan items, Source& src) {
  ListIn li{src};
  std::string val;
  for (const In& it : items) {
    for (int e = 0; e < it.n; ++e) {
      bool isnull = false;
      int st = li.value(isnull, val);
      if (st != 0) return st;
      // A slash is a normal end: this item and those after it keep their old values.
      if (li.done) return 0;
      // A null value uses up the item but leaves it unchanged.
      if (isnull) continue;
      st = list_store(it, e, val);
      if (st != 0) return st;
    }
  }
  return 0;
}

}  // namespace fio
