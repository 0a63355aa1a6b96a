// Statement writers of the definition writer: svattr (one value by its
// attribute type), svbank (a whole command or element definition), svparm
// (parameters), svsubr (procedures with their bodies) and svdict (a
// keyword definition).
#include "io/sv.h"

#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"

namespace {

// Code of value cell j, which tells what the cell holds. Cells are numbered from 1 and lie kCmCell
// words apart, so cell 1 starts kCmCell words into the bank.
int32_t tcode(int32_t l, int j) { return IQ(l + kCmCell * j + kCmType); }

// A value of a constraint bank: its expression at link -c or the number.
void write_cons_value(int32_t lc, int c) {
  // c selects both the link and the number: 1 is the value written after "=" or ">", 2 the one
  // after "<".
  if (LQ(lc - c))
    svexpr(LQ(lc - c));
  else
    svreal(QD(lc + (c == 1 ? kCnsCell1 + kCmVal : kCnsCell2 + kCmVal)));
}

// The bank's label and its class name.
void label_class(int32_t l, char* label, char* cls) {
  diname(kDirBank, IQ(l + kCmDir), label);
  int32_t lk = LQ(l + kBkUp);
  diname(kDirKey, lk ? IQ(lk + kKwDir) : 0, cls);
  // For process 5 the class is another bank, linked kElClass places past the value links, and its
  // name replaces the keyword's. The link count is tested first, since a bank with fewer links has
  // no such word to read.
  if (IQ(l + kCmProc) == 5) {
    int n = IQ(l + kCmNval);
    if (n + kElClass <= IQ(l + kBkNl) && LQ(l - (n + kElClass)))
      diname(kDirBank, IQ(LQ(l - (n + kElClass)) + kCmDir), cls);
  }
}

}  // namespace

// Writes only the value; the caller has already put the separator and attribute name on the line.
// The type picks the way the cell is read, and an unlisted type writes nothing.
void svattr(int32_t l, int j, int type) {
  switch (type) {
    case 1: {
      char name[16];
      std::memset(name, ' ', 16);
      utgnam(l, j, j, name);
      svname(std::string_view(name, 16));
      break;
    }
    case 2: {
      int32_t v = 0;
      utgint(l, j, j, &v);
      svint(v);
      break;
    }
    case 3:
    case 4:
      // An expression goes before the number, so the value still depends on its parameters when
      // read back.
      if (LQ(l - j)) {
        svexpr(LQ(l - j));
      } else {
        double v = 0.0;
        utgflt(l, j, j, &v);
        svreal(v);
      }
      break;
    case 5: {
      bool v = false;
      utglog(l, j, j, &v);
      svlitt(v ? ".TRUE." : ".FALSE.");
      break;
    }
    case 6: {
      // Only code 61 carries a length; a cell with another code is written as "". The length is
      // held to 0..512, the size of text, so a longer string is cut.
      int len = tcode(l, j) == 61 ? IQ(l + kCmCell * j + kCmVal) : 0;
      if (len > 512) len = 512;
      if (len < 0) len = 0;
      char text[512];
      utgstr(l, j, j, text, len > 0 ? len : 1);
      svstrg(std::string_view(text, len), len);
      break;
    }
    case 7: {
      int t = tcode(l, j);
      // 71 is a bank name alone, 72 a name followed by the list linked to this cell, 73 just the
      // list body of the named bank.
      if (t == 71 || t == 72) {
        char name[16];
        diname(kDirBank, IQ(l + kCmCell * j + kCmVal), name);
        svname(std::string_view(name, 16));
        if (t == 72) svlist(LQ(l - j));
      } else if (t == 73) {
        svlist(dibank(kDirBank, IQ(l + kCmCell * j + kCmVal)));
      }
      break;
    }
    case 8: {
      if (LQ(l - j) == 0) break;
      char text[40];
      enrang(LQ(l - j), text);
      std::string_view r = aatrim(text, 40);
      svlitt(r);
      break;
    }
    case 9: {
      int32_t lc = LQ(l - j);
      if (lc == 0) break;
      // The relation sign is part of the value. Kind 3 has both limits: 1.0 and 5.0 come out as
      // >1.0<5.0.
      switch (IQ(lc + kCnsKind)) {
        case 4:
          svlitt("=");
          write_cons_value(lc, 1);
          break;
        case 1:
          svlitt(">");
          write_cons_value(lc, 1);
          break;
        case 2:
          svlitt("<");
          write_cons_value(lc, 2);
          break;
        case 3:
          svlitt(">");
          write_cons_value(lc, 1);
          lc = LQ(l - j);
          svlitt("<");
          write_cons_value(lc, 2);
          break;
        default: break;
      }
      break;
    }
    case 10: svvref(LQ(l - j)); break;
    default: break;
  }
}

void svbank(int32_t l) {
  if (l == 0) return;
  int iln, ipr, isp, m;
  kwget(LQ(l + kBkUp), iln, ipr, isp, m);
  char label[16], cls[16];
  label_class(l, label, cls);
  // A drift labelled with eight characters in square brackets is not written: "[ABCDEF]" is
  // skipped, while "[ABCDEF]X" is kept because its ninth character is not blank.
  if (IQ(l + kCmProc) == 5 && IQ(l + kCmSub) == kEcDrift && label[0] == '[' && label[7] == ']' &&
      std::memcmp(label + 8, "        ", 8) == 0)
    return;
  svbegn();
  if (std::memcmp(label, "                ", 16) != 0) {
    svname(std::string_view(label, 16));
    svlitt(": ");
  }
  svname(std::string_view(cls, 16));
  // j counts value cells through the attributes in turn, the first index running fastest. It must
  // advance for unset cells too, or later attributes would read the wrong values.
  int j = 0;
  for (int a = 0; a < m; ++a) {
    const int d1 = keywdi.dim1[a], d2 = keywdi.dim2[a], d3 = keywdi.dim3[a];
    const int type = keywdi.type[a];
    bool prev = false;  // the value before was written
    for (int k3 = 1; k3 <= d3; ++k3)
      for (int k2 = 1; k2 <= d2; ++k2)
        for (int k1 = 1; k1 <= d1; ++k1) {
          ++j;
          if (j > IQ(l + kCmNval)) break;
          if (!cmgiven(l, j)) {
            prev = false;
            continue;
          }
          svlitt(", ");
          // A value right after a written one needs no name; after a gap the name and indices are
          // given again. With cells 1, 2 and 4 of A set, the line gets ", A(1)=v1, v2, A(4)=v4".
          // Constraints repeat the name each time.
          if (!prev || type == 9) {
            svname(std::string_view(keywdc.name[a], 16));
            // Indices stop at the last dimension above 1: the second value of a 1 by 3 attribute
            // is (1,2), and a single value has none.
            int lastdim = d3 > 1 ? 3 : (d2 > 1 ? 2 : (d1 > 1 ? 1 : 0));
            if (lastdim > 0) {
              int idx[3] = {k1, k2, k3};
              svlitt("(");
              for (int q = 0; q < lastdim; ++q) {
                if (q) svlitt(",");
                svint(idx[q]);
              }
              svlitt(")");
            }
            if (type != 9) svlitt("=");
          }
          prev = true;
          svattr(l, j, type);
        }
  }
  svdump();
}

void svparm(int32_t l) {
  if (l == 0) return;
  if (IQ(l + kCmSub) == 3) {
    svbank(l);
    return;
  }
  char name[16];
  diname(kDirBank, IQ(l + kCmDir), name);
  svbegn();
  svname(std::string_view(name, 16));
  if (IQ(l + kCmSub) == 1)
    svlitt(": CONSTANT = ");
  else if (IQ(l + kCmSub) == 2)
    svlitt(" := ");
  // The value is cell 1 treated as real, so an expression at link -1 is written in place of the
  // number.
  svattr(l, 1, 3);
  svdump();
}

void svsubr(int32_t l) {
  if (l == 0) return;
  // The bank is held in this shared link word and fetched from it again after each statement
  // written. The word is cleared at the end.
  aalink[kAlHold] = l;
  svbank(l);
  const int sp = IQ(aalink[kAlHold] + kCmSub);
  if (sp == 1 || sp == 5 || sp == 8) {
    int32_t p = LQ(aalink[kAlHold] - 1);
    const int nl = p ? IQ(p + kBkNl) : 0;
    // Body statements start at link -2 of the bank p; empty and dropped ones are passed over.
    for (int k = 2; k <= nl; ++k) {
      p = LQ(aalink[kAlHold] - 1);
      int32_t lb = LQ(p - k);
      if (lb == 0 || mzbdropped(lb)) continue;
      // Calling svsubr here would also overwrite and then clear the held link that this loop still
      // needs.
      if (IQ(lb + kCmProc) == 10) {
        // A procedure run from the body: its name alone calls it when read
        // back (its definition there would be a nested one).
        char name[16];
        diname(kDirBank, IQ(lb + kCmDir), name);
        svbegn();
        svname(std::string_view(name, 16));
        svdump();
      } else {
        svbank(lb);
      }
    }
    svbegn();
    svlitt(sp == 1 ? "ENDDO" : (sp == 5 ? "ENDSUBROUTINE" : "ENDIF"));
    svdump();
  }
  aalink[kAlHold] = 0;
}

void svdict(int32_t lkey) {
  if (lkey == 0) return;
  int iln, ipr, isp, m;
  kwget(lkey, iln, ipr, isp, m);
  if (m > kMaxAttr) m = kMaxAttr;
  char name[16];
  diname(kDirKey, IQ(lkey + kKwDir), name);
  svbegn();
  svname(std::string_view(name, 16));
  svlitt(": KEYWORD, PR = ");
  svint(ipr);
  svlitt(", SP = ");
  svint(isp);
  const int32_t ldef = LQ(lkey - kKwDefaults);
  int j = 0;  // value cells of the attributes before this one
  for (int a = 0; a < m; ++a) {
    const int t = keywdi.type[a];
    const int n = keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
    svlitt(",");
    // Ends the line with "&", so each attribute starts on a line of its own.
    svcont();
    svname(std::string_view(keywdc.name[a], 16));
    svlitt(" = (");
    // A type outside 1 to 10 takes the third letter.
    svlitt(kTypeLetters.substr(t >= 1 && t <= 10 ? size_t(t - 1) : 2, 1));
    svlitt("(");
    svint(keywdi.dim1[a]);
    svlitt(",");
    svint(keywdi.dim2[a]);
    svlitt(",");
    svint(keywdi.dim3[a]);
    svlitt(")");
    // Default values: the KEYWORD statement sets them from the first value
    // on, so they end at the first value not set. Only the types whose
    // decoder takes the written form back have them.
    const bool plain = t >= 1 && t <= 6;
    for (int k = 1; plain && ldef != 0 && k <= n && j + k <= IQ(ldef + kCmNval); ++k) {
      if (!cmgiven(ldef, j + k)) break;
      svlitt(k == 1 ? ", =" : ", ");
      svattr(ldef, j + k, t);
    }
    svlitt(")");
    // Moves on by the full size even when the defaults stopped early: after an attribute of 6
    // cells the next one starts at cell 7.
    j += n;
  }
  svdump();
}
