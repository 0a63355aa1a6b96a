// flxcit: parameters from a TFS file (SETPARAM, mode 1; ADDPARAM, mode 2).
// The file is read into the table "*TEMP TABLE*" (fllink word 0, its row
// in word 1), dropped at the end. A row names a global parameter (blank
// attribute) or a real attribute of a named object and gives its value;
// mode 2 adds factor x value to the current one. A row whose name is
// defined as something other than a parameter changes nothing.
#include "io/fl.h"

#include <cmath>
#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "io/iolang.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "platform/fio.h"

namespace {

constexpr char kTemp[] = "*TEMP TABLE*    ";

std::string trim(const char* s, int n) { return std::string(aatrim(s, n)); }

void dump_define(int32_t lb) {
  const int lev = optint.w[kDumpDefine];
  if (lev == 1 || lev == 3) aadump(lb);
  if (lev == 2 || lev == 3) dzshow("parameter", 0, lb, "V", 0, 0, 0, 0);
}

// Column j of the temporary table: format and position, with the checks
// of the required form; ok false after the error.
void column(const char* name, int need, int32_t& f, int32_t& p) {
  tbcol(fllink[kFlTemp], std::string_view(name, 16), f, p);
  const std::string head = "Column \"" + trim(name, 16) + "\"";
  if (f == 0)
    aafail("FLXCIT", head + " not found.");
  else if (need == kTbText && f != kTbText)
    aafail("FLXCIT", head + " should be string.");
  else if (need == kTbReal && f != kTbReal && f != kTbDouble)
    aafail("FLXCIT", head + " should be real.");
}

// Global parameter name: set or incremented; false when not stored.
bool set_parameter(const char* name, double v, int mode, double factor) {
  int num = 0;
  direfe(kDirBank, std::string_view(name, 16), num);
  if (num == 0) return false;
  // The new value is checked before a new parameter is booked for it.
  double x = 0.0;
  const int32_t old = dibank(kDirBank, num);
  if (mode == 2 && old != 0 && IQ(old + kCmProc) == 2) utgflt(old, 1, 1, &x);
  x = mode == 1 ? v : x + factor * v;
  if (!std::isfinite(x)) {
    aafail("FLXCIT", "Value of \"" + trim(name, 16) + "\" is not a finite number --- row ignored.");
    return false;
  }
  if (old == 0) {
    int iln, ipr, isp, m;
    kwget(refer[kRfKey], iln, ipr, isp, m);
    aabook(aalink[kAlHold], std::string_view(name, 16), ipr, isp, refer[kRfKey], 1);
    disetb(kDirBank, num, aalink[kAlHold]);
    aalink[kAlHold] = 0;
  }
  const int32_t lb = dibank(kDirBank, num);
  if (IQ(lb + kCmProc) != 2) {
    aafail("FLXCIT", "Name \"" + trim(name, 16) + "\" is not a parameter --- row ignored.");
    return false;
  }
  const bool had = LQ(lb - 1) != 0;  // utpflt drops the defining expression
  utpflt(lb, 1, 1, &x);
  if (had) aawarn("FLXCIT", "Parameter \"" + trim(name, 16) + "\" becomes independent.");
  dump_define(dibank(kDirBank, num));
  return true;
}

// Attribute attr of the object name; false when not stored.
bool set_attribute(const char* name, const char* attr, double v, int mode, double factor) {
  int num = 0;
  int32_t lb = 0;
  difind(kDirBank, aatrim(name, 16), num, lb);
  if (lb == 0) {
    aafail("FLXCIT", "Unknown bank name \"" + std::string(name, 16) + "\".");
    return false;
  }
  int iln, ipr, isp, m;
  kwget(LQ(lb + kBkUp), iln, ipr, isp, m);
  int a = 0;
  utlook(aatrim(attr, 16), &keywdc.name[0][0], m, a);
  const std::string ref = trim(name, 16) + "[" + trim(attr, 16) + "]";
  if (a == 0) {
    aafail("FLXCIT", "Unknown attribute \"" + ref + "\".");
    return false;
  }
  if (keywdi.type[a - 1] != 3) {
    aafail("FLXCIT", "Attribute \"" + ref + "\" is not real.");
    return false;
  }
  // The attribute's first value among the bank's values.
  int j = 1;
  for (int b = 0; b < a - 1; ++b) j += keywdi.dim1[b] * keywdi.dim2[b] * keywdi.dim3[b];
  if (j > IQ(lb + kCmNval)) {
    aafail("FLXCIT", "Unknown attribute \"" + ref + "\".");
    return false;
  }
  double x = 0.0;
  if (mode == 2) utgflt(lb, j, j, &x);
  x = mode == 1 ? v : x + factor * v;
  if (!std::isfinite(x)) {
    aafail("FLXCIT", "Value of \"" + ref + "\" is not a finite number --- row ignored.");
    return false;
  }
  const bool had = LQ(lb - j) != 0;
  utpflt(lb, j, j, &x);
  if (had) aawarn("FLXCIT", "Attribute \"" + ref + "\" becomes independent.");
  return true;
}

}  // namespace

void flxcit(int mode) {
  const int32_t lc = refer[kRfCmd];
  char file[kFlName];
  flnset("excite", file, kFlName);
  utgstr(lc, 1, 1, file, kFlName);
  char cols[3][16];
  flnset("NAME", cols[0], 16);
  flnset("ATTRIBUTE", cols[1], 16);
  flnset("VALUE", cols[2], 16);
  utgnam(lc, 2, 4, cols[0]);
  double factor = 1.0;
  utgflt(lc, 5, 5, &factor);

  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SRFD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  char stored[kFlName];
  flname(stream, stored, kFlName);
  tbrtfs(kTemp, stream);
  int32_t bad = 0;
  flclos(stream, bad);
  char tname[16];
  std::memcpy(tname, kTemp, 16);
  // A file that did not read has no table; its errors say why.
  fllink[kFlTemp] = 0;
  if (status.w[kStErr] == 0) tbopen(tname, 1, fllink[kFlTemp]);

  int count = 0;
  int32_t fn = 0, pn = 0, fa = 0, pa = 0, fv = 0, pv = 0;
  if (fllink[kFlTemp] != 0) {
    column(cols[0], kTbText, fn, pn);
    tbcol(fllink[kFlTemp], std::string_view(cols[1], 16), fa, pa);
    column(cols[2], kTbReal, fv, pv);
  }
  if (status.w[kStErr] == 0 && fllink[kFlTemp] != 0) {
    const bool use_attr = fa == kTbText;
    int num = 0;
    int32_t lk = 0;
    difind(kDirKey, "PARAMETE", num, lk);
    refer[kRfKey] = lk;
    const int nseg = IQ(fllink[kFlTemp] + kTabNseg);
    for (int s = 1; s <= nseg && lk != 0; ++s) {
      int32_t segerr = 0;
      tbseg(fllink[kFlTemp], s, segerr);
      if (segerr) continue;
      const int nrow = IQ(fllink[kFlTemp] + kTabNrow);
      for (int r = 1; r <= nrow; ++r) {
        tbset(fllink[kFlTemp], r, 1, fllink[kFlRow]);
        const int32_t row = fllink[kFlRow];
        if (row == 0) continue;
        char name[16], attr[16];
        std::memcpy(name, textp(row, pn + 1), 16);
        std::memset(attr, ' ', 16);
        if (use_attr) std::memcpy(attr, textp(row, pa + 1), 16);
        const double v = fv == kTbReal ? double(Q(row + pv + 1)) : double(QD(row + pv + 1));
        if (std::memcmp(name, "~               ", 16) == 0 || v > kTbMissReal) continue;
        const bool blank_attr = std::memcmp(attr, "                ", 16) == 0;
        if (blank_attr ? set_parameter(name, v, mode, factor)
                       : set_attribute(name, attr, v, mode, factor))
          ++count;
      }
    }
    fllink[kFlRow] = 0;
  }
  if (fllink[kFlTemp] != 0) tbdrop(fllink[kFlTemp]);
  aainfo("FLXCIT",
         fio::sformat("(i5,' Parameters set from file: ',a)", {count, aatrim(stored, kFlName)}));
}
