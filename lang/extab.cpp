// Table and position expressions: exstrg, exmak1, exevl1 (quantities of a
// table row) and exload, excopy, exfact, exbin (position expressions built
// in the code buffer of the expression reader).
//
// Books EXPR, GTBD and VREF banks below the caller's bank; the table, the
// owning bank and the expression being made are held in "/EXTAB/" while
// banks are booked (a collection may move them).
#include "lang/extab.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "platform/fio.h"

// Turns names and bank values into stored expressions through the code buffer shared with exread.
// For tables, exstrg finds a text, parses it and returns a constant or has exmak1 store the code,
// which exevl1 later runs against one row. For positions, exload, excopy, exfact and exbin append
// postfix code while exstki and exstkr hold the kind and current value of each operand. Those four
// never reset exprsa.n or exstki.lev, so both must be cleared before a new expression is built.
// exmak1 stores whatever the buffer holds from code 1 to exprsa.n.
Exstki exstki;
Exstkr exstkr;
// Table access goes through these three pointers, which start as null and must be set before
// exstrg is called, before exmak1 meets a plain name or before exevl1 meets a GETDESC code.
void (*tbcolp)(int32_t, std::string_view, int32_t&, int32_t&) = nullptr;
void (*tbqdscp)(int32_t, std::string_view, int32_t&) = nullptr;
void (*tbgdscp)(int32_t, std::string_view, int32_t&, int32_t&, double&, char*, int) = nullptr;

namespace {

// 0 the table, 1 the owning bank, 2 the expression, 3 its current VREF.
LinkArea xtlink;
constexpr int kXtTab = 0, kXtOwner = 1, kXtExpr = 2, kXtVref = 3;

std::string trim(const char* s, int n) { return std::string(aatrim(s, n)); }

// Append one code to the code buffer (names blank, indices 0).
bool emit(int code, double c = 0.0) {
  if (exprsa.n >= kMaxOps) {
    aafail("EXBIN", "Expression too long --- at most 100 operations.");
    return false;
  }
  const int k = ++exprsa.n;
  exprsa.code[k] = code;
  exprsa.i1[k] = exprsa.i2[k] = exprsa.i3[k] = 0;
  exprsr.c[k] = c;
  std::memset(exprsc.bank[k], ' ', 16);
  std::memset(exprsc.attr[k], ' ', 16);
  return true;
}

// Opens a new top level on the operand stack. The caller must fill its val and kind, which still
// hold whatever was there before.
bool raise() {
  if (exstki.lev >= kMaxOps) {
    aafail("EXLOAD", "Expression nested too deeply --- at most 100 levels.");
    return false;
  }
  ++exstki.lev;
  return true;
}

// Dump option 1 gives the listing, 2 the bank display and 3 both.
void express_dump(int32_t le) {
  const int lev = optint.w[kDumpExpress];
  if (lev == 1 || lev == 3) exdump(le);
  if (lev == 2 || lev == 3) dzshow("expression", 0, le, "V", 0, 0, 0, 0);
}

// Column of format 2-4 of the table (integer, single, double real: read by
// GETTABI, GETTABS, GETTABD, code -3 - format): its format, else 0.
int value_column(int32_t ltab, const char* name16, int32_t& pos) {
  int32_t f = 0;
  pos = 0;
  tbcolp(ltab, std::string_view(name16, 16), f, pos);
  return f >= kGetTabFirstFmt && f <= kGetTabLastFmt ? f : 0;
}

bool value_descriptor(int32_t ltab, const char* name16) {
  int32_t t = 0;
  tbqdscp(ltab, std::string_view(name16, 16), t);
  return t >= 2 && t <= 4;
}

// The text of a string bank's value j (its stored length, at most 512).
std::string string_value(int32_t lb, int j) {
  char text[512];
  std::memset(text, ' ', sizeof text);
  utgstr(lb, j, j, text, 512);
  // The stored length may exceed the buffer, so it is held to 0-512 before the string is built. A
  // negative length gives an empty text, which exstrg treats as nothing to read.
  int n = IQ(lb + kCmCell * j + kCmVal);
  if (n < 0) n = 0;
  if (n > 512) n = 512;
  return std::string(text, size_t(n));
}

// Resolve the VREF at xtlink word 3 for operation k (code -2, -3, -4).
void resolve(int k, int code) {
  const std::string bank = trim(exprsc.bank[k], 16);
  int num = 0;
  int32_t lb = 0;
  difind(kDirBank, bank, num, lb);
  int32_t lv = xtlink[kXtVref];
  // The link is set even when the name is unknown. On any failure below, the position stays at the
  // 0 that exmak1 stored, and exevl1 then reads the reference as 0.0.
  LQ(lv - kVrRef) = lb;
  if (lb == 0) {
    aafail("EXMAK1", "Expression refers to name \"" + bank + "\" --- unable to find.");
    return;
  }
  if (code == kGetPar) {
    if (IQ(lb + kCmProc) != 2) {
      aafail("EXMAK1", "Expression refers to name \"" + bank + "\" --- not a parameter.");
      return;
    }
    IQ(lv + kVrPos) = 1;
    IQ(lv + kVrKind) = 1;
    return;
  }
  if (code == kGetSeq) {
    // For GETSEQ the position is a data word of the bank, not a value number; exevl1 uses it
    // without scaling by kCmCell.
    IQ(lv + kVrPos) = exprsa.i1[k];
    return;
  }
  int iln, ipr, isp, m;
  kwget(LQ(lb + kBkUp), iln, ipr, isp, m);
  int a = 0;
  utlook(aatrim(exprsc.attr[k], 16), &keywdc.name[0][0], m, a);
  const std::string ref = "Expression refers to attribute \"" + bank + "[" +
                          trim(exprsc.attr[k], 16);
  if (a == 0) {
    aafail("EXMAK1", ref + "] --- unable to find.");
    return;
  }
  // utlook counts from 1 and returns 0 for no match, while the keywdi arrays count from 0.
  --a;
  if (keywdi.type[a] != 3) {
    aafail("EXMAK1", ref + "] --- not of real type.");
    return;
  }
  const int i1 = exprsa.i1[k], i2 = exprsa.i2[k], i3 = exprsa.i3[k];
  if (i1 < 1 || i2 < 1 || i3 < 1 || i1 > keywdi.dim1[a] || i2 > keywdi.dim2[a] ||
      i3 > keywdi.dim3[a]) {
    char idx[64];
    std::snprintf(idx, sizeof idx, "(%5d,%5d,%5d)] --- index out of range.", i1, i2, i3);
    aafail("EXMAK1",
           "Expression refers to aAttribute \"" + bank + "[" + trim(exprsc.attr[k], 16) + idx);
    return;
  }
  // The position counts all values of the preceding attributes, then the element with the first
  // index running fastest. With 4 values before it, element (2,3,1) of a 2 by 3 by 1 attribute
  // gets 4 + 2 + 2 * 2 + 0 = 10.
  int s = 0;
  for (int b = 0; b < a; ++b) s += keywdi.dim1[b] * keywdi.dim2[b] * keywdi.dim3[b];
  IQ(lv + kVrPos) = s + i1 + keywdi.dim1[a] * (i2 - 1) + keywdi.dim1[a] * keywdi.dim2[a] * (i3 - 1);
  IQ(lv + kVrKind) = 2;
}

}  // namespace

// Tries the name as a table column or numeric descriptor, then as a string, then as a quantity of
// the table's type; the first match supplies the text. ierr becomes 0 both for a constant,
// returned in value, and for a stored expression, where value is left untouched. A failed read
// leaves kind 0 and so ierr 1.
void exstrg(const char* name, int32_t ltab, int32_t lbank, int k, double& value, int& ierr) {
  ierr = 1;
  lkreg(xtlink, "/EXTAB/", 4);
  xtlink[kXtTab] = ltab;
  xtlink[kXtOwner] = lbank;
  char nm16[16];
  std::memcpy(nm16, name, 16);
  const std::string nm = trim(nm16, 16);
  std::string text;
  bool found = false;
  int32_t pos = 0;
  if (value_column(ltab, nm16, pos) || value_descriptor(ltab, nm16)) {
    text = nm;
    found = true;
  }
  if (!found) {
    int num = 0;
    int32_t lb = 0;
    difind(kDirBank, nm, num, lb);
    if (lb && IQ(lb + kCmProc) == 3 && IQ(lb + kCmSub) == 1) {
      text = string_value(lb, 1);
      found = true;
    }
  }
  if (!found) {
    // A derived quantity of the table's type: string command "T_<type>".
    // The type is looked up quietly: a table without one only lacks them.
    int32_t t = 0;
    tbqdscp(ltab, "TYPE", t);
    if (t == 5) {
      int32_t iv = 0;
      double dv = 0;
      char type[16];
      std::memset(type, ' ', 16);
      tbgdscp(ltab, "TYPE", t, iv, dv, type, 16);
      char tname[16];
      std::memset(tname, ' ', 16);
      tname[0] = 'T';
      tname[1] = '_';
      // The prefix takes two of the 16 characters, so only 14 of the type are used: TWISS gives
      // T_TWISS.
      std::memcpy(tname + 2, type, 14);
      int num = 0;
      int32_t lb = 0;
      difind(kDirBank, std::string_view(tname, 16), num, lb);
      if (lb && IQ(lb + kCmProc) == 3 && IQ(lb + kCmSub) != 1) {
        int iln, ipr, isp, m;
        kwget(LQ(lb + kBkUp), iln, ipr, isp, m);
        int a = 0;
        utlook(nm, &keywdc.name[0][0], m, a);
        // Each attribute spans three values and the text is the first of them: attribute 1 is
        // value 1, attribute 2 is value 4. The second test keeps the index within the values the
        // bank holds.
        if (a != 0 && 3 * a - 2 <= IQ(lb + kCmNval)) {
          text = string_value(lb, 3 * a - 2);
          found = true;
        }
      }
    }
  }
  if (!found) {
    aawarn("EXSTRG", "Name \"" + nm + "\" is not table column or string.");
    xtlink[kXtTab] = xtlink[kXtOwner] = 0;
    return;
  }
  // The text as a statement of its own: blanks squeezed out, upper case.
  int n = 0;
  for (char c : text)
    if (c != ' ' && n < kStmtLen - 1) stbufc.c[n++] = chcode.upper[uint8_t(c)];
  if (n == 0) {
    xtlink[kXtTab] = xtlink[kXtOwner] = 0;
    return;
  }
  stbufc.c[n] = ';';
  stbufi.len = n + 1;
  stbufi.cursor = 1;
  double v = 0;
  int kind = 0;
  // Mode 2 admits names but draws a random function with constant arguments once, here, rather
  // than for each row. A parameter with kCmSub 1 is also replaced by its value now, so exmak1
  // never sees it as a possible column name.
  exread(2, v, kind);
  if (kind == 1) {
    value = v;
    ierr = 0;
  } else if (kind >= 2) {
    exmak1(xtlink[kXtTab], xtlink[kXtOwner], k);
    ierr = 0;
  }
  xtlink[kXtTab] = xtlink[kXtOwner] = 0;
}

// Books the buffered code as an EXPR bank at link -k of the owner. Unlike exmake it does not enter
// the bank in EDIR or VDIR, so exfill and exordr do not find it there and its references are
// resolved on the spot.
void exmak1(int32_t ltab, int32_t lbank, int k) {
  lkreg(xtlink, "/EXTAB/", 4);
  xtlink[kXtTab] = ltab;
  xtlink[kXtOwner] = lbank;
  const int n = exprsa.n;
  mzbook(2, xtlink[kXtExpr], xtlink[kXtOwner], -k, "EXPR", n, n, kExOpLen * n, 7, 0);
  for (int j = 1; j <= n; ++j) {
    // Fetched again on each pass, because the GTBD and VREF bookings of the previous one may have
    // moved the bank.
    int32_t le = xtlink[kXtExpr];
    int code = exprsa.code[j];
    IQ(le + kExOpLen * j + kExOpCtl) = 18;
    IQ(le + kExOpLen * j + kExValCtl) = code == kGetCon ? 36 : 34;
    if (code == kGetCon) QD(le + kExOpLen * j + kExConst) = exprsr.c[j];
    if (code == kGetPar) {
      int32_t pos = 0;
      // A plain name is tried as a column, then as a descriptor, and only then as a global
      // parameter. A single-precision column has format 3 and becomes code -6. The changed code
      // also keeps columns and descriptors out of the VREF booking below.
      const int f = value_column(xtlink[kXtTab], exprsc.bank[j], pos);
      if (f != 0) {
        code = -3 - f;
        IQ(le + kExOpLen * j + kExConst) = pos;
      } else if (value_descriptor(xtlink[kXtTab], exprsc.bank[j])) {
        code = kGetDesc;
        int32_t ld = 0;
        mzbook(2, ld, le, -j, "GTBD", 0, 0, 4, 5, 0);
        std::memcpy(textp(ld, 1), exprsc.bank[j], 16);
      }
    }
    le = xtlink[kXtExpr];
    IQ(le + kExOpLen * j + kExCode) = code;
    if (code == kGetPar || code == kGetAttr || code == kGetSeq) {
      mzbook(2, xtlink[kXtVref], le, -j, "VREF", 1, 0, 15, 7, 0);
      const int32_t lv = xtlink[kXtVref];
      IQ(lv + kVrCtl) = 133;
      std::memcpy(textp(lv, kVrBank), exprsc.bank[j], 16);
      std::memcpy(textp(lv, kVrAttr), exprsc.attr[j], 16);
      IQ(lv + kVrIntCtl) = 98;
      IQ(lv + kVrKind) = code == kGetAttr ? 2 : 1;
      IQ(lv + kVrIdx) = exprsa.i1[j];
      IQ(lv + kVrIdx + 1) = exprsa.i2[j];
      IQ(lv + kVrIdx + 2) = exprsa.i3[j];
      IQ(lv + kVrPos) = 0;
      resolve(j, code);
      xtlink[kXtVref] = 0;
    }
  }
  express_dump(xtlink[kXtExpr]);
  xtlink[kXtTab] = xtlink[kXtOwner] = xtlink[kXtExpr] = 0;
}

// Runs the stored postfix code: negative codes push a value, positive ones go to exoper. The table
// serves only descriptor reads, which therefore give the value current at the time of the call.
void exevl1(int32_t le, int32_t ltab, int32_t lrow, double& value) {
  if (le == 0) {
    aafail("EXEVL1", "Internal ZOQ error: Missing expression.");
    return;
  }
  // Nothing here books banks: the addresses stay valid.
  double stk[kMaxOps + 2];
  int lev = 0;
  bool bad = false;
  const int n = IQ(le + kBkNl);
  for (int k = 1; k <= n && !bad; ++k) {
    const int c = IQ(le + kExOpLen * k + kExCode);
    if (c >= 1) {
      // exoper takes its operands without checking the depth, so a binary code met with one value
      // on the stack must be stopped here.
      if (c <= 26 && lev < fundat.nargs[c])
        bad = true;
      else
        exoper(c, stk, lev);
      continue;
    }
    if (lev > kMaxOps) {
      bad = true;
      continue;
    }
    double v = 0.0;
    const int p = IQ(le + kExOpLen * k + kExConst);
    switch (c) {
      case kGetCon: v = QD(le + kExOpLen * k + kExConst); break;
      case kGetTabI: v = IQ(lrow + p + 1); break;
      case kGetTabS: v = double(Q(lrow + p + 1)); break;
      case kGetTabD: v = QD(lrow + p + 1); break;
      case kGetDesc: {
        const int32_t ld = LQ(le - k);
        if (ld == 0) break;
        int32_t t = 0, iv = 0;
        double dv = 0;
        char text[16];
        char name[16];
        std::memcpy(name, textp(ld, 1), 16);
        tbgdscp(ltab, std::string_view(name, 16), t, iv, dv, text, 16);
        // Types 1 and 2 are delivered in the integer result, the others in the real one.
        v = t == 1 || t == 2 ? double(iv) : dv;
        break;
      }
      case kGetPar:
      case kGetAttr:
      case kGetSeq: {
        const int32_t lv = LQ(le - k);
        const int32_t lb = lv ? LQ(lv - kVrRef) : 0;
        if (lb && !mzbdropped(lb)) {
          const int m = IQ(lv + kVrPos);
          const int w = c == kGetSeq ? m : kCmCell * m + kCmVal;
          // A real value fills two words, so w + 1 must also lie inside the bank. A position of 0,
          // like a dropped or missing bank, leaves the value at 0.0 without a message.
          if (m >= 1 && w + 1 <= IQ(lb + kBkNd)) v = QD(lb + w);
        }
        break;
      }
      default: bad = true; break;
    }
    stk[++lev] = v;
  }
  // Valid code leaves exactly one value, so an empty expression is also reported. value is set
  // even then, from the lowest stack entry or to zero.
  if (bad || lev != 1) {
    aafail("EXEVL1", "Internal ZOQ error: Invalid expression.");
    exdump(le);
  }
  value = lev >= 1 ? stk[1] : 0.0;
  const int dump = optint.w[kDumpExpress];
  if (dump == 1 || dump == 3) {
    exdump(le);
    aainfo("EXEVL1", fio::sformat("('Result = ',1P,E16.8)", {value}));
  }
  if (dump == 2 || dump == 3) dzshow("expression", 0, le, "V", 0, 0, 0, 0);
}

// Pushes a bank's value by reference. Without an expression at link -i the value is frozen as a
// constant; otherwise the code names the bank, by attribute with indices (1,1,1), or by data word
// w when attr is blank. Both names must be 16 characters, padded with blanks.
void exload(const char* bank, const char* attr, int32_t lbank, int i, int w) {
  if (!raise()) return;
  const int l = exstki.lev;
  exstkr.val[l] = QD(lbank + w);
  if (LQ(lbank - i) == 0) {
    exstki.kind[l] = 0;
    emit(kGetCon, exstkr.val[l]);
    return;
  }
  exstki.kind[l] = 1;
  const bool named = std::memcmp(attr, "                ", 16) != 0;
  if (!emit(named ? kGetAttr : kGetSeq)) return;
  const int k = exprsa.n;
  std::memcpy(exprsc.bank[k], bank, 16);
  std::memcpy(exprsc.attr[k], attr, 16);
  exprsa.i1[k] = named ? 1 : w;
  exprsa.i2[k] = exprsa.i3[k] = 1;
}

// Unlike exload, copies the operations of the expression itself instead of referring to the bank
// that owns it.
void excopy(int32_t lbank, int i, int w) {
  if (!raise()) return;
  const int l = exstki.lev;
  exstkr.val[l] = QD(lbank + w);
  const int32_t le = LQ(lbank - i);
  if (le == 0) {
    exstki.kind[l] = 0;
    emit(kGetCon, exstkr.val[l]);
    return;
  }
  exstki.kind[l] = 1;
  // The link count equals the number of operations, so the closing words added by exmake are not
  // copied.
  const int n = IQ(le + kBkNl);
  for (int j = 1; j <= n; ++j) {
    const int c = IQ(le + kExOpLen * j + kExCode);
    if (!emit(c, c == kGetCon ? double(QD(le + kExOpLen * j + kExConst)) : 0.0)) return;
    const int k = exprsa.n;
    const int32_t lv = LQ(le - j);
    if (c < kGetCon && lv != 0) {
      // A GETSEQ copy keeps its bank name and data word, so the copy reads
      // the same value as the original.
      std::memcpy(exprsc.bank[k], textp(lv, kVrBank), 16);
      if (c == kGetAttr) std::memcpy(exprsc.attr[k], textp(lv, kVrAttr), 16);
      exprsa.i1[k] = c == kGetPar ? 1 : IQ(lv + kVrIdx);
      exprsa.i2[k] = c == kGetAttr ? IQ(lv + kVrIdx + 1) : 1;
      exprsa.i3[k] = c == kGetAttr ? IQ(lv + kVrIdx + 2) : 1;
    }
  }
}

void exfact(double f) {
  const int l = exstki.lev;
  if (l < 1) return;
  exstkr.val[l] *= f;
  if (exstki.kind[l] == 0) {
    // A level of kind 0 is a single constant code at the end of the buffer, so it can be scaled in
    // place: 2 with factor -1 becomes -2 and no code is added.
    exprsr.c[exprsa.n] = exstkr.val[l];
    return;
  }
  if (emit(kGetCon, f)) emit(3);
}

// Combines the top two levels with a two-operand code. For constants 2 and 3 with code 1, exoper
// leaves 5 at the lower level, and the two constant codes shrink to one holding 5. If either
// operand is not constant, both stay in the buffer and the operation follows them.
void exbin(int op) {
  int lev = exstki.lev;
  if (lev < 2) return;
  const int kind = std::max(exstki.kind[lev - 1], exstki.kind[lev]);
  exoper(op, exstkr.val, lev);
  exstki.lev = lev;
  exstki.kind[lev] = kind;
  if (kind == 0) {
    // Two constants: one constant code holds the result.
    --exprsa.n;
    exprsr.c[exprsa.n] = exstkr.val[lev];
    return;
  }
  emit(op);
}
