// The stream table: opening by name with code letters, reuse of streams,
// code clashes, the full table, close and delete, and the file list.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

#include "tests/io/iotest.h"

using iotest::logged;

namespace {

// Each test starts from a cleared log, zeroed status and a freshly initialised table, so the first
// name opened gets stream 21 and the numbers below can be written out. The tests read the table
// directly: state 1 is open, 0 is closed with the name kept, and -1 is a known name whose file is
// missing or deleted.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::log.clear();
    status = Status{};
    optlog.w[kOptWarn] = true;
    // Close whatever an earlier test left open, then start the table.
    for (int k = 21; k <= 50; ++k) fio::close(k, true);
    flinit();
    // The list test points the echo unit at stream 40; setting it here undoes that even when a
    // failed ASSERT left that test early.
    zunit.w[kZuEcho] = 6;
  }
  std::string name(int k) { return "stream_" + std::to_string(k) + ".txt"; }
};

// Closing keeps the name and clears the direction. The name leads the second open back to 21
// instead of 22, and the blank direction lets a file first written now be read.
TEST_F(Streams, WriteCloseReopenUsesTheSameStream) {
  // The error code starts at 7 so that the 0 checked below must have been stored by the call.
  int32_t s = 0, err = 7;
  flopen("alpha.txt", "SWFD", 0, 0, s, err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(s, 21);
  EXPECT_EQ(fltabi.state[21], 1);
  EXPECT_EQ(fltabc.direction[21], 'W');
  fio::write(s, "(a)", {"hello"});
  flclos(s, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(fltabi.state[21], 0);
  EXPECT_EQ(fltabc.direction[21], ' ');

  int32_t s2 = 0;
  flopen("alpha.txt", "SRFD", 0, 0, s2, err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(s2, 21);
  char buf[8];
  ASSERT_EQ(fio::read(s2, "(a)", {buf}), 0);
  EXPECT_EQ(std::string(buf, 5), "hello");
  flclos(s2, err);

  char nm[80];
  flname(21, nm, 80);
  // The name comes back blank-filled to the given length with no terminator, so the strings here
  // are built from explicit lengths.
  EXPECT_EQ(std::string(nm, 9), "alpha.txt");
  EXPECT_EQ(nm[9], ' ');
  flname(22, nm, 80);
  EXPECT_EQ(std::string(nm, 80), std::string(80, ' '));
  unlink("alpha.txt");
}

// Stream 14 is entered by fltext under a number the test chooses, and a later open of the same
// name in the same direction gets 14 with a warning only.
TEST_F(Streams, FixedStreamIsHandedBackOnlyInItsDirection) {
  int32_t err = 1;
  fltext("print_test", "W", 0, 14, err);
  ASSERT_EQ(err, 0);
  int32_t s = 0;
  flopen(std::string_view("print_test"), "SWFD", 0, 0, s, err);
  EXPECT_EQ(s, 14);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(logged("W FLOPEN: File already open: print_test"));
  // The same file asked for reading is refused, not handed back.
  flopen(std::string_view("print_test"), "SRFD", 0, 0, s, err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("E FLOPEN: File already open for output: print_test"));
  flclos(14, err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(logged("W FLCLOS: Stream number  14 cannot be closed, | file name: print_test"));
  // flclos refuses this stream yet reports 0, and SetUp closes only 21 to 50, so the file has to
  // be closed directly or it would stay open for later tests.
  fio::close(14, true);
  unlink("print_test");
}

TEST_F(Streams, FormClashOpensNothing) {
  int32_t s = 0, err = 0;
  flopen("dumpfile", "SWUD", 0, 0, s, err);
  ASSERT_EQ(err, 0);
  flclos(s, err);
  flopen("dumpfile", "SWFD", 0, 0, s, err);
  EXPECT_EQ(err, 1);
  // The failed open still returns the number of the stream the name belongs to, which is why it
  // can index the table here. Closing did not clear the form letter, so U is still there to clash
  // with F.
  EXPECT_EQ(fltabi.state[s], 0);
  EXPECT_TRUE(logged("E FLOPEN: Inconsistent format code. Old = U, new = F"));
  EXPECT_EQ(fltabc.form[s], 'U');
  unlink("dumpfile");
}

TEST_F(Streams, MissingInputStaysKnownAndFree) {
  int32_t s = 0, err = 0;
  flopen("no_such_file_here", "SRFD", 0, 0, s, err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(s, 21);
  EXPECT_EQ(fltabi.state[21], -1);
  EXPECT_TRUE(logged("E FLOPEN: Unable to open input file: no_such_file_here"));
  int32_t s2 = 0;
  flopen("no_such_file_here", "SRFD", 0, 0, s2, err);
  // A failed open keeps its entry, and the second try finds it by name; repeated failures on one
  // name do not use up streams.
  EXPECT_EQ(s2, 21);
}

TEST_F(Streams, FullTableReusesTheLowestClosedStream) {
  int32_t s = 0, err = 0;
  // Streams 21 to 50 make 30 entries. All of them are open here, so the next name finds none to
  // take over.
  for (int k = 21; k <= 50; ++k) {
    flopen(name(k), "SWFD", 0, 0, s, err);
    ASSERT_EQ(s, k);
  }
  flopen("one_more.txt", "SWFD", 0, 0, s, err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("E FLOPEN: File name table full."));
  // 30 is closed before 25, so getting 25 below shows that the lowest number wins, not the one
  // closed first.
  flclos(30, err);
  flclos(25, err);
  flopen("one_more.txt", "SWFD", 0, 0, s, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(s, 25);
  for (int k = 21; k <= 50; ++k) flclos(k, err);
  for (int k = 21; k <= 50; ++k) unlink(name(k).c_str());
  unlink("one_more.txt");
}

// Unused streams have blank names, so an all-blank name matches stream 1. Its letters are blank as
// well, and both clashes are logged: the check does not stop at the first one.
TEST_F(Streams, BlankNameMeetsStreamOneWithBlankLetters) {
  int32_t s = 0, err = 0;
  flopen(std::string(80, ' '), "SWFD", 0, 0, s, err);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("Inconsistent format code. Old =  , new = F"));
  EXPECT_TRUE(logged("Inconsistent access code. Old =  , new = S"));
}

TEST_F(Streams, CloseAndDeleteWarnings) {
  int32_t err = 5;
  flclos(0, err);
  // A number out of range brings a warning only; the 5 stored beforehand is replaced by 0.
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(logged("Unable to close stream number   0 --- number out of range."));
  fldele(51, err);
  EXPECT_TRUE(logged("Unable to delete stream number  51, number out of range."));
  fldele(22, err);
  EXPECT_TRUE(logged("W FLDELE: Stream number  22 already deleted, | file name:"));

  int32_t s = 0;
  flopen("to_delete.txt", "SWFD", 0, 0, s, err);
  flclos(s, err);
  // The second close of the same stream only warns. The entry keeps its name, so the delete that
  // follows can still find and remove the file.
  flclos(s, err);
  EXPECT_TRUE(logged("W FLCLOS: Stream number  21 already closed, | file name: to_delete.txt"));
  fldele(s, err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(logged("I FLDELE: File deleted: to_delete.txt"));
  EXPECT_FALSE(fio::exists("to_delete.txt"));
  EXPECT_EQ(fltabi.state[s], -1);
}

TEST_F(Streams, EndClosesOpenKeptStreams) {
  int32_t a = 0, b = 0, err = 0;
  flopen("end_a.txt", "SWFD", 0, 0, a, err);
  flopen("end_b.txt", "SWFD", 0, 0, b, err);
  flclos(b, err);
  flend();
  EXPECT_EQ(fltabi.state[a], 0);
  EXPECT_EQ(fltabi.state[b], 0);
  EXPECT_TRUE(fio::exists("end_a.txt"));
  // Closing a closed stream would count a warning, so a count of 0 shows that flend passed over b.
  EXPECT_EQ(status.w[kStWarn], 0);
  unlink("end_a.txt");
  unlink("end_b.txt");
}

TEST_F(Streams, FileListShowsLettersAndClosedDict) {
  int32_t err = 0, s = 0;
  iotest::put_file("dict_test", "8.51\n");
  fltext("dict_test", "R", 0, 11, err);
  ASSERT_EQ(err, 0);
  fio::close(11, true);
  fltclo(11);  // the owner closed it: the list shows it closed
  flopen("listed.txt", "SWFD", 0, 0, s, err);
  // Stream 40 is opened through fio, not flopen, so it gets no entry and adds no row to the list
  // it receives.
  ASSERT_EQ(fio::open(40, "fltell.out", fio::Status::Replace), 0);
  zunit.w[kZuEcho] = 40;
  fltell();
  fio::close(40, true);
  zunit.w[kZuEcho] = 6;
  flclos(s, err);
  auto v = iotest::lines_of("fltell.out");
  // One blank line, the title, the column heads, one line not checked here, and four rows: 5 and
  // 6, which the test never opened itself, then 11 and 21.
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0], " ");
  EXPECT_EQ(v[1], " FLTELL.  Known files:");
  std::string head = " Stream        File name";
  head.resize(60, ' ');
  EXPECT_EQ(v[2], head + "  Status");
  // Builds a 95-character row: the number right-aligned to end in column 7, the name from column
  // 16, eight characters of letters from column 61, then 27 blanks. For 11, four blanks precede
  // the digits.
  auto row = [](int k, std::string nm, std::string letters) {
    std::string r = " " + std::string(6 - std::to_string(k).size(), ' ') + std::to_string(k);
    r.resize(15, ' ');
    r += nm;
    r.resize(60, ' ');
    return r + letters + std::string(95 - 68, ' ');
  };
  EXPECT_EQ(v[4], row(5, "standard input", "        "));
  EXPECT_EQ(v[5], row(6, "standard output", "        "));
  // The blank where W stands in the next row is the direction of the closed stream.
  EXPECT_EQ(v[6], row(11, "dict_test", " S   F D"));
  EXPECT_EQ(v[7], row(21, "listed.txt", " S W F D"));
  unlink("dict_test");
  unlink("fltell.out");
  unlink("listed.txt");
}

}  // namespace
