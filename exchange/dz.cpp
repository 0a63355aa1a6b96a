// Bank dump: dzshow walks a bank's structure level by level and prints
// each bank (dzshpr, dzbkhd) after checking its up and origin links
// (dzbkup) and the divisions its links reach (dzbkxr, dzbkdv); dztext and
// zpage print the line buffer and the numbered messages with page control.
//
// Reads the store only; the walk stack and the link-area range table are
// its own. A bank that fails the bank check is reported and its links are
// never followed.
#include "exchange/dz.h"

#include <cstring>
#include <span>
#include <string>

#include "exchange/dzint.h"
#include "platform/fio.h"
#include "store/mz.h"

Dzc1 dzc1;
Dzc1ch dzc1ch;

namespace {

constexpr int kLineLen = 130;
constexpr int kMaxLevels = 1000;
constexpr int kMaxRanges = 100;

// Three words a level: the bank address, the number of down links still to follow, and the total
// number of down links.
int32_t g_stack[3 * kMaxLevels];
// Pairs of first and last word address, both inclusive, filled by dzbkup(0).
int32_t g_ranges[2 * kMaxRanges];
int g_nranges = 0;
int g_allowed[20];
int g_nallowed = 0;
// Set by dzbkdv on success and read by dzbkxr(0), which therefore has to run after it.
int g_curdiv = 0;

struct Msg {
  int code;
  const char* text;
};
constexpr Msg kMessages[] = {
    {-1, "Link area system bank invalid"},
    {-8, "Bank address outside store bounds"},
    {-9, "Bank address outside division bounds"},
    {-10, "Too many link areas to check"},
    {-11, "UP bank incorrect DIV/LS,LUP,IQFOUL"},
    {-12, "OR does not point into a valid link area -- DIV/LS,LORIG"},
    {-13, "Contents @OR not equal to LS -- LORIG/(LORIG),@LORIG/LS"},
    {-14, "Link references forbidden division DIV/LS,DIV/LQ(L)"},
    {-15, "UP link references forbidden division DIV/LS,DIV/UP"},
    {-16, "OR link references forbidden division DIV/LS,DIV/OR"},
    {-21, "Invalid IO descriptor -- DIV/LS,LN/@LN"},
    {-22, "QUIT on structural loop -- Maximal/Total Nb. of banks"},
    {-23, "STACK overflow -- Number of levels"},
    {-24, "Faulty bank -- DIV/LBANK"},
};

// The step now running in the path; the previous one comes back at exit.
struct Step {
  char saved[6];
  explicit Step(const char* name) {
    // Steps nest, so when an inner one ends, later messages carry the outer name again.
    std::memcpy(saved, dzc1ch.path + 7, 6);
    std::memset(dzc1ch.path + 7, ' ', 6);
    std::memcpy(dzc1ch.path + 7, name, std::strlen(name) < 6 ? std::strlen(name) : 6);
  }
  ~Step() { std::memcpy(dzc1ch.path + 7, saved, 6); }
};

void blank_line(int k) { std::memset(dzc1ch.line[k], ' ', kLineLen); }

// Write a format into line k of the buffer (blank-filled).
void put_line(int k, std::string_view fmt, fio::OutList items) {
  fio::swrite(std::span<char>(dzc1ch.line[k], kLineLen), fmt, items);
}

void set_detail(std::string_view fmt, fio::OutList items) {
  fio::swrite(std::span<char>(dzc1ch.detail, 40), fmt, items);
}

std::string_view divname() { return {dzc1ch.div, 8}; }
// The store's name as the two text items of a 2A4 edit.
fio::Out storename() { return fio::arr_text(reinterpret_cast<const char*>(mzcb.name), 4, 2); }

// Absolute word address of store word LQ(0).
uint32_t base_word() { return uint32_t(reinterpret_cast<uintptr_t>(&LQ(0)) / 4); }

// Message: quest 1 = 1, printed through dztext.
void fail(int code) {
  dztext(code, "", 0);
  IQUEST(kQuCode) = 1;
}

int last_user_div() { return mzcb.ndivu; }

// Division holding an address without touching the current name; 0 none.
int div_of(int32_t a) {
  // Only divisions 1 to ndivu and ndivs to 20 are in use; the numbers between them are skipped. A
  // division ends just before its lqend.
  for (int d = 1; d <= last_user_div(); ++d)
    if (a >= mzcc.lqsta[d] && a < mzcc.lqend[d]) return d;
  for (int d = mzcb.ndivs; d <= 20; ++d)
    if (a >= mzcc.lqsta[d] && a < mzcc.lqend[d]) return d;
  return 0;
}

bool inside_divisions(int32_t a) { return a >= mzcc.lqsta[1] && a < mzcc.lqend[20]; }

// The store's link-area table bank: the bank "SYSL" of the system division.
int32_t find_sysl() {
  const int32_t end = mzcc.lqend[20];
  for (int32_t p = mzcc.lqsta[20]; p < end;) {
    const int32_t w = LQ(p);
    const int32_t low = w & kFwLow;
    // A low part below kBkLead marks a stretch without a bank, whose length stands in the high
    // part of the word.
    if (low < kBkLead) {
      const int32_t n = (w >> kFwHigh) & kFwDeadN;
      // A zero length would keep p in place and loop forever.
      if (n == 0) return 0;
      p += n;
      continue;
    }
    // p is at the bank's first word; the low part grows with the links stored ahead of the bank,
    // so it leads from there to the bank address l.
    const int32_t l = p + low - (kBkLead - 1);
    if (IQ(l + kBkId) == ztext("SYSL") && !mzbdropped(l)) return l;
    // A negative data count would send the walk backwards.
    if (IQ(l + kBkNd) < 0) return 0;
    p = l + IQ(l + kBkNd) + kBkTail;
  }
  return 0;
}

}  // namespace

void zpage(int unit, int n) {
  // One line count serves whichever unit is passed, while pages are counted separately for each
  // kind of unit.
  int32_t& lines = zunitz.w[kZzLines];
  const int32_t per = zmach.w[3] > 0 ? zmach.w[3] : 58;
  if (n >= 0) {
    while (lines > per) lines -= per;
    // With 58 lines a page and 50 used, a request for 6 still fits (56 <= 56) and one for 7 starts
    // a new page. A negative n skips this test and so forces the page.
    if (lines + n <= per - 2) return;
  }
  int slot = kZhPages;  // any other unit
  if (unit == zunit.w[kZuStore])
    slot = kZhPages + 1;
  else if (unit == zunit.w[kZuPrint])
    slot = kZhPages + 2;
  else if (unit == zunit.w[kZuEcho])
    slot = kZhPages + 3;
  zheadp.w[slot] += 1;
  // Copied before the write, because the heading prints the page number from this word.
  zheadp.w[kZhPage] = zheadp.w[slot];
  lines = zmach.w[5] + 1;
  fio::write(unit, "('1',20A4,28X,I6.6,'/',I4.4,'  PAGE',I5)",
             {fio::arr_text(reinterpret_cast<const char*>(zheadp.w), 4, kZhTitle),
              zheadp.w[kZhDate], zheadp.w[kZhTime], zheadp.w[kZhPage]});
}

void dztext(int code, std::string_view text, int count) {
  const int unit = zunit.w[kZuStore];
  // An empty text counts as blank, so callers pass "" to get no heading.
  bool blank = true;
  for (char c : text) blank = blank && c == ' ';
  if (!blank) {
    zpage(unit, 2);
    fio::write(unit, "('0',A,' -- ',A)", {"DZSHOW", text.substr(0, 100)});
    zunitz.w[kZzLines] += 2;
  }
  if (code == 0) {
    zpage(unit, count);
    for (int k = 0; k < count && k < 10; ++k)
      fio::write(unit, "(A)", {std::string_view(dzc1ch.line[k], kLineLen)});
    zunitz.w[kZzLines] += count;
  } else if (code > 0) {
    zpage(unit, count);
    for (int k = 0; k < count; ++k) fio::write(unit, "(1X)");
    zunitz.w[kZzLines] += count;
  } else {
    const char* msg = "";
    for (const Msg& m : kMessages)
      if (m.code == code) msg = m.text;
    // Fills exactly 130 columns: the carriage control, 13 of path, 4 of marks, up to 63 of text,
    // the detail at 86 to 125 and the closing marks at 126 to 129.
    char line[kLineLen];
    std::memset(line, ' ', kLineLen);
    // Carriage control 0 advances two lines, hence the 2 asked of zpage and added to the count.
    line[0] = '0';
    std::memcpy(line + 1, dzc1ch.path, 13);
    std::memcpy(line + 14, " ?? ", 4);
    std::memcpy(line + 18, msg, std::strlen(msg) < 63 ? std::strlen(msg) : 63);
    std::memcpy(line + 86, dzc1ch.detail, 40);
    std::memcpy(line + 126, " ?? ", 4);
    zpage(unit, 2);
    fio::write(unit, "(A)", {std::string_view(line, kLineLen)});
    zunitz.w[kZzLines] += 2;
  }
}

void dzopt(std::string_view options) {
  // Flags from an earlier call are dropped, so options never add up across dumps.
  for (auto& f : dzc1.flag) f = 0;
  for (char c : options) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c >= 'A' && c <= 'Z') dzc1.flag[c - 'A'] = 1;
  }
}

void dzbkdv(int32_t a) {
  Step s("DZBKDV");
  int d = 0;
  // Picks the user or the system group, then takes the first division that ends above the address.
  // With user divisions ending at 1000 and 3000, address 2000 stops at d = 2.
  if (a >= mzcc.lqend[last_user_div()]) {
    if (a >= mzcc.lqend[20]) {
      std::memset(dzc1ch.detail, ' ', 40);
      set_detail("(I10)", {a});
      fail(-8);
      return;
    }
    d = mzcb.ndivs;
    while (d < 20 && a >= mzcc.lqend[d]) ++d;
  } else {
    d = 1;
    while (d < last_user_div() && a >= mzcc.lqend[d]) ++d;
  }
  // The search looked at ends only, so an address in the gap before division d is caught here.
  if (a < mzcc.lqsta[d]) {
    std::memset(dzc1ch.detail, ' ', 40);
    set_detail("(I10)", {a});
    fail(-9);
    return;
  }
  // The name, g_curdiv and jqdivi change only on success; a failed lookup leaves the previous
  // division current.
  std::memcpy(dzc1ch.div, mzcc.name[d], 8);
  g_curdiv = d;
  mzcb.jqdivi = d;
  IQUEST(kQuCode) = 0;
}

void dzbkup(int32_t l) {
  Step s("DZBKUP");
  IQUEST(kQuCode) = 0;
  if (l == 0) {
    // Emptied first, so when no table bank is found no address outside the divisions passes as an
    // origin.
    g_nranges = 0;
    if (mzcc.lqsta[20] == mzcc.lqend[20]) return;
    const int32_t sysl = find_sysl();
    if (sysl == 0) return;
    mzchls(-7, sysl);
    if (mzcn.w[kCnVerdict] != 0) {
      set_detail("('Store = ',2A4)", {storename()});
      fail(-1);
      return;
    }
    const int32_t entries = (IQ(sysl + kSyUsed) - 1) / kSyEntry;
    for (int32_t e = 0; e < entries; ++e) {
      const int32_t j = kSyTable + kSyEntry * e;
      const int32_t first = IQ(sysl + j + kSyFirst);
      const int32_t count = IQ(sysl + j + kSyNs);
      // Bit 30 of the count word excludes the first two words of the area, and the low 15 bits
      // give its length. With first = 100, length 10 and the bit set, the range is 102 to 109.
      const int skip = (count >> 30) & 1 ? 2 : 0;
      if ((count & 32767) - skip > 0) {
        if (g_nranges >= kMaxRanges) {
          set_detail("(' LLASTR NSTAKQ ',2I6)", {2 * g_nranges + 1, 2 * kMaxRanges});
          fail(-10);
          return;
        }
        g_ranges[2 * g_nranges] = first + skip;
        g_ranges[2 * g_nranges + 1] = first + (count & 32767) - 1;
        ++g_nranges;
      }
    }
    return;
  }
  const int32_t up = LQ(l + kBkUp);
  if (up != 0) {
    // The up bank must pass the bank check itself; if it does not, the origin link is not
    // examined.
    mzchls(-7, up);
    if (mzcn.w[kCnVerdict] != 0) {
      const int32_t flag = mzcn.w[kCnVerdict];
      std::memset(dzc1ch.detail, ' ', 40);
      std::memcpy(dzc1ch.detail, dzc1ch.div, 8);
      dzc1ch.detail[8] = '/';
      fio::swrite(std::span<char>(dzc1ch.detail + 9, 31), "(I8,',',I8,',',I4)", {l, up, flag});
      fail(-11);
      return;
    }
  }
  const int32_t o = LQ(l + kBkOrig);
  // Both links zero means there is nothing to check. A zero origin beside a nonzero up link goes
  // on to the range test.
  if (o == 0 && up == 0) return;
  // An origin outside the divisions is accepted only inside a listed link area. This comes before
  // LQ(o) is read below.
  if (o < mzcc.lqsta[1] || o >= mzcc.lqend[20]) {
    bool ok = false;
    for (int k = 0; k < g_nranges; ++k)
      if (o >= g_ranges[2 * k] && o <= g_ranges[2 * k + 1]) ok = true;
    if (!ok) {
      std::memset(dzc1ch.detail, ' ', 40);
      std::memcpy(dzc1ch.detail, dzc1ch.div, 8);
      dzc1ch.detail[8] = '/';
      fio::swrite(std::span<char>(dzc1ch.detail + 9, 31), "(I8,',',I8,'(',Z8,')')",
                  {l, o, int32_t(uint32_t(o) + base_word())});
      fail(-12);
      return;
    }
  }
  // The word at the origin address must point back to this bank.
  if (LQ(o) != l) {
    set_detail("(I8,'(',Z8,')',2I8)", {o, int32_t(uint32_t(o) + base_word()), LQ(o), l});
    fail(-13);
  }
}

void dzbkxr(int32_t l) {
  Step s("DZBKXR");
  IQUEST(kQuCode) = 0;
  if (l == 0) {
    g_nallowed = 0;
    // Needs a successful dzbkdv beforehand, since the list is built from the mask of the current
    // division.
    const int j = g_curdiv;
    const int32_t x = mzcc.mask2[j];
    auto exists = [](int d) { return (d >= 1 && d <= mzcb.ndivu) || (d >= mzcb.ndivs && d <= 20); };
    for (int d = 1; d <= 20; ++d) {
      bool ok = d == j || ((x >> (d - 1)) & 1);
      // Bits 0 to 19 of the mask name single divisions. Bit 20 admits all user divisions, bits 21
      // and 22 those above ndivs, and bit 23 ndivs itself.
      if ((x >> 20) & 1) ok = ok || d <= mzcb.ndivu;
      if (((x >> 21) & 3) != 0) ok = ok || d > mzcb.ndivs;
      if ((x >> 23) & 1) ok = ok || d == mzcb.ndivs;
      if (ok && exists(d) && g_nallowed < 20) g_allowed[g_nallowed++] = d;
    }
    return;
  }
  char own[8];
  std::memcpy(own, dzc1ch.div, 8);
  auto check = [&](int32_t target, int code) -> bool {
    // A zero link refers to nothing and passes.
    if (target == 0) return true;
    int d = div_of(target);
    // A target outside the divisions in use gets the lookup's -8 or -9 message instead of the code
    // passed in.
    if (d == 0) {
      dzbkdv(target);  // prints the lookup's own message
      std::memcpy(dzc1ch.div, own, 8);
      return false;
    }
    for (int k = 0; k < g_nallowed; ++k)
      if (g_allowed[k] == d) return true;
    std::memset(dzc1ch.detail, ' ', 40);
    std::memcpy(dzc1ch.detail, own, 8);
    dzc1ch.detail[8] = '/';
    fio::swrite(std::span<char>(dzc1ch.detail + 9, 31), "(I8,',',A,'/',I8)",
                {l, std::string_view(reinterpret_cast<const char*>(mzcc.name[d]), 8), target});
    fail(code);
    return false;
  };
  const int32_t nl = IQ(l + kBkNl);
  // Runs from the last link at l - nl up to the next link at l itself. The first bad link ends the
  // whole check, so one call reports at most one fault.
  for (int32_t k = -nl; k <= 0; ++k)
    if (!check(LQ(l + k), -14)) return;
  if (!check(LQ(l + kBkUp), -15)) return;
  const int32_t o = LQ(l + kBkOrig);
  // An origin in a link area lies outside the divisions and is exempt from the division rule.
  if (inside_divisions(o) && !check(o, -16)) return;
}

void dzbkhd() {
  Step s("DZBKHD");
  const int32_t l = dzc1.bank;
  const bool drop = mzbdropped(l);
  // A dropped bank is printed in brackets without any check of its links.
  if (!drop) {
    dzbkdv(l);
    if (IQUEST(kQuCode) == 0) {
      dzbkup(l);
      dzbkxr(l);
    }
  }
  // Faults found above have already been printed. Clearing the code lets the header come out and
  // dzshpr go on to the links and data.
  IQUEST(kQuCode) = 0;
  const int32_t st = IQ(l);
  const int32_t o = LQ(l + kBkOrig);
  char ocont[9];
  std::memset(ocont, ' ', 8);
  ocont[8] = '\0';
  // Shows 0 for no origin and an underscore for an address outside the store; the word at the
  // origin is read only when it lies within 1 to lqstor + 1.
  if (o == 0)
    ocont[0] = '0';
  else if (o < 1 || o > mzcc.lqstor + 1)
    ocont[0] = '_';
  else
    fio::swrite(std::span<char>(ocont, 8), "(I8)", {LQ(o)});
  put_line(0,
           "(1X,A1,A4,'.',I6,I9,'(',A ,') SY/US/IO ',Z4,'/',Z5,        '/',Z4,' NL/NS/ND',I5,'/',"
           "I5,'/',I8,' N/U/O/@O',        I8,'/',I8,'/',I8,'/',A)",
           {drop ? "(" : " ", std::string_view(reinterpret_cast<const char*>(&IQ(l + kBkId)), 4),
            IQ(l + kBkIdn), l, divname(), int32_t(uint32_t(st) >> kBitUserLast), st & kStUser,
            dzc1.ioch, IQ(l + kBkNl), IQ(l + kBkNs), IQ(l + kBkNd), LQ(l), LQ(l + kBkUp), o,
            std::string_view(ocont, 8)});
  // Option Q suppresses only the header line; the checks above have run and may have printed
  // messages.
  if (!dzc1.flag['Q' - 'A']) dztext(0, "", 1);
}

void dzshpr(int32_t l, int i1, int i2, int i3, int i4) {
  Step s("DZSHPR");
  mzchls(-7, l);
  if (mzcn.w[kCnVerdict] != 0) {
    // Run first for the division name used in the message. If the address lies in no division, the
    // lookup's own message stands in place of -24.
    dzbkdv(l);
    if (IQUEST(kQuCode) != 0) return;
    std::memset(dzc1ch.detail, ' ', 40);
    set_detail("(A,'/',I8)", {divname(), l});
    fail(-24);
    return;
  }
  // Taken now, because dzbkhd leads to dzbkup, which runs mzchls on the up bank and reports
  // through the same mzcn record.
  const int32_t firstw = mzcn.w[kCnFirst];
  dzbkdv(l);
  if (IQUEST(kQuCode) != 0) return;
  // Has to follow dzbkdv, whose division selects the mask, and precede dzbkhd, which checks the
  // links against the list.
  dzbkxr(0);
  dzc1.first = firstw;
  dzc1.bank = l;
  dzc1.nl = IQ(l + kBkNl);
  dzc1.ns = IQ(l + kBkNs);
  dzc1.nd = IQ(l + kBkNd);
  dzc1.ioch = int32_t(uint32_t(LQ(firstw)) >> kFwHigh);
  dzbkhd();
  if (IQUEST(kQuCode) != 0) return;
  const int unit = zunit.w[kZuStore];
  const int32_t nl = dzc1.nl;
  int a = i1, b = i2;
  // Bounds outside 1 to nl fall back to the first or last link: with nl = 12, 5 and 0 give 5 to
  // 12. A reversed pair such as 8 and 3 prints no links.
  if (a < 1 || a > nl) a = 1;
  if (b < 1 || b > nl) b = nl;
  if (nl > 0 && a <= b) {
    if (dzc1.flag['D' - 'A']) {
      // Reference links, then structural links, each copied in link order.
      const int32_t ns = dzc1.ns;
      int32_t buf[2560];
      auto list = [&](int lo, int hi, bool ref) {
        if (lo > hi) return;
        const int n = hi - lo + 1;
        const bool room = ref ? n <= 2560 : n < 2560;
        // Makes the first listed word carry the number lo, so the listing shows real link numbers.
        dzc1.offset = lo - 1;
        dzc1.n = n;
        dzc1.n1 = n + 1;
        if (room) {
          // Link j is stored at l - j, so copying turns the descending storage into ascending link
          // numbers. The step of -1 passed to dzlist keeps the word addresses true.
          for (int k = 0; k < n; ++k) buf[k] = LQ(l - (lo + k));
          dzc1.base = l;
          dzlist(buf, l - lo + 1, -1, ref ? "REFERENCE links" : "STRUCTURAL links");
        } else {
          // Too many links for the buffer: they are listed straight from the store, where link hi
          // comes first, hence the warning in the title.
          dzc1.base = l - hi - 1;  // word j is LQ(base + j), in storage order
          dzdata(ref ? "REFERENCE links -- to be inverted --"
                     : "STRUCTURAL links -- to be inverted --");
        }
      };
      // With ns = 3, nl = 8, a = 2 and b = 6 this lists reference links 4 to 6, and the next call
      // lists structural links 2 and 3.
      list((ns > a - 1 ? ns : a - 1) + 1, nl < b ? nl : b, true);
      list(a, ns < b ? ns : b, false);
    } else {
      int rows = (b - a - 1) / 10 + 2;
      // The cap asks for the heading and a few rows to stay together; each further row asks for
      // its own room.
      if (rows > 5) rows = 5;
      zpage(unit, rows);
      fio::write(unit, "(A)", {" --------  LINK part of bank  --------"});
      ++zunitz.w[kZzLines];
      for (int j = a; j <= b; j += 10) {
        const int m = b - j + 1 < 10 ? b - j + 1 : 10;
        int32_t v[10];
        for (int k = 0; k < m; ++k) v[k] = LQ(l - (j + k));
        zpage(unit, 1);
        fio::write(unit, "(1X,I7,' /',10I12)", {j, fio::arr(v, m)});
        ++zunitz.w[kZzLines];
      }
    }
  }
  const int32_t nd = dzc1.nd;
  int c = i3, d = i4;
  if (c < 1 || c > nd) c = 1;
  if (d < 1 || d > nd) d = nd;
  if (nd > 0 && c <= d) dziopr(c, d);
}

namespace {

void dzshow_walk(std::string_view title, int ixstor, int32_t l, std::string_view options, int i1,
                 int i2, int i3, int i4);

}  // namespace

void dzshow(std::string_view title, int ixstor, int32_t l, std::string_view options, int i1, int i2,
            int i3, int i4) {
  // The division lookups select divisions; the caller's selection comes back.
  const int keep = mzcb.jqdivi;
  dzshow_walk(title, ixstor, l, options, i1, i2, i3, i4);
  mzcb.jqdivi = keep;
}

namespace {

void dzshow_walk(std::string_view title, int ixstor, int32_t l, std::string_view options, int i1,
                 int i2, int i3, int i4) {
  // Must be laid down before any Step, which replaces only the six blanks after the slash.
  std::memcpy(dzc1ch.path, "DZSHOW/      ", 13);
  std::memset(dzc1ch.detail, ' ', 40);
  IQUEST(kQuCode) = 0;
  bool blank = true;
  for (char c : title) blank = blank && c == ' ';
  if (!blank) {
    blank_line(0);
    blank_line(1);
    char* p = dzc1ch.line[1];
    std::memcpy(p, " DZSHOW --- ", 12);
    // Cut at 88 characters so the title ends where the options text starts, at column 100.
    std::memcpy(p + 12, title.data(), title.size() < 88 ? title.size() : 88);
    std::memcpy(p + 100, "OPTIONS : ", 10);
    std::memcpy(p + 110, options.data(), options.size() < 20 ? options.size() : 20);
    dztext(0, "", 2);
  }
  dzopt(options);
  mzsdiv(ixstor, -1);
  // No bank, or a dropped one, ends the dump with quest word 1 still 0.
  if (l == 0 || mzbdropped(l)) return;
  // Builds the link-area ranges before dzbkhd needs them to judge origins.
  dzbkup(0);
  if (IQUEST(kQuCode) != 0) return;
  // The combined size in words of the divisions in use. Banks do not overlap, so visiting that
  // many bank words shows that the links form a loop.
  int64_t maxall = 0;
  for (int d = 1; d <= mzcb.ndivu; ++d) maxall += mzcc.lqend[d] - mzcc.lqsta[d];
  for (int d = mzcb.ndivs; d <= 20; ++d) maxall += mzcc.lqend[d] - mzcc.lqsta[d];
  int64_t ntbank = 0;
  // A prev of -1 differs from level 0, so the first bank also gets its level heading under option
  // V.
  int level = 0, prev = -1;
  int32_t cur = l;
  const bool v = dzc1.flag['V' - 'A'] != 0;
  const bool lin = dzc1.flag['L' - 'A'] != 0;
  // Each pass prints one bank, pushes a frame for it and then looks for the next. A bank's down
  // structure is finished before its next link is taken.
  for (;;) {
    // Print the current bank at the current level.
    if (v && level != prev) {
      blank_line(0);
      blank_line(2);
      put_line(1,
               "(' DZSHOW  +++++ LEVEL ',I5,1X,                 10('+'),T50,'Store  ',2A4,' at "
               "absolute address ',          Z8,T100,10('+') )",
               {level, storename(), int32_t(4 * base_word() + 4)});
      dztext(0, "", 3);
    }
    prev = level;
    dzshpr(cur, i1, i2, i3, i4);
    if (IQUEST(kQuCode) != 0) return;
    ntbank += int64_t(IQ(cur + kBkNl)) + IQ(cur + kBkNd) + kBkFixed;
    if (ntbank >= maxall) {
      set_detail("(I10,'/',I10)", {int32_t(maxall), int32_t(ntbank)});
      fail(-22);
      return;
    }
    // Tested before the push: the last frame, level 999, ends at word 2999 of the stack.
    if (level >= kMaxLevels) {
      std::memset(dzc1ch.detail, ' ', 40);
      set_detail("(I10)", {level});
      fail(-23);
      return;
    }
    const int32_t ns = IQ(cur + kBkNs);
    g_stack[3 * level] = cur;
    // Without V no down links are left to follow, so the frame serves only for its next link.
    g_stack[3 * level + 1] = v ? ns : 0;
    g_stack[3 * level + 2] = ns;
    ++level;
    // Next bank: a down link of the top frame, else a next link, else pop.
    cur = 0;
    while (level > 0 && cur == 0) {
      int32_t* f = &g_stack[3 * (level - 1)];
      while (f[1] > 0) {
        --f[1];
        // The count has just gone down, so the difference is the link number: with 3 links and 2
        // remaining this reads link 1 at f[0] - 1. Links are thus taken in ascending order.
        const int32_t down = LQ(f[0] - (f[2] - f[1]));
        if (down != 0) {
          cur = down;
          break;
        }
      }
      if (cur != 0) break;
      // Read while f still describes this bank; the bank found here will reuse its frame.
      const int32_t next = LQ(f[0]);
      --level;
      // Below the top the next link is followed regardless of option L. For the starting bank's
      // own chain, level is now 0 and L is required.
      if ((level + 1 > 1 || lin) && next != 0) cur = next;
    }
    if (cur == 0) return;
  }
}

}  // namespace
