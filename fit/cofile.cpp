// The orbit, setting and dispersion files: GETORBIT (cormon), PUTORBIT
// (cowmon), GETKICK (corkik), PUTKICK (cowkik), GETDISP (cordis), PUTDISP
// (cowdis). Each goes through an internal table of the table store, held
// in colink words 1-2 with its row buffer and dropped before the command
// ends. Orbit files are in mm, dispersion in m, kicks in rad.
#include "fit/co.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/fl.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/enfix.h"
#include "optics/tm.h"

namespace {

// File names travel as blank-padded fields of this width without a terminator, so they are wrapped
// in a string_view of exactly 80 characters or trimmed with aatrim before being shown.
constexpr int kNameLen = 80;

int32_t cmd() { return refer[kRfCmd]; }
int32_t line() { return refer[kRfLine]; }

// File name attribute 1 with its default.
void file_name(const char* dflt, char* file) {
  // The default goes in first and the attribute is fetched over it, so the order of these two
  // calls matters.
  flnset(dflt, file, kNameLen);
  utgstr(cmd(), 1, 1, file, kNameLen);
}

// enready is asked only when lnchck has reported no error, because the second test is skipped once
// the first fails. Callers return at once on false, before any table or stream is opened.
bool checked(const char* rout) {
  int ierr = 0;
  lnchck(rout, ierr);
  return ierr == 0 && enready(rout);
}

// 16-character element name of the position of table bank l.
void element_name(int32_t l, char* name) {
  // The numeric ID of a table bank is its position in the line. That position indexes the line's
  // directory words, which in turn give the entry that diname turns into a name.
  const int p = IQ(l + kBkIdn);
  diname(kDirBank, IQ(LQ(line() - kSqDir) + p), name);
}

// Name of a corrector in a setting file: its element name (plain), the
// parameter its first kick strength is made of, or name[occurrence].
void corrector_name(int32_t l, bool plain, char* name) {
  // The plain element name is stored first and is also the input of the name[occurrence] form
  // below. Only the parameter case replaces it outright.
  element_name(l, name);
  if (plain) return;
  const int p = IQ(l + kBkIdn);
  const int32_t le = dibank(kDirBank, IQ(LQ(line() - kSqDir) + p));
  // Both the data word count and the link count must reach the kick strength before link -kKcKick
  // is read, since a shorter bank has no such link.
  if (le != 0 && IQ(le + kCmNval) >= kKcKick && IQ(le + kBkNl) >= kKcKick) {
    const int32_t lx = LQ(le - kKcKick);
    // Only an expression with a single link whose first operation is kGetPar can name the
    // corrector. Any other expression falls through to the name[occurrence] form.
    if (lx != 0 && mzbnl(lx) == 1 && IQ(lx + kExOpLen * 1 + kExCode) == kGetPar) {
      const int32_t lv = LQ(lx - 1);
      if (lv != 0 && IQ(lv + kVrKind) == 1) {
        std::memcpy(name, textp(lv, kVrBank), 16);
        return;
      }
    }
  }
  // The label is built in its own buffer because name is still being read as the input, and is
  // copied back afterwards.
  char label[16];
  utocnm(std::string_view(name, 16), posocc(IQ(LQ(line() - kSqFlg) + p)), label);
  std::memcpy(name, label, 16);
}

// The name (16 characters at column pn) of table row `row`, its buffer left
// in colink; false when the row has none.
bool row_name(int row, int pn, char* name) {
  // Mode 1 fetches an existing row, while write_table uses mode 3 for the rows it fills. The
  // caller picks the same buffer up again from colink to read the other cells.
  tbset(colink[kClTab], row, 1, colink[kClBuf]);
  const int32_t lb = colink[kClBuf];
  if (lb == 0) return false;
  std::memcpy(name, textp(lb, pn + 1), 16);
  return true;
}

// The first position of chain sq whose name (by namer) is name, else 0.
template <class Namer>
int32_t find(int sq, const char* name, Namer namer) {
  // The result is the address of the matching table bank, not its position number. Names are
  // compared over all 16 characters, trailing blanks included, so namer must pad them in the same
  // way as the file's text column. The walk is linear, and runs once per table row.
  for (int32_t l = LQ(line() - sq); l != 0; l = LQ(l - kCbNext)) {
    char n[16];
    namer(l, n);
    if (std::memcmp(n, name, 16) == 0) return l;
  }
  return 0;
}

// Callable in any state: with no table open it only clears the two links. Zeroing them also keeps
// a later command from finding the address of a dropped bank, and makes a second call harmless.
void drop_table() {
  colink[kClBuf] = 0;
  if (colink[kClTab] != 0) tbdrop(colink[kClTab]);
  colink[kClTab] = 0;
}

// Read the file into table tname; false on an error (stream closed).
bool read_file(const char* file, std::string_view tname, std::string& shown) {
  // A failed open is the one error return with no stream to close. From the next step on the
  // stream is closed before the error flag is tested, so a bad table does not leave it open.
  int32_t stream = 0, ierr = 0;
  flopen(std::string_view(file, kNameLen), "SRFD", 0, 0, stream, ierr);
  if (ierr) {
    status.w[kStErr] = 1;
    return false;
  }
  tbrtfs(tname, stream);
  // The name shown in messages is asked of the open stream, so it must be fetched before the
  // stream is closed.
  char name[kNameLen];
  flname(stream, name, kNameLen);
  shown = std::string(aatrim(name, kNameLen));
  int32_t bad = 0;
  flclos(stream, bad);
  if (status.w[kStErr]) return false;
  // The table was read under its name, and is now opened by that name, padded to 16 characters, to
  // get its address into colink, where the lookups below expect it.
  char tn[16];
  aafill(tn, 16, tname);
  tbopen(tn, 1, colink[kClTab]);
  return colink[kClTab] != 0;
}

// Column lookup: kind 1 string, 2 real, 3 integer. ok is cleared when it
// is missing or of another format.
int32_t column(const char* rout, const char* cname, int kind, bool& ok) {
  int32_t iform = 0, ipos = 0;
  // Format and position start at 0, and the format decides whether the column is usable. ok is
  // only ever cleared here, never set, so a caller can look up several columns in a row, have each
  // bad one reported, and test ok once at the end.
  tbcol(colink[kClTab], cname, iform, ipos);
  const bool good = kind == 1   ? iform == kTbText
                    : kind == 2 ? (iform == kTbReal || iform == kTbDouble)
                                : (iform == kTbInt || iform == kTbInt1);
  if (!good) {
    static const char* kKinds[3] = {"string", "real", "integer"};
    aafail(rout, std::string("Cannot find column \"") + cname + "\" with " + kKinds[kind - 1] +
                     " format.");
    ok = false;
  }
  return ipos;
}

// column() accepts two real formats, and real_cell must know which one the file has, so callers
// fetch the format separately after the lookup has succeeded.
int32_t format_of(const char* cname) {
  int32_t iform = 0, ipos = 0;
  tbcol(colink[kClTab], cname, iform, ipos);
  return iform;
}

// A real cell; scale divides a single-precision value in single precision.
double real_cell(int32_t lb, int32_t ipos, int32_t iform, float scale) {
  // Cell positions count from 0 and bank words from 1, hence the + 1 here and in the other cell
  // accessors. With scale 1000 a cell of 2.5 mm becomes 0.0025 m, and scale 1 leaves the value as
  // it is.
  if (iform == kTbDouble) return double(QD(lb + ipos + 1)) / double(scale);
  return double(float(Q(lb + ipos + 1)) / scale);
}

int32_t int_cell(int32_t lb, int32_t ipos) { return IQ(lb + ipos + 1); }

// Every value the command would take from the table is a finite number
// (a file can carry 1e400, or 1e300 in a single-precision column, which
// read as Infinity); otherwise an error naming the first such cell, and
// the caller changes no bank. Rows with a non-zero STATUS are
// ignored by the command and not looked at (ps < 0: no STATUS column); a
// column position < 0 is not read.
bool finite_cells(const char* rout, int32_t pn, int32_t ps, const int32_t* pos, const int32_t* form,
                  const char* const* cname, int ncol) {
  // This is a complete pass over the table, made before the caller clears or stores anything.
  // Testing inside the storing loop instead would leave the banks half changed when a late row
  // fails.
  const int nrow = IQ(colink[kClTab] + kTabNrow);
  for (int row = 1; row <= nrow; ++row) {
    tbset(colink[kClTab], row, 1, colink[kClBuf]);
    const int32_t lb = colink[kClBuf];
    if (lb == 0 || (ps >= 0 && int_cell(lb, ps) != 0)) continue;
    for (int j = 0; j < ncol; ++j) {
      // The scale of 1 makes this test the value as stored in the file, before any change of unit.
      if (pos[j] < 0 || std::isfinite(real_cell(lb, pos[j], form[j], 1.0f))) continue;
      char name[16];
      std::memcpy(name, textp(lb, pn + 1), 16);
      aafail(rout, "Value of \"" + std::string(aatrim(name, 16)) + "\" in column \"" + cname[j] +
                       "\" is not a finite number.");
      return false;
    }
  }
  return true;
}

// The monitor or corrector readings file: orbit (disp false) or dispersion.
void read_monitors(bool disp) {
  const char* rout = disp ? "GETDISP" : "GETORBIT";
  const char* brout = disp ? "CORDIS" : "CORMON";
  if (!checked(rout)) return;
  char file[kNameLen];
  file_name(disp ? "dispersion" : "orbit", file);
  // The monitor chain walked below exists only once the correction table has been built, so this
  // call must come before the first use of kSqMon.
  cotble(status.w[kStErr]);
  if (status.w[kStErr]) return;
  std::string shown;
  const std::string_view tname = disp ? "*DISP TABLE*" : "*ORBIT TABLE*";
  if (!read_file(file, tname, shown)) {
    drop_table();
    return;
  }
  bool ok = true;
  const char* cx = disp ? "DX" : "X";
  const char* cy = disp ? "DY" : "Y";
  // All four lookups run even if the first fails, so that one attempt reports every missing
  // column.
  const int32_t pn = column(brout, "PUNAME", 1, ok), px = column(brout, cx, 2, ok),
                py = column(brout, cy, 2, ok), ps = column(brout, "STATUS", 3, ok);
  if (!ok) {
    drop_table();
    return;
  }
  const int32_t fx = format_of(cx), fy = format_of(cy);
  {
    const int32_t pos[2] = {px, py}, form[2] = {fx, fy};
    const char* names[2] = {cx, cy};
    if (!finite_cells(brout, pn, ps, pos, form, names, 2)) {
      drop_table();
      return;
    }
  }
  // word counts doubles from 1, and double number w fills data words 2w-1 and 2w. For w = 3 the x
  // value is thus at words 5-6 and the y value, the next double, at words 7-8. bit is the x
  // validity bit, and bit + 1 the one for y.
  const int word = disp ? kCdDx + 1 : kCdX + 1, bit = disp ? kCoActive : kCoSet;
  // All monitors lose their old readings first, so one that the file does not mention ends up
  // invalid with value 0. Only the kind being read is cleared: GETORBIT leaves dispersions alone,
  // and GETDISP leaves orbits alone.
  for (int32_t l = LQ(line() - kSqMon); l != 0; l = LQ(l - kCbNext)) {
    cosetb(l, bit, false);
    cosetb(l, bit + 1, false);
    QD(l + 2 * word - 1) = 0.0;
    QD(l + 2 * word + 1) = 0.0;
  }
  // Orbits are kept in metres and read in millimetres, while dispersion is in metres on both
  // sides.
  const float scale = disp ? 1.0f : 1000.0f;
  const int nrow = IQ(colink[kClTab] + kTabNrow);
  for (int row = 1; row <= nrow; ++row) {
    char name[16];
    if (!row_name(row, pn, name)) continue;
    const int32_t lb = colink[kClBuf];
    // The name is looked up before STATUS is tested, so an unknown monitor is warned about even
    // when its row would be ignored.
    const int32_t found = find(kSqMon, name, [](int32_t l, char* n) { element_name(l, n); });
    if (found == 0) {
      aawarn(brout, "Monitor \"" + std::string(aatrim(name, 16)) + "\" not found in beam line.");
      continue;
    }
    // The monitor keeps the cleared state from above: value 0, not valid.
    if (int_cell(lb, ps) != 0) continue;
    QD(found + 2 * word - 1) = real_cell(lb, px, fx, scale);
    QD(found + 2 * word + 1) = real_cell(lb, py, fy, scale);
    // A reading becomes valid only in a plane the monitor can read. For a monitor that reads x
    // only, the y number is stored but its bit stays off, and copdis leaves it out.
    cosetb(found, bit, cobit(found, kCoActs));
    cosetb(found, bit + 1, cobit(found, kCoActs + 1));
  }
  aainfo(brout, std::string(disp ? "Dispersion readings read on file: "
                                 : "Monitor readings read on file: ") +
                    shown);
  drop_table();
}

// Create the internal table, fill it with fill(row buffer, bank) for each
// bank of the chain that fill accepts, write it on the file and drop it.
template <class Fill>
void write_table(const char* rout, std::string_view tname, const char* type, const char* file,
                 int ncol, const char* cnames, const int32_t* formats, int chain, const char* done,
                 Fill fill) {
  // The table is created with room for the whole chain. This is an upper bound, since fill may
  // refuse banks.
  int nrow = 0;
  for (int32_t l = LQ(line() - chain); l != 0; l = LQ(l - kCbNext)) ++nrow;
  char tn[16];
  aafill(tn, 16, tname);
  tbcrea(std::string_view(tn, 16), 1, nrow, ncol, cnames, formats, 1, colink[kClTab]);
  if (status.w[kStErr] || colink[kClTab] == 0) {
    drop_table();
    return;
  }
  tbpdsc(colink[kClTab], "TYPE", 5, 0, 0.0, type);
  int row = 0;
  // The walk link is registered: booking a row buffer may move the banks.
  int32_t& walk = colink[kClMon];
  for (walk = LQ(line() - chain); walk != 0; walk = LQ(walk - kCbNext)) {
    // fill is called twice per bank: first with buffer 0, only to ask whether the bank gets a row,
    // then with the real buffer to write the cells. Refused banks therefore use up no row number,
    // and the rows stay consecutive.
    if (!fill(0, walk)) continue;
    ++row;
    tbset(colink[kClTab], row, 3, colink[kClBuf]);
    if (colink[kClBuf] == 0) break;
    fill(colink[kClBuf], walk);
  }
  // Both links are cleared once the walk is over, so neither keeps pointing at a bank that is no
  // longer in use here.
  walk = 0;
  colink[kClBuf] = 0;
  // The table is closed before tbwtfs writes it out by name, and has to be opened again by name
  // further down so that drop_table has an address to drop.
  tbclos(colink[kClTab]);
  int32_t stream = 0, ierr = 0;
  flopen(std::string_view(file, kNameLen), "SWFD", 0, 0, stream, ierr);
  if (ierr == 0) {
    tbwtfs(std::string_view(tn, 16), stream);
    // The outcome of the write is noted before the stream is closed, and success is reported only
    // if both the write and the close went well.
    const bool written = status.w[kStErr] == 0;
    char name[kNameLen];
    flname(stream, name, kNameLen);
    int32_t bad = 0;
    flclos(stream, bad);
    if (written && bad == 0) aainfo(rout, std::string(done) + std::string(aatrim(name, kNameLen)));
  } else {
    status.w[kStErr] = 1;
  }
  tbopen(tn, 1, colink[kClTab]);
  drop_table();
}

void put_text(int32_t lb, int32_t ipos, const char* text) {
  std::memcpy(textp(lb, ipos + 1), text, 16);
}

// The format must be the one the column was created with, as it decides whether one or two words
// are stored.
void put_real(int32_t lb, int32_t ipos, int32_t iform, double v) {
  if (iform == kTbDouble)
    QD(lb + ipos + 1) = v;
  else
    Q(lb + ipos + 1) = float(v);
}

void write_monitors(bool disp) {
  const char* rout = disp ? "PUTDISP" : "PUTORBIT";
  if (!checked(rout)) return;
  char file[kNameLen];
  file_name(disp ? "dispersion" : "orbit", file);
  cotble(status.w[kStErr]);
  if (status.w[kStErr]) return;
  // The readings written come from the model, not from an earlier GETORBIT or GETDISP: the orbit
  // and map are computed for the present line, and cofill then turns them into readings. Any
  // failure on the way ends the command before a table is created.
  enfix();
  if (status.w[kStErr]) return;
  enfreq(0.0);
  bool eflag = false;
  tmturn(line(), 0.0, eflag);
  if (eflag) status.w[kStErr] = 1;
  if (status.w[kStErr]) return;
  cofill();
  if (status.w[kStErr]) return;
  // With a blank file name the command stops here, after the readings in the correction table have
  // been brought up to date.
  if (std::string_view(file, kNameLen).find_first_not_of(' ') == std::string_view::npos) return;
  const int32_t freal = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
  const int32_t formats[4] = {kTbText, freal, freal, kTbInt};
  char cnames[4][16];
  aafill(cnames[0], 16, "PUNAME");
  aafill(cnames[1], 16, disp ? "DX" : "X");
  aafill(cnames[2], 16, disp ? "DY" : "Y");
  aafill(cnames[3], 16, "STATUS");
  const int word = disp ? kCdDx + 1 : kCdX + 1, bit = disp ? kCoActive : kCoSet;
  // The inverse of the scaling done on reading: 0.0025 m is written as 2.5 mm.
  const double scale = disp ? 1.0 : 1000.0;
  int32_t pos[4] = {0, 0, 0, 0};
  bool have_pos = false;
  write_table(disp ? "COWDIS" : "COWMON", disp ? "*DISP TABLE*" : "*ORBIT TABLE*",
              disp ? "DISPERSION" : "ORBIT", file, 4, &cnames[0][0], formats, kSqMon,
              disp ? "Dispersion readings written on file: " : "Monitor readings written on file: ",
              [&](int32_t lb, int32_t l) {
                if (lb == 0) return true;
                // The table is created inside write_table, so the column positions cannot be known
                // when this function object is built. They are looked up at the first row and kept
                // for the others.
                if (!have_pos) {
                  int32_t f;
                  for (int k = 0; k < 4; ++k)
                    tbcol(colink[kClTab], std::string_view(cnames[k], 16), f, pos[k]);
                  have_pos = true;
                }
                char name[16];
                element_name(l, name);
                put_text(lb, pos[0], name);
                // A plane without a valid reading is written as 0, whatever the bank holds.
                const double vx = cobit(l, bit) ? double(QD(l + 2 * word - 1)) * scale : 0.0;
                const double vy = cobit(l, bit + 1) ? double(QD(l + 2 * word + 1)) * scale : 0.0;
                put_real(lb, pos[1], freal, vx);
                put_real(lb, pos[2], freal, vy);
                IQ(lb + pos[3] + 1) = 0;
                return true;
              });
}

}  // namespace

void cormon() { read_monitors(false); }
void cordis() { read_monitors(true); }
void cowmon() { write_monitors(false); }
void cowdis() { write_monitors(true); }

void corkik() {
  if (!checked("GETKICK")) return;
  char file[kNameLen];
  file_name("setting", file);
  char plane[16];
  aafill(plane, 16, "BOTH");
  utgnam(cmd(), 2, 2, plane);
  bool sw[2] = {false, false};
  utglog(cmd(), 3, 4, sw);
  const bool add = sw[0], plain = sw[1];
  cotble(status.w[kStErr]);
  if (status.w[kStErr]) return;
  std::string shown;
  if (!read_file(file, "*SETTINGS TABLE*", shown)) {
    drop_table();
    return;
  }
  const std::string_view pl = aatrim(plane, 16);
  // Only the exact words X and Y restrict the planes; anything else reads both.
  const bool rx = pl != "Y", ry = pl != "X";
  bool ok = true;
  const int32_t pn = column("CORKIK", "STR_NAME", 1, ok);
  int32_t phx = 0, phy = 0;
  // A file for one plane has a single kick column DK_N, and a file for both has one column per
  // plane. The names must agree with those PUTKICK writes for the same choice of planes.
  const char* chx = rx && ry ? "DK_N_H" : "DK_N";
  const char* chy = rx && ry ? "DK_N_V" : "DK_N";
  if (rx) phx = column("CORKIK", chx, 2, ok);
  if (ry) phy = column("CORKIK", chy, 2, ok);
  if (!ok) {
    drop_table();
    return;
  }
  const int32_t fhx = rx ? format_of(chx) : 0, fhy = ry ? format_of(chy) : 0;
  {
    // Position -1 makes finite_cells pass over a plane that is not read, and the -1 given for
    // STATUS says that this kind of file has no such column.
    const int32_t pos[2] = {rx ? phx : -1, ry ? phy : -1}, form[2] = {fhx, fhy};
    const char* names[2] = {chx, chy};
    if (!finite_cells("CORKIK", pn, -1, pos, form, names, 2)) {
      drop_table();
      return;
    }
  }
  // Without the add switch the old kicks go, but only in the planes read, so reading an x file
  // keeps the y settings. The active bits are not touched here.
  if (!add) {
    for (int32_t l = LQ(line() - kSqCor); l != 0; l = LQ(l - kCbNext)) {
      if (rx) {
        cosetb(l, kCoSet, false);
        QD(l + kCbX) = 0.0;
      }
      if (ry) {
        cosetb(l, kCoSet + 1, false);
        QD(l + kCbY) = 0.0;
      }
    }
  }
  // Reached only after the columns and values of the file have been accepted, so a refused file
  // returns before this call and before any kick changes.
  lnmark("GETKICK");
  const int nrow = IQ(colink[kClTab] + kTabNrow);
  for (int row = 1; row <= nrow; ++row) {
    char name[16];
    if (!row_name(row, pn, name)) continue;
    const int32_t lb = colink[kClBuf];
    // plain must match the choice made when the file was written, since names are compared in the
    // form corrector_name gives them.
    const int32_t found = find(kSqCor, name,
                               [plain](int32_t l, char* n) { corrector_name(l, plain, n); });
    if (found == 0) {
      aawarn("CORKIK",
             "Corrector \"" + std::string(aatrim(name, 16)) + "\" not found in beam line.");
      continue;
    }
    // Only the planes read are marked set and active.
    if (rx && cobit(found, kCoActs)) {
      // The kick is added in both modes: without the add switch it was zeroed above, so the sum is
      // the file value. Two rows for the same corrector add up, so 1e-4 and 2e-4 rad give 3e-4.
      QD(found + kCbX) += real_cell(lb, phx, fhx, 1.0f);
      cosetb(found, kCoActive, true);
      cosetb(found, kCoSet, true);
    }
    if (ry && cobit(found, kCoActs + 1)) {
      QD(found + kCbY) += real_cell(lb, phy, fhy, 1.0f);
      cosetb(found, kCoActive + 1, true);
      cosetb(found, kCoSet + 1, true);
    }
  }
  aainfo("CORKIK", "Kicker settings read on file: " + shown);
  drop_table();
}

void cowkik() {
  // Unlike the other file commands this one does not call enready, because it only copies kicks
  // already held in the table.
  int ierr = 0;
  lnchck("PUTKICK", ierr);
  if (ierr) return;
  char file[kNameLen];
  file_name("setting", file);
  char plane[16];
  aafill(plane, 16, "BOTH");
  utgnam(cmd(), 2, 2, plane);
  bool plain = false;
  utglog(cmd(), 3, 3, &plain);
  static const char kPlanes[3 * 16 + 1] = "X               Y               BOTH            ";
  int k = 0;
  utlook(std::string_view(plane, 16), kPlanes, 3, k);
  if (k == 0) {
    aawarn("COWKIK",
           "Unknown plane code \"" + std::string(aatrim(plane, 16)) + "\", \"BOTH\" assumed.");
    k = 3;
  }
  // The table is not built here: a new one would have no settings to write, so its absence only
  // gives a warning.
  if (LQ(line() - kSqCotb) == 0) {
    aawarn("COWKIK", "Kicker settings not yet available.");
    return;
  }
  const int32_t freal = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
  const int32_t formats[3] = {kTbText, freal, freal};
  char cnames[3][16];
  aafill(cnames[0], 16, "STR_NAME");
  aafill(cnames[1], 16, k == 3 ? "DK_N_H" : "DK_N");
  aafill(cnames[2], 16, "DK_N_V");
  const int ncol = k == 3 ? 3 : 2;
  const char* type = k == 1 ? "H_SETTING" : k == 2 ? "V_SETTING" : "SETTING";
  int32_t pos[3] = {0, 0, 0};
  bool have_pos = false;
  write_table("COWKIK", "*SETTINGS TABLE*", type, file, ncol, &cnames[0][0], formats, kSqCor,
              "Kicker settings written on file: ", [&](int32_t lb, int32_t l) {
                // A plane that was not asked for, or has no setting, counts as 0. Correctors with
                // 0 in both are refused a row, so the file lists only those that kick.
                const double x = (k == 2 || !cobit(l, kCoSet)) ? 0.0 : double(QD(l + kCbX));
                const double y = (k == 1 || !cobit(l, kCoSet + 1)) ? 0.0 : double(QD(l + kCbY));
                if (x == 0.0 && y == 0.0) return false;
                if (lb == 0) return true;
                if (!have_pos) {
                  int32_t f;
                  for (int c = 0; c < ncol; ++c)
                    tbcol(colink[kClTab], std::string_view(cnames[c], 16), f, pos[c]);
                  have_pos = true;
                }
                char name[16];
                corrector_name(l, plain, name);
                put_text(lb, pos[0], name);
                if (k == 3) {
                  put_real(lb, pos[1], freal, x);
                  put_real(lb, pos[2], freal, y);
                } else {
                  put_real(lb, pos[1], freal, k == 1 ? x : y);
                }
                return true;
              });
}
