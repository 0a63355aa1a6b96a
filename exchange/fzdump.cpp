// Store dump and load of the whole data structure below the root bank
// (store link 1): fzdump stamps the root bank and writes it with its
// dependants as one data structure; fzload reads such a file back; fzcheck
// reads it as fzload would and gives it back, so that a dump is known to
// load before it is reported written.
//
// Root bank data words used (IQ(root + k)): 2 the real 100.0 (check of the
// floating-point format), 3-4 the program version as 8 characters, 5-18
// the 7 doubles of the closed-orbit guess, copied word for word.
//
// The load never wipes before it has read: the structure goes into fresh
// space of division 2 and is checked whole (fzin); only then is every other
// bank of division 2 dropped and the division collected, which clears every
// registered link into the old banks just as wiping would. A file that is
// missing, short, unreadable or damaged leaves the previous structure as
// it was.
#include "exchange/fz.h"

#include <cstring>
#include <utility>
#include <vector>

#include "store/mz.h"

namespace {

constexpr int kRootWords = 18;
constexpr int kRootCheck = 2;    // root data word 2: the real 100.0
constexpr int kRootVersion = 3;  // words 3-4: program version, 8 characters
constexpr int kRootCoest = 5;    // words 5-18: closed-orbit guess, 7 doubles

// Whether the structure read (its words [first, first + n)) is a tree:
// every bank reached through structural and next links lies inside it,
// has a sane header and is reached once, and a bank further along a chain
// names the one before it as origin and every bank names the one it hangs
// from as up link (a damaged link word that names
// another bank of the structure would make a walk loop or drop twice);
// every reference link is 0 or names a bank reached.
bool is_tree(int32_t entry, int32_t first, int32_t n) {
  auto inside = [&](int32_t l) { return l > first && l < first + n; };
  std::vector<unsigned char> seen(size_t(n), 0);
  // Banks still to walk, each with the bank it hangs from (its up link).
  std::vector<std::pair<int32_t, int32_t>> todo{{entry, -1}};
  std::vector<int32_t> all;
  while (!todo.empty()) {
    auto [l, up] = todo.back();
    todo.pop_back();
    for (int32_t prev = 0; l != 0; prev = l, l = LQ(l)) {
      if (!inside(l) || seen[size_t(l - first)]) return false;
      // A bank further along a chain names the one before it as origin;
      // every bank of a chain hangs from the bank that supports it.
      if (prev != 0 && LQ(l + kBkOrig) != prev) return false;
      if (up >= 0 && LQ(l + kBkUp) != up) return false;
      const int32_t nl = IQ(l + kBkNl), ns = IQ(l + kBkNs), nd = IQ(l + kBkNd);
      if (nl < 0 || nl > kMzMaxLinks || ns < 0 || ns > nl || nd < 0 || int64_t(l) - nl < first ||
          int64_t(l) + nd >= int64_t(first) + n)
        return false;
      mzchls(-7, l);  // the store's own test of a bank, as its walks make it
      if (mzcn.w[kCnVerdict] != 0) return false;
      // No bank arrives dropped or with a walk's mark set.
      const uint32_t st = uint32_t(IQ(l));
      if ((st >> (kBitDropped - 1)) & 1 || (st >> (kBitMark - 1)) & 1 || (st >> (kBitWalk - 1)) & 1)
        return false;
      seen[size_t(l - first)] = 1;
      all.push_back(l);
      for (int k = 1; k <= ns; ++k)
        if (LQ(l - k) != 0) todo.emplace_back(LQ(l - k), l);
    }
  }
  for (int32_t l : all)
    for (int k = IQ(l + kBkNs) + 1; k <= IQ(l + kBkNl); ++k) {
      const int32_t r = LQ(l - k);
      if (r != 0 && (!inside(r) || !seen[size_t(r - first)])) return false;
    }
  return true;
}

// Mark every bank of the words [p, end) of division 2 dropped, walking
// them in address order (no link is followed).
void drop_area(int32_t p, int32_t end) {
  while (p < end) {
    const int32_t w = LQ(p);
    const int32_t low = w & kFwLow;
    if (low < kBkLead) {
      const int32_t n = (w >> kFwHigh) & kFwDeadN;
      if (n == 0) break;
      p += n;
      continue;
    }
    const int32_t l = p + low - (kBkLead - 1);
    IQ(l) |= int32_t(1u << 24);
    p = l + IQ(l + kBkNd) + kBkTail;
  }
}

void version_words(std::string_view version, int32_t* w) {
  char text[8];
  for (int k = 0; k < 8; ++k) text[k] = k < int(version.size()) ? version[k] : ' ';
  std::memcpy(w, text, 8);
}

}  // namespace

int fzdump(int lun, std::string_view version, const double* coest) {
  const int32_t root = LQ(1);
  if (root == 0 || IQ(root + kBkNd) < kRootWords) return -2;
  Q(root + kRootCheck) = 100.0f;
  version_words(version, &IQ(root + kRootVersion));
  std::memcpy(&IQ(root + kRootCoest), coest, 7 * sizeof(double));
  fzfile(lun, 0, "IOR");
  // Option P: a record the system refuses (a full device, a pipe without
  // reader) comes back as -2 instead of ending the run; the end of data is
  // written under it too, so that fzendo has no record left to write.
  fzout(lun, 2, root, 1, "P", 2, 0, nullptr);
  int code = IQUEST(kQuCode);
  if (code == 0) {
    fzout(lun, 0, 0, 16, "P", 0, 0, nullptr);
    code = IQUEST(kQuCode);
  }
  // The control bank goes in every case, so that the unit can be declared
  // again by a later dump or load.
  fzendo(lun, "T");
  IQUEST(kQuCode) = code;
  return code;
}

namespace {

// Read one structure from lun into fresh space at the low end of division
// 2 and check it whole (tree, root size, accept). 0 with entry and the
// words taken (nwbk) when sound; else the fzin code or -3, with the words
// given back and the structure before untouched.
int read_checked(int lun, bool (*accept)(int32_t entry), int32_t& entry, int32_t& nwbk) {
  fzfile(lun, 0, "IOR");
  entry = 0;
  int nuh = 0;
  // Where the structure may land: the words division 2 gives up at its low
  // end. A damaged segment table could send banks into division 1 or the
  // system division, or claim another length than was read.
  const int32_t sta2 = mzcc.lqsta[2], sta1 = mzcc.lqsta[1], end1 = mzcc.lqend[1],
                sta20 = mzcc.lqsta[20], end20 = mzcc.lqend[20];
  const int32_t gc2 = mzcc.ngarbu[2] + mzcc.ngarba[2];
  fzin(lun, 2, entry, 2, ".", nuh, nullptr);
  const int32_t code = IQUEST(kQuCode);
  nwbk = IQUEST(kQuFzNwbk);
  // The control bank goes in every case, so that the unit can be declared
  // again by a later dump or load.
  fzendi(lun, "T");
  if (code != 0) return code;
  const bool elsewhere = mzcc.lqsta[1] != sta1 || mzcc.lqend[1] != end1 ||
                         mzcc.lqsta[20] != sta20 || mzcc.lqend[20] != end20;
  const bool collected = mzcc.ngarbu[2] + mzcc.ngarba[2] != gc2;
  if (!collected) nwbk = sta2 - mzcc.lqsta[2];  // the words really taken
  if (entry == 0 || elsewhere || nwbk <= 0 || IQ(entry + kBkNd) < kRootWords ||
      !is_tree(entry, mzcc.lqsta[2], nwbk) || (accept != nullptr && !accept(entry))) {
    // Banks read into the wrong place, without an entry, or not a sound
    // root structure of this program: give back what division 2 took (the
    // other divisions' words stay unused).
    if (nwbk > 0) drop_area(mzcc.lqsta[2], mzcc.lqsta[2] + nwbk);
    mzgarb(2, 0);
    IQUEST(kQuCode) = -3;
    return -3;
  }
  return 0;
}

}  // namespace

int fzload(int lun, std::string_view version, double* coest, int& check, char* filever,
           bool (*accept)(int32_t entry)) {
  check = 0;
  int32_t entry = 0, nwbk = 0;
  const int code = read_checked(lun, accept, entry, nwbk);
  if (code != 0) return code;
  // Drop the old banks (division 2 grows downward: they lie above the new
  // structure), hang the new root on the root link and collect.
  drop_area(mzcc.lqsta[2] + nwbk, mzcc.lqend[2]);
  LQ(1) = entry;
  LQ(entry + kBkUp) = 0;
  LQ(entry + kBkOrig) = 1;
  mzgarb(2, 0);
  const int32_t root = LQ(1);
  std::memcpy(filever, &IQ(root + kRootVersion), 8);
  std::memcpy(coest, &IQ(root + kRootCoest), 7 * sizeof(double));
  if (float(Q(root + kRootCheck)) != 100.0f) {
    check = 1;
  } else {
    char mine[8];
    for (int k = 0; k < 8; ++k) mine[k] = k < int(version.size()) ? version[k] : ' ';
    if (std::memcmp(mine, filever, 4) != 0)
      check = 2;
    else if (std::memcmp(mine + 4, filever + 4, 4) != 0)
      check = 3;
  }
  IQUEST(kQuCode) = 0;
  return 0;
}

int fzcheck(int lun, bool (*accept)(int32_t entry)) {
  int32_t entry = 0, nwbk = 0;
  const int code = read_checked(lun, accept, entry, nwbk);
  if (code != 0) return code;
  drop_area(mzcc.lqsta[2], mzcc.lqsta[2] + nwbk);
  mzgarb(2, 0);
  IQUEST(kQuCode) = 0;
  return 0;
}
