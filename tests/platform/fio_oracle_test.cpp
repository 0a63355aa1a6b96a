// The format oracle: every case of tests/data/fio_cases.txt edited by the
// layer must give the records gfortran printed for it, character for
// character (expected output in ZOQ_FIO_ORACLE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/fio.h"

namespace {

// Empty pieces are kept, so n separators always give n + 1 pieces: "a~~b" gives "a", "" and "b",
// and an empty string gives one empty piece.
std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> v;
  size_t b = 0;
  for (;;) {
    size_t e = s.find(c, b);
    v.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return v;
    b = e + 1;
  }
}

// Expected output of each case number: its records joined by newlines.
std::map<int, std::string> expected() {
  std::map<int, std::string> m;
  std::ifstream in(ZOQ_FIO_ORACLE);
  std::string line;
  int k = 0;
  bool first = true;
  while (std::getline(in, line)) {
    // A header needs a digit right after '#', so an output record that merely starts with '#'
    // stays data. Lines before the first header would land under case 0, which the test does not
    // look up because it counts from 1.
    if (line.size() > 1 && line[0] == '#' && line[1] >= '0' && line[1] <= '9') {
      k = std::atoi(line.c_str() + 1);
      // Creates the entry even when no record follows, so a case with empty output still counts in
      // the size check.
      m[k];
      first = true;
      continue;
    }
    // The flag, not an empty string, marks the first record: an empty record followed by "x" must
    // give "\nx".
    if (!first) m[k] += '\n';
    m[k] += line;
    first = false;
  }
  return m;
}

TEST(FioOracle, MatchesGfortran) {
  auto want = expected();
  std::ifstream in(std::string(ZOQ_TEST_DATA) + "/fio_cases.txt");
  ASSERT_TRUE(in.good());
  // expected() does not check that its file opened; a missing or cut-off oracle is caught here.
  ASSERT_GT(want.size(), 1000u);
  std::string line;
  int k = 0, bad = 0;
  while (std::getline(in, line)) {
    // A case's number is its line number, from 1, and must agree with the "#" headers of the
    // oracle.
    ++k;
    // kinds|values|format (the format may hold '|' itself)
    size_t a = line.find('|'), b = line.find('|', a + 1);
    // One check covers both bars: without a first one, a + 1 wraps to 0 and the second search
    // finds nothing either.
    ASSERT_NE(b, std::string::npos) << line;
    std::vector<std::string> f{line.substr(0, a), line.substr(a + 1, b - a - 1),
                               line.substr(b + 1)};
    const std::string& kinds = f[0];
    // split() would give one empty piece for a case without items, and the count check below would
    // then fail.
    auto vals = kinds.empty() ? std::vector<std::string>{} : split(f[1], '~');
    ASSERT_EQ(vals.size(), kinds.size()) << line;
    std::vector<std::string> texts;
    // The items hold views into these strings. Without the reserve, growth would move the strings
    // and leave the earlier views dangling.
    texts.reserve(vals.size());
    std::vector<fio::Out> items;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::string& v = vals[i];
      switch (kinds[i]) {
        case 'i': items.emplace_back(int32_t(std::strtol(v.c_str(), nullptr, 10))); break;
        case 'r': items.emplace_back(std::strtof(v.c_str(), nullptr)); break;
        case 'd': items.emplace_back(std::strtod(v.c_str(), nullptr)); break;
        case 'l': items.emplace_back(v == "T"); break;
        case 's':
          texts.push_back(v);
          items.emplace_back(std::string_view(texts.back()));
          break;
      }
    }
    std::string got;
    if (f[2] == "*")
      got = fio::sformat_list(fio::OutSpan(items));
    else
      got = fio::sformat(f[2], fio::OutSpan(items));
    if (got != want[k]) {
      ++bad;
      // Only the first 60 mismatches are printed, but bad goes on counting for the total at the
      // end.
      if (bad <= 60)
        ADD_FAILURE() << "case " << k << ": " << line << "\n  want [" << want[k] << "]\n  got  ["
                      << got << "]";
    }
  }
  EXPECT_EQ(bad, 0) << "of " << k << " cases";
}

}  // namespace

namespace {

// Expected results of the read cases: lines after each "#<n>".
std::map<int, std::vector<std::string>> expected_reads() {
  std::map<int, std::vector<std::string>> m;
  std::ifstream in(ZOQ_FIO_READ_ORACLE);
  std::string line;
  int k = 0;
  while (std::getline(in, line)) {
    // Unlike in expected(), '#' with anything after it starts a new case here.
    if (line.size() > 1 && line[0] == '#') {
      k = std::atoi(line.c_str() + 1);
      m[k];
    } else {
      m[k].push_back(line);
    }
  }
  return m;
}

TEST(FioOracle, ReadsLikeGfortran) {
  auto want = expected_reads();
  std::ifstream in(std::string(ZOQ_TEST_DATA) + "/fio_read_cases.txt");
  ASSERT_TRUE(in.good());
  ASSERT_GT(want.size(), 300u);
  std::string line;
  int k = 0, bad = 0;
  while (std::getline(in, line)) {
    ++k;
    size_t a = line.find('|'), b = line.find('|', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    char kind = line[0];
    // The first field is a kind letter and an item count, so "r3" is three reals. The count must
    // not exceed 40, the size of the arrays below.
    int cnt = std::atoi(line.c_str() + 1);
    std::string fmt = line.substr(a + 1, b - a - 1);
    std::string text = line.substr(b + 1);
    // A tab is spelled as backslash and t in the case file. It is replaced before the lengths are
    // measured, so it counts as one character.
    for (size_t t; (t = text.find("\\t")) != std::string::npos;) text.replace(t, 2, "\t");
    auto recs = split(text, '^');
    // Starting at 1 makes an empty text one blank record instead of a record length of 0.
    size_t len = 1;
    for (auto& r : recs) len = std::max(len, r.size());
    std::string buf;
    // Records are padded to the longest one: "12^345" becomes "12 345" with length 3.
    for (auto& r : recs) buf += r + std::string(len - r.size(), ' ');
    int32_t ia[40];
    float ra[40];
    double da[40];
    bool la[40] = {};
    char sa[40][8];
    for (int i = 0; i < 40; ++i) {
      // Presets make an item that the read leaves alone show up as -7 or z's in the comparison.
      ia[i] = -7;
      ra[i] = -7;
      da[i] = -7;
      std::memset(sa[i], 'z', 8);
    }
    fio::In item = kind == 'i'   ? fio::arr(ia, cnt)
                   : kind == 'r' ? fio::arr(ra, cnt)
                   : kind == 'd' ? fio::arr(da, cnt)
                   : kind == 'l' ? fio::In(fio::Kind::Logical, la, cnt)
                                 : fio::arr_text(&sa[0][0], 8, cnt);
    int st = fmt == "*" ? fio::sread_list(buf, {item}, int(len))
                        : fio::sread(buf, fmt, {item}, int(len));
    std::vector<std::string> got;
    // After a nonzero status only the marker is compared, not what the items hold.
    if (st == fio::kEof) {
      got.push_back("!eof");
    } else if (st != 0) {
      got.push_back("!err");
    } else {
      char t[64];
      for (int i = 0; i < cnt; ++i) {
        switch (kind) {
          case 'i': std::snprintf(t, sizeof t, "%d", ia[i]); break;
          case 'r': {
            uint32_t u;
            // Reals are compared by their bits, so a last-bit rounding difference or the sign of a
            // zero counts; 1.0 gives 3F800000.
            std::memcpy(&u, &ra[i], 4);
            std::snprintf(t, sizeof t, "%08X", u);
            break;
          }
          case 'd': {
            unsigned long long u;
            std::memcpy(&u, &da[i], 8);
            std::snprintf(t, sizeof t, "%016llX", u);
            break;
          }
          case 'l': std::snprintf(t, sizeof t, "%c", la[i] ? 'T' : 'F'); break;
          // The text has no terminator, so the precision stops at its 8 characters; the brackets
          // make trailing blanks visible.
          default: std::snprintf(t, sizeof t, "[%.8s]", sa[i]); break;
        }
        got.push_back(t);
      }
    }
    if (got != want[k]) {
      ++bad;
      std::string w, g;
      for (auto& s : want[k]) w += s + " ";
      for (auto& s : got) g += s + " ";
      if (bad <= 60)
        ADD_FAILURE() << "read case " << k << ": " << line << "\n  want " << w << "\n  got  " << g;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << k << " read cases";
}

}  // namespace
