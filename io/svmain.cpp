// SAVE (svmain), SAVELINE (svslin with svsnap), HELP (svhelp) and SHOW
// (svshow): user definitions written back as command text through the
// definition writer. SAVE and SAVELINE own their file for the command;
// HELP and SHOW write on the echo stream. SAVE writes first the user
// keywords its definitions use (redefined dictionary keywords among them),
// and leaves out, with a warning, a LUMP whose definition could not be read
// back and a definition holding a value that is not finite.
#include "io/sv.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/fl.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

int32_t pntr() { return refer[kDirBank + kDiPntr]; }
int nnames() { return IQ(pntr() + kPnCount); }
// Entries up to this mark belong to the dictionary, so loops over user definitions start at
// ndict() + 1.
int ndict() { return IQ(pntr() + kPnMark); }

// Matches a bracketed name with "[" in the first and "]" in the eighth character. SAVELINE writes
// such drifts under new names, and SHOW does not list them.
bool generated_drift(const char* name) { return name[0] == '[' && name[7] == ']'; }

std::string stored_name(int stream) {
  char f[80];
  flname(stream, f, 80);
  return std::string(aatrim(f, 80));
}

// Names of a directory in collating order with a filter, eight per record.
template <class Keep>
void list_names(int dir, Keep keep) {
  int u = zunit.w[kZuEcho];
  int32_t lindx = refer[dir];
  int n = IQ(refer[dir + kDiPntr] + kPnCount);
  std::vector<std::string> names;
  for (int k = 1; k <= n; ++k) {
    // The directory bank lists entry numbers in collating order, so position k gives a number,
    // which diname then turns into the name.
    int num = IQ(lindx + k);
    char nm[16];
    diname(dir, num, nm);
    if (keep(num, nm)) names.emplace_back(nm, 16);
  }
  // A record takes four names; 10 names give records of 4, 4 and 2.
  for (size_t k = 0; k < names.size(); k += 4) {
    std::string a[4];
    for (size_t i = 0; i < 4; ++i) a[i] = k + i < names.size() ? names[k + i] : std::string();
    size_t m = names.size() - k < 4 ? names.size() - k : 4;
    std::string line;
    for (size_t i = 0; i < m; ++i) line += "  " + a[i];
    fio::write(u, "(a)", {std::string_view(" " + line).substr(1)});
  }
}

// The bank's real values, and the constants of their expressions, are
// finite: no text reads back as Infinity or NaN.
bool finite_values(int32_t lb) {
  for (int j = 1; j <= IQ(lb + kCmNval); ++j) {
    const int t = IQ(lb + kCmCell * j + kCmType);
    // Only given values with a type code from 30 to 49 are checked; the rest cannot make the
    // result false.
    if (!cmgiven(lb, j) || (t / 10 != 3 && t / 10 != 4)) continue;
    // Link j holds the expression of value j. A bank may have fewer links than values, so the link
    // count is tested before the link is read.
    const int32_t le = j <= IQ(lb + kBkNl) ? LQ(lb - j) : 0;
    if (le == 0) {
      double v = 0.0;
      utgflt(lb, j, j, &v);
      if (!std::isfinite(v)) return false;
      continue;
    }
    // With an expression, the stored value is not tested, only the constants (code -1) among its
    // operations, because the expression is what gets written.
    for (int k = 1; k <= IQ(le + kBkNl); ++k)
      if (IQ(le + kExOpLen * k + kExCode) == -1 && !std::isfinite(QD(le + kExOpLen * k + kExConst)))
        return false;
  }
  return true;
}

void not_finite(const char* rout, const char* name) {
  aawarn(rout, "Definition of \"" + std::string(aatrim(name, 16)) +
                   "\" holds a value that is not finite --- not saved.");
}

// The name given as value 1 of the command into nm (16 characters); false
// when none was given.
bool name_given(char* nm) {
  // The blanks stay in place when the command gives no name, and the test below relies on that.
  std::memset(nm, ' ', 16);
  utgnam(refer[kRfCmd], 1, 1, nm);
  return !(aatrim(nm, 16).empty() || aatrim(nm, 16) == " ");
}

}  // namespace

void svmain() {
  int32_t lc = refer[kRfCmd];
  char file[80], pat[512];
  // Both defaults are set before the command's values are read: file "save", and a blank pattern,
  // which selects everything.
  aafill(file, 80, "save");
  std::memset(pat, ' ', 512);
  utgstr(lc, 1, 1, file, 80);
  utgstr(refer[kRfCmd], 2, 2, pat, 512);
  std::string_view ps = aatrim(pat, 512);
  bool haspat = !ps.empty() && ps != " ";
  lkreg(enlink, "/ENLINK/", 6);
  // This link doubles as a flag: nonzero means that a name pattern is active. It is cleared first
  // so that a value from an earlier command cannot filter this one.
  enlink[kElTmp] = 0;
  if (haspat) utpatt(ps, enlink[kElTmp]);
  int32_t stream, ierr;
  flopen(std::string_view(file, 80), "SWFD", 0, 0, stream, ierr);
  if (ierr) {
    // The compiled pattern must be dropped on this early return too, as it is at the normal end.
    if (enlink[kElTmp]) mzdrop(0, enlink[kElTmp], "L");
    enlink[kElTmp] = 0;
    return;
  }
  // The writer routines take their output stream from here, so it must be set before the first
  // svbegn.
  svinfo.w[kSvStream] = stream;
  std::string_view title = aatrim(header.c, 80);
  if (!title.empty() && title != " ") {
    fio::write(stream, "('TITLE &')");
    svbegn();
    svstrg(title, int(title.size()));
    svdump();
    fio::write(stream, "('!')");
  }
  // The name is taken while the stream is still open, because the closing message needs it after
  // flclos.
  std::string fname = stored_name(stream);
  fio::write(stream, "('! DATE AND TIME: ',t21,a,2x,a/'!'/'! FILE:',t21,a/'!')",
             {std::string_view(header.c + kHdDate, 8), std::string_view(header.c + kHdTime, 8),
              std::string_view(fname)});
  // Keywords of the user (entered after the dictionary, or a dictionary
  // keyword redefined) that the written definitions use come first, so
  // that the file reads back on its own.
  {
    // Keywords numbered up to this mark came with the dictionary; they are written only if their
    // redefined bit is set.
    const int keymark = IQ(refer[kDirKey + kDiPntr] + kPnMark);
    std::vector<int32_t> written;
    for (int k = ndict() + 1; k <= nnames(); ++k) {
      int32_t lb = dibank(kDirBank, k);
      if (lb == 0) continue;
      const int ipr = IQ(lb + kCmProc);
      // Only parameters (2), elements (5) and lines, sequences or lists (6) are saved, the same
      // processes as in the three passes below.
      if (ipr != 2 && ipr != 5 && ipr != 6) continue;
      // An element is skipped if the bank belongs to another entry, which makes this one an alias,
      // or if it is the prototype of its keyword.
      if (ipr == 5 && (IQ(lb + kCmDir) != k || LQ(LQ(lb + kBkUp) - kKwProto) == lb)) continue;
      if (enlink[kElTmp]) {
        char nm[16];
        diname(kDirBank, k, nm);
        int match = 0;
        utmtpt(enlink[kElTmp], aatrim(nm, 16), match);
        if (!match) continue;
        // The bank is looked up again after the pattern match, so that lb does not rest on an
        // address taken before those calls.
        lb = dibank(kDirBank, k);
      }
      const int32_t lkey = LQ(lb + kBkUp);
      if (lkey == 0 || (IQ(lkey + kKwDir) <= keymark && !jbit(IQ(lkey), kKwBitRedefined))) continue;
      bool seen = false;
      // Many definitions can share one keyword, so its directory number is remembered and svdict
      // runs once for each.
      for (int32_t w : written) seen = seen || w == IQ(lkey + kKwDir);
      if (seen) continue;
      written.push_back(IQ(lkey + kKwDir));
      svdict(lkey);
    }
  }
  // The passes write elements first, then lines and sequences, then parameters, each in order of
  // directory number. The pattern applies to all three.
  for (int pass = 0; pass < 3; ++pass) {
    for (int k = ndict() + 1; k <= nnames(); ++k) {
      int32_t lb = dibank(kDirBank, k);
      if (lb == 0) continue;
      char nm[16];
      diname(kDirBank, k, nm);
      if (enlink[kElTmp]) {
        int match = 0;
        utmtpt(enlink[kElTmp], aatrim(nm, 16), match);
        if (!match) continue;
      }
      lb = dibank(kDirBank, k);
      int ipr = IQ(lb + kCmProc);
      if (pass == 0 && ipr == 5) {
        // The same test as in the keyword loop: aliases and keyword prototypes are not definitions
        // to save.
        if (IQ(lb + kCmDir) != k || LQ(LQ(lb + kBkUp) - kKwProto) == lb) continue;
        // A LUMP made by MAKELUMP holds maps that no statement expresses.
        if (IQ(lb + kCmSub) == kEcLump && lump_without_line(lb)) {
          aawarn("SVMAIN", "LUMP \"" + std::string(aatrim(nm, 16)) +
                               "\" has no LINE and cannot be read back --- not saved.");
          continue;
        }
        if (!finite_values(lb)) {
          not_finite("SVMAIN", nm);
          continue;
        }
        svbank(lb);
      } else if (pass == 1 && ipr == 6) {
        svline(lb);
      } else if (pass == 2 && ipr == 2) {
        if (!finite_values(lb)) {
          not_finite("SVMAIN", nm);
          continue;
        }
        svparm(lb);
      }
    }
  }
  fio::write(stream, "('RETURN !')");
  if (enlink[kElTmp]) mzdrop(0, enlink[kElTmp], "L");
  enlink[kElTmp] = 0;
  flclos(stream, ierr);
  // Success is reported only if closing the file raised no error.
  if (!ierr) aainfo("SVMAIN", "Definitions saved on file: " + fname);
}

void svsnap(int32_t l) {
  int iln, ipr, isp, m;
  int32_t lkey = LQ(l + kBkUp);
  // kwget loads the keyword's attribute names, types and dimensions into keywdc and keywdi, with m
  // their count. The loop below reads them, so no other kwget may come between.
  kwget(lkey, iln, ipr, isp, m);
  char label[16], cls[16];
  diname(kDirBank, IQ(l + kCmDir), label);
  if (IQ(l + kCmProc) == 5 && IQ(l + kCmSub) == kEcDrift && generated_drift(label)) return;
  diname(kDirKey, IQ(lkey + kKwDir), cls);
  int n = IQ(l + kCmNval);
  // The class link follows the n value links and may be absent, so the link count is tested first.
  // When it is set, the class name replaces the keyword name.
  if (IQ(l + kCmProc) == 5 && n + kElClass <= IQ(l + kBkNl) && LQ(l - (n + kElClass)) != 0)
    diname(kDirBank, IQ(LQ(l - (n + kElClass)) + kCmDir), cls);
  svbegn();
  if (!aatrim(label, 16).empty() && aatrim(label, 16) != " ") {
    svname(std::string_view(label, 16));
    svlitt(": ");
  }
  svname(std::string_view(cls, 16));
  // j counts values while a counts attributes. An attribute of dimensions 2, 3, 1 moves j on by 6,
  // and only its first value is written.
  int j = 1;
  for (int a = 0; a < m; ++a) {
    int cnt = keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a];
    int t = keywdi.type[a];
    // Only integer (2) and real (3) attributes are written, as numbers and not as expressions,
    // which makes the output a snapshot.
    if (cmgiven(l, j) && (t == 2 || t == 3)) {
      svlitt(", ");
      svname(std::string_view(keywdc.name[a], 16));
      svlitt("=");
      if (t == 3) {
        double v = 0;
        utgflt(l, j, j, &v);
        svreal(v);
      } else {
        int32_t v = 0;
        utgint(l, j, j, &v);
        svint(v);
      }
    }
    j += cnt;
  }
  svdump();
}

void svslin() {
  int ierr;
  lnchck("SAVELINE", ierr);
  if (ierr) return;
  int first = 0, last = 0, super = 1;
  bool symm = false;
  char lname[16], rname[40];
  utbeam(refer[kRfLine], first, last, symm, super, lname, rname);
  char name[16], file[80];
  // The name of the beam line in use is the default, and a name on the command replaces it.
  std::memcpy(name, lname, 16);
  aafill(file, 80, "line");
  utgnam(refer[kRfCmd], 1, 1, name);
  utgstr(refer[kRfCmd], 2, 2, file, 80);
  int32_t stream;
  flopen(std::string_view(file, 80), "SWFD", 0, 0, stream, ierr);
  if (ierr) return;
  svinfo.w[kSvStream] = stream;
  std::vector<double> drifts;
  drifts.reserve(100);
  fio::write(stream, "('! Snapshot date: ',A,' Time: ',A/1X)",
             {std::string_view(header.c + kHdDate, 8), std::string_view(header.c + kHdTime, 8)});
  fio::write(stream, "('! Beam lines from SAVELINE command:'/1X)");
  // Blocks cover 250 positions, rounded up: first = 1 and last = 501 give 750 / 250 = 3 blocks,
  // the third holding position 501 alone.
  int nblock = (last - first + 250) / 250;
  for (int k = 1; k <= nblock; ++k) {
    char bn[16];
    std::snprintf(bn, sizeof bn, "L%06d", k);
    svbegn();
    svlitt(bn);
    svlitt(": LINE = (");
    bool firstitem = true;
    int p0 = first + 250 * (k - 1), p1 = p0 + 249 < last ? p0 + 249 : last;
    for (int p = p0; p <= p1; ++p) {
      int num = IQ(LQ(refer[kRfLine] - kSqDir) + p);
      int32_t lb = dibank(kDirBank, num);
      if (lb == 0 || IQ(lb + kCmProc) != 5) continue;
      char nm[16];
      diname(kDirBank, num, nm);
      // Generated drifts are not written under their bracketed names. They are pooled by length
      // and called D000001, D000002 and so on, and those of 1e-8 or shorter are left out.
      if (IQ(lb + kCmSub) == kEcDrift && generated_drift(nm)) {
        double len = 0;
        utgflt(lb, kAtL, kAtL, &len);
        if (std::fabs(len) <= 1e-8) continue;
        size_t idx = 0;
        while (idx < drifts.size() && std::fabs(drifts[idx] - len) >= 1e-8) ++idx;
        // A length within 1e-8 of an earlier one reuses its number. The index in drifts plus 1 is
        // the name, so entries must keep their order until the drifts are written at the end.
        if (idx == drifts.size()) drifts.push_back(len);
        char dn[16];
        std::snprintf(dn, sizeof dn, "D%06d", int(idx + 1));
        if (!firstitem) svlitt(", ");
        svlitt(dn);
      } else {
        if (!firstitem) svlitt(", ");
        svname(std::string_view(nm, 16));
        // Bit 9 marks this bank and those reached from it through link 0, so that the definition
        // loop also writes banks it would otherwise pass over, such as named drifts.
        for (int32_t l = dibank(kDirBank, num); l != 0; l = LQ(l)) IQ(l) |= 1 << 9;
      }
      firstitem = false;
    }
    svlitt(")");
    svdump();
    fio::write(stream, "(1X)");
  }
  svbegn();
  svname(std::string_view(name, 16));
  svlitt(": LINE = (");
  // The full line is the list of its blocks; these names must be formed as in the loop above.
  for (int k = 1; k <= nblock; ++k) {
    char bn[16];
    std::snprintf(bn, sizeof bn, "L%06d", k);
    if (k > 1) svlitt(",");
    svlitt(bn);
  }
  svlitt(")");
  svdump();
  fio::write(stream, "(1X/'! Element definitions:'/1X)");
  for (int k = ndict() + 1; k <= nnames(); ++k) {
    int32_t lb = dibank(kDirBank, k);
    if (lb == 0) continue;
    // Every element that is not a drift is written, used in the line or not; other banks need the
    // mark.
    bool elem = IQ(lb + kCmProc) == 5 && IQ(lb + kCmSub) != kEcDrift;
    bool marked = (IQ(lb) >> 9) & 1;
    if (!elem && !marked) continue;
    // An alias is written under its own name.
    int own = IQ(lb + kCmDir);
    // svsnap takes the label from this word, so it holds k during the call and gets its own number
    // back afterwards.
    IQ(lb + kCmDir) = k;
    svsnap(lb);
    lb = dibank(kDirBank, k);
    IQ(lb + kCmDir) = own;
    // Clearing the mark keeps it from carrying over into a later SAVELINE.
    IQ(lb) &= ~(1 << 9);
  }
  fio::write(stream, "(1X/'! Generated drifts:'/1X)");
  // Entry i is written as D with i + 1 in six digits, matching the names used in the blocks.
  for (size_t i = 0; i < drifts.size(); ++i)
    fio::write(stream, "('D',I6.6,': DRIFT, L = ',F12.6)", {int(i + 1), drifts[i]});
  fio::write(stream, "(1X/'RETURN')");
  std::string fname = stored_name(stream);
  flclos(stream, ierr);
  if (!ierr)
    aainfo("SVSLIN", "Beam line \"" + std::string(aatrim(name, 16)) +
                         "\" and definitions written on file: " + fname);
}

void svhelp() {
  int u = zunit.w[kZuEcho];
  char key[16];
  if (!name_given(key)) {
    fio::write(u, "(' '/' Known commands:')");
    list_names(kDirKey, [](int, const char*) { return true; });
    fio::write(u, "(' Type \"HELP, command\" for help about \"command\".'/' ')");
    return;
  }
  int n;
  int32_t lkey;
  difind(kDirKey, aatrim(key, 16), n, lkey);
  if (lkey == 0) {
    fio::write(
        u, "(' '/' Keyword \"',a,'\" is unknown.'/' Type \"HELP\" to list known commands.'/' ')",
        {std::string_view(key, 16)});
    return;
  }
  int iln, ipr, isp, m;
  kwget(lkey, iln, ipr, isp, m);
  char name[16];
  diname(kDirKey, n, name);
  fio::write(u,
             "(' '/' Command: ',a/' Attribute        type      dimension ',4x,"
             "' Attribute        type      dimension ')",
             {std::string_view(name, 16)});
  // Indexed by the attribute type code, 1 to 10; a code outside that range prints as blank.
  static const char* const types[11] = {"",         "name",       "integer", "real",
                                        "deferred", "logical",    "string",  "beamline",
                                        "range",    "constraint", "variable"};
  // Attributes go two to a record; with m = 5 the last one stands alone and takes the shorter
  // format.
  for (int a = 0; a < m; a += 2) {
    auto tn = [&](int k) {
      int t = keywdi.type[k];
      return std::string_view(t >= 1 && t <= 10 ? types[t] : "");
    };
    if (a + 1 < m)
      fio::write(u,
                 "(' ',a16,' ',a10,'(',i2,',',i2,',',i2,')',5x,a16,' ',a10,'(',i2,',',i2,',',"
                 "i2,')')",
                 {std::string_view(keywdc.name[a], 16), tn(a), keywdi.dim1[a], keywdi.dim2[a],
                  keywdi.dim3[a], std::string_view(keywdc.name[a + 1], 16), tn(a + 1),
                  keywdi.dim1[a + 1], keywdi.dim2[a + 1], keywdi.dim3[a + 1]});
    else
      fio::write(u, "(' ',a16,' ',a10,'(',i2,',',i2,',',i2,')')",
                 {std::string_view(keywdc.name[a], 16), tn(a), keywdi.dim1[a], keywdi.dim2[a],
                  keywdi.dim3[a]});
  }
  fio::write(u, "(' Default values used for attribute name without value:')");
  // svbank writes to this stream, so it is pointed at the echo stream before the defaults are
  // written.
  svinfo.w[kSvStream] = u;
  if (LQ(lkey - kKwDefaults)) svbank(LQ(lkey - kKwDefaults));
}

void svshow() {
  int u = zunit.w[kZuEcho];
  char nm[16];
  if (!name_given(nm)) {
    fio::write(u, "(' '/' Known commands and definitions:')");
    list_names(kDirBank, [](int num, const char* name) {
      int32_t lb = dibank(kDirBank, num);
      // The command being executed is defined under a blank name.
      if (lb == 0 || name[0] == ' ') return false;
      // Generated drifts are left out of the list, though SHOW with such a name still finds them.
      return !(IQ(lb + kCmProc) == 5 && IQ(lb + kCmSub) == kEcDrift && generated_drift(name));
    });
    fio::write(u, "(' Type \"SHOW, name\" for information about \"name\".')");
    return;
  }
  int n;
  int32_t lb;
  difind(kDirBank, aatrim(nm, 16), n, lb);
  if (lb == 0) {
    fio::write(u, "(' '/' Name \"',a,'\" is unknown.'/' Type \"SHOW\" to list known names.'/' ')",
               {std::string_view(nm, 16)});
    return;
  }
  svinfo.w[kSvStream] = u;
  std::string_view name(nm, 16);
  // The process code selects the writer: 2 a parameter, 5 an element, 6 a line, sequence or list,
  // 10 a subroutine. Any other code is shown as a command through svbank.
  switch (IQ(lb + kCmProc)) {
    case 2:
      fio::write(u, "(' '/' Definition: ',a)", {name});
      svparm(lb);
      break;
    case 5:
      fio::write(u, "(' '/' Definition: ',a)", {name});
      svbank(lb);
      break;
    case 6:
      fio::write(u, "(' '/' Definition: ',a)", {name});
      svline(lb);
      break;
    case 10:
      fio::write(u, "(' '/' Definition: ',a)", {name});
      svsubr(lb);
      break;
    default:
      fio::write(u, "(' '/' Command: ',a)", {name});
      svbank(lb);
      break;
  }
}
