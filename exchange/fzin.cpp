// Reading a data structure: fzin (next data structure or special event of
// a native exchange file), fziffn (pilot hunt, bank table, bank material),
// fzimtb (memory at the free end of the target divisions), fzirel (link
// relocation and checks), fzilin (chaining banks read without a table) and
// fzidia (return codes and messages).
//
// A data structure is read into fresh space: the words are taken at the
// growing end of each target division, formatted first as one live filler
// bank, and filled from the file. Only when every record was read, every
// bank is well formed and every link points at a bank of the structure (or
// outside it, where it becomes 0) is the structure linked in; any fault
// gives the words back, and the store is as it was before the call.
#include "exchange/fz.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

// Reader statuses.
constexpr int kDone = 0, kSysEof = -1, kSpecial = -2, kBeyond = -3;
constexpr int kEofIn = 1, kSpecialIn = 2, kNoSpace = 3, kBadCall = 4, kBadData = 5, kBadConstr = 6,
              kReadErr = 7, kEmergency = 8;

constexpr int32_t kMaxRecord = 65536;  // words of the largest record read

// Last record read: g_buf[0] NWRL, g_buf[1] LRTYP, data from g_buf[2].
std::vector<int32_t> g_buf;
int32_t g_uh = 0;    // index of the user header in g_buf, 0 none
int32_t g_nuhf = 0;  // header words found

// Bank table read and the relocation entries (LA, LE, NREL).
std::vector<int32_t> g_tab;
std::vector<int32_t> g_rel;

// Memory table: one entry per segment of the file.
struct Seg {
  int div;       // target division, 0 skipped
  int32_t size;  // words of the segment
  int32_t sta;   // new first word
};
Seg g_seg[20];
int g_nseg = 0;

// Occupation list: words taken per division (given back on failure).
struct Occ {
  int div;
  int32_t words;
};
Occ g_occ[3];
int g_nocc = 0;

int32_t lfzi() { return fzfind(fzci.lun); }

void set_error(int state, int code, std::initializer_list<int32_t> detail = {}) {
  fzci.state = state;
  fzci.code = code;
  int k = 14;
  for (int32_t v : detail) IQUEST(k++) = v;
  fzci.ndet = k - 14;
}

// Read one logical record. 0 read, kSysEof, or an error status set.
int read_record() {
  if (int32_t(g_buf.size()) < kMaxRecord + 2) g_buf.resize(size_t(kMaxRecord) + 2);
  int32_t nbytes = 0;
  const int st = fio::uread_bytes(fzci.lun, g_buf.data(), int32_t(4 * g_buf.size()), nbytes);
  if (st == fio::kEof) return kSysEof;
  if (st != 0 || nbytes < 8 || nbytes % 4 != 0 || nbytes > int32_t(4 * g_buf.size()) ||
      g_buf[0] < 0 || int64_t(g_buf[0]) + 2 != nbytes / 4) {
    set_error(kReadErr, 151, {st != 0 ? st : fio::kErrRecord});
    return kReadErr;
  }
  ++fzci.nlrec;
  fzci.words += int64_t(g_buf[0]) + 3;
  fzci.nwrl = g_buf[0];
  fzci.lrtyp = g_buf[1];
  return 0;
}

// Save the special record just read (run word and header, at most 78
// words) for the next call.
void save_special() {
  const int32_t l = lfzi();
  int32_t n = fzci.nwrl < 78 ? fzci.nwrl : 78;
  IQ(l + kFzUhv) = n;
  for (int32_t k = 0; k < n; ++k) IQ(l + kFzUhv + 1 + k) = g_buf[2 + k];
  IQ(l + kFzPend) = 2;
}

// Next record inside a data structure: skips padding; a special record is
// kept for the next call. Returns false with the status set.
bool next_inside(int bad_code) {
  for (;;) {
    const int r = read_record();
    if (r == kSysEof) {
      set_error(kEofIn, 0);
      return false;
    }
    if (r != 0) return false;
    const int t = fzci.lrtyp;
    if (t == 5 || t == 6) continue;
    if (t == 1) {
      save_special();
      set_error(kSpecialIn, 0);
      return false;
    }
    if (t == 9) {
      set_error(kEmergency, 137);
      return false;
    }
    if (bad_code == 133 ? (t != 7 && t != 8) : t != 4) {
      set_error(kBadData, bad_code, {t});
      return false;
    }
    return true;
  }
}

void count_in(int32_t l) {
  const int64_t w = int64_t(IQ(l + kFzWords)) + fzci.words;
  IQ(l + kFzWordsM) += int32_t(w / 1000000);
  IQ(l + kFzWords) = int32_t(w % 1000000);
  IQ(l + kFzNlrec) += fzci.nlrec;
  fzci.words = 0;
  fzci.nlrec = 0;
}

void give_back() {
  for (int k = 0; k < g_nocc; ++k) {
    const int d = g_occ[k].div;
    if (mzcc.mode[d] == 1)
      mzcc.lqsta[d] += g_occ[k].words;
    else
      mzcc.lqend[d] -= g_occ[k].words;
  }
  g_nocc = 0;
}

// Walk of the words [p, end): a bank, free space, or a fault.
struct Item {
  int32_t next, bank;
  bool bad;
};

Item item_at(int32_t p, int32_t end) {
  const int32_t w = LQ(p);
  const int32_t low = w & kFwLow;
  if (low >= kBkLead) {
    const int32_t l = p + low - (kBkLead - 1);
    if (int64_t(l) + kBkTail > end) return {end, 0, true};
    const int32_t nd = IQ(l + kBkNd), nl = IQ(l + kBkNl), ns = IQ(l + kBkNs);
    const int32_t nio = (IQ(l) >> (kBitNio - 1)) & kNioMask;
    if (nd < 0 || nl < 0 || ns < 0 || ns > nl || nio + nl + kBkLead != low ||
        int64_t(l) + nd + kBkTail > end)
      return {end, 0, true};
    return {l + nd + kBkTail, l, false};
  }
  const int32_t n = (w >> kFwHigh) & kFwDeadN;
  if (n == 0 || n != low || p + n > end) return {end, 0, true};
  return {p + n, 0, false};
}

int32_t relocate(int32_t v) {
  if (v == 0) return 0;
  // Entries are in increasing LA order within a segment; search all.
  const int n = int(g_rel.size() / 3);
  int lo = 0, hi = n - 1, found = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (g_rel[3 * mid] <= v) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found >= 0 && v < g_rel[3 * found + 1]) return v + g_rel[3 * found + 2];
  return 0;
}

// The user header of n10 words at w: none kept yet (g_uh, g_nuhf), its I/O
// characteristic into the control bank l. The characteristic's number of
// words; 0 when there is no header or the characteristic is not well formed.
int start_header(int32_t l, const int32_t* w, int32_t n10) {
  g_uh = 0;
  g_nuhf = 0;
  IQ(l + kFzUhv) = 0;
  if (n10 <= 0) return 0;
  const int32_t ioch = w[0];
  int n = fzbits(ioch, 7, 5);
  if (n == 0) {
    if (ioch < 0 || ioch > 7) return 0;
    n = 1;
  } else if (fzbits(ioch, 12, 5) != n - 1 || n > n10) {
    return 0;
  }
  IQ(l + kFzUhv) = n;
  for (int k = 0; k < n; ++k) IQ(l + kFzUhv + 1 + k) = w[k];
  return n;
}

// The pilot words of the record just read (type t) into fzci: false, with
// the status set, when they are not those of a pilot.
bool take_pilot_words(int32_t l, int t) {
  if (fzci.nwrl < 10) {
    set_error(kBadConstr, 142, {fzci.nwrl > 0 ? g_buf[2] : 0, 0x4640E400});
    return false;
  }
  std::memcpy(fzci.pilot, &g_buf[2], sizeof fzci.pilot);
  if (fzci.log > 2) {
    fio::write(
        zunit.w[kZuStore],
        "(' FZIFFN-  hunt for pilot, seen LR #',I7,                 ' with NWRL/LRTYP=',I7,I3)",
        {IQ(l + kFzNlrec) + fzci.nlrec, fzci.nwrl, t});
  }
  if (fzci.pilot[kPiCheck] != 0x4640E400) {
    set_error(kBadConstr, 142, {fzci.pilot[kPiCheck], 0x4640E400});
    return false;
  }
  fzci.nwseg = fzci.pilot[kPiNwseg];
  fzci.nwtab = fzci.pilot[kPiNwtab];
  fzci.nwbk = fzci.pilot[kPiNwbk];
  fzci.lentry = fzci.pilot[kPiLentry];
  const int32_t nwtxt = fzci.pilot[kPiNwtxt];
  const int32_t n10 = fzci.pilot[kPiNuh];
  if (n10 < 0 || n10 > 416 || nwtxt < 0 || fzci.nwtab < 0 || fzci.nwbk < 0 || fzci.nwtab % 2 != 0 ||
      10 + n10 > fzci.nwrl) {
    set_error(kBadConstr, 143, {n10});
    return false;
  }
  return true;
}

// The user header at g_buf[pos]: its characteristic into the control bank,
// the rest left where the caller finds it (g_uh, g_nuhf); pos moves past it.
bool take_header(int32_t l, int32_t& pos) {
  const int32_t n10 = fzci.pilot[kPiNuh];
  const int n = start_header(l, g_buf.data() + pos, n10);
  if (n10 <= 0) return true;
  if (n == 0) {
    set_error(kBadConstr, 143, {g_buf[pos]});
    return false;
  }
  g_uh = pos + n;
  g_nuhf = n10 - n;
  pos += n10;
  return true;
}

// The segment table at g_buf[pos], kept in the control bank when the
// structure has a bank table; pos moves past it.
bool take_segments(int32_t l, int32_t& pos) {
  if (fzci.nwseg < 0 || fzci.nwseg > 60 || fzci.nwseg % 3 != 0 ||
      pos - 2 + fzci.nwseg > fzci.nwrl) {
    set_error(kBadConstr, 144, {fzci.nwseg});
    return false;
  }
  IQ(l + kFzSeg) = 0;
  if (fzci.nwtab > 0) {
    IQ(l + kFzSeg) = fzci.nwseg;
    for (int k = 0; k < fzci.nwseg; ++k) IQ(l + kFzSeg + 1 + k) = g_buf[pos + k];
  }
  pos += fzci.nwseg;
  return true;
}

// The nwtxt words of text at g_buf[pos], or in the record that follows
// when the pilot is used up (left words remain in the record), into the
// file's text bank when it has one; pos and left move past them.
bool take_text(int32_t nwtxt, int32_t& pos, int32_t& left) {
  if (left == 0) {
    // The text stands in a continuation record; keep the header first.
    if (g_uh != 0) {
      std::vector<int32_t> keep(g_buf.begin() + g_uh, g_buf.begin() + g_uh + g_nuhf);
      if (!next_inside(131)) return false;
      // Header words go where the caller finds them (behind the record).
      const int32_t at = fzci.nwrl + 2;
      std::copy(keep.begin(), keep.end(), g_buf.begin() + at);
      g_uh = at;
    } else if (!next_inside(131)) {
      return false;
    }
    pos = 2;
    left = fzci.nwrl;
  }
  if (left < nwtxt) {
    set_error(kBadConstr, 145, {nwtxt, left});
    return false;
  }
  const int32_t lt = LQ(lfzi() - kFzLnText);
  if (lt != 0) {
    IQ(lt + kFzTxtLen) = 0;
    const int32_t room = IQ(lt + kBkNd) - (kFzTxt - 1);
    int32_t ltt = lt;
    if (nwtxt > room) mzpush(0, ltt, 0, nwtxt - room, "I");
    for (int k = 0; k < nwtxt; ++k) IQ(ltt + kFzTxt + k) = g_buf[pos + k];
    IQ(ltt + kFzTxtLen) = nwtxt;
  }
  pos += nwtxt;
  left -= nwtxt;
  return true;
}

// The pilot of type t just read: pilot words, user header, segment table,
// text and, when it fits, the bank table (the control bank keeps them).
void take_pilot(int t) {
  int32_t l = lfzi();
  if (!take_pilot_words(l, t)) return;
  int32_t pos = 2 + 10;
  if (!take_header(l, pos) || !take_segments(l, pos)) return;
  int32_t left = fzci.nwrl + 2 - pos;
  IQ(l + kFzTab) = 0;
  const int32_t nwtxt = fzci.pilot[kPiNwtxt];
  if (nwtxt > 0 && !take_text(nwtxt, pos, left)) return;
  if (left != 0) {
    if (left != fzci.nwtab || fzci.nwtab > 40) {
      set_error(kBadConstr, 146, {left, fzci.nwtab});
      return;
    }
    l = lfzi();  // the text bank's push may have moved the control bank
    IQ(l + kFzTab) = left;
    for (int k = 0; k < left; ++k) IQ(l + kFzTab + 1 + k) = g_buf[pos + k];
  }
  fzci.state = kDone;
}

// Hunt for the next pilot (native file): up to a special record or the
// pilot of a structure the read level and option E take.
void hunt_native() {
  for (;;) {
    const int r = read_record();
    if (r == kSysEof) {
      fzci.state = kSysEof;
      return;
    }
    if (r != 0) return;
    const int t = fzci.lrtyp;
    if (t < 1 || t > 9) {
      set_error(kBadConstr, 141, {t});
      return;
    }
    if (t >= 4) continue;
    if (t == 1) {
      fzci.state = kSpecial;
      return;
    }
    fzci.activity = 2;
    fzci.event = 3 - t;
    ++IQ(lfzi() + kFzNpilot);
    if (fzci.level > 0 || (fzci.opte && fzci.event == 0)) continue;
    take_pilot(t);
    return;
  }
}

// The rest of the bank table, from the records that follow the pilot.
void table_native() {
  int32_t have = int32_t(g_tab.size());
  while (have < fzci.nwtab) {
    if (!next_inside(132)) return;
    if (have + fzci.nwrl > fzci.nwtab) {
      set_error(kBadData, 147, {fzci.nwtab, have + fzci.nwrl - fzci.nwtab});
      return;
    }
    g_tab.insert(g_tab.end(), g_buf.begin() + 2, g_buf.begin() + 2 + fzci.nwrl);
    have += fzci.nwrl;
  }
}

// Bank material, segment by segment, into the words fzimtb took.
void material_native() {
  int last = 0;
  for (int s = 0; s < g_nseg; ++s) {
    int32_t room = g_seg[s].size;
    int32_t at = g_seg[s].sta;
    while (room > 0) {
      if (!next_inside(133)) return;
      last = fzci.lrtyp;
      if (fzci.nwrl > room) {
        set_error(g_seg[s].div != 0 ? kBadData : kBadData, g_seg[s].div != 0 ? 135 : 134,
                  {s + 1, g_seg[s].size, fzci.nwrl - room});
        return;
      }
      if (g_seg[s].div != 0) std::memcpy(&LQ(at), &g_buf[2], 4 * size_t(fzci.nwrl));
      at += fzci.nwrl;
      room -= fzci.nwrl;
      if (last == 8 && (room > 0 || s + 1 < g_nseg)) {
        set_error(kBadData, 136, {s + 1, room});
        return;
      }
    }
  }
  if (last != 8) set_error(kBadData, 136, {last});
}

}  // namespace

void fziffn(int mode) {
  if (mode == 1)
    hunt_native();
  else if (mode == 2)
    table_native();
  else
    material_native();
}

namespace {

// The data-structure record of an exchange file, and where its pieces lie.
std::vector<int32_t> g_x;
size_t g_xtab = 0, g_xmat = 0;

// The reader's state belongs to one file at a time (g_owner): the pilot
// words in fzci and, for the exchange formats, the structure's record in
// g_x. When another file is read, a structure that S left pending on the
// owner is put aside here and taken back when that file is read again.
struct Pending {
  int lun;
  std::vector<int32_t> x, cuts;
  size_t xtab, xmat;
  int32_t pilot[kPiWords], event, nwseg, nwrl, lrtyp;
};
std::vector<Pending> g_held;
int g_owner = 0;

// A pilot is the file's last record read: A or D may still ask for its data.
bool pending_on(int lun) {
  const int32_t l = fzfind(lun);
  const int32_t last = l != 0 ? IQ(l + kFzLrtyp) : 0;
  return last >= 2 && last <= 4;
}

std::vector<Pending>::iterator held_of(int lun) {
  return std::find_if(g_held.begin(), g_held.end(),
                      [lun](const Pending& p) { return p.lun == lun; });
}

// Make the reader's state that of unit lun.
void own(int lun) {
  if (g_owner == lun) return;
  if (g_owner != 0 && pending_on(g_owner)) {
    auto it = held_of(g_owner);
    if (it == g_held.end()) it = g_held.insert(g_held.end(), Pending{});
    Pending& p = *it;
    p.lun = g_owner;
    p.x.swap(g_x);
    fzxcuts(p.cuts);
    p.xtab = g_xtab;
    p.xmat = g_xmat;
    std::memcpy(p.pilot, fzci.pilot, sizeof p.pilot);
    p.event = fzci.event;
    p.nwseg = fzci.nwseg;
    p.nwrl = fzci.nwrl;
    p.lrtyp = fzci.lrtyp;
  }
  g_owner = lun;
  g_x.clear();
  auto it = held_of(lun);
  if (it == g_held.end()) return;
  g_x.swap(it->x);
  fzxcuts(it->cuts);
  g_xtab = it->xtab;
  g_xmat = it->xmat;
  std::memcpy(fzci.pilot, it->pilot, sizeof fzci.pilot);
  fzci.event = it->event;
  fzci.nwseg = it->nwseg;
  fzci.nwrl = it->nwrl;
  fzci.lrtyp = it->lrtyp;
  g_held.erase(it);
}

// Status of a record-layer error code.
int layer_state(int code) {
  if (code == 1) return kSysEof;
  if (code == 215 || code == 309 || code == 514 || code == 515) return kReadErr;
  if (code == 209 || code == 509) return kEmergency;
  if (code == 240) return kBadCall;
  if (code == 204 || (code >= 205 && code <= 208) || code == 308 || (code >= 310 && code <= 320) ||
      code == 504 || code == 508)
    return kBadData;
  return kBadConstr;
}

// The status of a record-layer fault (IQUEST(1) not 0) set: false when
// there is none.
bool layer_fault() {
  if (IQUEST(kQuCode) == 0) return false;
  set_error(layer_state(IQUEST(kQuCode)), IQUEST(kQuCode));
  return true;
}

// The pending data structure that S passed over on a direct-access file:
// its record is read again from the block where it began. It must still be
// the pilot whose sizes S kept (control-bank words 41-43), else 501.
void reread_pending() {
  int32_t l = lfzi();
  IQ(l + kFzSJump) = 0;
  fzxback();
  fzirec(0);
  if (layer_fault()) return;
  l = lfzi();
  g_x.assign(size_t(fzci.nwrl), 0);
  const int32_t n10w = fzci.nwrl < 10 ? fzci.nwrl : 10;
  fzitrn(g_x.data(), n10w);
  if (IQUEST(kQuCode) == 0 &&
      (fzci.lrtyp < 2 || fzci.lrtyp > 3 || n10w < 10 || g_x[kPiNwtxt] < 0 || g_x[kPiNwseg] < 0 ||
       g_x[kPiNuh] < 0 || g_x[kPiNwtab] != IQ(l + kFzSNwtab) || g_x[kPiNwbk] != IQ(l + kFzSNwbk) ||
       g_x[kPiLentry] != IQ(l + kFzSLentry))) {
    set_error(kBadConstr, 501, {fzci.lrtyp, fzci.nwrl});
    return;
  }
  if (IQUEST(kQuCode) == 0) fzitrn(g_x.data() + 10, fzci.nwrl - 10);
  if (layer_fault()) return;
  g_xtab = size_t(10) + size_t(g_x[kPiNuh]) + size_t(g_x[kPiNwseg]) + size_t(g_x[kPiNwtxt]);
  g_xmat = g_xtab + size_t(g_x[kPiNwtab]);
}

// A user routine or a memory buffer must be connected: false, with the
// status set, when not; a memory buffer is read from its start at every hunt.
bool connected_x(int32_t l) {
  if ((fzci.access == 3 && IQ(l + kFzWord1) == 0) || (fzci.format == 3 && IQ(l + kFzMemBuf) == 0)) {
    set_error(kBadCall, 240);
    return false;
  }
  if (fzci.format == 3) {
    IQ(l + kFzWord1) = IQ(l + kFzMemBuf);
    IQ(l + kFzNrec) = 0;
    for (int k = 1; k <= -kPbPrepared; ++k) IQ(l + IQ(l + kFzParOff) - k) = 0;
  }
  return true;
}

// The special record just announced, its first 2560 words into g_buf like
// a native record read.
void take_special_x() {
  const int32_t n = fzci.nwrl < 2560 ? fzci.nwrl : 2560;
  if (int32_t(g_buf.size()) < kMaxRecord + 2) g_buf.resize(size_t(kMaxRecord) + 2);
  fzitrn(&g_buf[2], n);
  if (fzci.nwrl > n) fzitrn(nullptr, fzci.nwrl - n);
  if (layer_fault()) return;
  g_buf[0] = n;
  g_buf[1] = 1;
  fzci.nwrl = n;
  fzci.state = kSpecial;
}

// What became of the pilot record read by read_pilot_x.
constexpr int kPilotFault = 0, kPilotPassed = 1, kPilotTaken = 2;

// The pilot record of type t into g_x. The pilot words come first: a
// structure passed over is skipped whole, which lets the direct-access and
// memory readers jump its blocks.
int read_pilot_x(int t) {
  g_x.resize(size_t(fzci.nwrl));
  const int32_t n10w = fzci.nwrl < 10 ? fzci.nwrl : 10;
  fzitrn(g_x.data(), n10w);
  if (layer_fault()) return kPilotFault;
  fzci.activity = 2;
  fzci.event = 3 - t;
  const int32_t l = lfzi();
  ++IQ(l + kFzNpilot);
  IQ(l + kFzSJump) = 0;
  const bool pass = fzci.level > 0 || (fzci.opte && fzci.event == 0);
  // With S on a direct-access file only the words up to the text are
  // read; the rest is jumped and read again if A or D asks for it.
  int32_t keep = pass ? 0 : fzci.nwrl - n10w;
  if (!pass && fzci.opts && fzci.format == 2 && n10w == 10 && g_x[kPiNuh] >= 0 &&
      g_x[kPiNwseg] >= 0 && g_x[kPiNwtxt] >= 0) {
    const int64_t head = int64_t(g_x[kPiNuh]) + g_x[kPiNwseg] + g_x[kPiNwtxt];
    if (head < keep) {
      keep = int32_t(head);
      IQ(l + kFzSJump) = 1;
    }
  }
  fzitrn(g_x.data() + n10w, keep);
  if (IQUEST(kQuCode) == 0) fzitrn(nullptr, fzci.nwrl - n10w - keep);
  if (layer_fault()) return kPilotFault;
  return pass ? kPilotPassed : kPilotTaken;
}

// The pilot words of g_x into fzci: false, with the status set, when they
// are not those of a pilot or do not add up to the record's size.
bool take_pilot_words_x() {
  if (fzci.nwrl < 10 || uint32_t(g_x[kPiCheck]) != 0x4640E400u) {
    set_error(kBadConstr, 241, {0, 0, fzci.nwrl > 0 ? g_x[kPiCheck] : 0, 0x4640E400});
    return false;
  }
  std::memcpy(fzci.pilot, g_x.data(), sizeof fzci.pilot);
  const int32_t nwtxt = g_x[kPiNwtxt], nwseg = g_x[kPiNwseg], nwtab = g_x[kPiNwtab];
  const int32_t nwbk = g_x[kPiNwbk], n10 = g_x[kPiNuh];
  if (nwtxt < 0 || nwseg < 0 || nwseg > 60 || nwseg % 3 != 0) {
    set_error(kBadConstr, 243, {nwseg, nwtxt});
    return false;
  }
  if (nwtab < 0 || nwbk < 0 || nwtab % 2 != 0) {
    set_error(kBadConstr, 244, {nwtab, nwbk});
    return false;
  }
  if (n10 < 0 || n10 > 416) {
    set_error(kBadConstr, 245, {n10});
    return false;
  }
  if (int64_t(nwseg) + n10 + nwtxt + nwtab + nwbk + 10 != fzci.nwrl) {
    set_error(kBadData, 255, {fzci.nwrl});
    return false;
  }
  fzci.nwseg = nwseg;
  fzci.nwtab = nwtab;
  fzci.nwbk = nwbk;
  fzci.lentry = g_x[kPiLentry];
  return true;
}

// The n10 user header words at g_x[pos]: the characteristic into the
// control bank l, the rest (converted when the file asks) into g_buf
// where the caller finds it; pos moves past them.
bool take_header_x(int32_t l, int32_t n10, size_t& pos) {
  const int n = start_header(l, g_x.data() + pos, n10);
  if (n10 <= 0) return true;
  if (n == 0) {
    set_error(kBadConstr, 242, {n10, 0, g_x[pos]});
    return false;
  }
  const int32_t nh = n10 - n;
  if (fzci.dflag != 0 && nh > 0) {
    int32_t io[16];
    for (int k = 0; k < n; ++k) io[k] = g_x[pos + size_t(k)];
    fzxcvh(&g_x[pos + size_t(n)], nh, io, n, int32_t(pos) + n);
  }
  if (int32_t(g_buf.size()) < kMaxRecord + 2) g_buf.resize(size_t(kMaxRecord) + 2);
  const int32_t keep = nh < kMaxRecord ? nh : kMaxRecord;
  std::memcpy(&g_buf[2], &g_x[pos + size_t(n)], 4 * size_t(keep));
  g_uh = 2;
  g_nuhf = keep;
  pos += size_t(n10);
  return true;
}

// The pilot in g_x: pilot words, user header and segment table (its names
// converted when the file asks), and where table and material begin.
void take_pilot_x() {
  if (!take_pilot_words_x()) return;
  const int32_t l = lfzi();
  size_t pos = 10;
  if (!take_header_x(l, g_x[kPiNuh], pos)) return;
  const int32_t nwseg = fzci.nwseg;
  IQ(l + kFzSeg) = nwseg;
  const int nseg = nwseg / 3;
  for (int k = 0; k < nwseg; ++k) {
    int32_t w = g_x[pos + size_t(k)];
    if (fzci.dflag != 0 && k < 2 * nseg) w = fzxswp(w);
    IQ(l + kFzSeg + 1 + k) = w;
  }
  pos += size_t(nwseg) + size_t(g_x[kPiNwtxt]);  // no text bank here: the text is passed over
  IQ(l + kFzTab) = 0;
  g_xtab = pos;
  g_xmat = pos + size_t(fzci.nwtab);
  fzci.state = kDone;
}

// Hunt for the next pilot (exchange formats): up to a special record or
// the pilot of a structure the read level and option E take.
void hunt_x() {
  if (!connected_x(lfzi())) return;
  if (fzci.log > 2)
    fio::write(zunit.w[kZuStore], "(' FZIFFX-  Hunt for pilot, options RUN/EVENT =',2I2)",
               {fzci.level, fzci.opte});
  for (;;) {
    fzirec(0);
    if (IQUEST(kQuCode) != 0) {
      const int st = layer_state(IQUEST(kQuCode));
      if (st == kSysEof)
        fzci.state = kSysEof;
      else
        set_error(st, IQUEST(kQuCode));
      return;
    }
    ++fzci.nlrec;
    fzci.words += int64_t(fzci.nwrl) + 3;
    const int t = fzci.lrtyp;
    if (fzci.log > 2)
      fio::write(zunit.w[kZuStore], "(' FZIFFX-  Seen LR #',I7,' with NWRL/LRTYP=',I7,I3)",
                 {IQ(lfzi() + kFzNlrec), fzci.nwrl, t});
    if (t > 3) {
      fzitrn(nullptr, fzci.nwrl);
      continue;
    }
    if (t == 1) {
      take_special_x();
      return;
    }
    const int got = read_pilot_x(t);
    if (got == kPilotPassed) continue;
    if (got == kPilotTaken) take_pilot_x();
    return;
  }
}

// Bank material, segment by segment from g_x, converted when the file asks.
void material_x() {
  size_t at = g_xmat;
  for (int s = 0; s < g_nseg; ++s) {
    const int32_t n = g_seg[s].size;
    if (at + size_t(n) > g_x.size()) {
      set_error(kBadData, 255, {s + 1});
      return;
    }
    if (g_seg[s].div != 0) {
      std::memcpy(&LQ(g_seg[s].sta), &g_x[at], 4 * size_t(n));
      const int r = fzci.dflag != 0 ? fzxcvi(g_seg[s].sta, n, int32_t(at)) : 0;
      if (r != 0) {
        set_error(kBadData, r, {s + 1});
        return;
      }
    }
    at += size_t(n);
  }
  if (at != g_x.size()) set_error(kBadData, 255, {int32_t(g_x.size() - at)});
}

}  // namespace

void fziffx(int mode) {
  if (mode == 1)
    hunt_x();
  else if (mode == 2)
    g_tab.assign(g_x.begin() + long(g_xtab), g_x.begin() + long(g_xtab) + fzci.nwtab);
  else
    material_x();
}

void fzimtb() {
  g_nocc = 0;
  g_nseg = 0;
  const int calldiv = fzci.div;
  const bool sel = fzci.optd != 0;
  const int nfile = fzci.nwseg / 3;
  const int32_t l = lfzi();
  if (!sel) {
    g_seg[0] = {calldiv, fzci.nwbk, 0};
    g_nseg = 1;
  } else {
    if (fzcseg.nseg != nfile) {
      set_error(kBadCall, 15, {fzcseg.nseg, nfile});
      return;
    }
    for (int s = 0; s < nfile; ++s) {
      const int32_t w = fzcseg.select[s];
      int d = 0;
      if (w == 0) {
        d = calldiv;
      } else if (w > 0) {
        d = w & kIxDiv;
        if (((w >> kIxStoreShift) & kIxStoreMask) != mzcb.nstore ||
            !(d == 1 || d == 2 || d == 20)) {
          set_error(kBadCall, 14, {s + 1, w});
          return;
        }
      } else if (w < -7) {
        set_error(kBadCall, 14, {s + 1, w});
        return;
      }
      g_seg[s] = {d, IQ(l + kFzSeg + 1 + 2 * nfile + s), 0};
    }
    g_nseg = nfile;
  }
  // Room per division (1 and 2 share the gap), collecting when short.
  int64_t need[21] = {};
  for (int s = 0; s < g_nseg; ++s)
    if (g_seg[s].div != 0) need[g_seg[s].div] += g_seg[s].size;
  // A store that cannot hold the structure even after a collection is a
  // fault of this call (a damaged word count must not end the run).
  for (int d : {1, 2, 20}) {
    if (need[d] == 0) continue;
    const int64_t want = int64_t(need[d]) + (d == 1 ? need[2] : d == 2 ? need[1] : 0);
    if (want > mzcc.maxsize[d]) {
      set_error(kNoSpace, 21, {d, int32_t(want > INT32_MAX ? INT32_MAX : want)});
      return;
    }
    mzneed(d == 20 ? 24 : d, int32_t(want), "G");
    mzsdiv(d == 20 ? 24 : d, 0);
    if (IQUEST(11) < 0) {
      set_error(kNoSpace, 21, {d, int32_t(want)});
      return;
    }
  }
  if (fzci.log > 2) {
    for (int s = 0; s < g_nseg; ++s) {
      if (g_seg[s].div == 0)
        fio::write(zunit.w[kZuStore], "(' FZIMTB-  skip segment',I3,I9,' WORDS')",
                   {s + 1, g_seg[s].size});
    }
  }
  bool any = false;
  for (int d : {1, 2, 20}) {
    if (need[d] == 0) continue;
    any = true;
    const int32_t n = int32_t(need[d]);
    int32_t base;
    if (mzcc.mode[d] == 1) {
      mzcc.lqsta[d] -= n;
      base = mzcc.lqsta[d];
    } else {
      base = mzcc.lqend[d];
      mzcc.lqend[d] += n;
    }
    g_occ[g_nocc++] = {d, n};
    // One live filler bank keeps the division a valid sequence of banks.
    if (n >= 10) {
      LQ(base) = 12;
      const int32_t lf = base + 1;
      for (int k = 0; k <= 8; ++k) LQ(lf + k) = 0;
      IQ(lf + kBkId) = ztext("FZIN");
      IQ(lf + kBkNd) = n - kBkFixed;
    } else {
      for (int k = 0; k < n; ++k) LQ(base + k) = 0;
      LQ(base) = n + n * (1 << kFwHigh) + (1 << (kBitDropped - 1));
    }
    int32_t at = base;
    for (int s = 0; s < g_nseg; ++s) {
      if (g_seg[s].div != d) continue;
      g_seg[s].sta = at;
      if (fzci.log > 2)
        fio::write(zunit.w[kZuStore],
                   "(' FZIMTB-  read segment',I3,' into division/from/to'      ,I3,2I9)",
                   {s + 1, d, at, at + g_seg[s].size});
      at += g_seg[s].size;
    }
  }
  if (!any) {
    if (fzci.log > 2) fio::write(zunit.w[kZuStore], "(' FZIMTB-  skip all segments')");
    fzci.nwbk = 0;
  }
}

namespace {

// f(bank) for each bank of the segments read, in store order: false at an
// item that is neither a well formed bank nor free space (its first word
// in bad).
template <typename F>
bool each_bank_read(F&& f, int32_t& bad) {
  for (int s = 0; s < g_nseg; ++s) {
    if (g_seg[s].div == 0) continue;
    const int32_t end = g_seg[s].sta + g_seg[s].size;
    int32_t p = g_seg[s].sta;
    while (p < end) {
      Item it = item_at(p, end);
      if (it.bad) {
        bad = p;
        return false;
      }
      if (it.bank != 0) f(it.bank);
      p = it.next;
    }
  }
  return true;
}

}  // namespace

void fzilin() {
  int32_t prev = 0, first = 0, bad = 0;
  const bool whole = each_bank_read(
      [&](int32_t b) {
        for (int32_t k = -IQ(b + kBkNl); k <= kBkOrig; ++k) LQ(b + k) = 0;
        if (prev != 0) {
          LQ(prev) = b;
          LQ(b + kBkOrig) = prev;
        } else {
          first = b;
        }
        prev = b;
      },
      bad);
  if (!whole) {
    mzcn.w[kCnVerdict] = 7;
    IQUEST(kQuCode) = 0;
    fzci.entry = 0;
    return;
  }
  IQUEST(kQuCode) = first;
  fzci.entry = first;
}

void fzirel() {
  if (fzci.nwtab == 0) {
    mzcn.w[kCnVerdict] = 0;
    fzilin();
    if (mzcn.w[kCnVerdict] != 0 || fzci.entry == 0) set_error(kBadData, 34, {0});
    return;
  }
  // Relocation entries from the pairs, segment by segment.
  g_rel.clear();
  size_t pi = 0;
  const size_t npairs = g_tab.size() / 2;
  for (int s = 0; s < g_nseg; ++s) {
    int32_t filled = 0;
    int32_t at = g_seg[s].sta;
    while (filled < g_seg[s].size) {
      if (pi >= npairs) {
        set_error(kBadData, 31, {s + 1});
        return;
      }
      const int32_t la = g_tab[2 * pi], le = g_tab[2 * pi + 1];
      ++pi;
      if (le <= la || int64_t(filled) + (le - la) > g_seg[s].size) {
        set_error(kBadData, 32, {s + 1, la, le});
        return;
      }
      if (g_seg[s].div != 0) {
        g_rel.push_back(la);
        g_rel.push_back(le);
        g_rel.push_back(at - la);
      }
      at += le - la;
      filled += le - la;
    }
  }
  if (pi != npairs) {
    set_error(kBadData, 33, {int32_t(npairs - pi)});
    return;
  }
  // The old stretches must not overlap, else a link could not be placed.
  {
    std::vector<int32_t> idx(g_rel.size() / 3);
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = int32_t(k);
    std::sort(idx.begin(), idx.end(),
              [](int32_t a, int32_t b) { return g_rel[3 * a] < g_rel[3 * b]; });
    std::vector<int32_t> sorted;
    sorted.reserve(g_rel.size());
    for (int32_t k : idx) {
      if (!sorted.empty() && g_rel[3 * k] < sorted[sorted.size() - 2]) {
        set_error(kBadData, 32, {g_rel[3 * k]});
        return;
      }
      sorted.insert(sorted.end(), {g_rel[3 * k], g_rel[3 * k + 1], g_rel[3 * k + 2]});
    }
    g_rel.swap(sorted);
  }
  // Walk the banks read: every bank well formed, its links relocated.
  std::vector<int32_t> banks;
  int32_t bad = 0;
  if (!each_bank_read([&](int32_t b) { banks.push_back(b); }, bad)) {
    set_error(kBadData, 34, {bad});
    return;
  }
  std::sort(banks.begin(), banks.end());
  for (int32_t b : banks) {
    const int32_t nl = IQ(b + kBkNl);
    for (int32_t k = -nl; k <= 2; ++k) LQ(b + k) = relocate(LQ(b + k));
  }
  // A link must name a bank of the structure; an origin a link word of one.
  auto is_bank = [&](int32_t v) { return std::binary_search(banks.begin(), banks.end(), v); };
  auto is_link_word = [&](int32_t v) {
    auto it = std::lower_bound(banks.begin(), banks.end(), v);
    if (it == banks.end()) return false;
    return v >= *it - IQ(*it + kBkNl);
  };
  for (int32_t b : banks) {
    if ((IQ(b) >> (kBitDropped - 1)) & 1) continue;  // dropped banks carry no live links
    const int32_t nl = IQ(b + kBkNl);
    for (int32_t k = -nl; k <= 1; ++k) {
      const int32_t v = LQ(b + k);
      if (v != 0 && !is_bank(v)) {
        set_error(kBadData, 34, {b, k, v});
        return;
      }
    }
    const int32_t o = LQ(b + kBkOrig);
    if (o != 0 && !is_link_word(o)) {
      set_error(kBadData, 34, {b, 2, o});
      return;
    }
  }
  // Whole divisions may come without an entry (0); a given one must land.
  const int32_t e = relocate(fzci.lentry);
  if (fzci.lentry == 0) {
    fzci.entry = 0;
    return;
  }
  if (e == 0 || !is_bank(e)) {
    set_error(kBadData, 34, {fzci.lentry});
    return;
  }
  LQ(e + kBkUp) = 0;
  LQ(e + kBkOrig) = 0;
  fzci.entry = e;
}

void fzidia() {
  const int32_t l = lfzi();
  const int unit = zunit.w[kZuStore];
  const int lun = fzci.lun;
  const int st = fzci.state;
  if (st == kSysEof) {
    ++IQ(l + kFzNsysEof);
    int a = fzci.activity;
    a = a >= 5 ? a + 1 : 5;
    if (fzbits(IQ(l), kFzStNeof, 1) == 0) a = 6;
    if (a > 6) a = 6;
    fzci.activity = a;
    if (fzci.log >= 0)
      fio::write(unit,
                 "(1X/' FZIN.    LUN=',I4,' System EOF #',I4,                ' seen as End-of-',A)",
                 {lun, IQ(l + kFzNsysEof), a == 5 ? "File" : "Data"});
    IQUEST(kQuCode) = a - 1;
    return;
  }
  if (st == kSpecial) {
    const int32_t run = fzci.nwrl > 0 ? g_buf[2] : 0;
    if (run >= 1) {
      ++IQ(l + kFzNsor);
      IQ(l + kFzRun) = run;
      fzci.activity = 1;
      IQUEST(kQuCode) = 1;
      IQUEST(11) = run;
      if (fzci.log >= 0)
        fio::write(unit, "(1X/' FZIN.    LUN=',I4,' Start of Run ',I6)", {lun, run});
      return;
    }
    int a = run == -1 ? 4 : (fzci.activity <= 2 ? 3 : 4);
    fzci.activity = a;
    if (a == 3) {
      ++IQ(l + kFzNeor);
      if (fzci.log >= 0)
        fio::write(unit, "(1X/' FZIN.    LUN=',I4,' End of Run ',I8)", {lun, IQ(l + kFzRun)});
    } else {
      ++IQ(l + kFzNpkgEof);
      if (fzci.log >= 0) fio::write(unit, "(   ' FZIN.    LUN=',I4,' Tarvo EoF')", {lun});
    }
    IQUEST(kQuCode) = a - 1;
    IQUEST(11) = IQ(l + kFzRun);
    return;
  }
  if (st == kBeyond) {
    if (fzci.log >= -2)
      fio::write(unit, "(1X/' FZIDIA.  LUN=',I4,'  Attempt to read beyond E-o-D')", {lun});
    if (fzci.activity == 7) zfatam("FZIDIA - reading beyond EOD");
    fzci.activity = 7;
    IQUEST(kQuCode) = 6;
    return;
  }
  static const char* const kClass[] = {"",         "BAD CALLING",      "NOT ENOUGH SPACE",
                                       "BAD DATA", "BAD CONSTRUCTION", "READ ERROR"};
  int cls = -3;
  switch (st) {
    case kEofIn:
      IQ(l + kFzPend) = 1;
      if (fzci.log >= -2) fio::write(unit, "(1X/' FZIDIA.  LUN=',I4,'  Unexpected EoF')", {lun});
      break;
    case kSpecialIn:
      IQ(l + kFzPend) = 2;
      if (fzci.log >= -2)
        fio::write(unit, "(1X/' FZIDIA.  LUN=',I4,'  Unexpected Start/End-of-Run.')", {lun});
      break;
    case kNoSpace: cls = -2; break;
    case kBadCall: cls = -1; break;
    case kBadData: cls = -3; break;
    case kBadConstr: cls = -4; break;
    case kReadErr: cls = -5; break;
    case kEmergency: cls = -3; break;
    default: break;
  }
  if (st != kBadCall) ++IQ(l + kFzNerr);
  const int32_t prev = IQ(l + kFzCode);
  if (prev < -50) zfatam("FZIDIA - too many consecutive errors.");
  int32_t code = cls;
  if (prev < 0) code = std::min(prev - 1, -6);
  IQUEST(kQuCode) = code;
  IQUEST(3) = IQ(l + kFzNphys);
  IQUEST(11) = cls;
  IQUEST(12) = fzci.code;
  IQUEST(13) = fzci.lrtyp;
  if (fzci.log >= -2) {
    const char* text = st == kEmergency ? "EMERGENCY STOP" : kClass[-cls];
    fio::write(
        unit,
        "(1X/' FZIDIA.  LUN=',I4,1X,A/                               10X,'IQUEST(1/2/3)=',I4,2I8/                                      10X,'IQUEST(11-) = ',3I4,2I9,                                     2Z17)",
        {lun, text, IQUEST(kQuCode), IQ(l + kFzNlrec) + fzci.nlrec, IQUEST(3), IQUEST(11),
         IQUEST(12), IQUEST(13), IQUEST(14), IQUEST(15), IQUEST(16), IQUEST(17)});
  }
}

namespace {

// The caller's user header vector: room for capacity words, the number
// given back in *nuh.
struct UserHeader {
  int capacity;
  int* nuh;
  int32_t* words;
};

// The option letters of a call and the read level they ask for; G and H
// imply F.
void take_options(std::string_view options) {
  fzci.opte = fzci.optr = fzci.opts = fzci.opta = fzci.optt = fzci.optd = 0;
  fzci.optf = fzci.optg = fzci.opth = 0;
  fzci.level = 0;
  for (char ch : options) {
    switch (ch >= 'a' && ch <= 'z' ? ch - 32 : ch) {
      case 'E': fzci.opte = 1; break;
      case 'R':
        fzci.optr = 1;
        fzci.level = std::max(fzci.level, 1);
        break;
      case 'S': fzci.opts = 1; break;
      case 'A': fzci.opta = 1; break;
      case 'T': fzci.optt = 1; break;
      case 'D': fzci.optd = 1; break;
      case 'F': fzci.optf = 1; break;
      case 'G': fzci.optg = 1; break;
      case 'H': fzci.opth = 1; break;
      case '2': fzci.level = std::max(fzci.level, 2); break;
      case '3': fzci.level = std::max(fzci.level, 3); break;
      case '4': fzci.level = std::max(fzci.level, 4); break;
      default: break;
    }
  }
  fzci.optf = fzci.optf | fzci.optg | fzci.opth;
}

// The call's status and counts cleared, for unit lun reading into the
// division of ixdiv (0: division 2).
void reset_call(int lun, int ixdiv) {
  fzci.state = 0;
  fzci.code = 0;
  fzci.ndet = 0;
  fzci.words = 0;
  fzci.nlrec = 0;
  fzci.entry = 0;
  fzci.lun = lun;
  fzci.div = (ixdiv & kIxDiv) == 0 ? 2 : (ixdiv & kIxDiv);
  if (fzci.div == 24) fzci.div = 20;
  g_nocc = 0;
  g_tab.clear();
}

// One step of the file's reader (1 pilot, 2 bank table, 3 bank material).
void read_step(int mode) {
  if (fzci.format != 0)
    fziffx(mode);
  else
    fziffn(mode);
}

// n header words from g_buf[at] to the caller, as many as it has room for.
void deliver(const UserHeader& h, int32_t at, int32_t n) {
  const int m = n < h.capacity ? n : h.capacity;
  if (m > 0 && h.words != nullptr) std::memcpy(h.words, &g_buf[at], 4 * size_t(m));
  *h.nuh = m > 0 ? m : 0;
}

// The structure of the pilot read, into fresh words of the store and, once
// it is whole and its links relocated, linked in by zshunt (jbias < 2) or
// handed back in lsup; lastrec becomes 8. On a fault the status is set.
void read_structure(int32_t& lsup, int jbias, int& lastrec) {
  if (fzci.nwbk == 0) {
    fzci.entry = 0;
    if (jbias >= 2) lsup = 0;
    return;
  }
  if (fzci.log > 2)
    fio::write(zunit.w[kZuStore],
               "(' FZIN-    accept d/s into STORE/def.DIV.=',2I4,          ' need memory for "
               "NWTB/NWBK=',I5,I7)",
               {mzcb.nstore, fzci.div, fzci.nwtab, fzci.nwbk});
  if (fzci.format == 2 && IQ(lfzi() + kFzSJump) != 0) {
    reread_pending();
    if (fzci.state != 0) return;
  }
  fzimtb();
  if (fzci.state != 0 || fzci.nwbk == 0) return;
  int32_t l = lfzi();
  g_tab.assign(&IQ(l + kFzTab + 1), &IQ(l + kFzTab + 1) + IQ(l + kFzTab));
  if (fzci.nwtab > 0) {
    read_step(2);
    if (fzci.state != 0) return;
  }
  read_step(3);
  if (fzci.state != 0) return;
  fzirel();
  if (fzci.state != 0) return;
  if (jbias < 2) {
    zshunt(-7, fzci.entry, lsup, jbias, 1);
  } else {
    lsup = fzci.entry;
  }
  g_nocc = 0;
  l = lfzi();
  ++IQ(l + kFzNfull);
  lastrec = 8;
  if (fzci.log > 2)
    fio::write(zunit.w[kZuStore],
               "(' FZIN-    exit for d/s with NWTB,NWBK,IEVENT=',           2I6,I9,I2)",
               {fzci.nwtab, fzci.nwbk, fzci.event});
}

// Return words of a call that read a structure (or took its pilot, S).
void success() {
  const int32_t l = lfzi();
  IQUEST(kQuCode) = 0;
  IQUEST(kQuFzRec) = IQ(l + kFzRecNo);
  IQUEST(kQuFzOff) = IQ(l + kFzRecOff);
  IQUEST(kQuFzEvent) = fzci.event;
  IQUEST(kQuFzKind) = fzci.pilot[kPiKind];
  IQUEST(kQuFzEntry) = fzci.entry;
  IQUEST(kQuFzNwbk) = fzci.nwbk;
  IQUEST(kQuFzNuh) = IQ(l + kFzUhv);
  for (int k = 0; k < IQ(l + kFzUhv) && k < 16; ++k)
    IQUEST(kQuFzNuh + 1 + k) = IQ(l + kFzUhv + 1 + k);
}

// Options T, A and D (ncont of them given) go on with the pilot the last
// call read (lastrec 2 to 4): T gives its segment table, A and D read its
// structure (D into the divisions selected). True when done.
bool continue_pilot(int ncont, int lun, int32_t& lsup, int jbias, int& lastrec) {
  if (ncont > 1) {
    set_error(kBadCall, 11);
    return false;
  }
  if (fzci.optr) {
    set_error(kBadCall, 14);
    return false;
  }
  if (lastrec < 2 || lastrec > 4) {
    set_error(kBadCall, 12);
    return false;
  }
  const int32_t l = lfzi();
  fzci.nwtab = IQ(l + kFzSNwtab);
  fzci.nwbk = IQ(l + kFzSNwbk);
  fzci.lentry = IQ(l + kFzSLentry);
  fzci.nwseg = IQ(l + kFzSeg) > 0 ? IQ(l + kFzSeg) : fzci.nwseg;
  if (fzci.optt) {
    fzcseg.nseg = fzci.nwseg / 3;
    for (int s = 0; s < fzcseg.nseg; ++s) {
      fzcseg.name[s][0] = IQ(l + kFzSeg + 1 + 2 * s);
      fzcseg.name[s][1] = IQ(l + kFzSeg + 2 + 2 * s);
      fzcseg.count[s] = IQ(l + kFzSeg + 1 + 2 * fzcseg.nseg + s);
      fzcseg.select[s] = 0;
    }
    fzcseg.lunsel = lun;
    IQUEST(kQuCode) = 0;
    return true;
  }
  if (fzci.optd && fzcseg.lunsel != lun) {
    set_error(kBadCall, 13);
    return false;
  }
  read_structure(lsup, jbias, lastrec);
  if (fzci.state != 0) return false;
  success();
  return true;
}

// The next event: a record the last call kept back (a system end of file,
// or a special record whose words the control bank holds), else a hunt.
void next_event() {
  const int32_t l = lfzi();
  const int32_t pend = IQ(l + kFzPend);
  IQ(l + kFzPend) = 0;
  fzci.state = 0;
  if (pend == 1) {
    fzci.state = kSysEof;
  } else if (pend == 2) {
    const int32_t n = IQ(l + kFzUhv);
    if (int32_t(g_buf.size()) < n + 2) g_buf.resize(size_t(kMaxRecord) + 2);
    g_buf[0] = n;
    g_buf[1] = 1;
    for (int k = 0; k < n; ++k) g_buf[2 + k] = IQ(l + kFzUhv + 1 + k);
    fzci.nwrl = n;
    fzci.lrtyp = 1;
    IQ(l + kFzUhv) = 0;
    fzci.state = kSpecial;
  } else {
    read_step(1);
  }
}

// A special record read: counted and told by fzidia. A start of run comes
// back to the caller at read level 0 or 1; an end of run or end of file
// unless the level asks to pass it over. True when it came back (the
// call's words and the control bank then set).
bool special_event(const UserHeader& h) {
  const int32_t run = fzci.nwrl > 0 ? g_buf[2] : 0;
  fzidia();
  const int32_t l = lfzi();
  IQ(l + kFzCode) = IQUEST(kQuCode);
  const bool ret = run >= 1 ? fzci.level <= 1 : !(fzci.level == 1 || fzci.level >= fzci.activity);
  if (!ret) return false;
  deliver(h, 3, fzci.nwrl - 1);
  const int32_t code = IQUEST(kQuCode);
  IQ(l + kFzCode) = code;
  IQ(l + kFzLrtyp) = 1;
  IQ(l + kFzAct) = fzci.activity;
  count_in(l);
  IQUEST(kQuCode) = code;
  IQUEST(2) = IQ(l + kFzNlrec);
  IQUEST(3) = IQ(l + kFzNphys);
  return true;
}

// What became of a hunt: failed (status set), done, or a special event
// handed back (the call is over).
constexpr int kHuntFailed = 0, kHuntDone = 1, kHuntSpecial = 2;

// Events up to a special one the caller gets or the pilot of a structure
// of the kind asked for (F, G, H), whose header goes to the caller and
// whose structure is read unless S.
int hunt(const UserHeader& h, int32_t& lsup, int jbias, int& lastrec) {
  for (;;) {
    next_event();
    if (fzci.state == kSysEof) return kHuntFailed;
    if (fzci.state == kSpecial) {
      if (special_event(h)) return kHuntSpecial;
      continue;
    }
    if (fzci.state != 0) return kHuntFailed;
    // A pilot.
    const int32_t l = lfzi();
    lastrec = fzci.lrtyp;
    if (fzci.nwbk == 0) ++IQ(l + kFzNempty);
    const int32_t kind = fzci.pilot[kPiKind];
    const bool want = fzci.opth ? kind == 1 : (fzci.optf ? true : kind == 0);
    if (!want) continue;
    if (g_uh != 0) deliver(h, g_uh, g_nuhf);
    if (fzci.opts) {
      IQ(l + kFzSNwtab) = fzci.nwtab;
      IQ(l + kFzSNwbk) = fzci.nwbk;
      IQ(l + kFzSLentry) = fzci.lentry;
      if (fzci.log > 2) fio::write(zunit.w[kZuStore], "(' FZIN-    Exit for S option.')");
      success();
      return kHuntDone;
    }
    read_structure(lsup, jbias, lastrec);
    if (fzci.state != 0) return kHuntFailed;
    success();
    return kHuntDone;
  }
}

}  // namespace

void fzin(int lun, int ixdiv, int32_t& lsup, int jbias, std::string_view options, int& nuh,
          int32_t* uhead) {
  take_options(options);
  own(lun);
  fzci.nuhmax = nuh;
  const UserHeader h{nuh, &nuh, uhead};
  nuh = 0;
  if (fzci.luni != lun || fzfind(lun) == 0) fzloc(lun, 1);
  int32_t l = lfzi();
  if (fzci.log > 1) {
    if (fzci.log > 2) fio::write(zunit.w[kZuStore], "(1X)");
    fio::write(zunit.w[kZuStore],
               "(' FZIN-    Entered for LUN=',I4,' NUH=',I5,               ' E/R/S/A/T/D= ',6I1)",
               {lun, h.capacity, fzci.opte, fzci.optr, fzci.opts, fzci.opta, fzci.optt, fzci.optd});
  }
  reset_call(lun, ixdiv);
  int lastrec = IQ(l + kFzLrtyp);
  const int ncont = fzci.optt + fzci.opta + fzci.optd;
  bool done = false;
  if (ncont > 0) {
    done = continue_pilot(ncont, lun, lsup, jbias, lastrec);
  } else if (fzci.activity > 5 && fzci.activity != 8 && fzci.activity != 18) {
    fzci.state = kBeyond;
  } else {
    const int got = hunt(h, lsup, jbias, lastrec);
    if (got == kHuntSpecial) return;
    done = got == kHuntDone;
  }
  l = lfzi();
  if (!done) {
    const bool event = fzci.state == kSysEof || fzci.state == kBeyond;
    fzidia();
    give_back();
    if (!event) lastrec = fzci.lrtyp;
  }
  count_in(l);
  IQ(l + kFzCode) = IQUEST(kQuCode);
  IQ(l + kFzLrtyp) = lastrec;
  IQ(l + kFzAct) = fzci.activity;
  IQUEST(2) = IQ(l + kFzNlrec);
  IQUEST(3) = IQ(l + kFzNphys);
  fzcseg.lunsel = fzci.optt ? lun : 0;
}

void fzidrop(int lun) {
  auto it = held_of(lun);
  if (it != g_held.end()) g_held.erase(it);
  if (g_owner == lun) {
    g_owner = 0;
    std::vector<int32_t>().swap(g_x);
  }
}
