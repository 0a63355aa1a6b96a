// Exchange formats "X" (sequential) and "D" (direct access) on record-I/O
// units: the physical-record
// layer (fzorec, fzotrn, fzophr on output; fziphr, fzirec, fzitrn on input)
// and the exchange formatter fzoffx with its data conversion.
//
// Physical record of LREC words, one unformatted record each, every word
// with its bytes reversed on the medium unless status bit 16 is set:
//   words 1-4  stamp 0x0123CDEF 0x80708070 0x4321ABCD 0x80618061
//   word 5     LREC; bit 32 end-of-file record, bit 31 an end of run or
//              end of file starts here, bit 30 a start of run
//   word 6     number of stamped records before this one (0 when a special
//              record starts in it)   word 7 offset of the first logical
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
// -2 position, -1 buffer valid.
#include "exchange/fz.h"

#include <cstring>
#include <vector>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

namespace {

constexpr uint32_t kStamp[4] = {0x0123CDEFu, 0x80708070u, 0x4321ABCDu, 0x80618061u};

int32_t& pw(int32_t l, int k) { return IQ(l + IQ(l + 3) + k); }
int32_t* pbuf(int32_t l) { return &IQ(l + IQ(l + 3) + 8); }
int32_t lrecof(int32_t l) { return IQ(l + 5); }

std::vector<int32_t> g_io;  // one physical record on its way to or from the medium

inline int32_t swap_bytes(int32_t w) { return int32_t(__builtin_bswap32(uint32_t(w))); }

void prepare(int32_t l) {
  int32_t* b = pbuf(l);
  const int32_t lrec = lrecof(l);
  std::memset(b, 0, 4 * size_t(lrec));
  pw(l, -1) = 0;
  if (pw(l, -6) > 0) {
    pw(l, -4) = 0;
    pw(l, -2) = 0;
  } else {
    pw(l, -4) = 1;
    b[4] = lrec;
    b[5] = IQ(l + 23);
    b[6] = 0;
    pw(l, -2) = 8;
  }
  pw(l, -7) = 1;
}

void write_phys(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  ++IQ(l + 22);
  ++IQ(l + 33);
  if (pw(l, -4)) {
    for (int k = 0; k < 4; ++k) b[k] = int32_t(kStamp[k]);
    b[7] = pw(l, -5);
    ++IQ(l + 23);
    pw(l, -6) = pw(l, -5);
    pw(l, -5) = 0;
  } else {
    --pw(l, -6);
  }
  g_io.assign(b, b + lrec);
  if (fzbits(IQ(l), 16, 1) == 0)
    for (auto& w : g_io) w = swap_bytes(w);
  const bool direct = fzbits(IQ(l), 4, 3) == 2;
  const int st = direct ? fio::dwrite(IQ(l - 5), IQ(l + 33), {fio::arr(g_io.data(), lrec)})
                        : fio::uwrite_bytes(IQ(l - 5), g_io.data(), 4 * lrec);
  if (st != 0) {
    IQUEST(1) = 19;
    IQUEST(2) = direct ? 2 : 1;
    IQUEST(3) = st;
    IQUEST(4) = IQ(l - 5);
    IQUEST(5) = 0;
    ztell(19, 1);
  }
  const int64_t w = int64_t(IQ(l + 20)) + lrec;
  IQ(l + 19) += int32_t(w / 1000000);
  IQ(l + 20) = int32_t(w % 1000000);
}

void pad_and_write(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  const int32_t p = pw(l, -2);
  const int32_t room = lrec - p;
  if (room >= 2) {
    b[p] = room - 1;
    b[p + 1] = 5;
  } else if (room == 1) {
    b[p] = 0;
  }
  if (room > 0 && pw(l, -4) && b[6] == 0) b[6] = p;
  write_phys(l);
  prepare(l);
}

// The end-of-file physical record.
void write_eof(int32_t l) {
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  std::memset(b, 0, 4 * size_t(lrec));
  b[4] = int32_t(uint32_t(lrec) | 0x80000000u);
  b[5] = IQ(l + 23);
  b[6] = 8;
  b[8] = lrec - 10;
  b[9] = 5;
  pw(l, -4) = 1;
  pw(l, -5) = 0;
  write_phys(l);
  prepare(l);
}

int32_t lout() { return fzfind(fzcx.lun); }

// Words of the logical record being assembled by fzoffx.
std::vector<int32_t> g_lr;

// Convert in place the data words of a bank (or user header) laid out by
// the decoded characteristic in mzioc: doubles exchange their words, text
// reverses its bytes, undefined words become zero; control and count words
// stay. The same walk serves both directions.
void convert_data(int32_t* d, int32_t nd) {
  const int end = mzioc.w[9], restart = mzioc.w[10];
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
      type = mzioc.w[12 + s];
      count = mzioc.w[13 + s];
    }
    if (type == 7) {
      ++p;
      const int32_t c = d[p - 1];
      type = c % 16;
      count = c / 16;
      if (type > 7 || type < 0 || count < 0 || count == 0) {
        conv(0, p + 1, nd);
        return;
      }
    } else if (count == 0) {
      ++p;
      count = p <= nd ? d[p - 1] : 0;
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
// the words of the object, 0 on a damaged image.
int32_t convert_object(int32_t* w, int32_t left, bool input) {
  const int32_t low = w[0] & 0xFFFF;
  if (low < 12) {
    const int32_t n = (w[0] >> 16) & 0xFF;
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
  return at + 9 + nd;
}

}  // namespace

void fzorec() {
  const int32_t l = lout();
  if (pw(l, -7) == 0) prepare(l);
  const int32_t lrec = lrecof(l);
  int32_t* b = pbuf(l);
  const int t = fzcx.lrtyp;
  if (t > 0 && t != 9) {
    ++IQ(l + 21);
    int32_t p = pw(l, -2);
    if (pw(l, -4) && b[6] == 0) b[6] = p;
    IQ(l + 31) = IQ(l + 33) + 1;
    IQ(l + 32) = p;
    b[p] = fzcx.nwrl;
    b[p + 1] = t;
    if (t == 1) {
      b[4] |= IQUEST(11) <= 0 ? int32_t(0x40000000) : int32_t(0x20000000);
      b[5] = 0;
    }
    p += 2;
    pw(l, -2) = p;
    pw(l, -1) = 1;
    const int32_t over = p + fzcx.nwrl - lrec;
    if (over > 0) {
      int32_t nf = (over + lrec - 1) / lrec;
      const int32_t lastw = over - (nf - 1) * lrec;
      if (lrec - lastw > 11 && fzbits(IQ(l), 15, 1) == 0) --nf;
      pw(l, -5) = nf;
    }
    pw(l, -3) = fzcx.nwrl;
  } else if (t == 0) {
    // The logical record is complete: close the record when little is left.
    const int32_t room = lrec - pw(l, -2);
    if (pw(l, -1) && (room < 4 || !pw(l, -4) || fzbits(IQ(l), 15, 1) != 0)) pad_and_write(l);
  } else if (t == -1) {
    if (pw(l, -1)) pad_and_write(l);
  } else if (t == 9) {
    if (pw(l, -1)) pad_and_write(l);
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
    int32_t p = pw(l, -2);
    const int32_t m = n < lrec - p ? n : lrec - p;
    std::memcpy(pbuf(l) + p, words, 4 * size_t(m));
    words += m;
    n -= m;
    p += m;
    pw(l, -2) = p;
    pw(l, -3) -= m;
    pw(l, -1) = 1;
    if (p == lrec) {
      write_phys(l);
      prepare(l);
    }
  }
}

void fzophr() {
  // System end-of-file marks of a sequential file (none for direct access).
  if (fzcx.format == 2) return;
  const int n = IQUEST(11) > 0 ? IQUEST(11) : 1;
  for (int k = 0; k < n; ++k) fio::endfile(fzcx.lun);
  if (fzcx.log >= 0)
    fio::write(zunit.w[1], "(' FZOPHR.  LUN=',I4,' Write',I2,' System EOF')", {fzcx.lun, n});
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
    IQUEST(11) = fzcx.pilot[0];
    fzorec();
    fzotrn(&fzcx.pilot[0], 1);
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
      if (conv) fzxcvh(&g_lr[at], fzcx.nuh, fzcx.ioch, fzcx.nioch);
    }
    if (fzcx.nwseg > 0) {
      for (int k = 0; k < 2 * fzcseg.nseg; ++k)
        g_lr.push_back(conv ? swap_bytes((&fzcseg.name[0][0])[k]) : (&fzcseg.name[0][0])[k]);
      g_lr.insert(g_lr.end(), fzcseg.count, fzcseg.count + fzcseg.nseg);
    }
    if (fzcx.pilot[4] > 0) {
      const int32_t lt = LQ(l - 2);
      const int32_t* tx = &IQ(lt + 5);
      for (int32_t p = 0; p < fzcx.pilot[4];) {
        const int32_t n = tx[p];
        g_lr.push_back(n);
        for (int32_t k = 1; k <= n && p + k < fzcx.pilot[4]; ++k)
          g_lr.push_back(conv ? swap_bytes(tx[p + k]) : tx[p + k]);
        p += 1 + n;
      }
    }
    fzxtab(g_lr);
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
        const int32_t n = convert_object(&g_lr[size_t(p)], e - a - p, false);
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

// Read one physical record; 0 done, 1 end of file, or an error code.
int read_phys(int32_t l) {
  const int32_t lrec = lrecof(l);
  g_io.resize(size_t(lrec));
  if (fzbits(IQ(l), 4, 3) == 2) {
    // Direct access: the block after the last one read; none is the end.
    const int st = fio::dread(IQ(l - 5), IQ(l + 33) + 1, {fio::arr(g_io.data(), lrec)});
    if (st == fio::kEof || st == fio::kErrRecord) return 1;
    if (st != 0) return 215;
  } else {
    int32_t nbytes = 0;
    const int st = fio::uread_bytes(IQ(l - 5), g_io.data(), 4 * lrec, nbytes);
    if (st == fio::kEof) return 1;
    if (st != 0) return 215;
    if (nbytes != 4 * lrec) return 202;
  }
  if (fzbits(IQ(l), 16, 1) == 0)
    for (auto& w : g_io) w = swap_bytes(w);
  std::memcpy(pbuf(l), g_io.data(), 4 * size_t(lrec));
  ++IQ(l + 22);
  ++IQ(l + 33);
  const int32_t* b = pbuf(l);
  bool stamped = true;
  for (int k = 0; k < 4; ++k) stamped = stamped && uint32_t(b[k]) == kStamp[k];
  auto valid = [&]() {
    const uint32_t w5 = uint32_t(b[4]);
    const uint32_t flags = w5 >> 29, nw = w5 & 0x1FFFFFFFu;
    return stamped && flags != 3 && w5 < 0xA0000000u && nw <= 15999999u && b[5] >= 0 &&
           b[6] >= 0 && uint32_t(b[6]) <= nw && b[7] >= 0 && b[7] <= 16383 &&
           int64_t(b[7]) * lrec <= 16000000;
  };
  if (pw(l, -6) > 0) {
    if (valid()) return uint32_t(b[4]) >> 31 ? 209 : 208;
    --pw(l, -6);
    pw(l, -4) = 0;
    pw(l, -2) = 0;
  } else {
    if (!valid()) return 201;
    if (int32_t(uint32_t(b[4]) & 0x1FFFFFFFu) != lrec) return 202;
    if (b[5] != 0 && pw(l, -5) != 0 && b[5] != pw(l, -5)) return 204;
    // A record in which a special record starts carries 0: no check follows.
    pw(l, -5) = b[5] != 0 ? b[5] + 1 : 0;
    ++IQ(l + 23);
    pw(l, -6) = b[7];
    pw(l, -4) = 1;
    pw(l, -2) = 8;
  }
  pw(l, -1) = 1;
  return 0;
}

}  // namespace

void fziphr() {
  const int32_t l = lin();
  IQUEST(1) = read_phys(l);
}

void fzirec(int flag) {
  const int32_t l = lin();
  const int32_t lrec = lrecof(l);
  int npad = 0;
  for (;;) {
    int32_t* b = pbuf(l);
    if (!pw(l, -1) || pw(l, -2) >= lrec || (pw(l, -4) == 0 && flag != -1)) {
      const int r = read_phys(l);
      if (r != 0) {
        IQUEST(1) = r;
        return;
      }
      b = pbuf(l);
      if (flag != -1) {
        if (!pw(l, -4) || b[6] == 0) {
          pw(l, -2) = lrec;  // no logical record starts here
          continue;
        }
        pw(l, -2) = b[6];
      }
    }
    const int32_t p = pw(l, -2);
    const int32_t nwrl = b[p];
    if (nwrl == 0 || p + 1 >= lrec) {
      pw(l, -2) = lrec;
      continue;
    }
    const int32_t t = b[p + 1];
    if (t < 1 || t > 6) {
      IQUEST(1) = 225;
      return;
    }
    if (nwrl < 0 || nwrl > 16000000) {
      IQUEST(1) = 226;
      return;
    }
    if (t == 5 || t == 6) {
      if (p + 1 + nwrl > lrec) {
        IQUEST(1) = 228;
        return;
      }
      if (++npad > 4) {
        IQUEST(1) = 229;
        return;
      }
      pw(l, -2) = lrec;
      continue;
    }
    fzci.nwrl = nwrl;
    fzci.lrtyp = t;
    IQ(l + 31) = IQ(l + 33);
    IQ(l + 32) = p;
    pw(l, -2) = p + 2;
    pw(l, -3) = nwrl;
    ++IQ(l + 21);
    IQUEST(1) = 0;
    return;
  }
}

void fzitrn(int32_t* words, int n) {
  const int32_t l = lin();
  const int32_t lrec = lrecof(l);
  IQUEST(1) = 0;
  while (n > 0) {
    if (pw(l, -2) >= lrec) {
      const int r = read_phys(l);
      if (r != 0) {
        IQUEST(1) = r;
        return;
      }
    }
    const int32_t p = pw(l, -2);
    const int32_t m = n < lrec - p ? n : lrec - p;
    if (words != nullptr) {
      std::memcpy(words, pbuf(l) + p, 4 * size_t(m));
      words += m;
    }
    n -= m;
    pw(l, -2) = p + m;
    pw(l, -3) -= m;
  }
  // A completed record in a fast record leaves nothing behind it.
  if (pw(l, -3) == 0 && pw(l, -4) == 0) pw(l, -2) = lrec;
}

// Convert back the material image just read into the store (in place).
int fzxcvi(int32_t first, int32_t n) {
  for (int32_t p = 0; p < n;) {
    const int32_t k = convert_object(&LQ(first + p), n - p, true);
    if (k == 0) return 251;
    p += k;
  }
  return 0;
}

// Convert back words of a user header by its characteristic (as fzoffx).
void fzxcvh(int32_t* words, int n, const int32_t* ioch, int nioch) {
  int32_t io[17];
  std::memcpy(io, ioch, 4 * size_t(nioch));
  io[0] = ioch[0] >= 0 && ioch[0] <= 7 ? ioch[0] : int32_t(uint32_t(ioch[0]) << 16 | 12);
  mziocr(io);
  convert_data(words, n);
}

int32_t fzxswp(int32_t w) { return swap_bytes(w); }
