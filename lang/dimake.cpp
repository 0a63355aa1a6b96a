// Name directories: dimake, dilook, difind, diadd, diroom, direfe, didefi,
// didrop, diname, dimark (layout in lang/di.h). PNTR links are reference
// links, so dropping a bank never touches the directory; didefi replaces a
// link, didrop clears it. dilink ("/DILINK/") holds the new and the old
// bank while a definition is decided.
#include "lang/di.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "lang/aa.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// didefi goes through these two links instead of its own copies of the addresses, because diadd
// may grow banks with mzpush between the lookup and the final store, and banks can move then.
LinkArea dilink;  // 0 new bank, 1 old bank

int32_t& indx(int d) { return refer[d + kDiIndx]; }
int32_t& namb(int d) { return refer[d + kDiName]; }
int32_t& pntr(int d) { return refer[d + kDiPntr]; }
int32_t& occb(int d) { return refer[d + kDiOcc]; }

// The result is exactly 16 characters with no terminator; longer names are cut. Lookups depend on
// this fixed form, since they compare with memcmp.
void pad16(std::string_view name, char* out) {
  std::memset(out, ' ', 16);
  std::memcpy(out, name.data(), name.size() < 16 ? name.size() : 16);
}

// Name 3, for example, starts at text word 4*3-3 = 9 and fills words 9 to 12.
const char* name_at(int d, int k) { return textp(namb(d), kDiNameLen * k - (kDiNameLen - 1)); }

// Procedure bodies keep their commands as reference links (PROC links -2
// on, below each process-10 command bank): a command redefined under its
// label is replaced there too, so that a body runs the current definition
// instead of skipping the dropped one.
void rebind_bodies(int32_t lold, int32_t lnew) {
  int32_t keyw = LQ(lroot() - kRootKeyw);
  if (keyw == 0) return;
  for (int32_t k = LQ(keyw - kKwChain); k != 0; k = LQ(k)) {
    if (IQ(k + kKwProc) != 10) continue;
    for (int32_t c = LQ(k - kKwChain); c != 0; c = LQ(c)) {
      // The link count is tested before link -1 is read, so a process-10 command with no links
      // yields 0 and is skipped.
      int32_t p = IQ(c + kCmProc) == 10 && IQ(c + kBkNl) >= 1 ? LQ(c - 1) : 0;
      if (p == 0) continue;
      // The scan goes on after a match, because one body may hold the same command several times.
      for (int idx = kPcBody; idx <= IQ(p + kBkNl); ++idx)
        if (LQ(p - idx) == lold) LQ(p - idx) = lnew;
    }
  }
}

// The error of a full directory: name (trimmed) is refused.
void full(std::string_view name) {
  aafail("DIADD", fio::sformat("('Too many names --- at most ',i5,' allowed, \"',a,'\" refused.')",
                               {kMzMaxLinks, aatrim(name.data(), int(name.size()))}));
}

}  // namespace

// The capacity is also stored as the growth step, so diadd later extends the directory by its
// initial size.
void dimake(int capacity, int p, int dir) {
  lkreg(dilink, "/DILINK/", 2);
  mzbook(2, indx(dir), lroot(), -p, "INDX", 0, 0, capacity, 2, 0);
  mzbook(2, namb(dir), lroot(), -(p + 1), "NAME", 0, 0, kDiNameLen * capacity, 5, 0);
  mzbook(2, pntr(dir), lroot(), -(p + 2), "PNTR", capacity, 0, 3, 2, 0);
  mzbook(2, occb(dir), lroot(), -(p + 3), "OCC ", 0, 0, capacity, 2, 0);
  IQ(pntr(dir) + kPnStep) = capacity;
}

// Binary search over INDX, comparing padded names. Abbreviations are tried only for lengths 3 to
// 15, so a caller that passes a name padded to 16 characters gets an exact match or nothing.
void dilook(int dir, std::string_view name, int& pos, int& number) {
  char key[16];
  pad16(name, key);
  int n = int(name.size());
  int count = IQ(pntr(dir) + kPnCount);
  int low = 1, high = count;
  while (low <= high) {
    int mid = (low + high) / 2;
    int num = IQ(indx(dir) + mid);
    int c = std::memcmp(name_at(dir, num), key, 16);
    if (c == 0) {
      pos = mid;
      number = num;
      return;
    }
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  // With no exact match, low is the first entry collating after the key, or count + 1 if there is
  // none.
  pos = low;
  number = 0;
  // A blank-padded key sorts just before the longer names it begins, so candidates start at low
  // and one look at the next entry settles uniqueness. With DRIFT, QUADRUPOLE, SBEND and the key
  // QUA, low ends at 2; QUADRUPOLE matches and SBEND does not, so its number is returned. If QUADX
  // were also entered, the result would be 0.
  if (n >= 3 && n <= 15 && low <= count) {
    int cand = IQ(indx(dir) + low);
    if (std::memcmp(name_at(dir, cand), key, n) == 0 &&
        (low == count || std::memcmp(name_at(dir, IQ(indx(dir) + low + 1)), key, n) != 0))
      number = cand;
  }
}

void difind(int dir, std::string_view name, int& number, int32_t& bank) {
  int pos;
  dilook(dir, name, pos, number);
  bank = number ? LQ(pntr(dir) - number) : 0;
}

// pos must come from a dilook on the same name with no entry added in between; neither order nor
// duplicates are checked here.
void diadd(int dir, std::string_view name, int pos, int& number) {
  int count = IQ(pntr(dir) + kPnCount);
  int cap = IQ(indx(dir) + kBkNd);
  if (count >= cap) {
    // PNTR holds a link per name, and a bank holds at most kMzMaxLinks.
    if (cap >= kMzMaxLinks) {
      full(name);
      number = 0;
      return;
    }
    // The four banks grow together to keep one capacity: g words for INDX and OCC, 4g for NAME, g
    // links for PNTR. The last step is cut to end exactly at kMzMaxLinks.
    const int g = std::min(IQ(pntr(dir) + kPnStep), kMzMaxLinks - cap);
    mzpush(0, indx(dir), 0, g, "I");
    mzpush(0, namb(dir), 0, 4 * g, "I");
    mzpush(0, pntr(dir), g, 0, "I");
    mzpush(0, occb(dir), 0, g, "I");
  }
  // Fetched only after the pushes, which may have moved INDX.
  int32_t li = indx(dir);
  // Shifting from the top down keeps entries from being overwritten. With 3 names and pos 2, word
  // 3 goes to 4 and word 2 to 3, then word 2 receives the new number 4.
  for (int i = count; i >= pos; --i) IQ(li + i + 1) = IQ(li + i);
  count += 1;
  IQ(li + pos) = count;
  IQ(pntr(dir) + kPnCount) = count;
  pad16(name, textp(namb(dir), 4 * count - 3));
  number = count;
}

bool diroom(int dir, std::string_view name) {
  char key[16];
  pad16(name, key);
  int pos, number;
  dilook(dir, std::string_view(key, 16), pos, number);
  if (number != 0 || IQ(pntr(dir) + kPnCount) < kMzMaxLinks) return true;
  full(std::string_view(key, 16));
  return false;
}

// A name shorter than 16 characters may resolve to a longer one it abbreviates, and is then not
// entered.
void direfe(int dir, std::string_view name, int& number) {
  int pos;
  dilook(dir, name, pos, number);
  if (number == 0) diadd(dir, name, pos, number);
}

// A name that is new, or known but without a bank, goes straight to the store at the end.
// Otherwise the process codes of the old and new banks decide whether to refuse, warn or merge
// attributes before the old bank is replaced.
bool didefi(int dir, std::string_view name, int32_t bank) {
  char key[16];
  pad16(name, key);
  std::string_view exact(key, 16);
  dilink[0] = bank;
  int pos, number;
  dilook(dir, exact, pos, number);
  if (number == 0) {
    diadd(dir, exact, pos, number);
    if (number == 0) {
      aadrop(dilink[0]);
      dilink[0] = 0;
      return false;
    }
  } else if ((dilink[1] = LQ(pntr(dir) - number)) != 0) {
    int32_t lold = dilink[1];
    int ipr = IQ(lold + kCmProc), iln = IQ(lold + kCmLine), jpr = IQ(dilink[0] + kCmProc);
    std::string_view nm = aatrim(key, 16);
    char* m = &message.l[0][0];
    std::span<char> buf(m, sizeof message.l);
    if (ipr == 1) {
      fio::swrite(
          buf,
          "('Trying to redefine master keyword \"',a,'\",'/'old version (defined in line ',i6,') kept.')",
          {nm, iln}, 120);
      aafail("DIDEFI", 2, m);
      aadrop(dilink[0]);
      return false;
    }
    int32_t st = IQ(lold);
    // Protection holds only under the number recorded in the bank itself; reached through another
    // entry, the bank can be replaced there but is not dropped below.
    if ((jbit(st, 4) || jbit(st, 5)) && IQ(lold + kCmDir) == number) {
      fio::swrite(
          buf,
          "('Trying to redefine protected name \"',a,'\",'/'old version (defined in line ',i6,') kept.')",
          {nm, iln}, 120);
      aafail("DIDEFI", 2, m);
      aadrop(dilink[0]);
      return false;
    }
    if ((ipr == 2 && jpr == 2) || (ipr == 3 && jpr == 3)) {
      if (iln != 0) {
        fio::swrite(
            buf,
            "('Redefining ',a,' value \"',a,'\",'/'previous definition occurred in line',i6,'.')",
            {ipr == 2 ? "parameter" : "string", nm, iln}, 120);
        aawarn("DIDEFI", 2, m);
      }
    } else if ((ipr == 5 || ipr == 6) && (jpr == 5 || jpr == 6)) {
      // The error word is zeroed so that a failure in aasmod can be told from an earlier one.
      // Afterwards it is nonzero if either occurred.
      int before = status.w[kStErr];
      status.w[kStErr] = 0;
      aasmod(number, dilink[1], dilink[0]);
      bool failed = status.w[kStErr] != 0;
      if (before) status.w[kStErr] = before;
      if (failed) return false;
    } else if (ipr < 10 || jpr < 10) {
      char kold[16], knew[16];
      diname(kDirKey, IQ(LQ(dilink[1] + kBkUp) + kKwDir), kold);
      diname(kDirKey, IQ(LQ(dilink[0] + kBkUp) + kKwDir), knew);
      fio::swrite(buf,
                  "('Trying to change category of label \"',a,'\";'/'old definition was: ',a/"
                  "'new definition is:  ',a/'old version (defined in line',i6,') kept.')",
                  {nm, std::string_view(kold, 16), std::string_view(knew, 16), iln}, 120);
      aafail("DIDEFI", 4, m);
      return false;
    } else if (std::memcmp(key, "                ", 16) != 0) {
      fio::swrite(
          buf,
          "('Redefining subroutine or command \"',a,'\",'/'previous definition occurred in line',i6,'.')",
          {nm, iln}, 120);
      aawarn("DIDEFI", 2, m);
    }
    lold = dilink[1];
    // If old and new are the same bank, dropping it would destroy the definition being stored.
    if (lold != dilink[0] && !jbit(IQ(lold), 4) && !jbit(IQ(lold), 5)) {
      // Clear the directory entry first: the old bank must never be seen
      // through it once dropped.
      LQ(pntr(dir) - number) = 0;
      // Bodies are found by comparing with the old address, so they are repointed before that bank
      // is dropped.
      if (dir == kDirBank) rebind_bodies(dilink[1], dilink[0]);
      aadrop(dilink[1]);
    }
  }
  LQ(pntr(dir) - number) = dilink[0];
  IQ(dilink[0] + kCmDir) = number;
  dilink[0] = 0;
  dilink[1] = 0;
  return true;
}

// Only the link is cleared; the name keeps its number and its place in INDX, so a later definition
// reuses both.
void didrop(int dir, std::string_view name) {
  char key[16];
  pad16(name, key);
  int pos, number;
  dilook(dir, std::string_view(key, 16), pos, number);
  if (number) LQ(pntr(dir) - number) = 0;
}

// Writes 16 characters without a terminator; a number above the count gives blanks, as 0 does.
void diname(int dir, int number, char* name) {
  if (number <= 0 || number > IQ(pntr(dir) + kPnCount)) {
    std::memset(name, ' ', 16);
    return;
  }
  std::memcpy(name, name_at(dir, number), 16);
}

void dimark(int dir) { IQ(pntr(dir) + kPnMark) = IQ(pntr(dir) + kPnCount); }

int32_t dibank(int dir, int number) {
  return number > 0 && number <= IQ(pntr(dir) + kPnCount) ? LQ(pntr(dir) - number) : 0;
}

int dicount(int dir) { return IQ(pntr(dir) + kPnCount); }

// Unlike dibank, this does not check the number, which must already belong to an entered name. A
// zero bank clears the entry.
void disetb(int dir, int number, int32_t bank) {
  LQ(pntr(dir) - number) = bank;
  if (bank) IQ(bank + kCmDir) = number;
}

// The bit is read from the bank itself, so this has to run while the marked banks still exist.
void diclean(int dir) {
  int n = IQ(pntr(dir) + kPnCount);
  for (int k = 1; k <= n; ++k) {
    int32_t b = LQ(pntr(dir) - k);
    if (b && jbit(IQ(b), 1)) LQ(pntr(dir) - k) = 0;
  }
}
