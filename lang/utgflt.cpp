// Typed attribute access: the getters utgflt, utgint, utglog, utgnam,
// utgstr, utgtyp and the setters utpflt, utpint, utplog, utpnam. Cell j of
// a bank is data words 7j..7j+6; a getter copies only values that are set
// and of its own type.
#include "lang/ut.h"

#include <cstring>

#include "lang/aa.h"
#include "lang/ex.h"
#include "lang/lk.h"

namespace {
// Moves values between caller arrays and the typed cells of a command bank. The tens digit of a
// cell's type code gives the kind: 1 name, 2 integer, 3 real, 5 logical, 6 string. Getters look at
// the full code, but setters test only the tens, so they also fill unset cells of their kind,
// store a code ending in 1 and skip cells of other kinds. A zero bank address makes each call do
// nothing.
int32_t tcode(int32_t l, int j) { return IQ(l + kCmCell * j + kCmType); }
}  // namespace

void utgflt(int32_t l, int i1, int i2, double* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j) {
    int32_t t = tcode(l, j);
    if (t == 33) {
      // Type 33 is an expression, evaluated before the cell is read. The bank address is parked in
      // exlink and reloaded afterwards, so a change of address during exeval is picked up.
      exlink[kEkValExpr] = l;
      exeval(LQ(l - j));
      l = exlink[kEkValExpr];
      exlink[kEkValExpr] = 0;
    }
    if (t >= 31 && t <= 33) a[j - i1] = QD(l + kCmCell * j + kCmVal);
  }
}

void utgint(int32_t l, int i1, int i2, int32_t* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j)
    if (tcode(l, j) == 21) a[j - i1] = IQ(l + kCmCell * j + kCmVal);
}

void utglog(int32_t l, int i1, int i2, bool* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j)
    if (tcode(l, j) == 51) a[j - i1] = IQ(l + kCmCell * j + kCmVal) != 0;
}

// Each name is 16 characters with no terminating zero, so a needs 16 * (i2 - i1 + 1) bytes.
void utgnam(int32_t l, int i1, int i2, char* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j)
    if (tcode(l, j) == 11) std::memcpy(a + 16 * (j - i1), textp(l, kCmCell * j + kCmVal), 16);
}

void utgstr(int32_t l, int i1, int i2, char* a, int m) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j) {
    if (tcode(l, j) != 61) continue;
    char* e = a + m * (j - i1);
    std::memset(e, ' ', m);
    int32_t ls = LQ(l - j);
    // A string cell without a linked bank yields blanks, not the caller's preset.
    if (ls == 0) continue;
    int n = IQ(l + kCmCell * j + kCmVal);
    // The stored length is limited to the text the bank can hold, four characters a word, and then
    // to m.
    if (n > 4 * IQ(ls + kBkNd)) n = 4 * IQ(ls + kBkNd);
    std::memcpy(e, textp(ls, 1), n < m ? n : m);
  }
}

// The array needs room for as many elements as the bank has values; the caller passes no limit.
void utgtyp(int32_t l, int32_t* a) {
  if (l == 0) return;
  int n = IQ(l + kCmNval);
  for (int j = 1; j <= n; ++j) {
    int32_t t = tcode(l, j);
    a[j - 1] = cmgiven(l, j) ? t / 10 : 0;
  }
}

void utpflt(int32_t l, int i1, int i2, const double* a) {
  if (l == 0) return;
  bool changed = false;
  exlink[kEkValExpr] = l;
  for (int j = i1; j <= i2; ++j) {
    l = exlink[kEkValExpr];
    if (double(QD(l + kCmCell * j + kCmVal)) != a[j - i1]) changed = true;
    int32_t t = tcode(l, j);
    if (t < 30 || t > 39) continue;
    // The cell becomes a plain constant, so its expression bank is dropped. The address is then
    // reread from exlink, as in utgflt.
    if (LQ(l - j)) aadrop(LQ(l - j));
    l = exlink[kEkValExpr];
    QD(l + kCmCell * j + kCmVal) = a[j - i1];
    IQ(l + kCmCell * j + kCmType) = 31;
  }
  // Marked once after the loop; writing back identical values does not mark the bank.
  if (changed) aamark("UTPFLT", exlink[kEkValExpr]);
  exlink[kEkValExpr] = 0;
}

// Unlike utpflt, this setter and the two below neither drop linked banks nor call aamark.
void utpint(int32_t l, int i1, int i2, const int32_t* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j) {
    int32_t t = tcode(l, j);
    if (t < 20 || t > 29) continue;
    IQ(l + kCmCell * j + kCmVal) = a[j - i1];
    IQ(l + kCmCell * j + kCmType) = 21;
  }
}

void utplog(int32_t l, int i1, int i2, const bool* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j) {
    int32_t t = tcode(l, j);
    if (t < 50 || t > 59) continue;
    IQ(l + kCmCell * j + kCmVal) = a[j - i1] ? 1 : 0;
    IQ(l + kCmCell * j + kCmType) = 51;
  }
}

void utpnam(int32_t l, int i1, int i2, const char* a) {
  if (l == 0) return;
  for (int j = i1; j <= i2; ++j) {
    int32_t t = tcode(l, j);
    if (t < 10 || t > 19) continue;
    std::memcpy(textp(l, kCmCell * j + kCmVal), a + 16 * (j - i1), 16);
    IQ(l + kCmCell * j + kCmType) = 11;
  }
}
