// Beam-line list decoders: dclist (members, reflections, repeat counts,
// sub-lists and actual arguments into the 6-word ring cells of a BLST bank)
// and dcform (formal argument names into the FORM bank at link -1).
//
// A cell at offset p occupies data words p+1..p+6: type, previous, next,
// repeat (negative: reflected), reference, actual-argument ring head.
#include "lang/dc.h"

#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lb.h"
#include "lang/lk.h"
#include "lang/rd.h"

namespace {

constexpr int kGrow = 600;

int32_t& cw(int p, int w) { return IQ(dclink[kDlLine] + p + w); }

// Make room for n more words from offset free.
void room(int free, int n) {
  if (free + n > IQ(dclink[kDlLine] + kBkNd)) mzpush(0, dclink[kDlLine], 0, kGrow, "I");
}

void member_error() {
  static const char lines[2][120] = {"A beam line member should be an element,",
                                     "a beam line name or a list in parentheses."};
  char buf[2][120];
  for (int i = 0; i < 2; ++i) aafill(buf[i], 120, lines[i]);
  rdfail("DCLIST", 2, &buf[0][0]);
}

// What the decoder reads next.
enum class Next { Member, After, Finish };

// The rings of the list being built, cell by cell from offset free; cur is
// the cell last written.
struct Rings {
  int free = 0;
  int cur = 0;
  int nform = 0;
  int& ierr;

  // Write the six words of the cell at offset p.
  static void put(int p, int type, int prev, int next, int rep, int ref, int args) {
    cw(p, kLcType) = type;
    cw(p, kLcPrev) = prev;
    cw(p, kLcNext) = next;
    cw(p, kLcRep) = rep;
    cw(p, kLcRef) = ref;
    cw(p, kLcArgs) = args;
  }

  // Book the formal cells: for each formal a head (type 2) and its slot.
  void book_formals() {
    int first = free;
    for (int i = 0; i < nform; ++i) {
      room(free, 12);
      put(free, 2, free + 6, free + 6, 0, 0, 0);
      put(free + 6, 0, free, free, 0, 0, 0);
      free += 12;
    }
    IQ(dclink[kDlLine] + kLbFcell) = first;
    IQ(dclink[kDlLine] + kLbFend) = free - 1;
    IQ(dclink[kDlLine] + kLbHead) = free;
  }

  // Open a ring under the member cur: head type t, kind k (1 the main
  // ring, 2 a sub-list, 3 actual arguments).
  void open_ring(int t, int k) {
    room(free, 6);
    int h = free;
    put(h, t, h, h, 0, cur, k);
    cur = h;
    free += 6;
  }

  // Append a member after cur in its ring.
  void append() {
    room(free, 6);
    int p = free;
    int nx = cw(cur, kLcNext);
    put(p, 0, cur, nx, 1, 0, 0);
    cw(cur, kLcNext) = p;
    cw(nx, kLcPrev) = p;
    cur = p;
    free += 6;
  }

  // Close the ring of cur over its ")"; the main ring closed ends the list.
  Next close_ring() {
    rdnext();
    int h = cw(cur, kLcNext);
    int enclosing = cw(h, kLcRef);
    int kind = cw(h, kLcArgs);
    cw(h, kLcRef) = 0;
    cw(h, kLcArgs) = 0;
    if (kind == 1) return Next::Finish;
    cur = enclosing;
    if (kind == 2) {
      cw(cur, kLcType) = 4;
      cw(cur, kLcRef) = h;
    } else {
      cw(cur, kLcType) = 7;
      cw(cur, kLcArgs) = h;
    }
    return Next::After;
  }

  // After an error: skip to the next ",", ")" or the end and go on there.
  Next recover() {
    ierr = 1;
    rdfind("(),;");
    char c = rdchar();
    if (c == ',') return Next::Member;
    if (c == ')') return close_ring();
    return Next::Finish;
  }

  // One member after "(" or ",": its reflection and repeat count, then a
  // sub-list, a formal argument, or a name with its actual arguments.
  Next member() {
    rdnext();  // over "(" or ","
    append();
    int r = 1;
    if (rdchar() == '-') {
      r = -1;
      rdnext();
    }
    if (rddigit(rdchar())) {
      int32_t n;
      int e;
      rdint(n, e);
      if (!e) rdtest("*", e);
      if (e) return recover();
      rdnext();
      r *= n;
    }
    cw(cur, kLcRep) = r;
    if (rdchar() == '(') {
      open_ring(2, 2);
      return Next::Member;
    }
    char name[16];
    int len;
    rdword(name, len, 16);
    if (len == 0) {
      member_error();
      return recover();
    }
    int formal = 0;
    for (int i = 0; i < nform && !formal; ++i) {
      int32_t lf = LQ(dclink[kDlLine] - kLbForm);
      if (std::memcmp(textp(lf, 4 * i + 1), name, 16) == 0) formal = i + 1;
    }
    if (formal) {
      cw(cur, kLcType) = 4;
      cw(cur, kLcRef) = IQ(dclink[kDlLine] + kLbFcell) + 12 * (formal - 1);
    } else {
      int num;
      direfe(kDirBank, std::string_view(name, 16), num);
      if (num == 0) ierr = 1;  // directory full: the list is dropped
      cw(cur, kLcType) = 6;
      cw(cur, kLcRef) = num;
      if (rdchar() == '(') {
        open_ring(1, 3);
        return Next::Member;
      }
    }
    return Next::After;
  }

  // After a member: "," for the next one, ")" to close its ring.
  Next after_member() {
    char c = rdchar();
    if (c == ',') return Next::Member;
    if (c == ')') return close_ring();
    int e;
    rdtest(",)", e);
    return recover();
  }
};

}  // namespace

void dclist(int32_t& line, int& ierr) {
  ierr = 0;
  dclink[kDlLine] = line;
  if (rdchar() != '(') {
    member_error();
    ierr = 1;
    return;
  }
  Rings rings{.free = IQ(dclink[kDlLine] + kLbHead), .ierr = ierr};
  int32_t lform = LQ(dclink[kDlLine] - kLbForm);
  if (lform) rings.nform = IQ(lform + kBkNd) / 4;
  if (rings.nform > 0) rings.book_formals();
  // Main ring.
  rings.cur = 0;
  rings.open_ring(1, 1);
  Next next = Next::Member;
  while (next != Next::Finish) next = next == Next::Member ? rings.member() : rings.after_member();
  const int free = rings.free;
  int nd = IQ(dclink[kDlLine] + kBkNd);
  if (free != nd) mzpush(0, dclink[kDlLine], 0, free - nd, "I");
  int32_t result = dclink[kDlLine];
  dclink[kDlLine] = 0;
  line = result;  // line may be dclink[kDlLine] itself
}

void dcform(int32_t& line, int open, int close, int& ierr) {
  ierr = 0;
  if (open <= 0 || rdchar_at(open) != '(') return;
  int f = 1;
  for (int p = open; p <= close; ++p)
    if (stbufc.c[p - 1] == ',') ++f;
  dclink[kDlLine] = line;
  mzbook(2, dclink[kDlSub], dclink[kDlLine], -1, "FORM", 0, 0, 4 * f, 5, 0);
  dclink[kDlSub] = 0;
  int save = stbufi.cursor;
  stbufi.cursor = open;
  int slot = 0;
  while (rdchar() == ',' || stbufi.cursor == open) {
    rdnext();
    char name[16];
    int len;
    rdword(name, len, 16);
    bool bad = false;
    if (len == 0) {
      rdfail("DCFORM", "Formal argument name expected.");
      bad = true;
    } else if (rdchar() != ',' && rdchar() != ')') {
      rdfail("DCFORM", "\",\" or \")\" expected.");
      bad = true;
    } else {
      int32_t lf = LQ(dclink[kDlLine] - kLbForm);
      for (int i = 0; i < slot && !bad; ++i) {
        if (std::memcmp(textp(lf, 4 * i + 1), name, 16) == 0) {
          rdfail("DCFORM",
                 "Duplicate formal argument \"" + std::string(name, len) + "\" encountered.");
          bad = true;
        }
      }
      if (!bad && slot < f) std::memcpy(textp(lf, 4 * slot + 1), name, 16);
    }
    ++slot;
    if (bad) {
      ierr = 1;
      rdfind(",);");
    }
    if (rdchar() != ',') break;
  }
  stbufi.cursor = save;
  int32_t result = dclink[kDlLine];
  dclink[kDlLine] = 0;
  line = result;  // line may be dclink[kDlLine] itself
}
