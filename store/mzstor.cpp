// Start of the store package and creation of store 0: mtarvo (package
// defaults, character tables, resets the arena for a new start), mzvers,
// mzstor (divisions 1, 2 and the system division, the SYSL bank with its
// entries "qwsp" and "system"), and the end-of-run map: mzend, mzmaps.
#include "store/mz.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mzint.h"

namespace {

// Highest store word used by the store created last (zeroed by mtarvo).
int32_t g_dirty = -1;

// Zero words [a, b) of the arena; large interior pages are handed back to
// the system (they read as zero again) instead of being written.
void zero_words(int32_t a, int32_t b) {
  if (b <= a) return;
  int32_t n = b - a;
  // Below 2^20 words (4 MiB) plain clearing is used, without a system call.
  if (n < (1 << 20)) {
    std::memset(&store[a], 0, size_t(n) * 4);
    return;
  }
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, so only pages lying wholly inside the range are
  // released and neighbouring words survive.
  uintptr_t lo = (reinterpret_cast<uintptr_t>(&store[a]) + page - 1) & ~(page - 1);
  uintptr_t hi = reinterpret_cast<uintptr_t>(&store[b]) & ~(page - 1);
  // With no whole page inside, or if the system refuses, the full range is cleared by hand.
  // Released pages read as zero only for private anonymous memory, so the arena has to stay of
  // that sort.
  if (hi <= lo || madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED) != 0) {
    std::memset(&store[a], 0, size_t(n) * 4);
    return;
  }
  // The partial pages at both ends still need clearing.
  std::memset(&store[a], 0, lo - reinterpret_cast<uintptr_t>(&store[a]));
  std::memset(reinterpret_cast<void*>(hi), 0, reinterpret_cast<uintptr_t>(&store[b]) - hi);
}

// A character's code is its position here, counted from 1: A is 1, a is 65. Reordering the string
// changes each code that izbcd returns and breaks the folding ranges in build_chars.
const char kChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/()$= ,.#'!:\"_]&@?[><\\^;%"
    "abcdefghijklmnopqrstuvwxyz{|}~`?";

void build_chars() {
  zbcd.w[kBcBlank0] = ztext(" ");
  for (int k = 1; k <= 9; ++k) zbcd.w[kBcBlank0 + k] = ztext(std::string_view(&"0123456789"[k], 1));
  zbcd.w[kBcBlank0 + 10] = ztext("0");
  for (int j = 0; j < 96; ++j) zbcd.w[kBcChars + j] = ztext(std::string_view(&kChars[j], 1));
  zbcd.w[kBcBlankByte] = ' ';
  for (int j = 0; j < 95; ++j) zbcd.w[kBcBytes + j] = static_cast<unsigned char>(kChars[j]);
  // Code 96 stands for any byte not in the table.
  for (int b = 0; b < 256; ++b) zceta.w[b] = 96;
  // Covers positions 1 to 95 only. The closing question mark is left out, so that character keeps
  // its code 57 and does not take the unknown code.
  for (int j = 95; j >= 1; --j) zceta.w[static_cast<unsigned char>(kChars[j - 1])] = j;
  for (int b = 0; b < 256; ++b) {
    int p = zceta.w[b];
    int q;
    // Folds the codes to a smaller set: lower case becomes upper case (65 to 1), braces become
    // parentheses, the bar a slash and the percent sign a colon. What has no counterpart becomes
    // the question mark, 57.
    if (p <= 63)
      q = p;
    else if (p == 64)
      q = 51;
    else if (p <= 90)
      q = p - 64;
    else if (p == 91)
      q = 41;
    else if (p == 92)
      q = 40;
    else if (p == 93)
      q = 42;
    else
      q = 57;
    zceta.w[kCeSix + b] = q;
  }
}

// Keeps the statistics within their print columns in mzmaps, where a wider number would not fit.
int32_t cap(int32_t v, int32_t m) { return v > m ? m : v; }

std::string text4(int32_t w) {
  std::string s(4, ' ');
  // The first character is in the lowest byte, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) s[i] = char((uint32_t(w) >> (8 * i)) & 0xFF);
  return s;
}

// Start and end are equal, so the division begins empty. The maximum size is taken from
// mzcc.lqstor, which must be set before the call.
void set_div(int d, int32_t sta, int mode, int32_t kind, int32_t m1, int32_t m2, const char* n1,
             const char* n2) {
  mzcc.lqsta[d] = mzcc.lqend[d] = sta;
  mzcc.maxsize[d] = mzcc.lqstor;
  mzcc.mode[d] = mode;
  mzcc.kind[d] = kind;
  mzcc.mask1[d] = m1;
  mzcc.mask2[d] = m2;
  mzcc.name[d][0] = ztext(n1);
  mzcc.name[d][1] = ztext(n2);
}

}  // namespace

void mtarvo(const int32_t* list) {
  // A new start (tests): forget the previous store and its link areas.
  if (g_dirty >= 0) zero_words(0, g_dirty + 1);
  // Reads the old areanext, so it has to come before mzca is reset; otherwise links of the
  // previous run would survive.
  if (mzca.areanext > kLinkRegion) zero_words(kLinkRegion + 1, mzca.areanext + 1);
  g_dirty = -1;
  mzca = Mzca{};
  // Minus one means that no store exists yet; mzstor, mzmaps and mzend test for it.
  mzca.nstore = -1;
  mzca.areanext = kLinkRegion + kNSysLinks;
  mzcb = Mzcb{};
  mzcb.nstore = -1;
  mzcc = Mzcc{};
  quest = Quest{};
  zstate = Zstate{};
  zstate.version = 3.79f;
  ztellc = Ztellc{};
  wstack = Wstack{};
  zlimit = Zlimit{};
  mzcn = Mzcn{};
  mzioc = Mzioc{};

  zmach = Zmach{{32, 8, 4, 58, 58, 0, 132, 0, kFillWord}};
  build_chars();

  zunit = Zunit{};
  zunit.w[kZuCur] = 2;
  zunit.w[kZuStore] = 3;
  zunit.w[kZuEcho] = 3;
  zunit.w[kZuFour] = 4;
  zunit.w[kZuStdin] = 5;
  zunit.w[kZuStdout] = 6;
  // A negative first word is a set of flag bits: -3 sets both the log level -2 and unit 6 for echo
  // and store output.
  if (list && list[0] < 0) {
    int bits = -list[0];
    if (bits & 2) zstate.loglevel = -2;
    if (bits & 1) zunit.w[kZuEcho] = 6;
    zunit.w[kZuStore] = zunit.w[kZuEcho];
  } else if (list && list[0] > 0) {
    // A positive first word counts the entries that follow. The list {3, 0, 6, 7} gives log level
    // 0, echo unit 6 and store unit 7; a negative unit means 6, and a zero keeps the unit already
    // set.
    zstate.loglevel = list[1];
    if (list[0] >= 2 && list[2] != 0) {
      zunit.w[kZuEcho] = list[2] < 0 ? 6 : list[2];
      zunit.w[kZuStore] = zunit.w[kZuEcho];
    }
    // Must follow the echo setting, which also sets the store unit and would overwrite this one.
    if (list[0] >= 3 && list[3] != 0) zunit.w[kZuStore] = list[3] < 0 ? 6 : list[3];
  }
  zunit.w[kZuPrint] = zunit.w[kZuStore];
  // Holds until a store is created or selected, when that store's own level replaces it.
  zstate.storelog = zstate.loglevel;
  zunitz = Zunitz{};

  zheadp = Zheadp{};
  for (int k = 0; k < kZhTitle; ++k) zheadp.w[k] = ztext("");
  int32_t date = 0, time = 0;
  datime(date, time);
  zheadp.w[kZhDate] = date;
  zheadp.w[kZhTime] = time;

  // Prime the fatal routines: under the guard they return at once.
  mzca.guard = 1234321;
  zfatam("");
  zfatal();
  mzca.guard = -1;
}

// The added half rounds: 3.79 as a float is slightly low, and plain truncation would give 37899
// instead of 37900.
void mzvers() { IQUEST(kQuCode) = int32_t(10000.0 * double(zstate.version) + 0.5); }

void mzstor(int32_t& ixstor, std::string_view name, std::string_view options, int32_t fence,
            int32_t first_link, int32_t first_ref, int32_t first_work, int32_t limit,
            int32_t last) {
  MzTrace tr("MZSTOR");
  bool quiet = mzopt(options, 'Q');
  bool nocheck = mzopt(options, ':');
  int32_t w[2] = {ztext(name.substr(0, 4)), ztext(name.size() > 4 ? name.substr(4, 4) : "")};
  // Store words are LQ indices + 1 of store 0, whose LQ(0) is word 1.
  int32_t base = first_link - 1;
  int32_t nfence = first_link - fence;
  // The sizes are differences of word numbers. With first_link = 2, first_ref = 12, first_work =
  // 22 and last = 50001 there are 10 structural links, 20 links in all, and lqlast = 50000.
  int32_t nqstru = first_ref - first_link;
  int32_t nqref = first_work - first_link;
  int32_t lq2end = limit - base;
  int32_t lqlast = last - base;
  int32_t nqminr = mzca.nstore < 0 ? 164 : 40;
  auto fail = [&](int c) {
    mzfail("MZSTOR", c, {w[0], w[1], nfence, nqstru, nqref, lq2end, lqlast, nqminr, 2000});
  };
  // The links must be in order, and at least 2000 words must remain above them. The tests come
  // before any store state is changed.
  if (nqstru < 0 || nqstru > nqref || nqref + 2000 > lqlast || nqref + nqminr > lq2end) fail(1);
  if (nfence < 1 || nfence > 1000) fail(2);
  // This build holds store 0 only: a further store counts as one too many.
  if (mzca.nstore >= 0) fail(3);
  if (nocheck) fail(6);
  // LQ indices are fixed to the arena, so the first link has to be word 2.
  if (base != 1 || last >= kStoreWords) fail(1);

  mzca.nstore = 0;
  // Tells the next mtarvo how far the arena must be cleared.
  g_dirty = last;
  mzcb.nstore = 0;
  mzcb.fence = nfence;
  mzcb.nqstru = nqstru;
  mzcb.nqref = nqref;
  mzcb.nqlink = nqref;
  mzcb.nqminr = nqminr;
  mzcb.lq2end = lq2end;
  mzcb.ndivu = 2;
  mzcb.ndivs = kSysDiv;
  mzcb.log = quiet ? -2 : zstate.loglevel;
  mzcb.name[0] = w[0];
  mzcb.name[1] = w[1];
  zstate.storelog = mzcb.log;

  // Two fill words close the store above lqstor, which is the exclusive upper limit for banks.
  LQ(lqlast - 1) = kFillWord;
  LQ(lqlast) = kFillWord;
  mzcc.lqstor = lqlast - 2;
  int32_t end = mzcc.lqstor;
  // The system division starts at the top and grows down, division 2 starts 400 words below it and
  // also grows down, and division 1 grows up from just behind the links. With 20 links and lqlast
  // = 50000 they start at 49998, 49598 and 21.
  set_div(kSysDiv, end, 1, 0x800000, 0, 0x8FFFFF, "syst", "em");
  set_div(2, end - 400, 1, 0x100002, 0x300000, 0x8FFFFF, "QDIV", "2");
  set_div(1, nqref + 1, 0, 0x100001, 0x300000, 0x8FFFFF, "QDIV", "1");
  for (int k = 0; k < nfence; ++k) store[fence + k] = kFillWord;
  // A leftover non-zero word here would be taken for a bank address.
  for (int k = 1; k <= nqref; ++k) LQ(k) = 0;
  for (int k = 1; k <= kNSysLinks; ++k) lsys(k) = 0;
  if (!(mzca.nstore == 0 && ixstor == 0)) ixstor = 0;

  // The link-area table.
  mzcb.jqdivi = kSysDiv;
  int32_t desc[5] = {ztext("SYSL"), 0, 0, 101, 2};
  int32_t lsysl = 0;
  // Lifted with the selection made above, so the table lands in the system division. The
  // descriptor asks for no links and 101 data words.
  mzlift_core(-7, &lsysl, 0, 2, desc, 0);
  // Keeps the table's address in a system link rather than in a local variable only.
  lsys(kSlSysl) = lsysl;
  IQ(lsysl + kSyUsed) = kSyUser - 1;
  // Each entry holds the first word of an area, its exclusive end, the number of structural links
  // and two name words. The first describes the store's own links, the second the system links.
  int32_t e1[5] = {1, nqref + 1, nqstru, ztext("qwsp"), ztext("")};
  int32_t e2[5] = {kLinkRegion, kLinkRegion + kNSysLinks, 10, ztext("syst"), ztext("em")};
  for (int k = 0; k < kSyEntry; ++k) {
    IQ(lsysl + kSyTable + k) = e1[k];
    IQ(lsysl + kSyTable + kSyEntry + k) = e2[k];
  }
  // The lowest start and highest end over the two link areas and the store.
  mzcc.lowarea = 1 < kLinkRegion ? 1 : kLinkRegion;
  mzcc.higharea = kLinkRegion + kNSysLinks > end ? kLinkRegion + kNSysLinks : end;
}

void mzmaps() {
  // Without a valid current store there is nothing to print.
  if (mzcb.nstore < 0 || mzcb.nstore > mzca.nstore) return;
  int unit = zunit.w[kZuEcho];
  fio::write(unit,
             "(1X/'   Map of store',I3,1X,2A4/3X,24('-')/                1X/3X,'Division',"
             "40X,'Number of times'                            /14X,'Kind',16X,'Max-size',"
             "16X,'Garb-coll.'                       /12X,'Mode    Position      used   "
             "allowed',                      3X,'Wiped  user  auto Pushd Redcd'/1X)",
             {mzcb.nstore, text4(mzcb.name[0]), text4(mzcb.name[1])});
  for (int d : {1, 2, kSysDiv}) {
    int32_t used = mzcc.lqend[d] - mzcc.lqsta[d];
    // The high-water mark is brought up to the present size, so the map shows the largest use
    // recorded and not just the current one.
    if (mzcc.highw[d] > used) used = mzcc.highw[d];
    mzcc.highw[d] = used;
    // Shows the end that stays put: the upper one for a division growing down, the lower one for a
    // division growing up.
    int32_t pos = mzcc.mode[d] == 1 ? mzcc.lqend[d] : mzcc.lqsta[d];
    fio::write(unit, "(3X,I2,1X,2A4,2I2,3I10,I8,4I6)",
               {d, text4(mzcc.name[d][0]), text4(mzcc.name[d][1]), mzcc.mode[d],
                (mzcc.kind[d] >> 20) & 15, pos, used, mzcc.maxsize[d], cap(mzcc.nwipe[d], 9999999),
                cap(mzcc.ngarbu[d], 99999), cap(mzcc.ngarba[d], 99999), cap(mzcc.npush[d], 99999),
                cap(mzcc.nredc[d], 99999)});
  }
}

void mzend() {
  // nstore is the highest store number, not a count, hence the + 1 in the message below.
  if (mzca.nstore < 0 || mzca.nstore > 15) return;
  fio::write(zunit.w[kZuEcho], "(1X/' MZEND.   Usage statistics for',I3,' dynamic stores.')",
             {mzca.nstore + 1});
  for (int s = 0; s <= mzca.nstore; ++s) {
    // mzmaps reports on the current store, so each one is selected first. The flag -7 leaves no
    // division selected.
    mzsdiv(s << kIxStoreShift, -7);
    mzmaps();
  }
}
