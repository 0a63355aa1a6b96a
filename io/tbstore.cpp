// The table store: tbinit, tbcrea, tbopen, tbclos, tbdrop, tbseg, tbset,
// tbcol, tbpdsc, tbgdsc, tbqdsc, tbgnam, tbchck, and the records tbcomm,
// tbhedc, tbhedf. Books TAB banks at tbcomm word 0 with their CNAM, CFRM,
// CPOS, SKEY and DESC sub-banks; row buffers and key banks come from the
// paging routines (tbpage.cpp). Table addresses are re-read from tbcomm
// word 8 after every booking, as a collection may move them.
#include "io/tb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "io/iolang.h"

// Keeps tables in memory as linked banks and hands out their rows through a small set of buffers
// that are paged in and out. tbcrea or tbopen yields an open table with buffers attached, tbseg
// then loads the key bank of one segment, and tbset finds or loads a row of that segment. tbcol
// supplies the word position at which a column lies inside such a row. The routines share the
// links and paging words of tbcomm, so tbinit has to run before the first table is booked.
// Routines that take a table pointer pass it through tbchck first and give up when it is refused.
Tbcomm tbcomm;
Tbhedc tbhedc;
Tbhedf tbhedf;

// The table expressions read a column by its format (lang/extab.h).
static_assert(kGetTabFirstFmt == kTbInt && kGetTabLastFmt == kTbDouble && -3 - kTbInt == kGetTabI &&
              -3 - kTbReal == kGetTabS && -3 - kTbDouble == kGetTabD);

namespace {

// Bits count from 1 at the low end, so j = 1 tests the lowest bit and j = 0 would be an invalid
// shift.
bool bit(int32_t l, int j) { return (IQ(l) >> (j - 1)) & 1; }
void setbit(int32_t l, int j) { IQ(l) |= int32_t(1u << (j - 1)); }
void clrbit(int32_t l, int j) { IQ(l) &= ~int32_t(1u << (j - 1)); }

// 16 characters, blank padded, as four text words (the first character in
// the lowest byte, which memcpy gives on our little-endian targets).
void name_words(std::string_view name, int32_t* w) {
  char c[16];
  std::memset(c, ' ', 16);
  // Longer names are cut, so two names that agree in their first 16 characters count as the same
  // one.
  std::memcpy(c, name.data(), std::min<size_t>(name.size(), 16));
  std::memcpy(w, c, 16);
}

std::string trim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string table_name(int32_t l) {
  char c[16];
  std::memcpy(c, &IQ(l + kTabName), 16);
  return trim(std::string_view(c, 16));
}

// The table of that name along the chain of word 0, or 0.
int32_t find_table(const int32_t* w) {
  for (int32_t l = tbcomm[kTbTabs]; l != 0; l = LQ(l))
    if (std::memcmp(&IQ(l + kTabName), w, 16) == 0) return l;
  return 0;
}

// The descriptor of that name along the chain of table l (first match).
int32_t find_desc(int32_t l, std::string_view name) {
  int32_t w[4];
  name_words(name, w);
  for (int32_t d = LQ(l - kTabDesc); d != 0; d = LQ(d))
    if (std::memcmp(&IQ(d + kDscName), w, 16) == 0) return d;
  return 0;
}

// Width in 4-byte words: one for formats 1 to 3, two for format 4, four (16 characters) for the
// rest.
int width_of(int32_t format) { return format <= 3 ? 1 : format == 4 ? 2 : 4; }

}  // namespace

void tbinit(int stream) {
  // The link area is registered once only; later calls skip this and just reset the words below.
  if (tbcomm.lnk.base == 0) {
    tbcomm.lnk = mzlink(0, "/TBCOMM/", 3, 10);
    tbcomm[kTbFOpen] = 0;
  }
  // Zero keeps the stream already set, which tbdrop relies on when it calls tbinit(0).
  if (stream != 0) tbcomm[kTbStream] = stream;
  tbcomm[kTbWBase] = 0;
  tbcomm[kTbB1Mod] = 0;
  tbcomm[kTbSpare] = 0;
  tbcomm[kTbWUsed] = 0;
  tbcomm[kTbFBase] = -1;
  tbcomm[kTbB1Base] = -1;
}

// The range test stands first so that && stops before a bank word is read at an address outside
// the range. A refusal only warns, so the caller must test ok and leave.
void tbchck(std::string_view rout, int32_t ltab, int32_t& ok) {
  // A dropped bank keeps its identifier until the next collection, so a
  // link kept past tbdrop is refused by its status bit.
  ok = ltab >= 1 && ltab <= 56000000 && IQ(ltab + kBkId) == ztext("TAB ") && !mzbdropped(ltab);
  if (!ok) {
    char line[120];
    std::snprintf(line, sizeof line, "Invalid table bank pointer%10d.", int(ltab));
    aawarn(rout, line);
  }
}

void tbcrea(std::string_view name, int nseg, int nrow, int ncol, const char* names,
            const int32_t* formats, int nbuf, int32_t& ltab) {
  int32_t w[4];
  name_words(name, w);
  if (int32_t old = find_table(w); old != 0) {
    // The name is copied out before the drop, because the bank is gone by the time the message is
    // built.
    std::string shown = table_name(old);
    tbdrop(old);
    // Collect the replaced table's banks now: left dead in division 2 they
    // pile up over a loop, and every later relocation (a plot's wipe of
    // its work banks) walks them all.
    mzgarb(2, 0);
    aawarn("TBCREA", "Table buffer \"" + shown + "\" already exists --- previous version deleted.");
  }
  mzbook(2, tbcomm[kTbCur], tbcomm.lnk.at(kTbTabs), 1, "TAB ", 9, 8, 10, 7, 0);
  int32_t l = tbcomm[kTbCur];
  IQ(l + kTabHead) = 66;
  IQ(l + kTabNseg) = nseg;
  IQ(l + kTabNrow) = nrow;
  IQ(l + kTabNcol) = ncol;
  IQ(l + kTabTextCtl) = 69;
  std::memcpy(&IQ(l + kTabName), w, 16);

  // lb is a plain local that a later booking does not update, so each sub-bank is filled before
  // the next one is booked.
  int32_t lb = 0;
  mzbook(2, lb, tbcomm[kTbCur], -kTabCnam, "CNAM", 0, 0, 4 * ncol, 5, 0);
  if (ncol > 0) std::memcpy(&IQ(lb + 1), names, size_t(16 * ncol));
  mzbook(2, lb, tbcomm[kTbCur], -kTabCfrm, "CFRM", 0, 0, ncol, 2, 0);
  for (int j = 0; j < ncol; ++j) IQ(lb + 1 + j) = formats[j];
  // Holds the start of each column counted in words from 0, plus one last entry with the row
  // width. Formats 1, 4, 5 have widths 1, 2, 4 and give 0, 1, 3, 7.
  mzbook(2, lb, tbcomm[kTbCur], -kTabCpos, "CPOS", 0, 0, ncol + 1, 2, 0);
  int width = 0;
  IQ(lb + 1) = 0;
  for (int j = 0; j < ncol; ++j) {
    width += width_of(formats[j]);
    IQ(lb + 2 + j) = width;
  }
  mzbook(2, lb, tbcomm[kTbCur], -kTabSkey, "SKEY", 0, 0, nseg, 2, 0);
  l = tbcomm[kTbCur];
  IQ(l + kTabWidth) = width;
  setbit(l, kTabOpen);

  const char* h = header.c;
  tbpdsc(l, "TIME", 5, 0, 0.0, std::string_view(h + 88, 8));
  l = tbcomm[kTbCur];
  tbpdsc(l, "DATE", 5, 0, 0.0, std::string_view(h + 80, 8));
  l = tbcomm[kTbCur];
  std::string origin = "ZOQ " + std::string(h + 96, 8) + std::string(h + 104, 16);
  tbpdsc(l, "ORIGIN", 5, 0, 0.0, origin);
  l = tbcomm[kTbCur];
  tbpdsc(l, "COMMENT", 5, 0, 0.0, std::string_view(h, 80));
  tbbuff(nbuf);
  ltab = tbcomm[kTbCur];
}

// name must point to 16 writable characters without need of a terminator. A blank name picks the
// first table of the chain and is overwritten with that table's name.
void tbopen(char* name, int nbuf, int32_t& ltab) {
  int32_t l = 0;
  std::string_view nm(name, 16);
  if (nm.find_first_not_of(' ') == std::string_view::npos) {
    l = tbcomm[kTbTabs];
    if (l != 0) std::memcpy(name, &IQ(l + kTabName), 16);
  } else {
    int32_t w[4];
    name_words(nm, w);
    l = find_table(w);
  }
  if (l == 0) {
    aafail("TBOPEN", "Table \"" + trim(nm) + "\" not found.");
    ltab = 0;
    return;
  }
  setbit(l, kTabOpen);
  // tbbuff receives no table argument, so the current table has to be set before the call.
  tbcomm[kTbCur] = l;
  tbbuff(nbuf);
  ltab = tbcomm[kTbCur];
}

// Only the open bit is cleared: the banks stay, and tbopen can activate the table again. The
// caller's pointer becomes 0 even when the check refuses it.
void tbclos(int32_t& ltab) {
  int32_t ok = 0;
  tbchck("TBCLOS", ltab, ok);
  if (ok) clrbit(ltab, kTabOpen);
  ltab = 0;
}

void tbdrop(int32_t& ltab) {
  int32_t ok = 0;
  tbchck("TBDROP", ltab, ok);
  if (!ok) return;
  // ltab is a reference and may itself be one of the tbcomm words cleared below, so the address is
  // saved first.
  const int32_t l = ltab;
  // Reference links of tbcomm that name this table go with it.
  for (int k = kTbRowBuf; k <= kTbWalk2; ++k)
    if (tbcomm[k] == l) tbcomm[k] = 0;
  mzdrop(0, l, "");
  ltab = 0;
  if (tbcomm[kTbTabs] == 0) tbinit(0);
}

// ierr is set to 1 on failure but is not cleared on success, so the caller must zero it
// beforehand.
void tbseg(int32_t ltab, int iseg, int32_t& ierr) {
  int32_t ok = 0;
  tbchck("TBSEG", ltab, ok);
  if (!ok) {
    ierr = 1;
    return;
  }
  const int32_t l = ltab;
  if (!bit(l, kTabOpen)) {
    aafail("TBSEG", "Table buffer \"" + table_name(l) + "\" is not active.");
    ierr = 1;
    return;
  }
  if (iseg < 1 || iseg > IQ(l + kTabNseg)) {
    char line[120];
    std::snprintf(line, sizeof line, "Table buffer \"%s\" has no segment no. %10d",
                  table_name(l).c_str(), iseg);
    aafail("TBSEG", line);
    ierr = 1;
    return;
  }
  if (!bit(l, kTabHasBuf)) {
    ierr = 1;
    return;
  }
  const int32_t lkey = LQ(l - kTabBkey);
  // The key bank's number word tells which segment is loaded; asking for that segment again keeps
  // all buffers as they are.
  const int32_t oldseg = IQ(lkey + kBkIdn);
  if (oldseg == iseg) return;
  // Changed rows go out while the key bank still belongs to the old segment, and the key bank
  // follows them. Loading the new keys earlier would tie those rows to the wrong segment.
  for (int32_t b = LQ(l - kTabBuff); b != 0; b = LQ(b)) {
    if (bit(b, kTbModified)) {
      tbwrit(b, lkey, IQ(b + kBkIdn));
      clrbit(b, kTbModified);
    }
    // Zero marks the buffer as holding no row, so tbset will not clear a row link of the new
    // segment on its behalf.
    IQ(b + kBkIdn) = 0;
  }
  const int32_t lskey = LQ(l - kTabSkey);
  if (bit(lkey, kTbModified)) {
    tbwrit(lkey, lskey, oldseg);
    clrbit(lkey, kTbModified);
  }
  IQ(lkey + kBkIdn) = iseg;
  tbread(lkey, IQ(lskey + iseg));
  const int nrow = IQ(l + kTabNrow);
  // These links lead from a row to its buffer. Left in place, they would make tbset return rows of
  // the previous segment.
  for (int r = 1; r <= nrow; ++r) LQ(lkey - r) = 0;
}

// Mode 1 reads, mode 2 reads and marks the row as changed, mode 3 starts it from zeros and marks
// it. The returned buffer holds the row only until it is reassigned; with a single buffer, that is
// the next request for a row not in memory.
void tbset(int32_t ltab, int irow, int mode, int32_t& lbuf) {
  int32_t ok = 0;
  tbchck("TBSET", ltab, ok);
  if (!ok) return;
  const int32_t l = ltab;
  lbuf = 0;
  if (!bit(l, kTabOpen)) {
    aafail("TBSET", "Table buffer \"" + table_name(l) + "\" is not active.");
    return;
  }
  if (irow < 1 || irow > IQ(l + kTabNrow)) {
    char line[120];
    std::snprintf(line, sizeof line, "Table buffer \"%s\" has no row no. %10d",
                  table_name(l).c_str(), irow);
    aafail("TBSET", line);
    return;
  }
  if (!bit(l, kTabHasBuf)) return;
  const int32_t lkey = LQ(l - kTabBkey);
  int32_t b = LQ(lkey - irow);
  if (b == 0) {
    const int32_t key = IQ(lkey + irow);
    // Key 0 means there is nothing stored for the row. Returning here, before a buffer is taken,
    // leaves lbuf at 0 and pushes no other row out.
    if (mode == 1 && key == 0) return;
    // Take the head of the chain and move it behind the buffer assigned
    // last, so that buffers are reassigned in turn.
    b = LQ(l - kTabBuff);
    const int32_t last = LQ(l - kTabLast);
    // With chain A, B, C and C assigned last, A moves to the end, giving B, C, A, and the next
    // miss takes B. Each bank whose predecessor changes also gets its origin word corrected, since
    // that word must point at the link that leads to the bank.
    if (b != last && last != 0) {
      const int32_t next = LQ(b);
      LQ(l - kTabBuff) = next;
      if (next != 0) LQ(next + kBkOrig) = l - kTabBuff;
      LQ(b) = LQ(last);
      if (LQ(b) != 0) LQ(LQ(b) + kBkOrig) = b;
      LQ(last) = b;
      LQ(b + kBkOrig) = last;
    }
    LQ(l - kTabLast) = b;
    const int32_t held = IQ(b + kBkIdn);
    if (bit(b, kTbModified)) {
      tbwrit(b, lkey, held);
      clrbit(b, kTbModified);
    }
    // Without this the evicted row would still seem to be in memory, and a later call would return
    // this buffer with another row's data.
    if (held > 0) LQ(lkey - held) = 0;
    LQ(lkey - irow) = b;
    IQ(b + kBkIdn) = irow;
    if (mode != 3 && key != 0)
      tbread(b, key);
    else
      std::memset(&IQ(b + 1), 0, size_t(IQ(b + kBkNd)) * 4);
  }
  if (mode >= 2) {
    setbit(b, kTbModified);
    // Needed for a row that was already in a buffer, as the clearing above runs only when a buffer
    // is newly assigned.
    if (mode == 3) std::memset(&IQ(b + 1), 0, size_t(IQ(b + kBkNd)) * 4);
  }
  lbuf = b;
}

// An exact name wins; otherwise a prefix counts if it fits one column only. With RA and RAERR,
// "RA" is exact, "RAE" finds RAERR and "R" finds nothing, leaving iform at 0. The cell starts at
// IQ(lbuf + ipos + 1).
void tbcol(int32_t ltab, std::string_view name, int32_t& iform, int32_t& ipos) {
  iform = 0;
  ipos = 0;
  int32_t ok = 0;
  tbchck("TBCOL", ltab, ok);
  if (!ok) return;
  const int32_t l = ltab;
  const int ncol = IQ(l + kTabNcol);
  const char* names = reinterpret_cast<const char*>(&IQ(LQ(l - kTabCnam) + 1));
  char want[16];
  std::memset(want, ' ', 16);
  std::memcpy(want, name.data(), std::min<size_t>(name.size(), 16));
  int found = 0;
  for (int j = 0; j < ncol && found == 0; ++j)
    if (std::memcmp(names + 16 * j, want, 16) == 0) found = j + 1;
  if (found == 0) {
    const std::string t = trim(std::string_view(want, 16));
    int hits = 0;
    for (int j = 0; j < ncol; ++j)
      if (std::memcmp(names + 16 * j, t.data(), t.size()) == 0) {
        ++hits;
        found = j + 1;
      }
    // A blank name is an empty prefix that fits every column, so it resolves only in a table with
    // one column.
    if (hits != 1) return;
  }
  iform = IQ(LQ(l - kTabCfrm) + found);
  ipos = IQ(LQ(l - kTabCpos) + found);
}

void tbpdsc(int32_t ltab, std::string_view name, int itype, int32_t ival, double dval,
            std::string_view text) {
  int32_t ok = 0;
  tbchck("TBPDSC", ltab, ok);
  if (!ok) return;
  int n = 0;
  std::string t;
  if (itype == 5) {
    t = trim(text.substr(0, std::min<size_t>(text.size(), 100)));
    // Text is stored in whole words, at least one: 5 characters need (5 - 1) / 4 + 1 = 2 words,
    // padded to 8 characters, and the control word becomes 2 * 16 + 5 = 37.
    n = t.empty() ? 1 : (int(t.size()) - 1) / 4 + 1;
    t.resize(size_t(4 * n), ' ');
  }
  const int nd = itype == 5 ? 6 + n : itype == 4 ? 8 : 7;
  mzbook(2, tbcomm[kTbCurDesc], ltab, -kTabDesc, "DESC", 0, 0, nd, 7, 0);
  const int32_t d = tbcomm[kTbCurDesc];
  IQ(d + kDscHead) = 69;
  name_words(name, &IQ(d + kDscName));
  switch (itype) {
    case 1:
    case 2:
      IQ(d + kDscCtl) = 16 + itype;
      IQ(d + kDscValue) = ival;
      break;
    case 3:
      IQ(d + kDscCtl) = 19;
      Q(d + kDscValue) = float(dval);
      break;
    case 4:
      IQ(d + kDscCtl) = 36;
      QD(d + kDscValue) = dval;
      break;
    default:
      IQ(d + kDscCtl) = n * 16 + 5;
      std::memcpy(&IQ(d + kDscValue), t.data(), t.size());
      break;
  }
}

// Only the output matching the type is filled; the other values stay 0 or blank. When the
// descriptor is not found, itype keeps the caller's value.
void tbgdsc(int32_t ltab, std::string_view name, int32_t& itype, int32_t& ival, double& dval,
            char* text, int len) {
  ival = 0;
  dval = 0.0;
  if (len > 0) std::memset(text, ' ', size_t(len));
  int32_t ok = 0;
  tbchck("TBGDSC", ltab, ok);
  if (!ok) return;
  const int32_t d = find_desc(ltab, name);
  tbcomm[kTbCurDesc] = d;
  if (d == 0) {
    aawarn("TBGDSC", "Table descriptor \"" + std::string(name) + "\" not found in table \"" +
                         table_name(ltab) + "\".");
    return;
  }
  const int32_t cw = IQ(d + kDscCtl);
  itype = cw % 16;
  switch (itype) {
    case 1:
    case 2: ival = IQ(d + kDscValue); break;
    case 3: dval = double(float(Q(d + kDscValue))); break;
    case 4: dval = QD(d + kDscValue); break;
    default: {
      // The control word divided by 16 is the length in words, so 37 gives 8 characters. A shorter
      // text buffer receives just its first len characters, without a terminator.
      const int chars = 4 * (cw / 16);
      std::memcpy(text, &IQ(d + kDscValue), size_t(std::min(chars, len)));
      break;
    }
  }
}

// Unlike tbgdsc, a missing descriptor brings no warning, just type 0, which suits a test for
// existence.
void tbqdsc(int32_t ltab, std::string_view name, int32_t& itype) {
  itype = 0;
  int32_t ok = 0;
  tbchck("TBQDSC", ltab, ok);
  if (!ok) {
    tbcomm[kTbCurDesc] = 0;
    return;
  }
  const int32_t d = find_desc(ltab, name);
  tbcomm[kTbCurDesc] = d;
  if (d != 0) itype = IQ(d + kDscCtl) % 16;
}

// Writes exactly 16 blank-padded characters with no terminator, and leaves name untouched if the
// table is refused.
void tbgnam(int32_t ltab, char* name) {
  int32_t ok = 0;
  tbchck("TBGNAM", ltab, ok);
  if (ok) std::memcpy(name, &IQ(ltab + kTabName), 16);
}
