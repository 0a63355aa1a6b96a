// Writing a data structure: fzout (data structures and the special events
// of a file), fzotab (bank table and segment table of the banks to write),
// fzoffn with fzon1..fzon6 (native logical records), fzotxt (text size).
//
// Record framing of a native file (the same in both builds): every logical
// record is one unformatted sequential record of the record I/O facility,
// that is a 4-byte little-endian byte count, the words NWRL, LRTYP and the
// NWRL data words exactly as they lie in the store, and the byte count
// again. Nothing is converted; bank addresses are arena indices, the same
// in zoq32 and zoq64, so a fixed structure gives the same bytes in both.
#include "exchange/fz.h"

#include <cstring>
#include <vector>

#include "exchange/fzint.h"
#include "platform/fio.h"
#include "store/mz.h"

namespace {

// Bank table: pairs (first word, word behind) of the stretches.
std::vector<int32_t> g_tab;
// Record being assembled (NWRL, LRTYP, data).
std::vector<int32_t> g_rec;
// A record of the current call was not written.
bool g_cut = false;

int32_t lfzo() { return fzfind(fzcx.lun); }

void count_words(int32_t l, int64_t n) {
  int64_t w = int64_t(IQ(l + kFzWords)) + n;
  IQ(l + kFzWordsM) += int32_t(w / 1000000);
  IQ(l + kFzWords) = int32_t(w % 1000000);
}

// Write the assembled record (g_rec) as one unformatted record. A unit
// whose write failed before takes no more: its file ends there, and that
// failure was reported already (or returned, under option P).
void put_record() {
  const int32_t nwrl = int32_t(g_rec.size()) - 2;
  g_rec[0] = nwrl;
  g_rec[1] = fzcx.lrtyp;
  const int before = fio::error(fzcx.lun);
  const int st = before != 0 ? before
                             : fio::uwrite_bytes(fzcx.lun, g_rec.data(), int32_t(g_rec.size() * 4));
  if (st != 0) {
    IQUEST(kQuCode) = 19;
    IQUEST(2) = 1;
    IQUEST(3) = st;
    IQUEST(4) = fzcx.lun;
    IQUEST(5) = 0;
    g_cut = true;
    if (before == 0 && !fzcx.optp) ztell(19, 1);
    return;
  }
  const int32_t l = lfzo();
  count_words(l, int64_t(nwrl) + 3);
  ++IQ(l + kFzNlrec);
}

void start_record() { g_rec.resize(2); }

void add(const int32_t* v, int n) {
  if (n > 0) g_rec.insert(g_rec.end(), v, v + n);
}

// Bank walk helpers over the words [p, end) of a division.
struct Item {
  int32_t next;  // first word of the following item
  int32_t bank;  // bank address, 0 for free space
  bool bad;
};

Item item_at(int32_t p, int32_t end) {
  const int32_t w = LQ(p);
  const int32_t low = w & kFwLow;
  if (low >= kBkLead) {
    const int32_t l = p + low - (kBkLead - 1);
    if (l + 8 >= end + 9 || l > end) return {end, 0, true};
    const int32_t nd = IQ(l + kBkNd), nl = IQ(l + kBkNl), ns = IQ(l + kBkNs);
    if (nd < 0 || nl < 0 || ns < 0 || ns > nl || int64_t(l) + nd + kBkTail > end)
      return {end, 0, true};
    return {l + nd + kBkTail, l, false};
  }
  const int32_t n = (w >> kFwHigh) & kFwDeadN;
  if (n == 0 || n != low || p + n > end) return {end, 0, true};
  return {p + n, 0, false};
}

inline bool marked(int32_t l) { return (IQ(l) >> (kBitMark - 1)) & 1; }
inline bool dropped(int32_t l) { return (IQ(l) >> (kBitDropped - 1)) & 1; }

int32_t first_live(int32_t l) {
  for (int guard = 0; l != 0 && guard < (1 << 24); ++guard) {
    if (!dropped(l)) return l;
    l = LQ(l);
  }
  return 0;
}

// Ends a run of words that go out, open (first word, -1 when no run is
// open) to end: its bounds go into the bank table and its size into words.
void close_run(int32_t& open, int32_t end, int32_t& words) {
  if (open < 0) return;
  g_tab.push_back(open);
  g_tab.push_back(end);
  words += end - open;
  open = -1;
}

void add_segment(int d, int32_t words) {
  if (words <= 0) return;
  const int k = fzcseg.nseg;
  if (k < 20) {
    fzcseg.name[k][0] = mzcc.name[d][0];
    fzcseg.name[k][1] = mzcc.name[d][1];
    fzcseg.count[k] = words;
  }
  ++fzcseg.nseg;
  fzcx.nwbk += words;
}

bool fail_tab(int cond) {
  IQUEST(kQuCode) = -2;
  IQUEST(2) = cond;
  if (!fzcx.optp) ztell(cond, 1);
  return false;
}

// The items of division d from p up to stop (end: the division's end) in
// runs: the banks take accepts go out, their runs into the bank table and
// their words into the division's segment. False, the status set, at an
// item that is neither a bank nor free space.
template <typename Take>
bool table_runs(int d, int32_t p, int32_t stop, int32_t end, Take take) {
  int32_t open = -1, words = 0;
  while (p < stop) {
    Item it = item_at(p, end);
    if (it.bad) {
      IQUEST(11) = mzcb.nstore;
      IQUEST(12) = d;
      fail_tab(12);
      return false;
    }
    if (take(it.bank)) {
      if (open < 0) open = p;
    } else {
      close_run(open, p, words);
    }
    p = it.next;
  }
  close_run(open, p, words);
  add_segment(d, words);
  return true;
}

constexpr int kDivs[3] = {1, 2, 20};

}  // namespace

void fzxtab(std::vector<int32_t>& out) { out.insert(out.end(), g_tab.begin(), g_tab.end()); }

void fzotab() {
  g_tab.clear();
  fzcx.nwbk = 0;
  fzcseg.nseg = 0;
  fzcx.nwtab = 0;
  fzcx.nwseg = 0;
  const int32_t lentry = fzcx.lentry;
  IQUEST(kQuCode) = 0;
  if (!fzcx.optd) {
    mzchls(-7, lentry);
    if (mzcn.w[kCnVerdict] != 0 || lentry == 0 || dropped(lentry)) {
      IQUEST(11) = lentry;
      fail_tab(11);
      return;
    }
    if (fzcx.opts) {
      const int32_t first = mzcn.w[kCnFirst];
      const int32_t end = lentry + IQ(lentry + kBkNd) + kBkTail;
      g_tab = {first, end};
      fzcx.nwbk = end - first;
      fzcx.nwtab = 2;
      return;
    }
    if (!fzcx.optm) mzmark(-7, lentry, fzcx.optl ? "L" : "", 0, nullptr);
    const int32_t low = zlimit.low;
    const int32_t lowfirst = low - IQ(low + kBkNl) -
                             int32_t((IQ(low) >> (kBitNio - 1)) & kNioMask) - 1;
    const int32_t highend = zlimit.high + IQ(zlimit.high + kBkNd) + kBkTail;
    for (int d : kDivs) {
      const int32_t sta = mzcc.lqsta[d], end = mzcc.lqend[d];
      if (end <= lowfirst || sta >= highend || sta == end) continue;
      const int32_t p = lowfirst > sta ? lowfirst : sta;
      const int32_t stop = highend < end ? highend : end;
      // The marked banks go, their marks cleared.
      const bool whole = table_runs(d, p, stop, end, [](int32_t bank) {
        const bool take = bank != 0 && marked(bank);
        if (bank != 0) IQ(bank) &= ~int32_t(1u << 25);
        return take;
      });
      if (!whole) return;
    }
  } else {
    const int32_t mask = mzdvac(fzcx.ixdiv);
    for (int d : kDivs) {
      if (!((mask >> (d - 1)) & 1)) continue;
      const int32_t sta = mzcc.lqsta[d], end = mzcc.lqend[d];
      if (sta == end) continue;
      if (fzcx.opti) {
        g_tab.push_back(sta);
        g_tab.push_back(end);
        add_segment(d, end - sta);
        continue;
      }
      // The live banks go; their links to dropped banks move on to the
      // next live bank of the chain.
      const bool whole = table_runs(d, sta, end, end, [](int32_t l) {
        if (l == 0 || dropped(l)) return false;
        const int32_t ns = IQ(l + kBkNs);
        for (int32_t k = 0; k <= ns; ++k) {
          int32_t& x = LQ(l - k);
          if (x == 0 || !dropped(x)) continue;
          const int32_t was = x;
          x = first_live(x);
          if (x != 0 && LQ(was + kBkOrig) == l - k) LQ(x + kBkOrig) = l - k;
        }
        return true;
      });
      if (!whole) return;
    }
  }
  if (fzcseg.nseg > 20) {
    IQUEST(11) = fzcseg.nseg;
    fail_tab(13);
    return;
  }
  fzcx.nwtab = int32_t(g_tab.size());
  if (fzcseg.nseg <= 1) fzcseg.nseg = 0;
  fzcx.nwseg = 3 * fzcseg.nseg;
  IQUEST(kQuCode) = 0;
}

void fzon1(const int32_t* v1, int n1) {
  fzon6(v1, n1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}
void fzon2(const int32_t* v1, int n1, const int32_t* v2, int n2) {
  fzon6(v1, n1, v2, n2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}
void fzon3(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3) {
  fzon6(v1, n1, v2, n2, v3, n3, nullptr, 0, nullptr, 0, nullptr, 0);
}
void fzon4(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4) {
  fzon6(v1, n1, v2, n2, v3, n3, v4, n4, nullptr, 0, nullptr, 0);
}
void fzon5(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4, const int32_t* v5, int n5) {
  fzon6(v1, n1, v2, n2, v3, n3, v4, n4, v5, n5, nullptr, 0);
}
void fzon6(const int32_t* v1, int n1, const int32_t* v2, int n2, const int32_t* v3, int n3,
           const int32_t* v4, int n4, const int32_t* v5, int n5, const int32_t* v6, int n6) {
  start_record();
  add(v1, n1);
  add(v2, n2);
  add(v3, n3);
  add(v4, n4);
  add(v5, n5);
  add(v6, n6);
  put_record();
}

void fzotxt() {
  const int32_t l = lfzo();
  const int32_t lt = l != 0 ? LQ(l - kFzLnText) : 0;
  if (lt == 0) return;
  const int32_t n = IQ(lt + kFzTxtLen);
  if (n <= 1) return;
  int32_t nw = n;
  if (fzcx.format == 0 && nw > fzcx.lrec) {
    // Cut to the whole lines that fit into one record.
    int32_t p = 0;
    while (p < n) {
      const int32_t len = IQ(lt + kFzTxt + p);
      if (p + 1 + len > fzcx.lrec) break;
      p += 1 + len;
    }
    nw = p;
  }
  fzcx.pilot[kPiNwtxt] = nw;
}

void fzoffn(const int32_t* uhead) {
  const int32_t lrec = fzcx.lrec;
  const int unit = zunit.w[kZuStore];
  if (fzcx.lrtyp < 0) {
    const int n = IQUEST(11) > 0 ? IQUEST(11) : 1;
    for (int k = 0; k < n; ++k) fio::endfile(fzcx.lun);
    if (fzcx.log >= 0)
      fio::write(unit, "(' FZOFFN.  LUN=',I4,' Write',I2,' System EOF')", {fzcx.lun, n});
    return;
  }
  if (fzcx.lrtyp == 1) {
    start_record();
    const int32_t run = fzcx.pilot[kPiCheck];  // run word passed in pilot word 1
    add(&run, 1);
    add(uhead, fzcx.nuh);
    put_record();
    return;
  }
  const int32_t l = lfzo();
  const int32_t* tab = g_tab.data();
  const int32_t nwtab = fzcx.nwtab;
  if (fzcx.lrtyp == 2 || fzcx.lrtyp == 3) {
    const int32_t nwmax = lrec < 1020 ? lrec : 1020;
    const int32_t nwtxt = fzcx.pilot[kPiNwtxt];
    const int32_t lt = (l != 0 && nwtxt > 0) ? LQ(l - kFzLnText) : 0;
    const int32_t* text = lt != 0 ? &IQ(lt + kFzTxt) : nullptr;
    start_record();
    int32_t head[26];
    std::memcpy(head, fzcx.pilot, 40);
    std::memcpy(head + 10, fzcx.ioch, 4 * size_t(fzcx.nioch));
    add(head, 10 + fzcx.nioch);
    add(uhead, fzcx.nuh);
    if (fzcx.nwseg > 0) {
      add(&fzcseg.name[0][0], 2 * fzcseg.nseg);
      add(fzcseg.count, fzcseg.nseg);
    }
    bool text_in = nwtxt == 0;
    if (nwtxt > 0 && int32_t(g_rec.size()) - 2 + nwtxt <= nwmax) {
      add(text, nwtxt);
      text_in = true;
    }
    bool tab_in = false;
    if (text_in && nwtab <= 40 && int32_t(g_rec.size()) - 2 + nwtab <= nwmax) {
      add(tab, nwtab);
      tab_in = true;
    }
    put_record();
    fzcx.lrtyp = 4;
    IQUEST(7) = !text_in ? -1 : (tab_in ? 1 : 0);
    if (!text_in) {
      start_record();
      add(text, nwtxt);
      if (nwtab > 0 && nwtab <= 40 && nwtxt + nwtab <= lrec) {
        add(tab, nwtab);
        tab_in = true;
        IQUEST(7) = 1;
      }
      put_record();
    }
    if (!tab_in && nwtab > 0) {
      for (int32_t p = 0; p < nwtab; p += lrec) {
        const int32_t n = nwtab - p < lrec ? nwtab - p : lrec;
        start_record();
        add(tab + p, n);
        put_record();
      }
    }
    return;
  }
  // Bank material: pieces gathered into records of at most LREC words. The
  // stretches are those of the table built, written or not (option N).
  fzcx.lrtyp = 7;
  const int npairs = int(g_tab.size()) / 2;
  int ti = 0;
  int32_t a = 0, r = 0;
  int seg = 0;
  int32_t segleft = fzcseg.nseg > 0 ? fzcseg.count[0] : fzcx.nwbk;
  int npieces = 0;
  int32_t gathered = 0;
  start_record();
  auto send = [&](int type) {
    fzcx.lrtyp = type;
    put_record();
    start_record();
    npieces = 0;
    gathered = 0;
  };
  for (;;) {
    if (r == 0) {
      if (ti >= npairs) break;
      a = tab[2 * ti];
      r = tab[2 * ti + 1] - a;
      ++ti;
      if (r <= 0) continue;
    }
    int32_t take = r;
    const bool cut = gathered + take > lrec;
    if (cut) take = lrec - gathered;
    add(&LQ(a), take);
    ++npieces;
    gathered += take;
    a += take;
    r -= take;
    segleft -= take;
    if (cut) {
      send(7);
      while (r > lrec) {
        add(&LQ(a), lrec);
        a += lrec;
        r -= lrec;
        segleft -= lrec;
        send(7);
      }
      continue;
    }
    const bool exhausted = r == 0 && ti >= npairs;
    if (exhausted) {
      send(8);
      break;
    }
    if (segleft <= 0 && r == 0) {
      send(7);
      ++seg;
      segleft = seg < fzcseg.nseg ? fzcseg.count[seg] : 0;
      continue;
    }
    if (gathered >= lrec - 10) {
      send(7);
      continue;
    }
    if (npieces == 6) {
      if (gathered >= lrec / 2)
        send(7);
      else
        npieces = 1;  // merged into one piece of the record buffer
    }
  }
}

namespace {

// What one fzout call writes with: its unit, the log unit, the file's
// format and the user header.
struct OutCall {
  int lun;
  int unit;
  bool xmode;   // an exchange format, records written by fzoffx
  bool memory;  // a memory buffer
  const int32_t* uhead;
};

// Write the logical record of type fzcx.lrtyp in the file's format.
void write_lr(const OutCall& c) {
  if (c.xmode)
    fzoffx(c.uhead);
  else
    fzoffn(c.uhead);
}

// Send the physical record being filled (exchange formats only).
void flush(const OutCall& c) {
  if (!c.xmode) return;
  fzcx.lrtyp = -1;
  fzoffx(c.uhead);
}

// A memory buffer holds whole records once the call returns: false, with
// the return code -2 and the sizes in IQUEST(8..9), when nwrl words do not fit.
bool memory_room(int32_t nwrl, int32_t need) {
  const int32_t l = lfzo();
  const int32_t words = fzxmem(nwrl, fzcx.lrec, fzbits(IQ(l), kFzStS, 1) != 0);
  if (IQ(l + kFzMemSize) >= words) return true;
  IQUEST(kQuCode) = -2;
  IQUEST(2) = 14;
  IQUEST(8) = IQ(l + kFzMemSize);
  IQUEST(9) = need > words ? need : words;
  if (!fzcx.optp) ztell(14, 1);
  return false;
}

// The file's activity and counts, back in the control bank and IQUEST.
void finish() {
  const int32_t l = lfzo();
  IQ(l + kFzAct) = fzcx.activity;
  IQUEST(kQuFzRec) = IQ(l + kFzRecNo);
  IQUEST(kQuFzOff) = IQ(l + kFzRecOff);
  IQUEST(13) = IQ(l + kFzNpilot);
  IQUEST(14) = IQ(l + kFzWordsM);
  IQUEST(15) = IQ(l + kFzWords);
  IQUEST(16) = IQ(l + kFzNlrec);
  IQUEST(17) = IQ(l + kFzNphys);
}

// Return words of a record not written (option P): -2, condition 19 and
// the record I/O status in IQUEST(3).
void write_failed() {
  IQUEST(kQuCode) = -2;
  IQUEST(2) = 19;
  finish();
}

// The pilot's size words cleared and the user header's nuh words taken,
// with their I/O characteristic ioch (0: 3).
void take_header(int nuh, int ioch, const int32_t* uhead) {
  for (int k : {kPiNwtxt, kPiNwseg, kPiNwtab, kPiNwbk, kPiNuh}) fzcx.pilot[k] = 0;
  fzcx.nioch = 0;
  fzcx.nuh = nuh;
  if (nuh <= 0) return;
  if (ioch == 0) ioch = 3;
  if (ioch >= 1 && ioch <= 7) {
    fzcx.ioch[0] = ioch;
    fzcx.nioch = 1;
  } else {
    const int n = fzbits(ioch, 7, 5);
    if (fzbits(ioch, 1, 6) != 63 || n < 1 || n > 16 || fzbits(ioch, 12, 5) != n - 1) {
      IQUEST(11) = ioch;
      zfatam("FZOUT - IOCH invalid.");
    }
    fzcx.ioch[0] = ioch;
    // A coded characteristic longer than one word follows the header.
    for (int k = 1; k < n; ++k) fzcx.ioch[k] = uhead != nullptr ? uhead[nuh + k - 1] : 0;
    fzcx.nioch = n;
  }
  fzcx.pilot[kPiNuh] = nuh + fzcx.nioch;
}

// The option letters of a data structure call; S and Z imply N.
void take_options(std::string_view options) {
  fzcx.optd = fzcx.opti = fzcx.opts = fzcx.optz = fzcx.optm = fzcx.optl = fzcx.optn = fzcx.optp = 0;
  for (char ch : options) {
    switch (ch >= 'a' && ch <= 'z' ? ch - 32 : ch) {
      case 'D': fzcx.optd = 1; break;
      case 'I': fzcx.opti = 1; break;
      case 'S': fzcx.opts = 1; break;
      case 'Z': fzcx.optz = 1; break;
      case 'M': fzcx.optm = 1; break;
      case 'L': fzcx.optl = 1; break;
      case 'N': fzcx.optn = 1; break;
      case 'P': fzcx.optp = 1; break;
      default: break;
    }
  }
  fzcx.optn = fzcx.optn | fzcx.opts | fzcx.optz;
}

// The pilot record, then the bank material when there is any.
void write_pilot_and_banks(const OutCall& c) {
  write_lr(c);
  int32_t l = lfzo();
  ++IQ(l + kFzNpilot);
  fzcx.activity = 12;
  if (fzcx.nwbk == 0) {
    ++IQ(l + kFzNempty);
  } else {
    ++IQ(l + kFzNfull);
    if (fzcx.log > 2) fio::write(c.unit, "(10X,'NWTAB/NWBK =',2I9)", {fzcx.nwtab, fzcx.nwbk});
    fzcx.lrtyp = 0;
    write_lr(c);
  }
  if (c.memory) flush(c);
}

// Return words of a data structure written: 1 when the file reached its
// word limit, the buffer words used, the words needed and the sizes.
void structure_written(const OutCall& c, int32_t need) {
  const int32_t l = lfzo();
  IQUEST(kQuCode) = 0;
  if (IQ(l + kFzLimM) != 0 || IQ(l + kFzLim) != 0) {
    if (IQ(l + kFzWordsM) > IQ(l + kFzLimM) ||
        (IQ(l + kFzWordsM) == IQ(l + kFzLimM) && IQ(l + kFzWords) >= IQ(l + kFzLim)))
      IQUEST(kQuCode) = 1;
  }
  IQUEST(2) = 0;
  IQUEST(9) = c.memory ? IQ(l + kFzWord1) - IQ(l + kFzMemBuf) : 0;
  IQUEST(10) = need;
  IQUEST(11) = fzcx.nwbk;
  IQUEST(12) = fzcx.nwtab;
  finish();
}

// A data structure (ievent 0) or a header alone (ievent 1), with its
// bank table built by fzotab unless option Z.
void write_structure(const OutCall& c, int ixdiv, int32_t lentry, int ievent,
                     std::string_view options, int ioch, int nuh) {
  const int32_t l = lfzo();
  if (fzcx.activity == 16) {
    fzcx.activity = 17;
    IQ(l + kFzAct) = 17;
    IQUEST(kQuCode) = -1;
    return;
  }
  if (fzcx.activity == 17) zfatam("FZOUT - Going beyond EoD.");
  take_header(nuh, ioch, c.uhead);
  if (LQ(l - kFzLnText) != 0) fzotxt();
  take_options(options);
  fzcx.nwtab = fzcx.nwbk = fzcx.nwseg = 0;
  fzcseg.nseg = 0;
  g_tab.clear();
  if (!fzcx.optz) {
    mzsdiv(ixdiv, 0);
    fzotab();
    if (IQUEST(kQuCode) != 0) {
      IQUEST(kQuCode) = -2;
      finish();
      return;
    }
    if (fzcx.optn) fzcx.nwtab = 0;
  }
  fzcx.pilot[kPiNwseg] = fzcx.nwseg;
  fzcx.pilot[kPiNwtab] = fzcx.nwtab;
  fzcx.pilot[kPiNwbk] = fzcx.nwbk;
  fzcx.pilot[kPiLentry] = lentry;
  fzcx.lrtyp = ievent == 1 ? 2 : 3;
  const int32_t need = fzcx.nwseg + fzcx.pilot[kPiNuh] + 20 + fzcx.pilot[kPiNwtxt] + fzcx.nwtab +
                       fzcx.nwbk;
  if (fzcx.log == 2)
    fio::write(c.unit,
               "(' FZOUT-   LUN=',I4,' Store/LENTRY=',I3,I9,               ' "
               "NWTAB,NWBANK=',I5,I7,' Evfl/Opt=',I3,1X,A)",
               {c.lun, mzcb.nstore, lentry, fzcx.nwtab, fzcx.nwbk, ievent, options});
  if (c.memory) {
    const int32_t nwrl = fzcx.nwseg + fzcx.pilot[kPiNuh] + fzcx.pilot[kPiNwtxt] + fzcx.nwtab +
                         fzcx.nwbk + 10;
    if (!memory_room(nwrl, need)) {
      finish();
      return;
    }
  }
  write_pilot_and_banks(c);
  if (g_cut) {
    write_failed();
    return;
  }
  structure_written(c, need);
}

// The end-of-run record, with the user header or without.
void end_of_run(const OutCall& c, bool with_header) {
  const int32_t l = lfzo();
  ++IQ(l + kFzNeor);
  if (fzcx.log >= 0)
    fio::write(c.unit, "(' FZOUT.   LUN=',I4,' Write End-of-Run ',I8)", {c.lun, IQ(l + kFzRun)});
  fzcx.activity = 14;
  fzcx.inrun = 0;
  const int keep = fzcx.nuh;
  if (!with_header) fzcx.nuh = 0;
  const int32_t save = fzcx.pilot[kPiCheck];
  fzcx.pilot[kPiCheck] = 0;
  fzcx.lrtyp = 1;
  write_lr(c);
  flush(c);
  fzcx.pilot[kPiCheck] = save;
  fzcx.nuh = keep;
}

// A start-of-run record for run (0: the next one), ending a run still open.
void start_of_run(const OutCall& c, int32_t run) {
  if (fzcx.activity >= 11 && fzcx.activity <= 13) {
    flush(c);
    end_of_run(c, false);
  }
  const int32_t l = lfzo();
  fzcx.activity = 11;
  fzcx.inrun = 1;
  if (run == 0) run = IQ(l + kFzRun) + 1;
  IQ(l + kFzRun) = run;
  ++IQ(l + kFzNsor);
  if (fzcx.log >= 0)
    fio::write(c.unit, "(1X/' FZOUT.   LUN=',I4,' Write Start-of-Run ',I6)", {c.lun, run});
  const int32_t save = fzcx.pilot[kPiCheck];
  fzcx.pilot[kPiCheck] = run;
  fzcx.lrtyp = 1;
  if (c.memory && !memory_room(1 + fzcx.nuh, 0)) {
    fzcx.pilot[kPiCheck] = save;
    finish();
    return;
  }
  write_lr(c);
  if (c.memory || fzbits(IQ(lfzo()), kFzStS, 1) != 0) flush(c);
  fzcx.pilot[kPiCheck] = save;
  if (g_cut) {
    write_failed();
    return;
  }
  IQUEST(kQuCode) = 0;
  finish();
}

// End of file (ievent 15) or of data (16): the package's end-of-file
// record once, then the system end-of-file marks the file asks for.
void end_of_file(const OutCall& c, int ievent) {
  int32_t l = lfzo();
  if (fzcx.activity != 15) {
    ++IQ(l + kFzNpkgEof);
    if (fzcx.log >= 0) fio::write(c.unit, "(' FZOUT.   LUN=',I4,' Write Tarvo EoF')", {c.lun});
    fzcx.inrun = 0;
    const int32_t w[4] = {-1, IQ(l + kFzEofA), IQ(l + kFzEofB), IQ(l + kFzNrec) + 1};
    if (c.xmode) {
      const int keep = fzcx.nuh;
      const int32_t save = fzcx.pilot[kPiCheck];
      fzcx.nuh = 3;
      fzcx.pilot[kPiCheck] = -1;
      fzcx.lrtyp = 1;
      fzoffx(w + 1);
      fzcx.nuh = keep;
      fzcx.pilot[kPiCheck] = save;
      fzcx.lrtyp = 9;
      fzorec();
    } else {
      start_record();
      add(w, 4);
      fzcx.lrtyp = 1;
      put_record();
    }
  }
  l = lfzo();
  const int neof = fzbits(IQ(l), kFzStNeof, 2);
  const int marks = ievent == 15 ? neof % 2 : (neof - 1 > 0 ? neof - 1 : 0);
  if (marks > 0) {
    IQUEST(11) = marks;
    fzcx.lrtyp = -2;
    if (c.xmode)
      fzophr();
    else
      fzoffn(c.uhead);
    l = lfzo();
    IQ(l + kFzNsysEof) += marks;
  }
  fzcx.activity = ievent;
  if (fzcx.log >= 0)
    fio::write(c.unit,
               ievent == 15 ? "(' FZOUT.   LUN=',I4,' End-of-File')"
                            : "(' FZOUT.   LUN=',I4,' End-of-Data')",
               {c.lun});
}

}  // namespace

void fzout(int lun, int ixdiv, int32_t lentry, int ievent, std::string_view options, int ioch,
           int nuh, const int32_t* uhead) {
  const int unit = zunit.w[kZuStore];
  const int given_nuh = nuh;
  if (nuh < 0) nuh = 0;
  if (nuh > 400) nuh = 400;
  if (fzcx.lunx != lun || fzfind(lun) == 0) fzloc(lun, 2);
  const int32_t l = lfzo();
  if (given_nuh > 400 && fzcx.log >= -2)
    fio::write(
        unit,
        "(1X/' FZOUT.   LUN=',I4,' Of ',I4,' user header words',    ' only 400 are taken !!!')",
        {lun, given_nuh});
  if (fzcx.log > 2)
    fio::write(
        unit,
        "(1X/' FZOUT-   Enter for LUN=',I3,                         ' LENTRY,IEVFL,IACTV,OPT=',I8,2I3,1X,A)",
        {lun, lentry, ievent, fzcx.activity, options});
  fzcx.ixdiv = ixdiv;
  fzcx.ievent = ievent;
  fzcx.lentry = lentry;
  // Option P holds for the special events too, whose records can fail.
  g_cut = false;
  fzcx.optp = options.find_first_of("Pp") != std::string_view::npos;
  const OutCall c{lun, unit, fzcx.format != 0, fzcx.format == 3, uhead};
  // A user routine or a memory buffer must be connected first.
  if ((fzcx.access == 3 && IQ(l + kFzWord1) == 0) || (c.memory && IQ(l + kFzMemBuf) == 0)) {
    IQUEST(kQuCode) = -2;
    IQUEST(11) = lun;
    if (ievent == 0 || ievent == 1) zfatam("FZOUT - User routine / buffer not connected.");
    return;
  }
  if (c.memory) {
    // Every call writes from the start of the buffer.
    IQ(l + kFzWord1) = IQ(l + kFzMemBuf);
  }
  if (ievent == 0 || ievent == 1) {
    write_structure(c, ixdiv, lentry, ievent, options, ioch, nuh);
    return;
  }
  // Special events.
  if ((ievent >= 2 && ievent <= 12) || ievent > 16) {
    IQUEST(11) = ievent;
    zfatam("FZOUT - Faulty parameter IEVENT.");
  }
  fzcx.nuh = nuh;
  if (ievent < 0) {
    if (lentry >= 0) {
      start_of_run(c, lentry);
      return;
    }
    ievent = 14;
  }
  IQUEST(kQuCode) = 0;
  if (fzcx.activity <= 10 || fzcx.activity >= ievent) {
    finish();
    return;
  }
  if (ievent == 13) {
    flush(c);
    fzcx.activity = 13;
    finish();
    return;
  }
  if (fzcx.activity <= 13) {
    if (fzcx.activity >= 11 && fzcx.activity != 13) flush(c);
    end_of_run(c, true);
  }
  if (ievent >= 15) end_of_file(c, ievent);
  if (g_cut) {
    write_failed();
    return;
  }
  IQUEST(kQuCode) = 0;
  finish();
}
