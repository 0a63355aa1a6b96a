// Store dump and load of the whole data structure below the root bank
// (store link 1): fzdump stamps the root bank and writes it with its
// dependants as one data structure; fzload reads such a file back.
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

#include "store/mz.h"

namespace {

constexpr int kRootWords = 18;

void version_words(std::string_view version, int32_t* w) {
  char text[8];
  for (int k = 0; k < 8; ++k) text[k] = k < int(version.size()) ? version[k] : ' ';
  std::memcpy(w, text, 8);
}

}  // namespace

int fzdump(int lun, std::string_view version, const double* coest) {
  const int32_t root = LQ(1);
  if (root == 0 || IQ(root - 1) < kRootWords) return -2;
  Q(root + 2) = 100.0f;
  version_words(version, &IQ(root + 3));
  std::memcpy(&IQ(root + 5), coest, 7 * sizeof(double));
  fzfile(lun, 0, "IOR");
  fzout(lun, 2, root, 1, ".", 2, 0, nullptr);
  if (IQUEST(1) != 0) return IQUEST(1);
  fzendo(lun, "T");
  IQUEST(1) = 0;
  return 0;
}

int fzload(int lun, std::string_view version, double* coest, int& check, char* filever) {
  check = 0;
  fzfile(lun, 0, "IOR");
  int32_t entry = 0;
  int nuh = 0;
  fzin(lun, 2, entry, 2, ".", nuh, nullptr);
  int code = IQUEST(1);
  const int32_t nwbk = IQUEST(14);
  // The control bank goes in every case, so that the unit can be declared
  // again by a later dump or load.
  const int32_t quest1 = code;
  fzendi(lun, "T");
  if (quest1 != 0 || entry == 0) {
    IQUEST(1) = quest1 != 0 ? quest1 : -3;
    return IQUEST(1);
  }
  if (IQ(entry - 1) < kRootWords) {
    // Not a root bank of this program: give the words back by dropping it.
    mzdrop(0, entry, "L");
    mzgarb(2, 0);
    IQUEST(1) = -3;
    return -3;
  }
  // Drop the old banks (division 2 grows downward: they lie above the new
  // structure), hang the new root on the root link and collect.
  const int32_t end = mzcc.lqend[2];
  int32_t p = mzcc.lqsta[2] + nwbk;
  while (p < end) {
    const int32_t w = LQ(p);
    const int32_t low = w & 0xFFFF;
    if (low < 12) {
      const int32_t n = (w >> 16) & 0xFF;
      if (n == 0) break;
      p += n;
      continue;
    }
    const int32_t l = p + low - 11;
    IQ(l) |= int32_t(1u << 24);
    p = l + IQ(l - 1) + 9;
  }
  LQ(1) = entry;
  LQ(entry + 1) = 0;
  LQ(entry + 2) = 1;
  mzgarb(2, 0);
  const int32_t root = LQ(1);
  std::memcpy(filever, &IQ(root + 3), 8);
  std::memcpy(coest, &IQ(root + 5), 7 * sizeof(double));
  if (float(Q(root + 2)) != 100.0f) {
    check = 1;
  } else {
    char mine[8];
    for (int k = 0; k < 8; ++k) mine[k] = k < int(version.size()) ? version[k] : ' ';
    if (std::memcmp(mine, filever, 4) != 0)
      check = 2;
    else if (std::memcmp(mine + 4, filever + 4, 4) != 0)
      check = 3;
  }
  code = 0;
  IQUEST(1) = 0;
  return code;
}
