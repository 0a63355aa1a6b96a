// The table paging file: tboutp, tbinpt, tbput, tbget, tbfile, tbwrit,
// tbread, tbbuff, tbdump. Items (a count word, then the data words) are
// appended in blocks of 10 records of 512 words through two block buffers
// of tbcomm: buffer 2 is the write block (base tbcomm word 10, not yet on
// the file), buffer 1 caches one older block (base word 13) and is written
// back before it is replaced. Blocks up to base word 11 are on the file.
//
// The file is a private temporary file (mkstemp in $TMPDIR or /tmp) that is
// unlinked as soon as it is created: no other run or user file can meet it,
// and it is gone however the run ends.
#include "io/tb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "io/iolang.h"

namespace {

int page_fd = -1;  // descriptor of the paging file, -1 before it is open

bool bit(int32_t l, int j) { return (IQ(l) >> (j - 1)) & 1; }
void setbit(int32_t l, int j) { IQ(l) |= int32_t(1u << (j - 1)); }
void clrbit(int32_t l, int j) { IQ(l) &= ~int32_t(1u << (j - 1)); }

std::string table_name(int32_t l) {
  std::string s(reinterpret_cast<const char*>(&IQ(l + kTabName)), 16);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The TAB bank above a row buffer or key bank (its up link), or 0.
int32_t owner(int32_t lbank) {
  int32_t up = mzbup(lbank);
  return up != 0 && IQ(up + kBkId) == ztext("TAB ") ? up : 0;
}

// Write the write block to the file at its base and start the next one.
int flush_write_block() {
  int32_t st = 0;
  tbput(tbcomm.blk2, tbcomm[kTbWBase], kTbBlock, st);
  tbcomm[kTbFBase] = tbcomm[kTbWBase];
  tbcomm[kTbWBase] += 10;
  return st;
}

// Make block base addressable; returns its words, or nullptr on an I/O
// error. whole: the caller overwrites all of it, so it is not read.
// clear: a written-back buffer 1 is marked unmodified (reads).
int32_t* block(int32_t base, bool whole, int32_t& st) {
  if (base > tbcomm[kTbFBase]) return tbcomm.blk2;
  if (tbcomm[kTbB1Base] != base) {
    if (tbcomm[kTbB1Mod] != 0 && tbcomm[kTbB1Base] >= 0) {
      tbput(tbcomm.blk1, tbcomm[kTbB1Base], kTbBlock, st);
      if (st != 0) return nullptr;
    }
    tbcomm[kTbB1Mod] = 0;
    if (!whole) {
      tbget(tbcomm.blk1, base, kTbBlock, st);
      if (st != 0) {
        tbcomm[kTbB1Base] = -1;
        return nullptr;
      }
    }
    tbcomm[kTbB1Base] = base;
  }
  return tbcomm.blk1;
}

// A paging key holds the block number (block base / 10) in its upper 16
// bits, read unsigned, and the word offset + 1 in its lower 16 bits, so the
// file serves 65536 blocks (335 million words) before new items are refused.
constexpr uint32_t kTbMaxBlocks = 65536;

int32_t make_key(int32_t base, int32_t off) {
  return int32_t((uint32_t(base / 10) << 16) | uint32_t(off + 1));
}

// A stored key's block base and offset; false when the key is invalid.
bool split_key(int32_t key, int32_t& base, int32_t& off) {
  if (key == 0) return false;
  base = int32_t((uint32_t(key) >> 16) * 10);
  off = int32_t(uint32_t(key) & 0xFFFF) - 1;
  return off >= 0 && off < kTbBlock && base <= tbcomm[kTbFBase] + 10;
}

// Room for a new item of n data words at the end of the write block: its
// last word must lie in a block that a key can still name.
bool room_for(int32_t n) {
  const int64_t end = int64_t(tbcomm[kTbWBase] / 10) * kTbBlock + tbcomm[kTbWUsed] + n + 1;
  return end <= int64_t(kTbMaxBlocks) * kTbBlock;
}

}  // namespace

void tbfile() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zoqtabXXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0 && dir != nullptr) {
    path = "/tmp/zoqtabXXXXXX";
    fd = mkstemp(path.data());
  }
  if (fd < 0) return;  // transfers report status 3
  unlink(path.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  page_fd = fd;
  tbcomm[kTbFOpen] = 123456;
}

void tbput(const int32_t* buffer, int32_t base, int32_t count, int32_t& istat) {
  if (tbcomm[kTbFOpen] == 0) tbfile();
  istat = 0;
  const int nrec = (count + kTbRecWords - 1) / kTbRecWords;
  const size_t bytes = size_t(nrec) * kTbRecWords * 4;
  const off_t at = off_t(base) * kTbRecWords * 4;
  if (page_fd < 0 || pwrite(page_fd, buffer, bytes, at) != ssize_t(bytes)) istat = 3;
}

void tbget(int32_t* buffer, int32_t base, int32_t count, int32_t& istat) {
  if (tbcomm[kTbFOpen] == 0) tbfile();
  istat = 0;
  const int nrec = (count + kTbRecWords - 1) / kTbRecWords;
  const size_t bytes = size_t(nrec) * kTbRecWords * 4;
  const off_t at = off_t(base) * kTbRecWords * 4;
  if (page_fd < 0 || pread(page_fd, buffer, bytes, at) != ssize_t(bytes)) istat = 3;
}

void tboutp(int32_t& key, int32_t& count, const int32_t* words, int32_t& istat) {
  istat = 0;
  int32_t base = 0, off = 0, n = count;
  int32_t* blk = nullptr;
  const bool fresh = key == 0;
  if (fresh) {
    if (tbcomm[kTbWUsed] >= kTbBlock) {
      if (flush_write_block() != 0) {
        istat = 3;
        return;
      }
      tbcomm[kTbWUsed] = 0;
    }
    if (!room_for(n)) {
      istat = 3;  // the paging file is full
      return;
    }
    base = tbcomm[kTbWBase];
    off = tbcomm[kTbWUsed];
    key = make_key(base, off);
    blk = tbcomm.blk2;
  } else {
    if (!split_key(key, base, off)) {
      istat = 1;
      return;
    }
    blk = block(base, false, istat);
    if (blk == nullptr) {
      istat = 3;
      return;
    }
    if (blk[off] < n) n = blk[off];
  }
  // count word, then the data words, continuing into following blocks
  int32_t done = -1;
  while (done < n) {
    if (off == kTbBlock) {
      base += 10;
      off = 0;
      if (base > tbcomm[kTbFBase]) {
        if (base > tbcomm[kTbWBase]) {
          if (flush_write_block() != 0) {
            istat = 3;
            return;
          }
        }
        blk = tbcomm.blk2;
      } else {
        blk = block(base, n - done >= kTbBlock, istat);
        if (blk == nullptr) {
          istat = 3;
          return;
        }
      }
    }
    const int32_t take = std::min(kTbBlock - off, n - done);
    if (done < 0) {
      blk[off] = n;
      if (take > 1) std::memcpy(blk + off + 1, words, size_t(take - 1) * 4);
    } else {
      std::memcpy(blk + off, words + done, size_t(take) * 4);
    }
    if (blk == tbcomm.blk1) tbcomm[kTbB1Mod] = 1;
    off += take;
    done += take;
    if (fresh && blk == tbcomm.blk2) tbcomm[kTbWUsed] = off;
  }
  if (n != count) istat = -1;
  count = n;
}

void tbinpt(int32_t key, int32_t& count, int32_t* words, int32_t& istat) {
  istat = 0;
  int32_t base = 0, off = 0;
  if (!split_key(key, base, off)) {
    istat = 1;
    return;
  }
  const int32_t* blk = block(base, false, istat);
  if (blk == nullptr) {
    istat = 3;
    return;
  }
  const int32_t stored = blk[off];
  const int32_t n = std::min(stored, count);
  int32_t done = 0;
  ++off;
  while (done < n) {
    if (off == kTbBlock) {
      base += 10;
      off = 0;
      blk = block(base, false, istat);
      if (blk == nullptr) {
        istat = 3;
        return;
      }
    }
    const int32_t take = std::min(kTbBlock - off, n - done);
    std::memcpy(words + done, blk + off, size_t(take) * 4);
    off += take;
    done += take;
  }
  if (stored != count) istat = -1;
  count = n;
}

void tbwrit(int32_t lbank, int32_t lkeys, int index) {
  int32_t key = IQ(lkeys + index);
  int32_t count = IQ(lbank + kBkNd);
  int32_t st = 0;
  tboutp(key, count, &IQ(lbank + 1), st);
  if (st == 0) {
    if (IQ(lkeys + index) == 0) {
      IQ(lkeys + index) = key;
      setbit(lkeys, kTbModified);
    }
    return;
  }
  std::string line = "Writing \"" + table_name(owner(lbank)) + "\",";
  line.resize(std::max<size_t>(line.size(), 33), ' ');
  line += st == 1 ? "Invalid key." : st == 3 ? "Write error." : "Record length error.";
  aafail("TBWRIT", line);
}

void tbread(int32_t lbank, int32_t key) {
  const int32_t nd = IQ(lbank + kBkNd);
  if (key == 0) {
    std::memset(&IQ(lbank + 1), 0, size_t(nd) * 4);
    return;
  }
  int32_t count = nd, st = 0;
  tbinpt(key, count, &IQ(lbank + 1), st);
  if (st == 0) {
    clrbit(lbank, kTbModified);
    return;
  }
  std::string line = "Reading table \"" + table_name(owner(lbank)) + "\",";
  line.resize(std::max<size_t>(line.size(), 34), ' ');
  line += st == 1 ? "Unknown key." : st == 3 ? "Read error." : "Record length error.";
  aafail("TBREAD", line);
}

void tbdump(int32_t ltab) {
  int32_t ok = 0;
  tbchck("TBDUMP", ltab, ok);
  if (!ok || !bit(ltab, kTabHasBuf)) return;
  const int32_t l = ltab;
  const int32_t lkey = LQ(l - kTabBkey);
  for (int32_t b = LQ(l - kTabBuff); b != 0; b = LQ(b)) {
    if (bit(b, kTbModified) && IQ(b + kBkIdn) > 0) {
      tbwrit(b, lkey, IQ(b + kBkIdn));
      clrbit(b, kTbModified);
    }
  }
  if (bit(lkey, kTbModified)) {
    tbwrit(lkey, LQ(l - kTabSkey), IQ(lkey + kBkIdn));
    clrbit(lkey, kTbModified);
  }
  LQ(l - kTabLast) = 0;
  mzdrop(0, LQ(l - kTabBuff), "L");
  mzdrop(0, LQ(l - kTabBkey), "");
  LQ(l - kTabBuff) = 0;
  LQ(l - kTabBkey) = 0;
  clrbit(l, kTabHasBuf);
}

void tbbuff(int nbuf) {
  int32_t l = tbcomm[kTbCur];
  if (bit(l, kTabHasBuf)) {
    int have = 0;
    for (int32_t b = LQ(l - kTabBuff); b != 0; b = LQ(b)) ++have;
    if (have < nbuf) tbdump(l);
    if (bit(l, kTabHasBuf)) return;
  }
  const int nrow = IQ(l + kTabNrow);
  const int width = IQ(l + kTabWidth);
  if (nrow > kTbMaxRows) {
    aafail("TBBUFF", "Table \"" + table_name(l) + "\" has more than 64000 rows per segment.");
    return;
  }
  int32_t lkey = 0;
  mzbook(2, lkey, l, -kTabBkey, "BKEY", nrow, 0, nrow, 2, 0);
  IQ(lkey + kBkIdn) = 1;
  l = tbcomm[kTbCur];
  const int32_t k1 = IQ(LQ(l - kTabSkey) + 1);
  if (IQ(l + kTabNseg) > 0 && k1 != 0) tbread(lkey, k1);

  mzneed(2, 0, "");
  int64_t free = IQUEST(11);
  const int64_t need = 2 * int64_t(nrow) * (width + 10);
  if (need >= free) {
    for (tbcomm[kTbWalk] = tbcomm[kTbTabs]; tbcomm[kTbWalk] != 0;
         tbcomm[kTbWalk] = LQ(tbcomm[kTbWalk]))
      if (!bit(tbcomm[kTbWalk], kTabOpen)) tbdump(tbcomm[kTbWalk]);
    // Collect when that helps, then take the free words as they now stand
    // (the excess over NEED plus NEED).
    mzneed(2, int(std::min<int64_t>(need, 2000000000)), "G");
    mzneed(2, 0, "");
    free = IQUEST(11);
  }
  l = tbcomm[kTbCur];
  if (int64_t(nbuf) * (width + 10) > free) {
    aafail("TBBUFF", "Insufficient memory for loading table \"" + table_name(l) + "\".");
    // No key bank without buffers: a later request books a fresh one.
    mzdrop(0, LQ(l - kTabBkey), "");
    LQ(l - kTabBkey) = 0;
    return;
  }
  const int count = free >= need ? nrow : nbuf;
  for (int k = 0; k < count; ++k) {
    int32_t b = 0;
    mzbook(2, b, tbcomm[kTbCur], -kTabBuff, "BUFF", 0, 0, width, 0, 0);
    IQ(b + kBkIdn) = 0;  // holds no row yet
    if (k == 0) LQ(tbcomm[kTbCur] - kTabLast) = b;
  }
  setbit(tbcomm[kTbCur], kTabHasBuf);
}
