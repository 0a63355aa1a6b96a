// TFS files: the writer's exact lines, round trips through the reader
// (types, widths, missing values, descriptors, segments, continued lines,
// quotes and backslashes, three-digit exponents), the reader's formats and
// comments, and reader errors that drop the table.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/io/iotest.h"

using iotest::logged;

namespace {

// Extends the text with blanks to n characters. The std::max keeps a longer text whole, since a
// plain resize(n) would cut it: "N" padded to 8 gets seven blanks, while a 20-character text
// padded to 16 stays at 20.
std::string pad(std::string s, size_t n) {
  s.resize(std::max(n, s.size()), ' ');
  return s;
}

// Names sit in the store as 16 characters filled with blanks, so both comparisons and cell copies
// work on this form. A name longer than 16 is not cut here, and in columns() it would shift the
// names behind it.
std::string name16(std::string s) { return pad(s, 16); }

// Gives a test a fresh store and a link area for its tables. Tables built by hand go to links[0];
// a copy read back beside them goes to links[1], so both can be looked at together. The usual path
// is columns(), filling rows through tbset, write(), then read(), find() and row().
class Tfs : public ::testing::Test {
 protected:
  LinkArea links;
  void SetUp() override {
    iotest::fresh_store();
    optlog.w[kOptWarn] = true;
    // Units that an earlier test left open are closed before flinit sets up the streams again.
    // This matters when a failed ASSERT has ended a test or helper between opening a file and
    // flclos.
    for (int k = 21; k <= 50; ++k) fio::close(k, true);
    flinit();
    // The links are registered after fresh_store, because they must belong to the store this test
    // is going to use.
    links = mzlink(0, "/IOTEST/", 0, 4);
  }
  // Writes the table through a stream of its own and closes it, so the file is complete when the
  // caller reads it. The ASSERT leaves just this helper: if the open fails, the calling test
  // carries on and fails at its next check.
  void write(std::string_view table, const std::string& file) {
    int32_t s = 0, err = 0;
    flopen(file, "SWFD", 0, 0, s, err);
    ASSERT_EQ(err, 0);
    tbwtfs(name16(std::string(table)), s);
    flclos(s, err);
  }
  // Reads the file into a table called by the name given here, which need not be the name it was
  // written under. That lets a copy stand next to its original. Errors inside tbrtfs do not come
  // back through err; callers look at status.w[kStErr] or the log.
  void read(std::string_view table, const std::string& file) {
    int32_t s = 0, err = 0;
    flopen(file, "SRFD", 0, 0, s, err);
    ASSERT_EQ(err, 0);
    tbrtfs(name16(std::string(table)), s);
    flclos(s, err);
  }
  // The table of that name, or 0.
  int32_t find(std::string_view table) {
    // Tables form a chain that starts at tbcomm[kTbTabs] and goes on through LQ(l) until a link is
    // 0. The comparison covers all 16 stored characters, so "T1" does not match "T10".
    for (int32_t l = tbcomm[kTbTabs]; l != 0; l = LQ(l))
      if (std::memcmp(&IQ(l + kTabName), name16(std::string(table)).data(), 16) == 0) return l;
    return 0;
  }
  // Row r of segment s of the table in links[k] (0 when not written).
  int32_t row(int k, int s, int r) {
    // tbseg comes first because tbset counts rows within the current segment. The segment chosen
    // here stays current afterwards. Since b can be 0, callers check it before they use it as an
    // offset.
    int32_t err = 0, b = 0;
    tbseg(links[k], s, err);
    // Mode 1 looks up a row that should exist, while the tests that fill rows pass 2 to get a new
    // one.
    tbset(links[k], r, 1, b);
    return b;
  }
  // pos is the offset of the cell from the start of the row, counted from 0, so its first word is
  // b + pos + 1. For example, text(b, 4) reads the 16 characters that were copied to IQ(b + 5).
  std::string text(int32_t b, int pos) {
    return std::string(reinterpret_cast<const char*>(&IQ(b + pos + 1)), 16);
  }
  // Creates a table from pairs of column name and format. Names are strung together in steps of 16
  // characters, with the formats in a parallel list, and the order of the pairs is also the order
  // of the cells in a row.
  void columns(std::initializer_list<std::pair<const char*, int>> cols, std::string_view name,
               int nseg, int nrow, int k = 0) {
    std::string names;
    std::vector<int32_t> f;
    for (auto& c : cols) {
      names += name16(c.first);
      f.push_back(c.second);
    }
    tbcrea(name, nseg, nrow, int(f.size()), names.data(), f.data(), 1, links[k]);
  }
};

// Hand-made from the edit rules: I8, G14.6 (F10.6 or F10.0 and four
// blanks), G20.12 (F16.d and four blanks, or E20.12 with the E kept for
// three-digit exponents), quoted strings with doubled quote and backslash.
TEST_F(Tfs, WriterLinesAndRoundTrip) {
  // An integer or a single real takes one word, a double two and a text four. The cells therefore
  // start at b+1, b+2, b+3 and b+5, and the row is 1+1+2+4 = 8 words wide, which is checked below
  // as kTabWidth.
  columns({{"N", kTbInt}, {"X", kTbReal}, {"BETX", kTbDouble}, {"NAME", kTbText}}, "T1", 1, 3);
  // The third argument is the type: 2 integer, 3 single, 4 double, 5 text. Descriptors are written
  // newest first, so these come out as E, Q, NTURN.
  tbpdsc(links[0], "NTURN", 2, 100, 0, "");
  tbpdsc(links[0], "Q", 4, 0, 0.31, "");
  tbpdsc(links[0], "E", 3, 0, 2.5, "");
  // This text fills all 16 characters of a cell. Four quotes and one backslash are doubled, which
  // makes 21, and the enclosing quotes make 23: exactly the %21s format and the 23-character
  // column of the file.
  const char* quoted = "ab\"cd\"ef\\gh\"ij\"k";
  // The second row holds a missing integer and a missing real, which are written as a bare ~. Its
  // name is a real text "~" and is written in quotes, which tells it apart from a missing value.
  // The doubles of rows two and three need three-digit exponents.
  struct Row {
    int32_t n;
    float x;
    double betx;
    const char* name;
  } rows[3] = {{1, 0.5f, 12.5, "QF"},
               {kTbMissInt, 1e35f, -1.0e-150, "~"},
               {-7, 123456.0f, -1.0e200, quoted}};
  for (int r = 0; r < 3; ++r) {
    int32_t b = 0;
    tbset(links[0], r + 1, 2, b);
    IQ(b + 1) = rows[r].n;
    Q(b + 2) = rows[r].x;
    QD(b + 3) = rows[r].betx;
    std::string t = name16(rows[r].name);
    std::memcpy(&IQ(b + 5), t.data(), 16);
  }
  tbclos(links[0]);
  write("T1", "t1.tfs");
  auto v = iotest::lines_of("t1.tfs");
  std::vector<std::string> want = {
      "* " + pad("N", 8) + " " + pad("X", 14) + " " + pad("BETX", 20) + " " + pad("NAME", 23),
      "$ " + pad("%hd", 8) + " " + pad("%e", 14) + " " + pad("%le", 20) + " " + pad("%21s", 23),
      "@ E                %e    2.50000    ",
      "@ Q                %le    0.310000000000    ",
      "@ NTURN            %hd       100",
      "@ COMMENT          %12s \"a test run\"",
      "@ ORIGIN           %16s \"ZOQ 8.51/18 Unix\"",
      "@ DATE             %08s \"21/12/26\"",
      "@ TIME             %08s \"17.30.00\"",
      "  " + std::string("       1") + "   0.500000        12.5000000000     " + pad("\"QF\"", 23),
      "  " + std::string("       ~") + " " + pad("   ~", 14) + " -0.100000000000E-149 " +
          pad("\"~\"", 23),
      "  " + std::string("      -7") + "    123456.     -0.100000000000E+201 " +
          "\"ab\"\"cd\"\"ef\\\\gh\"\"ij\"\"k\"",
  };
  // A wrong number of lines must stop the test here, because the loop below indexes both lists
  // with the same k.
  ASSERT_EQ(v.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(v[k], want[k]) << "line " << k + 1;

  // The copy gets another name so that T1 stays in the store.
  read("T2", "t1.tfs");
  EXPECT_EQ(status.w[kStErr], 0);
  links[1] = find("T2");
  ASSERT_NE(links[1], 0);
  const int32_t l = links[1];
  EXPECT_EQ(IQ(l + kTabNseg), 1);
  EXPECT_EQ(IQ(l + kTabNrow), 3);
  EXPECT_EQ(IQ(l + kTabWidth), 8);
  for (int r = 0; r < 3; ++r) {
    const int32_t b = row(1, 1, r + 1);
    ASSERT_NE(b, 0);
    // In row two the ~ cells must come back as the same missing values that were stored. Exact
    // comparison works because the chosen numbers survive the 6 or 12 digits written.
    EXPECT_EQ(IQ(b + 1), rows[r].n);
    EXPECT_EQ(float(Q(b + 2)), rows[r].x);
    EXPECT_EQ(double(QD(b + 3)), rows[r].betx);
    EXPECT_EQ(text(b, 4), name16(rows[r].name));
  }
  int32_t t = 0, iv = 0;
  double dv = 0;
  char txt[16];
  tbgdsc(l, "Q", t, iv, dv, txt, 16);
  EXPECT_EQ(t, 4);
  EXPECT_EQ(dv, 0.31);
  tbclos(links[1]);
  // Written again, the copy gives the same file.
  write("T2", "t2.tfs");
  // Equal files also show that reading keeps the order of the descriptors; a reader that turned it
  // round would swap E and NTURN here.
  EXPECT_EQ(iotest::text_of("t2.tfs"), iotest::text_of("t1.tfs"));
  unlink("t1.tfs");
  unlink("t2.tfs");
}

// Text descriptors of 97 to 100 characters and texts holding quotes and
// backslashes come back as they were.
TEST_F(Tfs, LongAndQuotedTextDescriptors) {
  columns({{"K", kTbInt}}, "TX", 1, 1);
  // 49 + 1 + 49 + 1 = 100 characters. The width in the file, %100s, counts the text before its
  // quote and backslash are doubled, although 102 characters then stand between the enclosing
  // quotes.
  const std::string hundred = std::string(49, 'a') + "\"" + std::string(49, 'b') + "\\";
  tbpdsc(links[0], "LONG", 5, 0, 0, hundred);
  tbpdsc(links[0], "TILDE", 5, 0, 0, "~");
  tbclos(links[0]);
  write("TX", "tx.tfs");
  auto v = iotest::lines_of("tx.tfs");
  EXPECT_EQ(v[3], "@ LONG             %100s \"" + std::string(49, 'a') + "\"\"" +
                      std::string(49, 'b') + "\\\\\"");
  // A descriptor text that is just ~ is written without quotes and with a width of 4, and it reads
  // back as ~ and three blanks. It stands before LONG because it was added later.
  EXPECT_EQ(v[2], "@ TILDE            %04s ~");
  read("TY", "tx.tfs");
  ASSERT_EQ(status.w[kStErr], 0);
  int32_t t = 0, iv = 0;
  double dv = 0;
  char txt[100];
  tbgdsc(find("TY"), "LONG", t, iv, dv, txt, 100);
  EXPECT_EQ(std::string(txt, 100), hundred);
  tbgdsc(find("TY"), "TILDE", t, iv, dv, txt, 4);
  EXPECT_EQ(std::string(txt, 4), "~   ");
  links[1] = find("TY");
  tbclos(links[1]);
  write("TY", "ty.tfs");
  EXPECT_EQ(iotest::text_of("ty.tfs"), iotest::text_of("tx.tfs"));
  unlink("tx.tfs");
  unlink("ty.tfs");
}

// A descriptor line with several values of one format keeps them all
// (the first is the one the lookups return) and writes them all again;
// values of another format or other text after them are left with a
// warning.
TEST_F(Tfs, DescriptorWithSeveralValues) {
  // The second value of C runs straight into the next format, "-2%e", so a percent sign must end a
  // number just as a blank does.
  iotest::put_file("m.tfs",
                   "@ C %e 1.5 %e -2%e 3.25\n"
                   "@ I %d 7 %d ~ %d -8\n"
                   "@ W %le 0.5 %d 2\n"
                   "* A\n$ %le\n 1\n");
  read("M", "m.tfs");
  ASSERT_EQ(status.w[kStErr], 0);
  EXPECT_TRUE(logged("W TBRTFS: Descriptor \"W\": text after its values ignored."));
  links[0] = find("M");
  ASSERT_NE(links[0], 0);
  int32_t t = 0, iv = 0;
  double dv = 0;
  char txt[4];
  tbgdsc(links[0], "C", t, iv, dv, txt, 4);
  EXPECT_EQ(t, 3);
  EXPECT_EQ(dv, 1.5);
  // The lookup of "C" leaves its bank as the current descriptor. Fetch it before the next tbgdsc
  // call, which looks up "I".
  const int32_t d = tbcomm[kTbCurDesc];
  // The control word packs the number of values and their type in steps of 16. Both are 3 here,
  // three values of type 3, which gives 51.
  EXPECT_EQ(IQ(d + kDscCtl), 3 * 16 + 3);
  EXPECT_EQ(float(Q(d + kDscValue + 1)), -2.0f);
  EXPECT_EQ(float(Q(d + kDscValue + 2)), 3.25f);
  tbgdsc(links[0], "I", t, iv, dv, txt, 4);
  EXPECT_EQ(iv, 7);
  tbclos(links[0]);
  write("M", "m2.tfs");
  auto v = iotest::lines_of("m2.tfs");
  // The descriptors keep the order of the file that was read: C, I, W.
  EXPECT_EQ(v[2], "@ C                %e    1.50000     %e   -2.00000     %e    3.25000    ");
  EXPECT_EQ(v[3], "@ I                %hd         7 %hd  ~ %hd        -8");
  // The integer 2 after the double was dropped on reading, so W comes back with one value.
  EXPECT_EQ(v[4], "@ W                %le    0.500000000000    ");
  unlink("m.tfs");
  unlink("m2.tfs");
}

// An integer wider than its I8 field is written in full, not as
// asterisks, and reads back.
TEST_F(Tfs, WideIntegersKeepTheirDigits) {
  columns({{"K", kTbInt}}, "I9", 1, 2);
  // Both values need nine characters, one more than the field: nine digits, or a minus sign and
  // eight digits.
  const int32_t values[2] = {123456789, -99999999};
  for (int r = 0; r < 2; ++r) {
    int32_t b = 0;
    tbset(links[0], r + 1, 2, b);
    IQ(b + 1) = values[r];
  }
  tbclos(links[0]);
  write("I9", "i9.tfs");
  auto v = iotest::lines_of("i9.tfs");
  EXPECT_EQ(v[v.size() - 2], "  123456789");
  EXPECT_EQ(v.back(), "  -99999999");
  read("I9B", "i9.tfs");
  links[1] = find("I9B");
  ASSERT_NE(links[1], 0);
  EXPECT_EQ(IQ(row(1, 1, 1) + 1), values[0]);
  EXPECT_EQ(IQ(row(1, 1, 2) + 1), values[1]);
  unlink("i9.tfs");
}

// The writer's number editing agrees with the record-I/O layer's G editing
// (itself checked against a Fortran compiler) wherever exponents have two
// digits: values across the magnitudes and around the rounding edges.
TEST_F(Tfs, NumberCellsAgreeWithFortranEditing) {
  // Several values come in pairs at or just below a rounding edge, such as 0.09999999999995 and
  // 0.099999999999949, where twelve digits either reach 0.1 or stay under it. 999999999999.5 sits
  // where rounding adds a digit and the form changes to an exponent.
  std::vector<double> xs = {0.0,
                            -0.0,
                            0.1,
                            0.09999999999995,
                            0.099999999999949,
                            1.0,
                            -1.0,
                            9.9999999999995,
                            9.99999999999949,
                            123456789012.4,
                            999999999999.5,
                            1e12,
                            -1e-99,
                            5e-100 * 3,
                            1.0 / 3.0,
                            -2.0 / 3.0,
                            6.02214076e23,
                            1.602176634e-19,
                            8.9e34,
                            299792458.0};
  // The fixed seed gives the same 300 numbers in each run, so a failure can be repeated. The
  // multiplication wraps modulo 2^64, which is well defined for unsigned integers.
  uint64_t seed = 12345;
  for (int k = 0; k < 300; ++k) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The upper 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, without
    // rounding.
    const double m = double(seed >> 11) / double(1ull << 53);
    // The remainder 0 to 119 less 90 gives powers of ten from -90 to 29.
    const int e = int((seed >> 3) % 120) - 90;
    xs.push_back((k % 2 ? -1 : 1) * m * std::pow(10.0, e));
  }
  const int n = int(xs.size());
  for (bool dbl : {false, true}) {
    optlog.w[kOptDouble] = dbl;
    columns({{"D", kTbDouble}, {"R", kTbReal}}, "G", 1, n);
    for (int r = 0; r < n; ++r) {
      int32_t b = 0;
      tbset(links[0], r + 1, 2, b);
      QD(b + 1) = xs[r];
      Q(b + 3) = float(xs[r]);
    }
    write("G", "g.tfs");
    auto v = iotest::lines_of("g.tfs");
    // Six lines stand before the rows: names, formats, COMMENT, ORIGIN, DATE and TIME. There are
    // no descriptors of the test's own, so row r is v[6 + r].
    ASSERT_EQ(int(v.size()), 6 + n);
    for (int r = 0; r < n; ++r) {
      const std::string& line = v[6 + r];
      const float f = float(xs[r]);
      const std::string d = fio::sformat("(G20.12)", {xs[r]});
      const std::string g = dbl ? fio::sformat("(G20.12)", {f}) : fio::sformat("(G14.6)", {f});
      // Smaller values are left out because standard Fortran editing drops the E from a
      // three-digit exponent, while the writer keeps it.
      if (std::fabs(xs[r]) >= 1e-99 || xs[r] == 0.0) {
        // Two blanks start the line, the double takes 20 characters, and a blank follows. The
        // second cell thus begins at 2 + 20 + 1 = 23.
        EXPECT_EQ(line.substr(2, 20), d) << xs[r];
      }
      // Reals from kTbMissReal upwards count as missing and are written as ~, so there is no
      // number to compare. Doubles too small for a float become 0 and are skipped too.
      if (std::fabs(f) > 0 && double(f) < kTbMissReal) {
        EXPECT_EQ(line.substr(23), g) << f;
      }
    }
  }
  unlink("g.tfs");
}

// With the option set, a single real column and a single real descriptor are both written as %le
// with twelve digits. The value 0.25 is exact in single precision; 0.31 would show its rounding as
// 0.310000002384.
TEST_F(Tfs, DoubleOptionWidensSingleReals) {
  optlog.w[kOptDouble] = true;
  columns({{"X", kTbReal}}, "D", 1, 1);
  tbpdsc(links[0], "E", 3, 0, 0.25, "");
  int32_t b = 0;
  tbset(links[0], 1, 2, b);
  Q(b + 1) = 0.25f;
  write("D", "d.tfs");
  auto v = iotest::lines_of("d.tfs");
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[1], "$ " + pad("%le", 20));
  EXPECT_EQ(v[2], "@ E                %le    0.250000000000    ");
  EXPECT_EQ(v[7], "    0.250000000000    ");
  unlink("d.tfs");
}

// Rows never written are skipped; a segment line precedes the first row
// of each segment that has one, so every row comes back in its segment.
TEST_F(Tfs, SegmentsRoundTrip) {
  columns({{"K", kTbInt}}, "S3", 4, 4);
  for (int s : {1, 2, 3}) {
    int32_t err = 0;
    tbseg(links[0], s, err);
    for (int r = 1; r <= 4; ++r) {
      // Segment 2 lacks its first row and segment 3 one in the middle, so gaps are tried in both
      // places.
      if (s == 2 && r == 1) continue;
      if (s == 3 && r == 3) continue;
      int32_t b = 0;
      tbset(links[0], r, 2, b);
      // The cell tells where it was stored: 23 is segment 2, row 3.
      IQ(b + 1) = 10 * s + r;
    }
  }
  tbclos(links[0]);
  write("S3", "s3.tfs");
  auto v = iotest::lines_of("s3.tfs");
  std::vector<std::string> seglines;
  for (auto& s : v)
    if (s.rfind("!Segment", 0) == 0) seglines.push_back(s);
  ASSERT_EQ(seglines.size(), 3u);  // segment 4 is empty
  // The three numbers are the segment, the number of segments and the rows per segment. The empty
  // fourth segment is thus still known to the reader.
  EXPECT_EQ(seglines[1], "!Segment       2       4       4");
  EXPECT_EQ(v.back(), "        34");
  read("S3B", "s3.tfs");
  links[1] = find("S3B");
  ASSERT_NE(links[1], 0);
  EXPECT_EQ(IQ(links[1] + kTabNseg), 4);
  EXPECT_EQ(IQ(links[1] + kTabNrow), 4);
  // Rows carry no number in the file, so the reader fills each segment from row 1 and gaps close
  // up. The 22 stored in row 2 comes back in row 1, and the last row of segments 2 and 3 is not
  // written.
  const int want[3][4] = {{11, 12, 13, 14}, {22, 23, 24, 0}, {31, 32, 34, 0}};
  for (int s = 1; s <= 3; ++s)
    for (int r = 1; r <= 4; ++r) {
      const int32_t b = row(1, s, r);
      EXPECT_EQ(b == 0 ? 0 : IQ(b + 1), want[s - 1][r - 1]) << s << "/" << r;
    }
  tbclos(links[1]);
  write("S3B", "s3b.tfs");
  EXPECT_EQ(iotest::text_of("s3b.tfs"), iotest::text_of("s3.tfs"));
  unlink("s3.tfs");
  unlink("s3b.tfs");
}

// Tries 60 columns and the limit of 100. Every third column is text and the others are doubles, so
// names, formats and both kinds of cell have to continue over several lines and still give the
// same file after a second round.
TEST_F(Tfs, ManyColumnsContinueAndReadBack) {
  for (int ncol : {60, 100}) {
    std::string names;
    std::vector<int32_t> f;
    for (int j = 1; j <= ncol; ++j) {
      names += name16("C" + std::to_string(j));
      f.push_back(j % 3 == 0 ? kTbText : kTbDouble);
    }
    tbcrea("WIDE", 1, 2, ncol, names.data(), f.data(), 1, links[0]);
    for (int r = 1; r <= 2; ++r) {
      int32_t b = 0;
      tbset(links[0], r, 2, b);
      int32_t p = 0, fm = 0;
      for (int j = 1; j <= ncol; ++j) {
        // tbcol gives the offset of the column within the row, counted from 0, hence the + 1 when
        // the cell is filled. The double 2007.25 marks row 2, column 7, so a cell that moved would
        // show.
        tbcol(links[0], "C" + std::to_string(j), fm, p);
        if (fm == kTbDouble)
          QD(b + p + 1) = r * 1000 + j + 0.25;
        else
          std::memcpy(&IQ(b + p + 1), name16("s" + std::to_string(j)).data(), 16);
      }
    }
    tbclos(links[0]);
    write("WIDE", "wide.tfs");
    auto v = iotest::lines_of("wide.tfs");
    // Fifty names fit on the first line, so the second begins with C51 after one blank.
    EXPECT_EQ(v[1].rfind(" C51 ", 0), 0u);  // the names continue on a line of their own
    read("WIDE2", "wide.tfs");
    ASSERT_EQ(status.w[kStErr], 0) << ncol;
    links[1] = find("WIDE2");
    ASSERT_NE(links[1], 0);
    EXPECT_EQ(IQ(links[1] + kTabNcol), ncol);
    EXPECT_EQ(IQ(links[1] + kTabNrow), 2);
    tbclos(links[1]);
    write("WIDE2", "wide2.tfs");
    EXPECT_EQ(iotest::text_of("wide2.tfs"), iotest::text_of("wide.tfs")) << ncol;
  }
  unlink("wide.tfs");
  unlink("wide2.tfs");
}

// One column above the limit is refused before anything is written: the file has been opened but
// stays empty, without even its header lines.
TEST_F(Tfs, MoreThanHundredColumnsIsAnError) {
  std::string names;
  std::vector<int32_t> f(101, kTbInt);
  for (int j = 1; j <= 101; ++j) names += name16("C" + std::to_string(j));
  tbcrea("W101", 1, 1, 101, names.data(), f.data(), 1, links[0]);
  write("W101", "w101.tfs");
  EXPECT_TRUE(logged("E TBWTFS: Table \"W101\" has 101 columns, at most 100 can be written."));
  EXPECT_EQ(iotest::text_of("w101.tfs"), "");
  unlink("w101.tfs");
}

// The format line stands before the names here, so either order must work, and comments and
// descriptors may stand between header and rows. Comments may start with !, # or %.
TEST_F(Tfs, ReaderFormatsCommentsAndMissingCells) {
  iotest::put_file("f.tfs",
                   "$ %c %x %hd %lf %o %s %e\n"
                   "* C H I D O S R\n"
                   "! a comment\n"
                   "@ TXT %s \"x \"\"y\"\"\"\n"
                   "@ LONG %le 1.5e3\n"
                   " a ff 12 1.5 17 \"x y\" 2.5\n"
                   "# another\n"
                   "% and another\n"
                   " b 1F -3 ~ 7 plain ~\n");
  read("F", "f.tfs");
  ASSERT_EQ(status.w[kStErr], 0);
  links[0] = find("F");
  ASSERT_NE(links[0], 0);
  const int32_t l = links[0];
  // %c and %s give text (5), %x, %hd and %o give integers (1 or 2), %lf a double (4) and %e a
  // single real (3). With four words for a text and two for a double, the cells start at b+1, 5,
  // 6, 7, 9, 10 and 14.
  const int want_formats[7] = {5, 1, 2, 4, 1, 5, 3};
  for (int j = 0; j < 7; ++j) EXPECT_EQ(IQ(LQ(l - kTabCfrm) + 1 + j), want_formats[j]);
  int32_t b = row(0, 1, 1);
  ASSERT_NE(b, 0);
  EXPECT_EQ(text(b, 0), name16("a"));
  EXPECT_EQ(IQ(b + 5), 255);
  EXPECT_EQ(IQ(b + 6), 12);
  EXPECT_EQ(double(QD(b + 7)), 1.5);
  // Octal 17 is 8 + 7 = 15.
  EXPECT_EQ(IQ(b + 9), 15);
  EXPECT_EQ(text(b, 9), name16("x y"));
  EXPECT_EQ(float(Q(b + 14)), 2.5f);
  b = row(0, 1, 2);
  ASSERT_NE(b, 0);
  EXPECT_EQ(text(b, 0), name16("b"));
  EXPECT_EQ(IQ(b + 5), 31);
  EXPECT_EQ(IQ(b + 6), -3);
  // A ~ in a double column is stored as 1e35, and the single real further down must likewise lie
  // above kTbMissReal.
  EXPECT_EQ(double(QD(b + 7)), 1e35);
  EXPECT_EQ(text(b, 9), name16("plain"));
  EXPECT_GT(float(Q(b + 14)), kTbMissReal);
  int32_t t = 0, iv = 0;
  double dv = 0;
  char txt[12];
  tbgdsc(l, "TXT", t, iv, dv, txt, 12);
  EXPECT_EQ(std::string(txt, 12), "x \"y\"       ");
  tbgdsc(l, "LONG", t, iv, dv, txt, 12);
  EXPECT_EQ(dv, 1500.0);
  unlink("f.tfs");
}

// The ends of 32 bits read as themselves; hexadecimal and octal digits
// fill the 32 bits of the cell.
TEST_F(Tfs, IntegerCellsReadToTheEndsOf32Bits) {
  iotest::put_file("i.tfs",
                   "@ DI %hd -2147483648\n"
                   "* N X O\n$ %d %x %o\n"
                   " 2147483647 FFFFFFFF 37777777777\n"
                   " -2147483648 7fffffff 0\n"
                   " +0 0 17777777777\n");
  read("I", "i.tfs");
  ASSERT_EQ(status.w[kStErr], 0);
  links[0] = find("I");
  ASSERT_NE(links[0], 0);
  // FFFFFFFF and octal 37777777777 both set all 32 bits, which is -1 in a signed cell. Octal
  // 17777777777 sets the lower 31 bits and gives the largest integer.
  const int32_t want[3][3] = {{INT32_MAX, -1, -1}, {INT32_MIN, INT32_MAX, 0}, {0, 0, INT32_MAX}};
  for (int r = 0; r < 3; ++r) {
    const int32_t b = row(0, 1, r + 1);
    ASSERT_NE(b, 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(IQ(b + 1 + j), want[r][j]) << r << " " << j;
  }
  int32_t t = 0, iv = 0;
  double dv = 0;
  char txt[4];
  tbgdsc(links[0], "DI", t, iv, dv, txt, 4);
  EXPECT_EQ(iv, INT32_MIN);
  unlink("i.tfs");
}

// Cells of 19 digits read correctly rounded (a mantissa past 2^53 divided
// by a power of ten would round twice); the wants are the compiler's
// roundings of the same literals.
TEST_F(Tfs, LongMantissasReadCorrectlyRounded) {
  // 2^53 is about 9.0E15, so a 19-digit mantissa cannot in general be held exactly in a double.
  // The third cell puts all its digits before an exponent of -18, so that way of scaling is tried
  // as well.
  iotest::put_file("d.tfs",
                   "* X\n$ %le\n 1.543804029693342780\n 1.471439558911541922\n"
                   " 3995502843097751225E-18\n");
  read("D", "d.tfs");
  ASSERT_EQ(status.w[kStErr], 0);
  links[0] = find("D");
  ASSERT_NE(links[0], 0);
  const double want[3] = {1.543804029693342780, 1.471439558911541922, 3.995502843097751225};
  for (int r = 0; r < 3; ++r) {
    const int32_t b = row(0, 1, r + 1);
    ASSERT_NE(b, 0);
    EXPECT_EQ(QD(b + 1), want[r]) << r;
  }
  unlink("d.tfs");
}

// The segment line sets 2 segments of 3 rows, though segment 1 has no data. Both rows land in
// segment 2; its third row and all of segment 1 stay unwritten, which row() reports as 0.
TEST_F(Tfs, FirstSegmentLineMayNameSegmentTwo) {
  iotest::put_file("g.tfs",
                   "* A\n$ %le\n"
                   "!Segment       2       2       3\n"
                   " 1.0\n 2.0\n");
  read("G", "g.tfs");
  links[0] = find("G");
  ASSERT_NE(links[0], 0);
  EXPECT_EQ(IQ(links[0] + kTabNseg), 2);
  EXPECT_EQ(IQ(links[0] + kTabNrow), 3);
  EXPECT_EQ(double(QD(row(0, 2, 2) + 1)), 2.0);
  EXPECT_EQ(row(0, 2, 3), 0);
  EXPECT_EQ(row(0, 1, 1), 0);
  unlink("g.tfs");
}

// Holds borrowed pointers, so the strings built at run time, many and longline, have to live as
// long as the list of cases.
struct BadFile {
  const char* text;
  const char* message;
};

// Runs each faulty file against a table of the same name that already exists. The error must be
// logged and counted once, and afterwards neither the old table nor a half-read new one may be
// found.
TEST_F(Tfs, ReaderErrorsDropTheTable) {
  std::string many = "*";
  for (int j = 1; j <= 101; ++j) many += " C" + std::to_string(j);
  many += "\n";
  const std::string longline = "* A\n$ %le\n " + std::string(9000, '1') + "\n";
  // Numbers in messages are cut after 24 characters: the 25-digit integer shows its first 24 and
  // three dots, while the 20-digit one appears in full.
  const BadFile cases[] = {
      {"* A\n$ %le\n 1.0\n* B\n", "E TBRTFS: Header line out of order."},
      {"* A\n* B\n$ %le\n", "E TBRTFS: Redundant header line."},
      {" 1.0\n", "E TBRTFS: Table header line missing."},
      {"* A B\n$ %le\n 1\n", "E TBRTFS: Numbers of names and formats are not the same."},
      {"* A\n$ le\n", "E TBFORM: Format does not begin with \"%\"."},
      {"* A\n$ %q\n", "E TBFORM: Unknown format code."},
      {"* A\n$ %d\n 1.5\n", "E RDINT: Real value not allowed."},
      {"* A\n$ %d\n x\n", "E RDINT: Integer expected."},
      {"* A\n$ %le\n 1.2.3\n", "E RDNUMB: Incorrect real value."},
      {"* A\n$ %le\n 1E\n", "E RDNUMB: Incorrect real value."},
      {"* A\n$ %le\n x\n", "E RDNUMB: Real value expected."},
      {"* A\n$ %le\n 1.0\n!Segment       1       1       1\n",
       "E TBRTFS: Header line out of order."},
      {"* A\n$ %le\n!Segment       1       1       2\n 1\n 2\n 3\n",
       "E TBSET: Table buffer \"BAD\" has no row no.          3"},
      {many.c_str(), "E TBRTFS: Number of columns exceeds limit of 100."},
      {longline.c_str(), "E TBRTFS: Line longer than 8192 characters."},
      // Beyond the range of the column: a double, a float, a descriptor.
      {"* A\n$ %le\n -1e400\n", "E RDNUMB: Real value out of range."},
      {"* A\n$ %e\n 3.5e38\n", "E RDNUMB: Real value out of range."},
      {"@ D %e 1e39\n* A\n$ %le\n 1\n", "E RDNUMB: Real value out of range."},
      // Integers one past each end of 32 bits, far past, in a descriptor,
      // and more than 32 bits of hexadecimal or octal digits.
      {"* A\n$ %hd\n 2147483648\n", "E RDINT: Integer value 2147483648 out of range."},
      {"* A\n$ %d\n -2147483649\n", "E RDINT: Integer value -2147483649 out of range."},
      {"* A\n$ %d\n 99999999999999999999\n",
       "E RDINT: Integer value 99999999999999999999 out of range."},
      {"* A\n$ %d\n 1234567890123456789012345\n",
       "E RDINT: Integer value 123456789012345678901234... out of range."},
      {"@ DI %hd 99999999999\n* A\n$ %le\n 1\n",
       "E RDINT: Integer value 99999999999 out of range."},
      {"* A\n$ %x\n 100000000\n", "E RDINT: Integer value 100000000 out of range."},
      {"* A\n$ %o\n 40000000000\n", "E RDINT: Integer value 40000000000 out of range."},
  };
  int k = 0;
  for (const BadFile& c : cases) {
    ++k;
    // Log and error count start afresh for each case, so a message from an earlier case cannot
    // satisfy the check and the count must be exactly 1.
    iotest::log.clear();
    status.w[kStErr] = 0;
    columns({{"OLD", kTbInt}}, "BAD", 1, 1);  // a table of that name goes too
    tbclos(links[0]);
    iotest::put_file("bad.tfs", c.text);
    read("BAD", "bad.tfs");
    EXPECT_TRUE(logged(c.message)) << "case " << k;
    EXPECT_EQ(status.w[kStErr], 1) << "case " << k;
    EXPECT_EQ(find("BAD"), 0) << "case " << k;
  }
  unlink("bad.tfs");
}

}  // namespace
