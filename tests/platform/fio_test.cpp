// Record I/O units: files and their positioning, internal files of several
// records, list-directed input, unformatted and direct-access records, "$",
// the order of unit 6 against printf, error statuses, and no allocation per
// record in the steady state. Number editing itself is the oracle's job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fio.h"
#include "tests/support/fresh.h"

// Count heap allocations, to show that writing records allocates nothing.
// (The replacements pair malloc with free; GCC cannot see that.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocs{0};
}
void* operator new(size_t n) {
  ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

std::string slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test works in files named after it in the test's working directory.
struct Fio : ::testing::Test {
  std::string file = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                     ".tmp";
  void SetUp() override { std::remove(file.c_str()); }
  void TearDown() override {
    fio::close(21, true);
    std::remove(file.c_str());
  }
};

// A file written on one unit is not connected to a second unit, under any
// spelling or link, while either writes: the second open would cut it.
// Readers may share a file, and a unit reopened on its own file is fine.
TEST_F(Fio, FileOnTwoUnitsOnlyForReading) {
  const std::string link = file + ".lnk";
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  EXPECT_EQ(fio::write(21, "(a)", {"kept"}), 0);
  std::remove(link.c_str());
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  for (const std::string& name : {file, "./" + file, link}) {
    EXPECT_EQ(fio::open(22, name, fio::Status::Replace), fio::kErrOpen) << name;
    EXPECT_EQ(fio::open(22, name, fio::Status::Old, fio::Form::Formatted, fio::Access::Sequential,
                        0, fio::Action::Read),
              fio::kErrOpen)
        << name;
    EXPECT_FALSE(fio::is_open(22));
  }
  EXPECT_EQ(fio::close(21), 0);
  EXPECT_EQ(slurp(file), "kept\n");
  for (int u : {21, 22})
    EXPECT_EQ(fio::open(u, link, fio::Status::Old, fio::Form::Formatted, fio::Access::Sequential, 0,
                        fio::Action::Read),
              0);
  EXPECT_EQ(fio::open(21, file, fio::Status::Old, fio::Form::Formatted, fio::Access::Sequential, 0,
                      fio::Action::Read),
            0);
  fio::close(22);
  EXPECT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  fio::close(21);
  // Devices are shared as before.
  EXPECT_EQ(fio::open(21, "/dev/null", fio::Status::Unknown), 0);
  EXPECT_EQ(fio::open(22, "/dev/null", fio::Status::Unknown), 0);
  fio::close(22);
  std::remove(link.c_str());
}

TEST_F(Fio, OpenStatusesCloseAndInquire) {
  EXPECT_EQ(fio::open(21, file, fio::Status::Old), fio::kErrOpen);  // missing
  EXPECT_FALSE(fio::is_open(21));
  ASSERT_EQ(fio::open(21, file, fio::Status::New), 0);
  EXPECT_TRUE(fio::is_open(21));
  EXPECT_EQ(fio::name_of(21), file);
  EXPECT_EQ(fio::unit_of(file), 21);
  EXPECT_EQ(fio::unit_of("./" + file), 21);  // compared as absolute paths
  EXPECT_EQ(fio::unit_of("other.tmp"), 0);
  EXPECT_EQ(fio::write(21, "(a)", {"one"}), 0);
  EXPECT_EQ(fio::close(21), 0);
  EXPECT_EQ(fio::close(21), 0);  // closing a closed unit is no error
  EXPECT_EQ(slurp(file), "one\n");
  EXPECT_EQ(fio::open(22, file, fio::Status::New), fio::kErrOpen);  // exists
  // Unknown keeps the file until the first write, which ends the file there.
  ASSERT_EQ(fio::open(21, file, fio::Status::Unknown), 0);
  EXPECT_EQ(fio::write(21, "(a)", {"2"}), 0);
  fio::close(21);
  EXPECT_EQ(slurp(file), "2\n");
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  fio::close(21, false);  // delete
  EXPECT_FALSE(fio::exists(file));
  // Scratch: no name, gone at close.
  ASSERT_EQ(fio::open(21, "", fio::Status::Scratch), 0);
  EXPECT_EQ(fio::write(21, "(i3)", {5}), 0);
  EXPECT_EQ(fio::rewind(21), 0);
  int32_t i = 0;
  EXPECT_EQ(fio::read(21, "(i3)", {i}), 0);
  EXPECT_EQ(i, 5);
  // Not connected.
  EXPECT_EQ(fio::write(23, "(i3)", {1}), fio::kErrNotOpen);
  EXPECT_EQ(fio::read(23, "(i3)", {i}), fio::kErrNotOpen);
}

TEST_F(Fio, SequentialReadEofRewindBackspaceEndfile) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(fio::write(21, "('rec',i2)", {k}), 0);
  ASSERT_EQ(fio::rewind(21), 0);
  int32_t k = 0;
  char tag[3];
  ASSERT_EQ(fio::read(21, "(a3,i2)", {tag, k}), 0);
  EXPECT_EQ(k, 1);
  ASSERT_EQ(fio::read(21, "(3x,i2)", {k}), 0);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(fio::backspace(21), 0);  // the same record again
  ASSERT_EQ(fio::read(21, "(3x,i2)", {k}), 0);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(fio::read(21, "(3x,i2)", {k}), 0);
  EXPECT_EQ(k, 3);
  EXPECT_FALSE(fio::at_eof(21));
  EXPECT_EQ(fio::read(21, "(3x,i2)", {k}), fio::kEof);
  EXPECT_TRUE(fio::at_eof(21));
  EXPECT_EQ(fio::read(21, "(3x,i2)", {k}), fio::kEof);
  // Backspace over the end of file, then over record 3.
  ASSERT_EQ(fio::backspace(21), 0);
  ASSERT_EQ(fio::backspace(21), 0);
  ASSERT_EQ(fio::read(21, "(3x,i2)", {k}), 0);
  EXPECT_EQ(k, 3);
  // A write after a rewind and one read makes record 2 the last.
  ASSERT_EQ(fio::rewind(21), 0);
  ASSERT_EQ(fio::read(21, "(3x,i2)", {k}), 0);
  ASSERT_EQ(fio::write(21, "('new')"), 0);
  ASSERT_EQ(fio::rewind(21), 0);
  ASSERT_EQ(fio::read(21, "()"), 0);
  ASSERT_EQ(fio::read(21, "(a3)", {tag}), 0);
  EXPECT_EQ(std::string(tag, 3), "new");
  EXPECT_EQ(fio::read(21, "(a3)", {tag}), fio::kEof);
  // Endfile cuts the file at the current record.
  ASSERT_EQ(fio::rewind(21), 0);
  ASSERT_EQ(fio::read(21, "()"), 0);
  ASSERT_EQ(fio::endfile(21), 0);
  EXPECT_TRUE(fio::at_eof(21));
  fio::close(21);
  EXPECT_EQ(slurp(file), "rec 1\n");
}

TEST_F(Fio, LongRecordsAndShortRecordPadding) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  std::string longline(1500, 'x');
  longline[1023] = 'y';
  ASSERT_EQ(fio::write(21, "(a)", {longline}), 0);
  ASSERT_EQ(fio::write(21, "(a)", {"12"}), 0);
  ASSERT_EQ(fio::rewind(21), 0);
  std::vector<char> buf(1600, '?');
  ASSERT_EQ(fio::read(21, "(a)", {std::span<char>(buf)}), 0);
  EXPECT_EQ(std::string(buf.data(), 1500), longline);
  EXPECT_EQ(std::string(buf.data() + 1500, 100), std::string(100, ' '));  // padded
  // An 80-column read of a 2-character record: blanks after the data.
  char card[80];
  int32_t a = -1, b = -1;
  ASSERT_EQ(fio::read(21, "(a80)", {card}), 0);
  EXPECT_EQ(std::string(card, 80), "12" + std::string(78, ' '));
  ASSERT_EQ(fio::backspace(21), 0);
  ASSERT_EQ(fio::read(21, "(i1,i5)", {a, b}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

// A text record keeps a bounded head and passes over the rest to its line
// end; a file without line ends fails the read instead of filling memory;
// CR-LF records read as LF ones.
TEST_F(Fio, RecordsAreBoundedAndCrLfReadsAsLf) {
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(200000, 'x') << "\n12\r\nab\r\r\n\r\n";
  }
  ASSERT_EQ(fio::open(21, file, fio::Status::Old), 0);
  std::vector<char> buf(70000, '?');
  ASSERT_EQ(fio::read(21, "(a)", {std::span<char>(buf)}), 0);
  EXPECT_EQ(std::string(buf.data(), 65536), std::string(65536, 'x'));
  EXPECT_EQ(buf[65536], ' ');
  char card[4];
  ASSERT_EQ(fio::read(21, "(a4)", {card}), 0);
  EXPECT_EQ(std::string(card, 4), "12  ");
  ASSERT_EQ(fio::read(21, "(a4)", {card}), 0);
  EXPECT_EQ(std::string(card, 4), "ab\r ");  // only the CR before the line end goes
  ASSERT_EQ(fio::read(21, "(a4)", {card}), 0);
  EXPECT_EQ(std::string(card, 4), "    ");
  EXPECT_EQ(fio::read(21, "(a4)", {card}), fio::kEof);
  fio::close(21, true);
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(size_t(17) << 20, '\0');
  }
  ASSERT_EQ(fio::open(21, file, fio::Status::Old), 0);
  EXPECT_EQ(fio::read(21, "(a4)", {card}), fio::kErrRecord);
}

TEST_F(Fio, DollarKeepsTheRecordOpen) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  ASSERT_EQ(fio::write(21, "(' Z: ==>',$)"), 0);
  ASSERT_EQ(fio::write(21, "(a)", {"answer"}), 0);
  // A "$" in the middle holds the record open once the walk passes it, and
  // the walk goes on to the next data edit (gfortran's output, checked).
  const char* f = "(1X, A12, ' = ', I7, $, ' ', A13)";
  ASSERT_EQ(fio::write(21, f, {"NAME", 5}), 0);
  ASSERT_EQ(fio::write(21, f, {"X", 1, "more"}), 0);
  fio::close(21);
  EXPECT_EQ(slurp(file),
            " Z: ==>answer\n         NAME =       5             X =       1          more");
}

TEST_F(Fio, UnitSixIsStdoutInOrderWithPrintf) {
  fflush(stdout);
  int saved = dup(1);
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  dup2(fileno(f), 1);
  fio::write(6, "(a)", {"first"});
  std::printf("second\n");
  fio::write(6, "(i2)", {3});
  fio::flush_all();
  dup2(saved, 1);
  close(saved);
  std::fclose(f);
  EXPECT_EQ(slurp(file), "first\nsecond\n 3\n");
}

TEST(FioInternal, SeveralRecords) {
  char buf[30];
  std::memset(buf, '#', sizeof buf);
  // "/" and reversion start new records; each record written is blank-filled.
  ASSERT_EQ(fio::swrite(buf, "(i3/(2i4))", {1, 2, 3, 4}, 10), 0);
  EXPECT_EQ(std::string(buf, 30), "  1          2   3     4      ");
  // Read back across records, with reversion, and past the last one.
  int32_t v[4] = {};
  ASSERT_EQ(fio::sread(std::string_view(buf, 30), "(i3/(2i4))", {fio::arr(v, 4)}, 10), 0);
  EXPECT_EQ(v[0] + 10 * v[1] + 100 * v[2] + 1000 * v[3], 4321);
  EXPECT_EQ(fio::sread(std::string_view(buf, 30), "(i3)", {fio::arr(v, 4)}, 10), fio::kEof);
  EXPECT_EQ(fio::swrite(buf, "(i3)", {1, 2, 3, 4}, 10), fio::kErrRecord);  // fourth record
  EXPECT_EQ(fio::swrite(buf, "(i11)", {1}, 10), fio::kErrRecord);          // too long
  char one[8];
  ASSERT_EQ(fio::swrite(one, "(f8.3)", {2.5}), 0);  // reclen 0: the buffer is one record
  EXPECT_EQ(std::string(one, 8), "   2.500");
  EXPECT_EQ(fio::sformat("(i2/i2)", {1, 2}), " 1\n 2");
}

TEST(FioInternal, TextWordsLogicalWordsAndLists) {
  int32_t w = 0x44434241;  // "ABCD" as a store text word
  EXPECT_EQ(fio::sformat("(a4,'|',a,'|',a2,'|',a6)", {w, w, w, w}), "ABCD|ABCD|AB|  ABCD");
  int32_t r = 0;
  ASSERT_EQ(fio::sread("WXYZ", "(a4)", {r}), 0);
  EXPECT_EQ(r, 0x5A595857);
  int32_t lw = 7;
  ASSERT_EQ(fio::sread(" .true.", "(l7)", {fio::logical_word(lw)}), 0);
  EXPECT_EQ(lw, 1);
  ASSERT_EQ(fio::sread("F", "(l1)", {fio::logical_word(lw)}), 0);
  EXPECT_EQ(lw, 0);
  EXPECT_EQ(fio::sformat("(l2)", {fio::logical_word(5)}), " T");
  // List-directed input from two records of an internal file.
  double z = 0, x = 0;
  char name[6];
  ASSERT_EQ(fio::sread_list("1.5d0     'abc'     ", {z, name, x}, 10), fio::kEof);
  ASSERT_EQ(fio::sread_list("1.5d0     'abc' 2.  ", {z, name, x}, 10), 0);
  EXPECT_EQ(z, 1.5);
  EXPECT_EQ(std::string(name, 6), "abc   ");
  EXPECT_EQ(x, 2.0);
  char out[40];
  ASSERT_EQ(fio::swrite_list(out, {3, "ab"}), 0);
  EXPECT_EQ(std::string(out, 40), "           3 ab" + std::string(25, ' '));
}

TEST_F(Fio, ListDirectedUnitInput) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  ASSERT_EQ(fio::write(21, "(a)", {"  1.5  2.5"}), 0);
  ASSERT_EQ(fio::write(21, "(a)", {"(comment)"}), 0);
  ASSERT_EQ(fio::write(21, "(a)", {"3, 4 /"}), 0);
  ASSERT_EQ(fio::write_list(21, {7, 2.5, true}), 0);
  ASSERT_EQ(fio::rewind(21), 0);
  double z = 0, w = 0;
  int32_t a = -1, b = -1, c = -1;
  ASSERT_EQ(fio::read_list(21, {z, w}), 0);  // the rest of the record is skipped
  EXPECT_EQ(z, 1.5);
  EXPECT_EQ(w, 2.5);
  EXPECT_EQ(fio::read_list(21, {a}), fio::kErrConvert);
  ASSERT_EQ(fio::read_list(21, {a, b, c}), 0);  // "/" leaves c as it was
  EXPECT_EQ(a * 10 + b, 34);
  EXPECT_EQ(c, -1);
  bool l = false;
  ASSERT_EQ(fio::read_list(21, {a, z, l}), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(z, 2.5);
  EXPECT_TRUE(l);
  EXPECT_EQ(fio::read_list(21, {a}), fio::kEof);
}

TEST_F(Fio, UnformattedRecordLayout) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace, fio::Form::Unformatted), 0);
  const int32_t ia[2] = {-2, 3};
  ASSERT_EQ(fio::uwrite(21, {7, 1.5, 0.5f, true, "ab", fio::arr(ia, 2)}), 0);
  ASSERT_EQ(fio::uwrite_bytes(21, "xyz", 3), 0);
  EXPECT_EQ(fio::write(21, "(i3)", {1}), fio::kErrMode);
  fio::flush(21);
  const unsigned char want[] = {30,   0,    0,    0,                           // length before
                                7,    0,    0,    0,                           // 7
                                0,    0,    0,    0,    0,   0,   0xF8, 0x3F,  // 1.5
                                0,    0,    0,    0x3F,                        // 0.5f
                                1,    0,    0,    0,                           // true
                                'a',  'b',                                     // text
                                0xFE, 0xFF, 0xFF, 0xFF, 3,   0,   0,    0,     // the array
                                30,   0,    0,    0,                           // length after
                                3,    0,    0,    0,    'x', 'y', 'z',  3,    0, 0, 0};
  EXPECT_EQ(slurp(file), std::string(reinterpret_cast<const char*>(want), sizeof want));
  ASSERT_EQ(fio::rewind(21), 0);
  int32_t i = 0, ib[2] = {};
  double d = 0;
  float f = 0;
  bool l = false;
  char t[2];
  ASSERT_EQ(fio::uread(21, {i, d, f, l, t, fio::arr(ib, 2)}), 0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(f, 0.5f);
  EXPECT_TRUE(l);
  EXPECT_EQ(ib[0], -2);
  EXPECT_EQ(ib[1], 3);
  // A record shorter than the list, then the end of the file.
  EXPECT_EQ(fio::uread(21, {i}), fio::kErrRecord);
  EXPECT_EQ(fio::uread(21, {i}), fio::kEof);
  ASSERT_EQ(fio::backspace(21), 0);
  ASSERT_EQ(fio::backspace(21), 0);
  char raw[8];
  int32_t n = 0;
  ASSERT_EQ(fio::uread_bytes(21, raw, 8, n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(raw, 3), "xyz");
  // A damaged length marker claiming more than the file holds is an error,
  // read without allocating what it claims.
  ASSERT_EQ(fio::close(21), 0);
  {
    FILE* fp = std::fopen(file.c_str(), "wb");
    const unsigned char bad[] = {0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
    std::fwrite(bad, 1, sizeof bad, fp);
    std::fclose(fp);
  }
  ASSERT_EQ(fio::open(21, file, fio::Status::Old, fio::Form::Unformatted), 0);
  EXPECT_EQ(fio::uread_bytes(21, raw, 8, n), fio::kErrRecord);
}

TEST_F(Fio, DirectAccess) {
  EXPECT_EQ(fio::open(21, file, fio::Status::Replace, fio::Form::Unformatted, fio::Access::Direct,
                      0),
            fio::kErrOpen);  // needs a record length
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace, fio::Form::Unformatted, fio::Access::Direct,
                      12),
            0);
  ASSERT_EQ(fio::dwrite(21, 3, {30, 3.0}), 0);
  ASSERT_EQ(fio::dwrite(21, 1, {10}), 0);
  EXPECT_EQ(fio::dwrite(21, 2, {1.0, 2.0}), fio::kErrRecord);  // 16 bytes > 12
  EXPECT_EQ(fio::dwrite(21, 0, {1}), fio::kErrRecord);
  int32_t i = 0;
  double d = 0;
  ASSERT_EQ(fio::dread(21, 3, {i, d}), 0);
  EXPECT_EQ(i, 30);
  EXPECT_EQ(d, 3.0);
  ASSERT_EQ(fio::dread(21, 1, {i}), 0);
  EXPECT_EQ(i, 10);
  EXPECT_EQ(fio::dread(21, 4, {i}), fio::kErrRecord);  // beyond the file
  fio::close(21);
  EXPECT_EQ(slurp(file).size(), 36u);
  // Formatted records of 8 characters, "/" going on to the next record.
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace, fio::Form::Formatted, fio::Access::Direct, 8),
            0);
  ASSERT_EQ(fio::dwrite(21, 2, "(i4,a/a)", {12, "ab", "next"}), 0);
  EXPECT_EQ(fio::dwrite(21, 1, "(a)", {"123456789"}), fio::kErrRecord);
  char t[4];
  ASSERT_EQ(fio::dread(21, 3, "(a4)", {t}), 0);
  EXPECT_EQ(std::string(t, 4), "next");
  ASSERT_EQ(fio::dread(21, 2, "(i4)", {i}), 0);
  EXPECT_EQ(i, 12);
  fio::close(21);
  EXPECT_EQ(slurp(file).substr(8), "  12ab  next    ");
}

TEST(FioErrors, BadFormatsAndFields) {
  for (const char* f : {"(i5", "i5", "(q5)", "(f5)", "('abc)", "(2(i3)", "(e10)", "(i)", "(0i3)",
                        "(t0,i2)", "(-i3)"}) {
    EXPECT_EQ(fio::check_format(f), fio::kErrFormat) << f;
    EXPECT_EQ(fio::sformat(f, {1}), "") << f;
  }
  for (const char* f : {"()", "(1p,6e16.8)", "(' '/' ',a,'.',t11,'*** Error *** ',a)",
                        "(4(' ',a7,' = ',1pe14.6:,5x))", "(1H0,9X,F17.1)", "(2p f7.2)", "(3p)"})
    EXPECT_EQ(fio::check_format(f), 0) << f;
  char b[8];
  EXPECT_EQ(fio::swrite(b, "(i5", {1}), fio::kErrFormat);
  // The same text gives the same parsed format.
  EXPECT_EQ(&fio::format("(i6)"), &fio::format(std::string("(i6)")));
  int32_t i = 0;
  EXPECT_EQ(fio::sread("12x", "(i3)", {i}), fio::kErrConvert);
  EXPECT_EQ(fio::sread("99999999999", "(i11)", {i}), fio::kErrConvert);  // beyond 32 bits
  double d = 0;
  EXPECT_EQ(fio::sread("1.5.5", "(f5.0)", {d}), fio::kErrConvert);
  EXPECT_EQ(fio::sread("  T", "(i3)", {i}), fio::kErrConvert);
  bool l = false;
  EXPECT_EQ(fio::sread("x", "(l1)", {l}), fio::kErrConvert);
  EXPECT_EQ(fio::sread("1", "(l1)", {i}), fio::kErrConvert);  // integer item under L
  // Items left over but no data edit in the format.
  EXPECT_EQ(fio::swrite(b, "('x')", {1}), fio::kErrFormat);
  // A value that does not fit its edit: asterisks and a status.
  EXPECT_EQ(fio::sformat("(i3)", {1.5}), "***");
}

// A write that fails (a full device) is kept: the flush and the close
// report it, also when the C stream only met the failure at its flush.
// A pipe and a character device are written without a cut or a seek.
TEST_F(Fio, FailedWritesReachTheCloseAndPipesWork) {
  ASSERT_EQ(fio::open(21, "/dev/full", fio::Status::Replace, fio::Form::Formatted,
                      fio::Access::Sequential, 0, fio::Action::Write),
            0);
  EXPECT_EQ(fio::write(21, "(a)", {"lost"}), 0);  // still in the buffer
  EXPECT_EQ(fio::reason(21), "");
  EXPECT_EQ(fio::flush(21), fio::kErrIo);
  EXPECT_EQ(fio::error(21), fio::kErrIo);
  EXPECT_EQ(fio::reason(21), std::strerror(ENOSPC));
  EXPECT_EQ(fio::write(21, "(a)", {"more"}), fio::kErrIo);  // no further writes
  EXPECT_EQ(fio::close(21), fio::kErrIo);
  ASSERT_EQ(fio::open(21, "/dev/full", fio::Status::Replace, fio::Form::Unformatted,
                      fio::Access::Sequential, 0, fio::Action::Write),
            0);
  EXPECT_EQ(fio::uwrite(21, {1, 2}), 0);
  EXPECT_EQ(fio::close(21), fio::kErrIo);
  ASSERT_EQ(fio::open(21, "/dev/null", fio::Status::Replace, fio::Form::Formatted,
                      fio::Access::Sequential, 0, fio::Action::Write),
            0);
  EXPECT_EQ(fio::write(21, "(a)", {"gone"}), 0);
  EXPECT_EQ(fio::close(21), 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string w = "/proc/self/fd/" + std::to_string(fds[1]);
  ASSERT_EQ(fio::open(21, w, fio::Status::Replace, fio::Form::Formatted, fio::Access::Sequential, 0,
                      fio::Action::Write),
            0);
  EXPECT_EQ(fio::write(21, "(a)", {"through"}), 0);
  EXPECT_EQ(fio::close(21), 0);
  ::close(fds[1]);
  char got[16] = {};
  EXPECT_EQ(::read(fds[0], got, sizeof got - 1), 8);
  EXPECT_STREQ(got, "through\n");
  ::close(fds[0]);

  // A pipe whose reader went away: the write fails (init ignores SIGPIPE)
  // and says so.
  fio::init();
  ASSERT_EQ(pipe(fds), 0);
  const std::string w2 = "/proc/self/fd/" + std::to_string(fds[1]);
  ASSERT_EQ(fio::open(21, w2, fio::Status::Replace, fio::Form::Unformatted, fio::Access::Sequential,
                      0, fio::Action::Write),
            0);
  ::close(fds[0]);
  EXPECT_EQ(fio::uwrite(21, {1, 2}), 0);
  EXPECT_EQ(fio::flush(21), fio::kErrIo);
  EXPECT_EQ(fio::reason(21), std::strerror(EPIPE));
  EXPECT_EQ(fio::close(21), fio::kErrIo);
  ::close(fds[1]);
}

TEST_F(Fio, WritingRecordsAllocatesNothing) {
  ASSERT_EQ(fio::open(21, file, fio::Status::Replace), 0);
  const fio::Format& f = fio::format("(1p,6e16.8)");
  double row[6] = {1, -2, 3e-5, 4e5, 5, 6};
  char ibuf[200];
  for (int k = 0; k < 10; ++k) {  // warm up: parse the formats, grow the buffers
    fio::write(21, f, {fio::arr(row, 6), 1.0});
    fio::write(21, "(' ',a,t20,i6,f12.6)", {"name", k, row[1]});
    fio::swrite(ibuf, "(1p,6e16.8)", {fio::arr(row, 6)}, 100);
  }
  long before = g_allocs.load();
  for (int k = 0; k < 1000; ++k) {
    ASSERT_EQ(fio::write(21, f, {fio::arr(row, 6), double(k)}), 0);
    ASSERT_EQ(fio::write(21, "(' ',a,t20,i6,f12.6)", {"name", k, row[1]}), 0);
    ASSERT_EQ(fio::swrite(ibuf, "(1p,6e16.8)", {fio::arr(row, 6)}, 100), 0);
  }
  EXPECT_EQ(g_allocs.load(), before);
}

}  // namespace

// Formats are parsed once and kept by their whole text: two formats that
// differ in one character (anywhere, or by one more edit at the end) never
// share a parse, whichever is met first (each order in a child process).
TEST(FormatCache, KeptByTheWholeText) {
  const std::pair<const char*, const char*> pairs[] = {
      {"(1X,F10.4,1X,F10.4)", "(1X,F10.4,1X,F10.5)"},
      {"(1X,F10.4,1X,F10.4)", "(1X,F10.4,1X,E10.4)"},
      {"(1X,F10.4,1X,F10.4)", "(2X,F10.4,1X,F10.4)"},
      {"(1X,F10.4)", "(1X,F10.4,F6.1)"},
      {"('a',F8.3)", "('b',F8.3)"},
  };
  for (const auto& [a, b] : pairs) {
    const zoqtest::Orders o = zoqtest::both_orders([&](int s, std::vector<unsigned char>& out) {
      char buf[80];
      std::memset(buf, ' ', sizeof buf);
      fio::swrite(buf, s == 0 ? a : b, {1.25, -2.5});
      out.assign(buf, buf + sizeof buf);
    });
    zoqtest::expect_fresh(o, std::string(a) + " " + b);
  }
}
