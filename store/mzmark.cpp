// Structure marking and I/O characteristics for the exchange files and the
// dumps: mzmark (output mark, bit 26, over a structure, with the word count
// in IQUEST(2) and the address range in zlimit), mziocr (decode a bank's
// I/O characteristic into mzioc) and izbcd (internal character code).
#include "store/mz.h"

#include "store/mzint.h"

namespace {

// The sum is 64 bits wide while the walk runs and is narrowed to 32 bits only when mzmark stores
// it in IQUEST(2).
struct MarkCtx {
  int64_t words;
};

// Callback for mzwalk, also called directly for the head bank. The limits widen to the bank
// address l itself, not to the bank's first or last word, so mzmark must preset zlimit before the
// first visit.
void mark_visit(int32_t l, void* p) {
  auto* c = static_cast<MarkCtx*>(p);
  mzsetbit(IQ(l), kBitMark);
  if (l < zlimit.low) zlimit.low = l;
  if (l > zlimit.high) zlimit.high = l;
  c->words += mzbsize(l);
}

// Bits per count, indexed by the number of groups less one. The continuation widths (b, c) leave
// bits 29 to 31 free for the group count of the next word: with two groups, 2 * 14 = 28 bits in b,
// and 2 * (3 + 11) = 28 in c.
constexpr int kNbitva[4] = {32, 16, 10, 8};
constexpr int kNbitvb[4] = {29, 14, 9, 7};
constexpr int kNbitvc[7] = {26, 11, 6, 4, 2, 1, 1};

inline int32_t field(uint32_t w, int j, int b) {
  // A 32-bit field is the whole word; shifting 1u by 32 would be undefined.
  if (b >= 32) return int32_t(w);
  return int32_t((w >> (j * b)) & ((1u << b) - 1));
}

struct Pairs {
  int n = 0;
  void add(int32_t t, int32_t c) {
    if (n < 100) {
      mzioc.w[kIoPairs + 2 * n] = t;
      mzioc.w[kIoPairs + 1 + 2 * n] = c;
    }
    ++n;
  }
};

// Counts for g groups from the count words (F selects the continuation
// form); appends the continuation groups. Returns the I/O words used, or -1
// for an invalid characteristic.
int counts(const int32_t* words, int f, const int32_t* types, int g, Pairs& out) {
  // Without groups there is no count word to read, so only the characteristic itself is used.
  if (g < 1) return 1;
  if (g > 4) return -1;
  uint32_t w = uint32_t(words[1]);
  int b = f ? kNbitvb[g - 1] : kNbitva[g - 1];
  for (int j = 0; j < g; ++j) out.add(types[j], field(w, j, b));
  int used = 2;
  if (!f) return used;
  int h = int(w >> 29);
  int k = 2;
  // The top three bits of each word give the number of groups in the next, and zero ends the
  // chain. With h = 2 the types sit in bits 0-5 and the 11-bit counts start at bits 6 and 17. No
  // word past words[15] is read.
  while (h != 0) {
    if (k >= 16) return -1;
    uint32_t c = uint32_t(words[k]);
    int bc = kNbitvc[h - 1];
    for (int j = 0; j < h; ++j) {
      int32_t t = int32_t((c >> (3 * j)) & 7);
      int32_t n = int32_t((c >> (3 * h + j * bc)) & ((1u << bc) - 1));
      out.add(t, n);
    }
    h = int(c >> 29);
    ++k;
    used = k;
  }
  return used;
}

}  // namespace

void mzmark(int ixstor, int32_t head, std::string_view options, int n, const int32_t* ids) {
  if (head == 0) return;
  MzTrace tr("MZMARK");
  if (ixstor != -7 && ((ixstor >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore) mzsdiv(ixstor, -7);
  mzchls(-7, head);
  if (mzcn.w[kCnVerdict] != 0) mzfail("MZMARK", 2, {head});
  // Inverted start values let the first visited bank set both ends. If nothing is visited, low
  // stays at lqstor and high at 0.
  zlimit.low = mzcc.lqstor;
  zlimit.high = 0;
  MarkCtx c{0};
  mzwalk(head, mzopt(options, 'L'), n, ids, mzopt(options, '-'), mark_visit, &c, "MZMARK",
         kBitMark);
  // Option V leaves out this marking and counting of the head bank.
  if (!mzopt(options, 'V')) mark_visit(head, &c);
  IQUEST(2) = int32_t(c.words);
}

void mziocr(const int32_t* words) {
  const int32_t w = words[0];
  // Words 3 and 12 have no reader here; cleared for each decoding.
  mzioc.w[2] = 0;
  mzioc.w[11] = 0;
  Pairs p;
  // A bare type 0 to 7 is a single group with count -1, with no further fields to decode.
  if (w >= 0 && w < 8) {
    p.add(w, -1);
    mzioc.w[kIoGroups2] = mzioc.w[kIoRestart] = 2;
    return;
  }
  const uint32_t iow = (uint32_t(w) >> kFwHigh) & kFwLow;
  const int t1 = iow & 7, f = (iow >> 3) & 1, t2 = (iow >> 4) & 7, cc = (iow >> 7) & 63;
  const int k = (iow >> 13) & 7;
  int list[3];
  int nlist = 0;
  // These three type fields cover the same bits as t2 and cc; the class k decides which reading
  // applies. The list ends at the first zero type.
  for (int j = 0; j < 3; ++j) {
    int t = (iow >> (4 + 3 * j)) & 7;
    if (t == 0) break;
    list[nlist++] = t;
  }
  int result = 1;
  // The restart is a word offset into the pair list, two words per pair, so 2 * p.n taken before
  // an add points at the pair about to be added.
  int restart = -1;  // -1: no restart (= list length)
  auto trailing = [&](int type, int cls) {
    if (type == 7) {
      p.add(7, 0);
    } else {
      p.add(type, cls == 0 ? f - 1 : cls == 1 ? -1 : 0);
    }
  };
  // Discards the pairs gathered so far and leaves one pair (0, -1), so a caller finds a
  // well-formed list beside the -1 code.
  auto invalid = [&]() {
    p = Pairs{};
    p.add(0, -1);
    mzioc.w[kIoGroups2] = 2;
    mzioc.w[kIoRestart] = 2;
    IQUEST(kQuCode) = -1;
  };
  switch (k) {
    case 0:
      // For example, iow = 675 has t1 = 3, f = 0, t2 = 2 and cc = 5, giving the pairs (2, 5) and
      // (3, -1) with the restart at 4.
      if (t2 != 0) p.add(t2, cc);
      if (t1 == 7) restart = 2 * p.n;
      trailing(t1, 0);
      break;
    case 1:
    case 2:
      if (t1 != 0) {
        int used = counts(words, f, list, nlist, p);
        if (used < 0) return invalid();
        result = used;
        if (t1 == 7) restart = 2 * p.n;
        trailing(t1, k);
      } else {
        // Starts at the second type field because t2, the first one, is the trailing type here.
        for (int j = 1; j < 3; ++j) {
          int t = (iow >> (4 + 3 * j)) & 7;
          if (t == 0) break;
          p.add(t, 0);
        }
        if (t2 == 7) restart = 2 * p.n;
        trailing(t2, k);
      }
      break;
    case 3:
      if (t2 != 0) p.add(t2, cc);
      p.add(t1, 0);
      restart = (t2 != 0 && f == 0) ? 2 : 0;
      break;
    case 4:
    case 5: {
      // In class 4 the bit f picks the restart, 2 or 4, so it must not also select the
      // continuation form; in class 5 it does select it.
      int ff = k == 4 ? 0 : f;
      if (t1 != 0) {
        int types[4] = {t1, 0, 0, 0};
        for (int j = 0; j < nlist; ++j) types[1 + j] = list[j];
        int used = counts(words, ff, types, nlist + 1, p);
        if (used < 0) return invalid();
        result = used;
      } else {
        for (int j = 0; j < nlist; ++j) p.add(list[j], 0);
      }
      restart = k == 4 ? 2 * f + 2 : 0;
      break;
    }
    case 6: {
      int used = counts(words, 1, list, nlist, p);
      if (used < 0) return invalid();
      result = used;
      // The low four bits are a pair number here, so 3 restarts at word 6.
      restart = 2 * (iow & 15);
      break;
    }
    default: return invalid();
  }
  mzioc.w[kIoGroups2] = 2 * p.n;
  mzioc.w[kIoRestart] = restart < 0 ? 2 * p.n : restart;
  IQUEST(kQuCode) = result;
}

// The cast keeps characters above 127 from indexing below the table, which build_chars fills.
int izbcd(char c) { return zceta.w[static_cast<unsigned char>(c)]; }
