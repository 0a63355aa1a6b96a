// Exchange formats "X" (sequential), "D" (direct access), "M" (memory) and
// "A" (alphanumeric, lines written by fza.cpp): the physical-record layer
// (fzorec, fzotrn, fzophr on output; fzirec, fzitrn and the physical readers
// fziphr, fziphd, fziphm, fzipha on input, with the header check fzichh, the
// block dump fzidum and the block-length adoption fziprl), the media (record
// I/O units, byte-stream descriptors, a user routine, a memory buffer) and
// the exchange formatter fzoffx with its data conversion.
//
// Physical record of LREC words, every word with its bytes reversed on the
// medium unless status bit 16 is set:
//   words 1-4  stamp 0x0123CDEF 0x80708070 0x4321ABCD 0x80618061
//   word 5     LREC; bit 32 end-of-file record, bit 31 an end of run or
//              end of file starts here, bit 30 a start of run
//   word 6     number of stamped records before this one (0 when a special
//              record starts in it; 0 always for a user routine or memory)
//              word 7 offset of the first logical
//              record starting here (0 none)   word 8 fast records following
// Logical records (NWRL, LRTYP, data) run on over records; a record needing
// more than the rest of its physical record continues in header-less
// "fast" records. A data structure is one logical record (pilot, header,
// segment table, text, bank table and material together).
//
// Layer state in the control bank, relative to the parameter block (data
// word 3): -7 prepared, -6 fast records due, -5 fast announced, -4 current
// record stamped, -3 words owed, -2 position, -1 data placed; the buffer of
// LREC words follows the block at +8. Input uses the same words: -6 fast
// due, -5 next sequence number, -4 current record stamped, -3 words owed,
// -2 position, -1 buffer valid; data word 44 the padding words of the
// output record, 45 the user routine's flag word, 46 (input) where the
// continuation data of the current stamped block end.
//
// Memory medium: data word 8 is the position of the first word of the
// connected buffer (1, or 0 when none; fzmemb), word 9 its size, word 1 the
// position reached (1-based, in words of that buffer). User routine: word 1
// the routine's slot (fzuser), 0 when none.
#include "exchange/fz.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

Fzhci fzhci;

namespace {

constexpr uint32_t kStamp[4] = {0x0123CDEFu, 0x80708070u, 0x4321ABCDu, 0x80618061u};

// Memory buffers and user routines connected by the caller, by unit.
struct MemBuf {
  int lun;
  int32_t* p;
};
std::vector<MemBuf> g_mem;
std::vector<intptr_t> g_user;

int32_t* membuf(int lun) {
  for (const MemBuf& m : g_mem)
    if (m.lun == lun) return m.p;
  return nullptr;
}

// Call the user routine of a "C" file with the buffer and an action code
// (0 read, 1 write); the request and the answer are in IQUEST.
void call_user(int32_t slot, int32_t* buffer, int32_t code) {
  jumpst(g_user[size_t(slot - 1)]);
  jumpx2(buffer, &code);
}

int32_t& pw(int32_t l, int k) { return IQ(l + IQ(l + kFzParOff) + k); }
int32_t* pbuf(int32_t l) { return &IQ(l + IQ(l + kFzParOff) + kPbBuf); }
int32_t lrecof(int32_t l) { return IQ(l + kFzLrec); }

std::vector<int32_t> g_io;  // one physical record on its way to or from the medium

inline int32_t swap_bytes(int32_t w) { return int32_t(__builtin_bswap32(uint32_t(w))); }

void prepare(int32_t l) {
  int32_t* b = pbuf(l);
  const int32_t lrec = lrecof(l);
  std::memset(b, 0, 4 * size_t(lrec));
  pw(l, kPbFilled) = 0;
  if (pw(l, kPbFastLeft) > 0) {
    pw(l, kPbStamped) = 0;
    pw(l, kPbPos) = 0;
  } else {
    pw(l, kPbStamped) = 1;
    b[kBhLen] = lrec;
    b[kBhSeq] = fzbits(IQ(l), kFzStMedium, 3) <= 3 ? IQ(l + kFzNstamp) : 0;
    b[kBhFirst] = 0;
    pw(l, kPbPos) = kBhWords;
  }
  pw(l, kPbPrepared) = 1;
}

void write_phys(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  ++IQ(l + kFzNphys);
  ++IQ(l + kFzNrec);
  const bool stamped = pw(l, kPbStamped) != 0;
  if (stamped) {
    for (int k = 0; k < 4; ++k) b[k] = int32_t(kStamp[k]);
    b[kBhFast] = pw(l, kPbAnnounce);
    ++IQ(l + kFzNstamp);
    pw(l, kPbFastLeft) = pw(l, kPbAnnounce);
    pw(l, kPbAnnounce) = 0;
  } else {
    --pw(l, kPbFastLeft);
  }
  const int32_t st0 = IQ(l);
  const int format = fzbits(st0, kFzStFormat, 3), access = fzbits(st0, kFzStAccess, 3);
  const int lun = IQ(l + kBkIdn);
  int32_t npad = IQ(l + kFzNpad);
  if (npad < 0 || npad > lrec) npad = 0;
  IQ(l + kFzNpad) = 0;
  int st = 0;
  if (format == 4) {
    fzoasc(lun, b, lrec, stamped ? 0 : 1);
  } else {
    g_io.assign(b, b + lrec);
    if (fzbits(st0, kFzStBit16, 1) == 0)
      for (int32_t k = 0; k < lrec - npad; ++k) g_io[size_t(k)] = swap_bytes(g_io[size_t(k)]);
    if (format == 3) {
      // Memory: the words but the padding go to the caller's buffer.
      int32_t* m = membuf(lun);
      const int32_t at = IQ(l + kFzWord1), n = lrec - npad;
      if (m == nullptr || at < 1 || int64_t(at) - 1 + n > IQ(l + kFzMemSize)) {
        IQUEST(kQuCode) = -2;
        IQUEST(2) = 14;
        IQUEST(8) = IQ(l + kFzMemSize);
        IQUEST(9) = at - 1 + n;
        ztell(14, 1);
        return;
      }
      std::memcpy(m + (at - 1), g_io.data(), 4 * size_t(n));
      IQ(l + kFzWord1) = at + n;
    } else if (access == 3) {
      IQUEST(kQuUsUnit) = lun;
      IQUEST(kQuUsWords) = lrec;
      IQUEST(kQuUsFlag) = IQ(l + kFzUflag);
      IQUEST(kQuUsRec) = format == 2 ? IQ(l + kFzNrec) : 0;
      IQUEST(kQuUsMedium) = fzbits(st0, kFzStMedium, 3) - 4;
      call_user(IQ(l + kFzWord1), g_io.data(), 1);
      st = IQUEST(kQuCode) > 0 ? IQUEST(kQuCode) : 0;
    } else if (access == 2) {
      int32_t s2 = 0;
      cfput(IQ(l + kFzWord1), 0, lrec, g_io.data(), s2);
      st = s2;
    } else if (format == 2) {
      st = fio::dwrite(lun, IQ(l + kFzNrec), {fio::arr(g_io.data(), lrec)});
    } else {
      st = fio::uwrite_bytes(lun, g_io.data(), 4 * lrec);
    }
  }
  IQ(l + kFzUflag) = 0;
  if (st != 0) {
    IQUEST(kQuCode) = 19;
    IQUEST(2) = access == 2 ? (format == 2 ? 22 : 21) : (format == 2 ? 2 : 1);
    IQUEST(3) = st;
    IQUEST(4) = lun;
    IQUEST(5) = access == 2 ? IQ(l + kFzWord1) : 0;
    ztell(19, 1);
  }
  const int64_t w = int64_t(IQ(l + kFzWords)) + lrec;
  IQ(l + kFzWordsM) += int32_t(w / 1000000);
  IQ(l + kFzWords) = int32_t(w % 1000000);
}

void pad_and_write(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  const int32_t p = pw(l, kPbPos);
  const int32_t room = lrec - p;
  if (room >= 2) {
    b[p] = room - 1;
    b[p + 1] = 5;
    IQ(l + kFzNpad) = room - 2;
  } else if (room == 1) {
    b[p] = 0;
  }
  if (room > 0 && pw(l, kPbStamped) && b[kBhFirst] == 0) b[kBhFirst] = p;
  IQ(l + kFzUflag) |= 2;
  write_phys(l);
  prepare(l);
}

// The end-of-file physical record.
void write_eof(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  std::memset(b, 0, 4 * size_t(lrec));
  b[kBhLen] = int32_t(uint32_t(lrec) | 0x80000000u);
  b[kBhSeq] = fzbits(IQ(l), kFzStMedium, 3) <= 3 ? IQ(l + kFzNstamp) : 0;
  b[kBhFirst] = kBhWords;
  b[8] = lrec - 10;
  b[9] = 5;
  IQ(l + kFzNpad) = lrec - 10;
  pw(l, kPbStamped) = 1;
  pw(l, kPbAnnounce) = 0;
  write_phys(l);
  prepare(l);
}

int32_t lout() { return fzfind(fzcx.lun); }

// Words of the logical record being assembled by fzoffx.
std::vector<int32_t> g_lr;

// Conversion problems of the transfer last converted: code (-1 a control
// word of a type above 7 or a negative count, -2 an odd last word of a
// double-precision sector), the word's position in the transfer (from 1)
// and the control word or the sector's count.
struct Problem {
  int32_t code, pos, word;
};
std::vector<Problem> g_prob;

// Input: where each physical record after the first begins in the current
// logical record (words of its data before it), so that a problem can be
// told by the piece of its transfer it stands in.
std::vector<int32_t> g_cuts;
int32_t g_lrw = 0;  // words of the current logical record taken so far

// Count and report the problems of the transfer just converted. Output
// (at < 0): one per transfer. Input: one per piece, at being the place of
// the transfer's first word in its logical record.
void note_problems(int64_t at) {
  if (g_prob.empty()) return;
  const bool in = at >= 0;
  const int lun = in ? fzci.lun : fzcx.lun;
  const int log = in ? fzci.log : fzcx.log;
  const int32_t l = fzfind(lun);
  size_t last_piece = SIZE_MAX;
  for (const Problem& pr : g_prob) {
    if (in) {
      const int64_t x = at + pr.pos - 1;
      const size_t piece = size_t(std::upper_bound(g_cuts.begin(), g_cuts.end(), x) -
                                  g_cuts.begin());
      if (piece == last_piece) continue;
      last_piece = piece;
    }
    if (l != 0) ++IQ(l + kFzNconv);
    if (log > 0)
      fio::write(zunit.w[kZuStore],
                 in ? "(1X/' FZITRX.  LUN=',I4,', Conversion problem: ',           4Z17)"
                    : "(1X/' FZOTRX.  LUN=',I4,', Conversion problem: ',           4Z17)",
                 {lun, pr.code, pr.pos, pr.word});
    if (!in) break;
  }
  g_prob.clear();
}

// Convert in place the data words of a bank (or user header) laid out by
// the decoded characteristic in mzioc: doubles exchange their words, text
// reverses its bytes, undefined words become zero; control and count words
// stay. The same walk serves both directions; problems go to g_prob.
void convert_data(int32_t* d, int32_t nd) {
  g_prob.clear();
  const int end = mzioc.w[kIoGroups2], restart = mzioc.w[kIoRestart];
  int32_t p = 0;
  int s = 0;
  auto conv = [&](int type, int32_t a, int32_t b) {  // words a..b (1-based)
    for (int32_t j = a; j <= b; ++j) {
      int32_t& w = d[j - 1];
      if (type == 4) {
        if (j < b) {
          std::swap(w, d[j]);
          ++j;
        } else {
          w = 0;  // odd last word of a double sector
          g_prob.push_back({-2, j, b - a + 1});
        }
      } else if (type == 5) {
        w = swap_bytes(w);
      } else if (type == 0 || type > 7 || type < 0) {
        w = 0;
      }
    }
  };
  for (int guard = 0; p < nd && guard < (1 << 22); ++guard) {
    int32_t type = 0, count = nd - p;
    if (s < end) {
      type = mzioc.w[kIoPairs + s];
      count = mzioc.w[kIoPairs + 1 + s];
    }
    if (type == 7) {
      ++p;
      const int32_t c = d[p - 1];
      type = c % 16;
      count = c / 16;
      if (type > 7 || count < 0) g_prob.push_back({-1, p, c});
      if (type > 7 || type < 0 || count <= 0) {
        conv(0, p + 1, nd);
        return;
      }
    } else if (count == 0) {
      ++p;
      count = p <= nd ? d[p - 1] : 0;
      if (count < 0) g_prob.push_back({-1, p, count});
      if (count <= 0) {
        conv(0, p + 1, nd);
        return;
      }
    } else if (count < 0) {
      count = nd - p;
    }
    if (count > nd - p) count = nd - p;
    conv(type, p + 1, p + count);
    p += count;
    s += 2;
    if (s >= end) s = restart < end ? restart : end;
  }
}

// Convert one bank's material image (first word at w[0]) in place; returns
// the words of the object, 0 on a damaged image. Its data words are one
// transfer; rec is the place of w[0] in its logical record on input, -1 on
// output.
int32_t convert_object(int32_t* w, int32_t left, int64_t rec) {
  const bool input = rec >= 0;
  const int32_t low = w[0] & kFwLow;
  if (low < kBkLead) {
    const int32_t n = (w[0] >> kFwHigh) & kFwDeadN;
    if (n == 0 || n != low || n > left) return 0;
    if (input)
      for (int32_t k = 1; k < n; ++k) w[k] = 0;
    return n;
  }
  const int32_t nionl = low - 12;
  const int32_t at = nionl + 1;  // the bank address's index in w
  if (at + 9 > left) return 0;
  // Origin and IDN integers, ID text, NL NS ND status bit strings.
  w[at + 4] = swap_bytes(w[at + 4]);
  const int32_t nd = w[at + 7];
  if (nd < 0 || at + 9 + int64_t(nd) > left) return 0;
  mziocr(w);
  convert_data(&w[at + 9], nd);
  note_problems(input ? rec + at + 9 : -1);
  return at + 9 + nd;
}

}  // namespace

void fzorec() {
  const int32_t l = lout();
  if (pw(l, kPbPrepared) == 0) prepare(l);
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  const int t = fzcx.lrtyp;
  if (t > 0 && t != 9) {
    // In memory every logical record begins a physical record of its own.
    if (fzbits(IQ(l), kFzStFormat, 3) == 3 && pw(l, kPbFilled)) pad_and_write(l);
    b = pbuf(l);
    ++IQ(l + kFzNlrec);
    IQ(l + kFzUflag) |= 1;
    int32_t p = pw(l, kPbPos);
    if (pw(l, kPbStamped) && b[kBhFirst] == 0) b[kBhFirst] = p;
    IQ(l + kFzRecNo) = IQ(l + kFzNrec) + 1;
    IQ(l + kFzRecOff) = p;
    b[p] = fzcx.nwrl;
    b[p + 1] = t;
    if (t == 1) {
      b[kBhLen] |= IQUEST(11) <= 0 ? int32_t(0x40000000) : int32_t(0x20000000);
      b[kBhSeq] = 0;
    }
    p += 2;
    pw(l, kPbPos) = p;
    pw(l, kPbFilled) = 1;
    const int32_t over = p + fzcx.nwrl - lrec;
    if (over > 0) {
      int32_t nf = (over + lrec - 1) / lrec;
      const int32_t lastw = over - (nf - 1) * lrec;
      if (lrec - lastw > 11 && fzbits(IQ(l), kFzStS, 1) == 0) --nf;
      pw(l, kPbAnnounce) = nf;
    }
    pw(l, kPbLeft) = fzcx.nwrl;
  } else if (t == 0) {
    // The logical record is complete: close the record when little is left.
    const int32_t room = lrec - pw(l, kPbPos);
    if (pw(l, kPbFilled) && (room < 4 || !pw(l, kPbStamped) || fzbits(IQ(l), kFzStS, 1) != 0))
      pad_and_write(l);
  } else if (t == -1) {
    if (pw(l, kPbFilled)) pad_and_write(l);
  } else if (t == 9) {
    if (pw(l, kPbFilled)) pad_and_write(l);
    write_eof(l);
  } else {
    fzophr();
  }
  fzcx.lrtyp = 0;
}

void fzotrn(const int32_t* words, int n) {
  const int32_t l = lout();
  const int32_t lrec = lrecof(l);
  while (n > 0) {
    int32_t p = pw(l, kPbPos);
    const int32_t m = n < lrec - p ? n : lrec - p;
    std::memcpy(pbuf(l) + p, words, 4 * size_t(m));
    words += m;
    n -= m;
    p += m;
    pw(l, kPbPos) = p;
    pw(l, kPbLeft) -= m;
    pw(l, kPbFilled) = 1;
    if (p == lrec) {
      write_phys(l);
      prepare(l);
    }
  }
}

void fzophr() {
  // System end-of-file marks: sequential formats only; a byte-stream file
  // or a user routine gets none written.
  if (fzcx.format > 1) return;
  const int n = IQUEST(11) > 0 ? IQUEST(11) : 1;
  if (fzcx.access == 0)
    for (int k = 0; k < n; ++k) fio::endfile(fzcx.lun);
  if (fzcx.access == 3) return;
  if (fzcx.log >= 0)
    fio::write(zunit.w[kZuStore], "(' FZOPHR.  LUN=',I4,' Write',I2,' System EOF')", {fzcx.lun, n});
}

void fzoffx(const int32_t* uhead) {
  const int t = fzcx.lrtyp;
  const bool conv = fzcx.dflag != 0;
  if (t < 0) {
    fzcx.lrtyp = t == -1 ? -1 : -2;
    if (t == -1)
      fzorec();
    else
      fzophr();
    return;
  }
  if (t == 1) {
    // Special record: the run word and the header, all integers.
    fzcx.nwrl = 1 + fzcx.nuh;
    fzcx.lrtyp = 1;
    IQUEST(11) = fzcx.pilot[kPiCheck];
    fzorec();
    fzotrn(&fzcx.pilot[kPiCheck], 1);
    if (fzcx.nuh > 0) fzotrn(uhead, fzcx.nuh);
    fzcx.lrtyp = 0;
    fzorec();
    return;
  }
  const int32_t l = lout();
  if (t == 2 || t == 3) {
    g_lr.clear();
    g_lr.insert(g_lr.end(), fzcx.pilot, fzcx.pilot + 10);
    g_lr.insert(g_lr.end(), fzcx.ioch, fzcx.ioch + fzcx.nioch);
    if (fzcx.nuh > 0) {
      const size_t at = g_lr.size();
      g_lr.insert(g_lr.end(), uhead, uhead + fzcx.nuh);
      if (conv) fzxcvh(&g_lr[at], fzcx.nuh, fzcx.ioch, fzcx.nioch, -1);
    }
    if (fzcx.nwseg > 0) {
      for (int k = 0; k < 2 * fzcseg.nseg; ++k)
        g_lr.push_back(conv ? swap_bytes((&fzcseg.name[0][0])[k]) : (&fzcseg.name[0][0])[k]);
      g_lr.insert(g_lr.end(), fzcseg.count, fzcseg.count + fzcseg.nseg);
    }
    if (fzcx.pilot[kPiNwtxt] > 0) {
      const int32_t lt = LQ(l - kFzLnText);
      const int32_t* tx = &IQ(lt + kFzTxt);
      for (int32_t p = 0; p < fzcx.pilot[kPiNwtxt];) {
        const int32_t n = tx[p];
        g_lr.push_back(n);
        for (int32_t k = 1; k <= n && p + k < fzcx.pilot[kPiNwtxt]; ++k)
          g_lr.push_back(conv ? swap_bytes(tx[p + k]) : tx[p + k]);
        p += 1 + n;
      }
    }
    // The bank table only when it is written (not with option N).
    if (fzcx.nwtab > 0) fzxtab(g_lr);
    fzcx.nwrl = int32_t(g_lr.size()) + fzcx.nwbk;
    fzcx.lrtyp = t;
    fzorec();
    fzotrn(g_lr.data(), int(g_lr.size()));
    if (fzcx.nwbk == 0) {
      fzcx.lrtyp = 0;
      fzorec();
    }
    return;
  }
  // Bank material: stretch by stretch, each object converted.
  std::vector<int32_t> tab;
  fzxtab(tab);
  for (size_t k = 0; k + 1 < tab.size(); k += 2) {
    const int32_t a = tab[k], e = tab[k + 1];
    g_lr.assign(&LQ(a), &LQ(a) + (e - a));
    if (conv) {
      for (int32_t p = 0; p < e - a;) {
        const int32_t n = convert_object(&g_lr[size_t(p)], e - a - p, -1);
        if (n == 0) break;
        p += n;
      }
    }
    fzotrn(g_lr.data(), int(g_lr.size()));
  }
  fzcx.lrtyp = 0;
  fzorec();
}

// ------------------------------------------------------------ input layer
namespace {

int32_t lin() { return fzfind(fzci.lun); }

// Reader state beside the layer words: hunting for the start of a logical
// record, words the caller skips, words jumped over by the last read, words
// the medium gave for the last block (fewer than LREC: a short record),
// where the next logical record starts in the block just read (0 none), a
// stamped block that stays in the buffer after its error, and the start
// the direct-access reader was sent back to.
bool g_hunt = false;
int32_t g_skip = 0;
int32_t g_jumped = 0;
int32_t g_got = 0;
int32_t g_start = 0;
bool g_keep = false;
int32_t g_sent = 0;

// Data word 46 of the control bank: where the continuation data of the
// current stamped block end (its first logical record), 0 when the
// logical record being read started in it or it is a fast block.
int32_t& cont_end(int32_t l) { return IQ(l + kFzContEnd); }

inline bool stamp_at(const int32_t* b) {
  for (int k = 0; k < 4; ++k)
    if (uint32_t(b[k]) != kStamp[k]) return false;
  return true;
}

// Raw block blk (1-based) of a record-I/O, byte-stream, user-routine or
// memory medium into g_io. 0, 1 end of data, or an error code.
int fetch(int32_t l, int32_t blk, int32_t lrec) {
  const int32_t st0 = IQ(l);
  const int format = fzbits(st0, kFzStFormat, 3), access = fzbits(st0, kFzStAccess, 3);
  const int lun = IQ(l + kBkIdn);
  g_io.assign(size_t(lrec), 0);
  g_got = lrec;
  if (format == 3) {
    const int32_t* m = membuf(lun);
    const int64_t at = int64_t(IQ(l + kFzMemBuf)) + int64_t(blk - 1) * lrec;  // 1-based
    const int32_t size = IQ(l + kFzMemSize);
    if (m == nullptr || at > size) return 1;
    const int64_t n = size - at + 1 < lrec ? size - at + 1 : lrec;
    std::memcpy(g_io.data(), m + (at - 1), 4 * size_t(n));
    IQ(l + kFzWord1) = int32_t(at + lrec);
  } else if (access == 3) {
    IQUEST(kQuUsUnit) = lun;
    IQUEST(kQuUsWords) = lrec;
    IQUEST(kQuUsFlag) = g_hunt ? 1 : 0;
    IQUEST(kQuUsRec) = format == 2 ? blk : 0;
    IQUEST(kQuUsMedium) = fzbits(st0, kFzStMedium, 3) - 4;
    IQUEST(6) = lrec;
    call_user(IQ(l + kFzWord1), g_io.data(), 0);
    if (IQUEST(kQuCode) < 0) return 1;
    if (IQUEST(kQuCode) > 0) {
      IQUEST(14) = IQUEST(kQuCode);
      return format == 2 ? 515 : 215;
    }
  } else if (access == 2) {
    int32_t st = 0;
    if (format == 2 && blk != IQ(l + kFzNrec) + 1) {
      cfseek(IQ(l + kFzWord1), 0, lrec, blk - 1, st);
      if (st != 0) {
        IQUEST(14) = st;
        return 514;
      }
    }
    int32_t got = lrec;
    cfget(IQ(l + kFzWord1), 0, lrec, got, g_io.data(), st);
    if (st == -1) return 1;
    if (st != 0) {
      IQUEST(14) = st;
      return format == 2 ? 515 : 215;
    }
    if (got >= 0 && got < lrec) g_got = got;
  } else if (format == 2) {
    const int st = fio::dread(lun, blk, {fio::arr(g_io.data(), lrec)});
    if (st == fio::kEof || st == fio::kErrRecord) return 1;
    if (st != 0) {
      IQUEST(14) = st;
      return 515;
    }
  } else {
    int32_t nbytes = 0;
    const int st = fio::uread_bytes(lun, g_io.data(), 4 * lrec, nbytes);
    if (st == fio::kEof) return 1;
    if (st != 0) {
      IQUEST(14) = st;
      return 215;
    }
    if (nbytes < 4 * lrec) g_got = nbytes / 4;
  }
  if (fzbits(st0, kFzStBit16, 1) == 0)
    for (auto& w : g_io) w = swap_bytes(w);
  return 0;
}

// The block just read becomes the current one.
void take_block(int32_t l, int32_t blk, int32_t lrec) {
  std::memcpy(pbuf(l), g_io.data(), 4 * size_t(lrec));
  ++IQ(l + kFzNphys);
  IQ(l + kFzNrec) = blk;
  if (fzci.log > 2) fzidum(pbuf(l), lrec);
}

void as_fast(int32_t l) {
  --pw(l, kPbFastLeft);
  pw(l, kPbStamped) = 0;
  pw(l, kPbPos) = 0;
}

void as_stamped(int32_t l, const int32_t* b) {
  ++IQ(l + kFzNstamp);
  pw(l, kPbFastLeft) = b[kBhFast];
  pw(l, kPbStamped) = 1;
  pw(l, kPbPos) = 8;
}

// Sequence number of a stamped record: 0 or a mismatch code.
int sequence(int32_t l, const int32_t* b, int code) {
  if (!g_hunt && b[kBhSeq] != 0 && pw(l, kPbAnnounce) != 0 && b[kBhSeq] != pw(l, kPbAnnounce)) {
    IQUEST(14) = pw(l, kPbAnnounce);
    IQUEST(15) = b[kBhSeq];
    return code;
  }
  if (b[kBhSeq] != 0) pw(l, kPbAnnounce) = b[kBhSeq] + 1;
  return 0;
}

// A short block (g_got words) with a valid header where a fast one is due:
// 205 it cannot hold the header of its first logical record, 207 that
// record is a special record of 1 to 401 words with a run word >= 0, else
// 206. For 207 the special record is cut to the words read, the rest of
// the block becomes padding, and the block stays in the buffer so that the
// next logical record read is that special record.
int short_block(int32_t l, int32_t* b, int32_t lrec) {
  const int32_t n = g_got, x = b[kBhFirst];
  IQUEST(14) = lrec;
  IQUEST(15) = n;
  if (x < 8 || x + 2 > n) return 205;
  const int32_t nwrl = b[x];
  if (b[x + 1] != 1 || nwrl < 1 || nwrl > 401 || x + 3 > n || b[x + 2] < 0) return 206;
  b[x] = nwrl < n - x - 2 ? nwrl : n - x - 2;
  const int32_t q = x + 2 + b[x], room = lrec - q;
  for (int32_t k = q; k < lrec; ++k) b[k] = 0;
  if (room >= 2) {
    b[q] = room - 1;
    b[q + 1] = 5;
  }
  ++IQ(l + kFzNstamp);
  pw(l, kPbFastLeft) = 0;
  pw(l, kPbStamped) = 1;
  pw(l, kPbPos) = x;
  g_keep = true;
  return 207;
}

// Sequential reader of the record-I/O and byte-stream media.
int read_seq(int32_t l) {
  const int32_t lrec = lrecof(l);
  for (;;) {
    const int32_t blk = IQ(l + kFzNrec) + 1;
    const int r = fetch(l, blk, lrec);
    if (r != 0) return r;
    take_block(l, blk, lrec);
    int32_t* b = pbuf(l);
    if (pw(l, kPbFastLeft) > 0) {
      if (stamp_at(b)) {
        fzichh(0, b, 1);
        if (IQUEST(kQuCode) == 1) {
          if (uint32_t(b[kBhLen]) >> 31) return 209;
          return g_got < lrec ? short_block(l, b, lrec) : 208;
        }
      }
      as_fast(l);
      return 0;
    }
    if (g_got < lrec) {
      IQUEST(14) = lrec;
      IQUEST(15) = g_got;
      return 202;
    }
    fzichh(0, b, g_hunt ? -1 : 0);
    if (IQUEST(kQuCode) == 1) {
      if (g_hunt) continue;
      return 201;
    }
    if (IQUEST(kQuCode) == 3) {
      IQUEST(14) = lrec;
      IQUEST(15) = fzhci.length;
      return 202;
    }
    if (const int c = sequence(l, b, 204)) return c;
    as_stamped(l, b);
    return 0;
  }
}

// A jump over fast records landed on a stamped one: read the blocks in
// between one by one; the first stamped one is 508, none 501.
int rescan(int32_t l, int32_t from, int32_t landing) {
  const int32_t lrec = lrecof(l);
  for (int32_t blk = from; blk < landing; ++blk) {
    const int r = fetch(l, blk, lrec);
    if (r != 0) return r == 1 ? 501 : r;
    take_block(l, blk, lrec);
    if (stamp_at(pbuf(l))) {
      fzichh(0, pbuf(l), 1);
      if (IQUEST(kQuCode) == 1) {
        ++IQ(l + kFzNstamp);
        IQUEST(14) = fzhci.offset;
        IQUEST(15) = pbuf(l)[8];
        IQUEST(16) = pbuf(l)[9];
        return 508;
      }
    }
  }
  return 501;
}

// Fast records passed over at once when the caller skips whole blocks.
int32_t jump(int32_t l) {
  const int32_t lrec = lrecof(l);
  const int32_t due = pw(l, kPbFastLeft);
  if (g_skip < lrec || due <= 0) return 0;
  const int32_t r = g_skip / lrec < due ? g_skip / lrec : due;
  pw(l, kPbFastLeft) = due - r;
  g_jumped = r * lrec;
  return r;
}

// Block blk (lrec words, r fast records jumped) read into the buffer, told
// at log level 3 under the reader's format head: 0, or the fault of fetch.
int read_block(int32_t l, int32_t blk, int32_t lrec, int32_t r, const char* head) {
  if (fzci.log > 2) fio::write(zunit.w[kZuStore], head, {blk, lrec, lrec, pw(l, kPbFastLeft), r});
  const int rr = fetch(l, blk, lrec);
  if (rr != 0) return rr;
  take_block(l, blk, lrec);
  return 0;
}

int read_direct(int32_t l) {
  const int32_t lrec = lrecof(l);
  // Sent back (block number negative): the block where the last logical
  // record began, no fast record due and no jump.
  bool back = IQ(l + kFzNrec) < 0;
  if (back) pw(l, kPbFastLeft) = 0;
  const int32_t before = back ? -IQ(l + kFzNrec) - 1 : IQ(l + kFzNrec);
  const int32_t r = back ? 0 : jump(l);
  int32_t blk = before + 1 + r;
  for (;;) {
    const int rr = read_block(l, blk, lrec, r,
                              "(1X/' FZIPHD-  Reading Block #',I7,                        ', "
                              "NW32,NWmach,NRfast,NRskip=',4I6)");
    if (rr != 0) return rr;
    const int32_t* b = pbuf(l);
    if (pw(l, kPbFastLeft) > 0) {
      if (stamp_at(b)) {
        fzichh(0, b, 1);
        if (IQUEST(kQuCode) == 1) {
          if (r > 0) return rescan(l, before + 1, blk);
          ++IQ(l + kFzNstamp);
          IQUEST(14) = fzhci.offset;
          IQUEST(15) = b[8];
          IQUEST(16) = b[9];
          return fzhci.flags == 4 ? 509 : 508;
        }
      }
      as_fast(l);
      return 0;
    }
    fzichh(0, b, g_hunt ? -1 : 0);
    if (IQUEST(kQuCode) == 3) {
      IQUEST(14) = lrec;
      IQUEST(15) = fzhci.length;
      return 502;
    }
    if (IQUEST(kQuCode) == 1) {
      if (g_hunt) {
        ++blk;
        back = false;
        continue;
      }
      if (r > 0) return rescan(l, before + 1, blk);
      return 501;
    }
    if (back) {
      // The record is read again from its start: no sequence check here.
      if (b[kBhSeq] != 0) pw(l, kPbAnnounce) = b[kBhSeq] + 1;
      g_sent = IQ(l + kFzRecOff) != 0 ? IQ(l + kFzRecOff) : b[kBhFirst];
    } else if (const int c = sequence(l, b, 504)) {
      return c;
    }
    as_stamped(l, b);
    return 0;
  }
}

int read_memory(int32_t l) {
  int32_t lrec = lrecof(l);
  const int32_t r = jump(l);
  IQ(l + kFzNphys) += r;
  const int32_t blk = IQ(l + kFzNrec) + 1 + r;
  for (;;) {
    const int rr = read_block(l, blk, lrec, r,
                              "(1X/' FZIPHM-  Reading Block',I7,                          ', "
                              "NW32,NWmach,NRfast,NRskip=',4I6)");
    if (rr != 0) return rr;
    const int32_t* b = pbuf(l);
    if (pw(l, kPbFastLeft) > 0) {
      as_fast(l);
      return 0;
    }
    fzichh(0, b, 0);
    if (IQUEST(kQuCode) == 3) {
      IQUEST(14) = lrec;
      IQUEST(15) = fzhci.length;
      if (blk != 1) return 522;
      fziprl(0);
      if (IQUEST(kQuCode) != 0) return 523;
      lrec = lrecof(l);
      --IQ(l + kFzNphys);
      continue;
    }
    if (IQUEST(kQuCode) == 1) return 521;
    as_stamped(l, b);
    return 0;
  }
}

int read_alpha(int32_t l) {
  const int32_t lrec = lrecof(l);
  for (;;) {
    const int32_t blk = IQ(l + kFzNrec) + 1;
    const int32_t due = g_hunt ? 0 : pw(l, kPbFastLeft);
    const bool pass = due > 0 && g_skip >= lrec;
    if (fzci.log > 2)
      fio::write(zunit.w[kZuStore],
                 "(1X/' FZIPHA-  Reading Block',I7,                          ', "
                 "NW32,NRfast,NRskip=',4I6)",
                 {blk, lrec, due, pass ? 1 : 0});
    int32_t* b = pbuf(l);
    fziasc(IQ(l + kBkIdn), b, lrec, (pass || due == 0) ? 1 : 0);
    if (IQUEST(kQuCode) < 0) return 1;
    if (IQUEST(kQuCode) == 7) return IQUEST(12);
    if (IQUEST(kQuCode) > 0) {
      IQUEST(14) = IQUEST(kQuCode);
      return 309;
    }
    const bool fast = IQUEST(92) == 7;
    ++IQ(l + kFzNphys);
    IQ(l + kFzNrec) = blk;
    if (!fast)
      for (int k = 0; k < 4; ++k) b[k] = int32_t(kStamp[k]);
    if (fzci.log > 2 && !(fast && (pass || due == 0))) fzidum(b, lrec);
    if (due > 0) {
      if (fast) {
        as_fast(l);
        return 0;
      }
      fzichh(0, b, 0);
      if (IQUEST(kQuCode) == 0) {
        ++IQ(l + kFzNstamp);
        IQUEST(14) = fzhci.offset;
        IQUEST(15) = b[8];
        IQUEST(16) = b[9];
        return 308;
      }
      return 307;
    }
    if (fast) {
      if (g_hunt) continue;
      return 303;
    }
    fzichh(0, b, g_hunt ? -1 : 0);
    if (IQUEST(kQuCode) == 3) {
      IQUEST(14) = lrec;
      IQUEST(15) = fzhci.length;
      return 302;
    }
    if (IQUEST(kQuCode) == 1) {
      if (g_hunt) continue;
      return 301;
    }
    if (b[kBhSeq] != 0) pw(l, kPbAnnounce) = b[kBhSeq] + 1;
    as_stamped(l, b);
    return 0;
  }
}

// Read one physical record by the file's format; 0 done, 1 end of data,
// or an error code (the layer then hunts afresh).
int read_phys(int32_t l) {
  g_jumped = 0;
  g_keep = false;
  g_sent = 0;
  int r = 0;
  switch (fzbits(IQ(l), kFzStFormat, 3)) {
    case 2: r = read_direct(l); break;
    case 3: r = read_memory(l); break;
    case 4: r = read_alpha(l); break;
    default: r = read_seq(l); break;
  }
  cont_end(l) = 0;
  if (r != 0) {
    pw(l, kPbFilled) = g_keep ? 1 : 0;
    if (!g_keep) {
      pw(l, kPbFastLeft) = 0;
      pw(l, kPbStamped) = 0;
    }
    g_start = 0;
    return r;
  }
  pw(l, kPbFilled) = 1;
  g_start = pw(l, kPbStamped) ? (g_sent > 0 ? g_sent : pbuf(l)[kBhFirst]) : 0;
  return 0;
}

// After a fault found in a stamped block: the next logical record is the
// first one starting in it (none: the next block is read).
void resume_at_first(int32_t l) {
  const int32_t x = pbuf(l)[kBhFirst];
  cont_end(l) = 0;
  pw(l, kPbLeft) = 0;
  if (pw(l, kPbStamped) && pw(l, kPbFilled) && x >= 8) {
    pw(l, kPbPos) = x;
  } else {
    pw(l, kPbFilled) = 0;
    pw(l, kPbFastLeft) = 0;
    pw(l, kPbStamped) = 0;
  }
}

}  // namespace

void fzichh(int mode, const int32_t* header, int flag) {
  std::memcpy(fzhci.w, header, sizeof fzhci.w);
  const uint32_t w5 = uint32_t(header[4]);
  const int32_t nw = int32_t(w5 & 0x0FFFFFFFu);  // the low 28 bits
  const int flags = int(w5 >> 29);
  const int32_t nw32 = mode == 0 ? fzci.lrec : fzcx.lrec;
  fzhci.flags = flags;
  fzhci.length = nw;
  fzhci.seq = header[5];
  fzhci.offset = header[6];
  fzhci.nfast = header[7];
  bool valid = stamp_at(header) && flags <= 4 && flags != 3 && nw <= 15999999 && header[5] >= 0 &&
               header[6] >= 0 && header[6] <= nw && header[7] >= 0 && header[7] <= 16383;
  if (valid && mode == 0 && int64_t(header[7]) * nw32 > 16000000) valid = false;
  const bool right = mode != 0 || nw == nw32;
  if (flag > 0) {
    IQUEST(kQuCode) = valid && right ? 1 : 0;
    return;
  }
  if (valid) {
    IQUEST(kQuCode) = right ? 0 : 3;
    return;
  }
  IQUEST(kQuCode) = 1;
  const int log = mode == 0 ? fzci.log : fzcx.log;
  if (flag != -1 && log >= -1) {
    fio::write(zunit.w[kZuStore],
               "(1X/' FZIPHx.  LUN=',I4,', Error 201, dump Block Header :' /4X,'Must be:',4Z17    "
               "                                           /4X,'Hex 1-4:',4Z17/8X,'5-8:',4Z17/4X,"
               "'Dec 5-8:',4I17)",
               {mode == 0 ? fzci.lun : fzcx.lun, int32_t(kStamp[0]), int32_t(kStamp[1]),
                int32_t(kStamp[2]), int32_t(kStamp[3]), header[0], header[1], header[2], header[3],
                header[4], header[5], header[6], header[7], nw, header[5], header[6], header[7]});
  }
}

void fzidum(const int32_t* block, int n) {
  const int unit = zunit.w[kZuStore];
  const int32_t l = fzfind(fzci.lun);
  if (l != 0 && IQ(l + kFzLog) < 4 && n > 16) n = 16;
  fio::write(unit, "(1X/' FZIPHx-  Dump first',I6,' words of block:')", {n});
  for (int k = 0; k < n; k += 8) {
    const int m = n - k < 8 ? n - k : 8;
    fio::write(unit, "(7X,I7,8(2X,Z8))", {k + 1, fio::arr(block + k, m)});
  }
}

void fziprl(int mode) {
  const int32_t l = fzfind(fzci.lun);
  const int32_t nw = fzhci.length;
  if (l == 0 || nw > lrecof(l)) {
    IQUEST(kQuCode) = 2;
    return;
  }
  const int32_t* b = fzhci.w;
  const bool sor = b[kBhFirst] == kBhWords && pbuf(l)[9] == 1 && pbuf(l)[10] >= 1;
  if (mode == 0 || (mode == 1 && sor)) {
    IQ(l + kFzLrec) = nw;
    IQ(l + IQ(l + kFzParOff) + kPbLrec) = nw;
    IQ(l + IQ(l + kFzParOff) + kPbNw) = nw;
    fzci.lrec = nw;
    if (fzci.log >= -1)
      fio::write(zunit.w[kZuStore], "(1X/' FZIPHR.  LUN=',I3,', Reset block size to',I6)",
                 {fzci.lun, nw});
    IQUEST(kQuCode) = 0;
    return;
  }
  IQUEST(kQuCode) = 1;
}

void fziphr() { IQUEST(kQuCode) = read_phys(lin()); }
void fziphd() { IQUEST(kQuCode) = read_phys(lin()); }
void fziphm() { IQUEST(kQuCode) = read_phys(lin()); }
void fzipha() { IQUEST(kQuCode) = read_phys(lin()); }

void fzirec(int flag) {
  const int32_t l = lin();
  int npad = 0;
  for (;;) {
    const int32_t lrec = lrecof(l);
    int32_t* b = pbuf(l);
    if (!pw(l, kPbFilled) || pw(l, kPbPos) >= lrec) {
      // Sent back, the block and offset are known: no hunting.
      g_hunt = flag != -1 && IQ(l + kFzNrec) >= 0;
      g_skip = 0;
      const int r = read_phys(l);
      g_hunt = false;
      if (r != 0) {
        IQUEST(kQuCode) = r;
        return;
      }
      b = pbuf(l);
      if (flag != -1) {
        if (g_start == 0) {
          pw(l, kPbPos) = lrec;  // no logical record starts here
          continue;
        }
        pw(l, kPbPos) = g_start;
      }
    }
    const int32_t p = pw(l, kPbPos);
    const int32_t nwrl = b[p];
    if (nwrl == 0 || p + 1 >= lrec) {
      pw(l, kPbPos) = lrec;
      continue;
    }
    const int32_t t = b[p + 1];
    // Behind the end of a logical record a fast block holds only padding.
    if (!pw(l, kPbStamped) && t != 5 && t != 6) {
      resume_at_first(l);
      IQUEST(kQuCode) = 227;
      return;
    }
    if (t < 1 || t > 6) {
      IQUEST(kQuCode) = 225;
      return;
    }
    if (nwrl < 0 || nwrl > 16000000) {
      IQUEST(kQuCode) = 226;
      return;
    }
    if (t == 5 || t == 6) {
      if (p + 1 + nwrl > lrec) {
        IQUEST(kQuCode) = 228;
        return;
      }
      if (++npad > 4) {
        IQUEST(kQuCode) = 229;
        return;
      }
      pw(l, kPbPos) = lrec;
      continue;
    }
    fzci.nwrl = nwrl;
    fzci.lrtyp = t;
    IQ(l + kFzRecNo) = IQ(l + kFzNrec);
    IQ(l + kFzRecOff) = p;
    pw(l, kPbPos) = p + 2;
    pw(l, kPbLeft) = nwrl;
    cont_end(l) = 0;
    g_lrw = 0;
    g_cuts.clear();
    ++IQ(l + kFzNlrec);
    IQUEST(kQuCode) = 0;
    return;
  }
}

void fzitrn(int32_t* words, int n) {
  const int32_t l = lin();
  IQUEST(kQuCode) = 0;
  while (n > 0) {
    const int32_t lrec = lrecof(l);
    const int32_t end = cont_end(l) > 0 ? cont_end(l) : lrec;
    if (pw(l, kPbPos) >= end) {
      if (end < lrec) {
        // The rest of the block belongs to the next logical record.
        resume_at_first(l);
        IQUEST(kQuCode) = 221;
        return;
      }
      g_skip = words == nullptr ? n : 0;
      const int r = read_phys(l);
      g_skip = 0;
      if (r != 0) {
        IQUEST(kQuCode) = r;
        return;
      }
      // Blocks jumped over whole hold only words being skipped.
      n -= g_jumped;
      pw(l, kPbLeft) -= g_jumped;
      g_lrw += g_jumped;
      g_cuts.push_back(g_lrw);
      // In a stamped block the continuation ends where its first logical
      // record starts (word 7; none: at the block's end).
      if (pw(l, kPbStamped)) {
        const int32_t x = pbuf(l)[kBhFirst];
        if (x == 8 && pw(l, kPbLeft) > 0) {
          resume_at_first(l);
          IQUEST(kQuCode) = 224;
          return;
        }
        cont_end(l) = x == 0 ? lrec : x;
      }
      if (n <= 0) break;
      continue;
    }
    const int32_t p = pw(l, kPbPos);
    const int32_t m = n < end - p ? n : end - p;
    if (words != nullptr) {
      std::memcpy(words, pbuf(l) + p, 4 * size_t(m));
      words += m;
    }
    n -= m;
    pw(l, kPbPos) = p + m;
    pw(l, kPbLeft) -= m;
    g_lrw += m;
  }
  // A logical record ending in a stamped block of its own continuation must
  // end where the block says the next one starts.
  if (pw(l, kPbLeft) == 0 && cont_end(l) > 0 && pw(l, kPbPos) != cont_end(l)) {
    resume_at_first(l);
    IQUEST(kQuCode) = 222;
  }
}

void fzxback() {
  const int32_t l = lin();
  IQ(l + kFzNrec) = -IQ(l + kFzRecNo);
  pw(l, kPbFilled) = 0;
  pw(l, kPbLeft) = 0;
  pw(l, kPbStamped) = 0;
  pw(l, kPbFastLeft) = 0;
  cont_end(l) = 0;
}

void fzxcuts(std::vector<int32_t>& cuts) { g_cuts.swap(cuts); }

void fzmemb(int lun, int32_t* buffer, int32_t size) {
  const int32_t l = fzfind(lun);
  if (l == 0 || fzbits(IQ(l), kFzStFormat, 3) != 3 || size < 0) {
    IQUEST(kQuCode) = 1;
    return;
  }
  bool found = false;
  for (MemBuf& m : g_mem)
    if (m.lun == lun) {
      m.p = buffer;
      found = true;
    }
  if (!found) g_mem.push_back({lun, buffer});
  IQ(l + kFzMemBuf) = buffer != nullptr ? 1 : 0;
  IQ(l + kFzMemSize) = buffer != nullptr ? size : 0;
  IQ(l + kFzWord1) = IQ(l + kFzMemBuf);
  IQUEST(kQuCode) = 0;
}

void fzuser(int lun, FzRoutine routine) {
  const int32_t l = fzfind(lun);
  if (l == 0 || fzbits(IQ(l), kFzStAccess, 3) != 3) {
    IQUEST(kQuCode) = 1;
    return;
  }
  if (routine == nullptr) {
    IQ(l + kFzWord1) = 0;
  } else {
    g_user.push_back(jumpad(reinterpret_cast<KRoutine>(routine)));
    IQ(l + kFzWord1) = int32_t(g_user.size());
  }
  IQUEST(kQuCode) = 0;
}

// Convert back the material image just read into the store (in place).
int fzxcvi(int32_t first, int32_t n, int32_t rec) {
  for (int32_t p = 0; p < n;) {
    const int32_t k = convert_object(&LQ(first + p), n - p, int64_t(rec) + p);
    if (k == 0) return 251;
    p += k;
  }
  return 0;
}

// Convert words of a user header by its characteristic (as fzoffx).
void fzxcvh(int32_t* words, int n, const int32_t* ioch, int nioch, int32_t rec) {
  int32_t io[17];
  std::memcpy(io, ioch, 4 * size_t(nioch));
  io[0] = ioch[0] >= 0 && ioch[0] <= 7 ? ioch[0] : int32_t(uint32_t(ioch[0]) << 16 | 12);
  mziocr(io);
  convert_data(words, n);
  note_problems(rec);
}

int32_t fzxswp(int32_t w) { return swap_bytes(w); }

int32_t fzxmem(int32_t nwrl, int32_t lrec, bool sopt) {
  const int64_t used = 8 + 2 + int64_t(nwrl);
  auto pad = [](int64_t room) { return room < 2 ? room : 2; };
  if (used <= lrec) return int32_t(used + pad(lrec - used));
  const int64_t over = used - lrec;
  int64_t nf = (over + lrec - 1) / lrec;
  const int64_t lastw = over - (nf - 1) * lrec;
  int64_t total = 0;
  if (lrec - lastw > 11 && !sopt) {
    --nf;
    total = lrec + nf * lrec + 8 + lastw + pad(lrec - 8 - lastw);
  } else {
    total = lrec + (nf - 1) * lrec + lastw + pad(lrec - lastw);
  }
  return total > INT32_MAX ? INT32_MAX : int32_t(total);
}
