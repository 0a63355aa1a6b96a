// Dump word printing: dziopr walks the data words of the current bank by
// its decoded I/O characteristic and prints them in the table layout
// (dzioph, ten items of 12 columns a line) or the column layout (dziopd,
// blocks of five columns of 24); dzdata and dztyp print a word list (links
// under option D) with each word's kind guessed from its value.
#include "exchange/dz.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "exchange/dzint.h"
#include "platform/fio.h"
#include "store/kernel.h"
#include "store/mz.h"

namespace {

constexpr int kLineLen = 130;
// Indexed by the type code, 0 for U up to 6 for the asterisk.
constexpr char kLetters[] = "UBIFDH*";

// One printable item of the data part.
struct Item {
  int kind;     // 0 word, 1 count marker, 2 self-describing marker
  int32_t pos;  // word number
  int type;
  int32_t count;
  int half;  // doubles: 1 first word, 2 second word
};

char letter(int type) { return type >= 0 && type <= 6 ? kLetters[type] : '*'; }

// Word numbers outside the bank read as zero, so a characteristic or count that runs past the data
// does not reach beyond it.
int32_t dword(int32_t j) { return j >= 1 && j <= dzc1.nd ? IQ(dzc1.bank + j) : 0; }

// The items of data words first..last, in order.
std::vector<Item> data_items(int first, int last) {
  std::vector<Item> out;
  const bool hex = dzc1.flag['Z' - 'A'] != 0;
  int end = 2, restart = 2;
  // Under option Z one pair covers the whole range: type 1, which item_text prints in hexadecimal,
  // with a negative count meaning all remaining words.
  int32_t pairs[2] = {1, -1};
  if (!hex) {
    end = mzioc.w[kIoGroups2];
    restart = mzioc.w[kIoRestart];
  }
  auto pair = [&](int s, int32_t& t, int32_t& c) {
    if (hex) {
      t = pairs[0];
      c = pairs[1];
    } else {
      t = mzioc.w[kIoPairs + s];
      c = mzioc.w[kIoPairs + 1 + s];
    }
  };
  int32_t p = 0;
  int s = 0;
  // The limit on passes ends the walk even if the groups never advance p as far as last.
  for (int guard = 0; guard < 1 << 22; ++guard) {
    int32_t type, count;
    // Groups used up without a restart: the remaining words are listed as type 0.
    if (s >= end) {
      type = 0;
      count = last - p;
    } else {
      pair(s, type, count);
    }
    bool marker = false;
    if (type == 7) {
      ++p;
      // The control word packs both values: 83 is 5 * 16 + 3, that is 5 words of type 3.
      const int32_t ctl = dword(p);
      type = ctl % 16;
      count = ctl / 16;
      marker = true;
      if (p >= first) out.push_back({2, p, type, count, 0});
    } else if (count == 0) {
      // A zero count in the characteristic means that the next data word holds the actual count.
      // That word is listed as a marker.
      ++p;
      count = dword(p);
      marker = true;
      if (p >= first) out.push_back({1, p, type, count, 0});
    } else if (count < 0) {
      count = last - p;
    }
    if (marker) {
      // Counts and types read from the data may be anything. An impossible type or a negative
      // count turns the rest into type 0, and a zero count ends the list.
      if (type > 7 || type < 0) {
        type = 0;
        count = last - p;
      } else if (count == 0) {
        break;
      } else if (count < 0) {
        type = 0;
        count = last - p;
      }
    }
    // The walk starts at word 1 even when first is higher, because counts in earlier words fix the
    // layout; only the output is clipped to first..last.
    const int32_t a = first > p + 1 ? first : p + 1;
    const int32_t b = p + count < last ? p + count : last;
    for (int32_t j = a; j <= b; ++j) {
      int half = 0;
      // Pairing follows the position within the group, not the word number, so a range that starts
      // on a second half still marks it as one.
      if (type == 4) half = (j - p - 1) % 2 == 0 ? 1 : 2;
      out.push_back({0, j, type, 0, half});
    }
    p += count;
    if (p >= last) break;
    s += 2;
    // The tail of the groups repeats: with end = 6 and restart = 2 the pairs are taken at 0, 2, 4,
    // 2, 4 and so on.
    if (s >= end && restart < end) s = restart;
  }
  return out;
}

// The text of one item, 12 (table) or 24 (column) characters.
std::string item_text(const Item& it, bool column) {
  char buf[32];
  std::memset(buf, ' ', sizeof buf);
  const int w = column ? 24 : 12;
  std::span<char> out(buf, size_t(w));
  const char l[2] = {letter(it.type), 0};
  if (it.kind == 1) {
    if (column)
      fio::swrite(out, "(I6,' *',A1,'(',I13,')')", {it.pos, l, it.count});
    else
      fio::swrite(out, "(' *',A1,'(', I7,')')", {l, it.count});
  } else if (it.kind == 2) {
    if (column)
      fio::swrite(out, "(I6,' *S(',A1,',',I11,')')", {it.pos, l, it.count});
    else
      fio::swrite(out, "(' *S(',A1,',', I5,')')", {l, it.count});
  } else {
    const int32_t v = dword(it.pos);
    switch (it.type) {
      case 5: {
        char t[4];
        std::memcpy(t, &v, 4);
        if (column) {
          fio::swrite(out, "(I6)", {it.pos});
          buf[11] = '"';
          std::memcpy(buf + 20, t, 4);
        } else {
          buf[7] = '"';
          std::memcpy(buf + 8, t, 4);
        }
        break;
      }
      case 2:
        if (column)
          fio::swrite(out, "(I6,I18)", {it.pos, v});
        else
          fio::swrite(out, "(I12)", {v});
        break;
      case 3: {
        float f;
        std::memcpy(&f, &v, 4);
        if (column)
          fio::swrite(out, "(I6,G18.8)", {it.pos, f});
        else
          fio::swrite(out, "(G12.4)", {f});
        break;
      }
      case 4: {
        // Either half fetches both words of the number, so each item can be formatted on its own.
        const int32_t j0 = it.half == 1 ? it.pos : it.pos - 1;
        int32_t wds[2] = {dword(j0), dword(j0 + 1)};
        double d;
        std::memcpy(&d, wds, 8);
        char txt[32];
        std::memset(txt, ' ', sizeof txt);
        const int tw = column ? 31 : 20;
        fio::swrite(std::span<char>(txt, size_t(tw)), column ? "(D31.24)" : "(D20.13)", {d});
        // The number is formatted once and split over two items. In the table 3 + 9 fills the
        // first 12 columns and 11 + 1 the second; in columns it is 9 + 15 and 7 + 16 + 1, both 24.
        const int cut = column ? 15 : 9;
        if (it.half == 1) {
          if (column)
            fio::swrite(out, "(I6,1X,'D(',A)", {it.pos, std::string_view(txt, size_t(cut))});
          else
            fio::swrite(out, "(' D(',A)", {std::string_view(txt, size_t(cut))});
        } else {
          const std::string_view rest(txt + cut, size_t(tw - cut));
          if (column)
            fio::swrite(out, "(I6,1X,A,')')", {it.pos, rest});
          else
            fio::swrite(out, "(A,')')", {rest});
        }
        break;
      }
      default:
        if (column)
          fio::swrite(out, "(I6,' Z',Z16)", {it.pos, v});
        else
          fio::swrite(out, "('  Z ',Z8)", {v});
    }
  }
  return std::string(buf, size_t(w));
}

char* line0() { return dzc1ch.line[0]; }
void clear0() { std::memset(line0(), ' ', kLineLen); }

void put_dashes(char* line) { std::memset(line + 59, '-', 20); }

}  // namespace

void dzflush(int k) {
  if (k != 0) std::memcpy(dzc1ch.line[0], dzc1ch.line[k], kLineLen);
  dztext(0, "", 1);
}

void dzioph(int first, int last) {
  const int unit = zunit.w[kZuStore];
  const bool quiet = dzc1.flag['Q' - 'A'] != 0;
  std::vector<Item> items = data_items(first, last);
  int rows = (last - first) / 10 + 2;
  if (rows > 5) rows = 5;
  zpage(unit, rows);
  if (!quiet) {
    clear0();
    std::memcpy(line0(), " --------  DATA part of bank  --------", 38);
    dzflush(0);
  }
  int inline_n = 0;
  for (const Item& it : items) {
    if (inline_n == 0) {
      clear0();
      // The line is labelled with the word number of its first item.
      fio::swrite(std::span<char>(line0(), kLineLen), "(1X,I7,' /',120X)", {it.pos});
    }
    const std::string t = item_text(it, false);
    std::memcpy(line0() + 10 + 12 * inline_n, t.data(), 12);
    if (++inline_n == 10) {
      // Under Q nothing is printed; the first line is left formatted in the line buffer.
      if (quiet) return;
      dzflush(0);
      inline_n = 0;
    }
  }
  if (inline_n > 0 && !quiet) dzflush(0);
}

void dziopd(int first, int last) {
  const int unit = zunit.w[kZuStore];
  const bool quiet = dzc1.flag['Q' - 'A'] != 0;
  std::vector<Item> items = data_items(first, last);
  int r = (last - first) / 5 + 1;
  if (r > 10) r = 10;
  zpage(unit, r + 2);
  if (!quiet) {
    clear0();
    std::memcpy(line0(), " DATA part of bank", 18);
    put_dashes(line0());
    dzflush(0);
  }
  size_t k = 0;
  int printed = 0;
  while (k < items.size()) {
    // A block of r rows, filled down each of its five columns.
    for (int i = 0; i < r; ++i) std::memset(dzc1ch.line[i], ' ', kLineLen);
    const size_t room = size_t(5 * r);
    const size_t m = items.size() - k < room ? items.size() - k : room;
    for (size_t q = 0; q < m; ++q) {
      // Items run down the columns: with r = 3, item q = 7 goes to row 1 of column 2, both counted
      // from 0.
      const int row = int(q) % r, col = int(q) / r;
      const std::string t = item_text(items[k + q], true);
      std::memcpy(dzc1ch.line[row] + 6 + 24 * col, t.data(), 24);
    }
    const bool full = m == room;
    // As in dzioph, Q leaves the first block in the line buffer and prints nothing.
    if (quiet) return;
    if (printed > 50) dztext(1, "", 1);
    // Rows of a partial block: as many as its first column holds.
    const int used = full ? r : int(m < size_t(r) ? m : size_t(r));
    zpage(unit, used);
    for (int i = 0; i < used; ++i) {
      fio::write(unit, "(A)", {std::string_view(dzc1ch.line[i], kLineLen)});
      ++zunitz.w[kZzLines];
    }
    printed += int(m);
    k += m;
    if (!full) break;
    // The next block: enough rows for what is left, at most 10.
    const size_t left = items.size() - k;
    // Rounds up to whole rows of five: 12 items left need 3 rows.
    r = int((left + 4) / 5);
    if (r > 10) r = 10;
    if (r < 1) r = 1;
  }
}

void dziopr(int first, int last) {
  if (!dzc1.flag['Z' - 'A']) {
    IQUEST(kQuCode) = 0;
    // Decodes the characteristic into mzioc, from which data_items takes its groups, so it has to
    // come before either printing routine.
    mziocr(&LQ(dzc1.first));
    if (IQUEST(kQuCode) < 0) {
      dzbkdv(dzc1.bank);
      char* d = dzc1ch.detail;
      std::memset(d, ' ', 40);
      fio::swrite(std::span<char>(d, 40), "(A,'/',I8,',',I8,'/',Z8)",
                  {std::string_view(dzc1ch.div, 8), dzc1.bank, dzc1.first, LQ(dzc1.first)});
      dztext(-21, "", 0);
      // Set last, because the dzbkdv call above resets the code to 0 when it succeeds.
      IQUEST(kQuCode) = 1;
      return;
    }
    IQUEST(kQuCode) = 0;
  }
  if (dzc1.flag['D' - 'A'])
    dziopd(first, last);
  else
    dzioph(first, last);
}

namespace {

// Borrowed from the caller of dzlist. dzshpr passes a local array, so the pointer holds only while
// that listing runs.
const int32_t* g_words = nullptr;
int32_t g_addr0 = 0, g_step = 1;

int32_t word(int32_t j) { return g_words[j - 1]; }

std::string list_item(int32_t j) {
  char buf[24];
  std::memset(buf, ' ', 24);
  std::span<char> out(buf, 24);
  const int32_t num = dzc1.offset + j;
  // dztyp takes its word through dzc1.cur, so this has to be set before the call.
  dzc1.cur = j;
  const int32_t v = word(j);
  switch (dztyp()) {
    case 0: fio::swrite(out, "(I6,1X,'Z',Z16.16)", {num, v}); break;
    case 1: fio::swrite(out, "(I6,I18)", {num, v}); break;
    default: {
      fio::swrite(std::span<char>(buf, 6), "(I6)", {num});
      // A word taken for a link is tested as a bank address. A real bank shows its identifier,
      // after a bracket if dropped; otherwise a question mark is followed by asterisks for an
      // address inside the divisions or a dash outside.
      mzchls(-7, v);
      if (mzcn.w[kCnVerdict] == 0) {
        if (mzbdropped(v)) buf[9] = '(';
        std::memcpy(buf + 10, &IQ(v + kBkId), 4);
      } else {
        buf[9] = '?';
        if (v >= mzcc.lqsta[1] && v < mzcc.lqend[20])
          std::memcpy(buf + 10, "****", 4);
        else
          buf[10] = '-';
      }
      fio::swrite(std::span<char>(buf + 16, 8), "(I8)", {v});
    }
  }
  return std::string(buf, 24);
}

}  // namespace

int dztyp() {
  const int32_t v = word(dzc1.cur);
  const int32_t own = g_addr0 + g_step * dzc1.cur;
  // The top nine bits are all zero or all one only for values of small magnitude. 5000 gives 0 and
  // counts as a link, while the floating-point 1.0 gives 127 and is shown in hexadecimal.
  const uint32_t top = uint32_t(v) >> 23;
  int t;
  if (v == 16744448 || v == 16744448 + own || (top != 0 && top != 511))
    t = 0;
  else if (v == 0)
    t = 1;
  else
    t = 2;
  dzc1.type = t;
  return t;
}

void dzlist(const int32_t* words, int32_t addr0, int32_t step, std::string_view title) {
  g_words = words;
  g_addr0 = addr0;
  g_step = step;
  const int unit = zunit.w[kZuStore];
  // The caller sets dzc1.n and dzc1.offset before the call; only the words, their addresses and
  // the title come as arguments.
  const int32_t n = dzc1.n;
  char lead[3] = {' ', ' ', ' '};
  // A title starting with a plus sign prints no heading; its next three characters at most go in
  // front of every row.
  if (!title.empty() && title[0] == '+') {
    for (size_t k = 1; k < title.size() && k <= 3; ++k) lead[k - 1] = title[k];
  } else {
    bool blank = true;
    for (char c : title) blank = blank && c == ' ';
    if (!blank) {
      clear0();
      std::memcpy(line0() + 1, title.data(), title.size() < 58 ? title.size() : 58);
      put_dashes(line0());
      dzflush(0);
    }
  }
  int32_t j = 1;
  int32_t prs = 0, pre = 0;  // a run pending after a block that reached into it
  while (j <= n) {
    int32_t rs = 0, len = 0, e = 0;
    // The previous block ended inside a run, so the rest of that run is taken over without a new
    // search.
    if (prs == j && pre >= j) {
      rs = prs;
      e = pre;
      len = e - rs + 1;
    } else {
      int start = 0;
      len = iusame(words, j, n, 30, start);
      rs = start;
      if (len > 0) {
        e = rs + len - 1;
        // A run that stops before the end of the list is cut back to a multiple of ten, so one
        // ending at 57 is reported to 50 and the next block starts at 51.
        if (e != n) e = e / 10 * 10;
        if (e < rs) e = rs + len - 1;
      } else {
        // With no run found, the block may extend to the last word.
        rs = n + 1;
      }
    }
    prs = pre = 0;
    // A run that starts here is reduced to a single line; one further on first lets the words
    // before it be printed.
    if (len > 0 && rs == j) {
      zpage(unit, 1);
      clear0();
      fio::swrite(std::span<char>(line0(), kLineLen),
                  "(T30,'=====',I9,' WORDS from',I9,                ' to',I9,' all contain',Z18)",
                  {e - rs + 1, dzc1.offset + rs, dzc1.offset + e, word(rs)});
      dzflush(0);
      j = e + 1;
      continue;
    }
    // One less than the number of words before the run, which makes the divisions below round up.
    // For 120 words g is 119, so r is 10 and needed is 3.
    const int32_t g = rs - 1 - j;
    int32_t r = g / 5 + 1;
    if (r > 10) r = 10;
    const int32_t needed = g / (5 * r) + 1;
    // Comes before fit is worked out, because a new page resets the line count that fit depends
    // on.
    zpage(unit, r + 1);
    int32_t fit = (58 - zunitz.w[kZzLines]) / (r + 1);
    if (fit < 1) fit = 1;
    const int32_t groups = needed < fit ? needed : fit;
    // A column runs through all groups on the page: 3 groups of 10 rows make columns of 30 words.
    int32_t s = groups * r;
    int32_t bend = j + 5 * s - 1;
    if (bend > n) bend = n;
    // The block is filled up beyond the start of the run; what remains of the run is kept for the
    // next pass.
    if (len > 0 && bend < e && bend >= rs) {
      prs = bend + 1;
      pre = e;
    }
    const int32_t words_in = bend - j + 1;
    if (words_in < r) {
      r = words_in;
      s = r;
    }
    // Columns of s words; groups of r lines.
    for (int32_t k = 0; k * r < s; ++k) {
      if (k > 0) zpage(unit, 1);
      dztext(1, "", 1);
      for (int32_t i = 0; i < r; ++i) {
        clear0();
        std::memcpy(line0() + 1, lead, 3);
        bool any = false;
        for (int c = 0; c < 5; ++c) {
          // With j = 1, r = 10 and s = 30, the second group's first row holds words 11, 41, 71 and
          // 101; a fifth would be 131, skipped when bend is 120.
          const int32_t w = j + k * r + i + c * s;
          if (w > bend) continue;
          const std::string t = list_item(w);
          std::memcpy(line0() + 6 + 24 * c, t.data(), 24);
          any = true;
        }
        if (any) dzflush(0);
      }
    }
    j = bend + 1;
  }
}

// Lists straight from the store: word j is LQ(base + j), which matches the address base and the
// step of 1.
void dzdata(std::string_view title) { dzlist(&LQ(dzc1.base + 1), dzc1.base, 1, title); }
