// Kernel system services: date and time, the CPU clock, shell commands,
// byte-stream files and unformatted record reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// Reads the file in binary, so that sizes and newlines compare byte for byte; a path that cannot
// be opened gives an empty string.
std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(KernelDate, FieldFormat) {
  struct Case {
    int year, mon, day, hour, min, sec;
    const char* date;
    const char* time;
  } cases[] = {
      {2007, 3, 5, 9, 4, 2, "05/03/07", "09.04.02"},
      {2000, 12, 31, 23, 59, 59, "31/12/00", "23.59.59"},
      {2026, 1, 1, 0, 0, 0, "01/01/26", "00.00.00"},
  };
  for (const Case& c : cases) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so March 2007 goes in as 107 and 2.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.mon - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    // Eight stars and the literal's null fill the nine bytes, so the stars reveal a position left
    // unwritten and the result still ends as a string.
    char date[9] = "********", time[9] = "********";
    datimh_format(t, date, time);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
}

TEST(KernelDate, NowAgreesWithLocalTime) {
  char date[9] = {}, time[9] = {};
  const std::time_t before = std::time(nullptr);
  datimh(date, time);
  int32_t d = 0, t = 0;
  datime(d, t);
  const std::time_t after = std::time(nullptr);
  std::tm tb{};
  localtime_r(&before, &tb);
  char expect_date[9] = {}, expect_time[9] = {};
  datimh_format(tb, expect_date, expect_time);
  // The two clock readings bracket the calls. The texts are compared only when both fall in the
  // same second, since otherwise datimh may have seen a later one.
  if (before == after) {
    EXPECT_STREQ(date, expect_date);
    EXPECT_STREQ(time, expect_time);
  }
  // datime: the packed fields and the calendar words agree.
  EXPECT_GE(slate.w[0], 2000);
  // 5 March 2007 at 09:04 packs as 7 * 10000 + 3 * 100 + 5 = 70305 and 904; the seconds appear in
  // w[5] alone.
  EXPECT_EQ(d, (slate.w[0] % 100) * 10000 + slate.w[1] * 100 + slate.w[2]);
  EXPECT_EQ(t, slate.w[3] * 100 + slate.w[4]);
  EXPECT_GE(slate.w[5], 0);
  // 60 is allowed because tm_sec can hold a leap second.
  EXPECT_LE(slate.w[5], 60);
}

// Each clock case runs in a fresh child process: the clock starts once.
template <class F>
void in_child(F body) {
  EXPECT_EXIT(
      {
        body();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Spins until the process has used the given CPU time, user plus system. Wall time would not do,
// because a waiting process uses no CPU.
void burn_cpu(double seconds) {
  tms t0{};
  const clock_t start = times(&t0);
  (void)start;
  // volatile forces every addition to be carried out; without it the optimiser could drop the
  // loop's work.
  volatile double x = 0;
  // With 100 ticks per second, 0.05 seconds becomes 5 ticks. Time is seen in whole ticks, which is
  // why the callers' lower bounds lie a little under the time burnt.
  const long ticks = long(seconds * double(sysconf(_SC_CLK_TCK)));
  for (;;) {
    for (int i = 0; i < 100000; ++i) x = x + std::sqrt(double(i));
    tms t{};
    times(&t);
    if (t.tms_utime + t.tms_stime - t0.tms_utime - t0.tms_stime >= ticks) break;
  }
}

// Lifts the soft CPU limit, which can go no higher than the hard one; under a finite hard limit
// the result is false and the caller leaves out its check. It alters the whole process, so it
// belongs inside in_child.
bool unlimited_cpu() {
  rlimit r{};
  if (getrlimit(RLIMIT_CPU, &r) != 0 || r.rlim_max != RLIM_INFINITY) return false;
  r.rlim_cur = RLIM_INFINITY;
  return setrlimit(RLIMIT_CPU, &r) == 0;
}

TEST(KernelClock, TimestTakesTheLowerProcessLimit) {
  in_child([] {
    rlimit r{};
    getrlimit(RLIMIT_CPU, &r);
    r.rlim_cur = 3600;
    // setrlimit refuses a soft limit above the hard one: with a hard limit of 600 the test runs
    // with 600 instead of 3600.
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < 3600) r.rlim_cur = r.rlim_max;
    EXPECT_EQ(setrlimit(RLIMIT_CPU, &r), 0);
    const float limit = float(r.rlim_cur);
    // The request is far above the process limit, so the time left must follow the limit; the
    // tolerance of one second covers CPU time already used.
    timest(1.0e9f);
    float left = 0, used = -1;
    timel(left);
    EXPECT_NEAR(left, limit, 1.0f);
    timest(5.0f);  // the clock runs: no effect
    timel(left);
    EXPECT_NEAR(left, limit, 1.0f);
    timex(used);
    EXPECT_GE(used, 0.0f);
    EXPECT_LT(used, 1.0f);
  });
  in_child([] {
    timest(2.5f);
    float left = 0;
    timel(left);
    EXPECT_LE(left, 2.5f);
    EXPECT_GT(left, 1.5f);
  });
}

TEST(KernelClock, FirstCallStartsTheClock) {
  in_child([] {
    burn_cpu(0.05);
    float used = -1;
    timex(used);  // starts the clock: 0 although CPU time was spent
    EXPECT_EQ(used, 0.0f);
    burn_cpu(0.05);
    timex(used);
    EXPECT_GE(used, 0.04f);
    EXPECT_LT(used, 5.0f);
  });
  in_child([] {
    if (unlimited_cpu()) {
      float left = 0;
      timel(left);  // no process limit: the default of 999 seconds
      EXPECT_EQ(left, 999.0f);
    }
  });
  in_child([] {
    float d = -1;
    timed(d);
    EXPECT_EQ(d, 0.0f);
    burn_cpu(0.1);
    timed(d);
    EXPECT_GE(d, 0.09f);
    float d2 = -1;
    timed(d2);  // since the previous timed call only
    EXPECT_LT(d2, d);
    float used = 0;
    // timex counts from the start of the clock and timed from its own previous call, so the total
    // cannot be less than the middle interval d.
    timex(used);
    EXPECT_GE(used, d);
  });
}

TEST(KernelShell, StatusAndOutputOrder) {
  const int st = systemf("exit 3      ");
  // The exit code has a meaning only after a normal exit, hence the assertion before WEXITSTATUS
  // is read.
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
  const int st2 = systei("exit 4; exit 5", 6);  // only "exit 4"
  ASSERT_TRUE(WIFEXITED(st2));
  EXPECT_EQ(WEXITSTATUS(st2), 4);

  // Buffered output written before the command stands before its output.
  const char* path = "kernel_shell_order.txt";
  std::FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs("first\n", f);
  // The stream is still open, with its line possibly still in the buffer. If that were written
  // only by fclose, it would land at offset 0 over the shell's text and leave "first\n\n".
  systemf(std::string("echo second >> ") + path);
  std::fclose(f);
  EXPECT_EQ(slurp(path), "first\nsecond\n");
  std::remove(path);
}

TEST(KernelShell, JobNameAbendAndNextEvent) {
  int32_t name[2];
  jobnam(name);
  // The eight characters fill both words and leave no room for a null, so the length is given.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), 8), "NotBatch");
  EXPECT_EXIT(abend(), testing::ExitedWithCode(7), "");
  // Nothing arms a re-entry point: both calls come back, and the caller
  // goes on (here to a normal end), neither ending the run nor jumping.
  EXPECT_EXIT(
      {
        qnexte();
        qnexte();
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

// Removing the file on both sides of a test keeps the mode checks independent of leftovers, as
// they depend on whether the file exists.
class ByteFiles : public testing::Test {
 protected:
  const char* path = "kernel_cfio.dat";
  void SetUp() override { std::remove(path); }
  void TearDown() override { std::remove(path); }
};

TEST_F(ByteFiles, ContradictoryModesAreRefused) {
  for (const char* mode : {"wa", "aw", "ra", "rw", "RW+", "r+a"}) {
    int32_t fd = 99, st = 99;
    cfopen(fd, 0, 0, mode, 0, path, st);
    EXPECT_EQ(fd, -1) << mode;
    EXPECT_EQ(st, -1) << mode;
    // A refused mode must not create the file either; the starting values of 99 show that both
    // outputs were set.
    EXPECT_NE(access(path, F_OK), 0) << mode;
  }
  int32_t fd = 99, st = 99;
  cfopen(fd, 0, 0, "r", 0, path, st);  // no such file
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(st, ENOENT);
  cfopen(fd, 1, 0, "w", 0, path, st);  // a device is never created
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(st, ENOENT);
  cfopen(fd, 3, 0, "a", 0, path, st);  // nor appended to
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(st, -1);

  // The failed descriptor is no standard input: reads fail.
  int32_t got = 1, buf[2];
  // got goes in as 1 because 0 would ask for no reading at all, and an error leaves it as it was.
  cfget(-1, 0, 2, got, buf, st);
  EXPECT_EQ(st, EBADF);
  EXPECT_EQ(got, 1);
}

TEST_F(ByteFiles, UpperCaseWPlusWritesAndReads) {
  int32_t fd = -1, st = -1;
  cfopen(fd, 0, 0, "W+  ", 0, std::string(path) + "   ", st);  // trailing blanks dropped
  ASSERT_EQ(st, 0);
  ASSERT_GE(fd, 0);
  struct stat sb {};
  ASSERT_EQ(stat(path, &sb), 0);
  // The umask can be read only by setting it, so the lambda sets 0 and restores the old value at
  // once. A umask of 022 gives 0644, and 077 gives 0600.
  EXPECT_EQ(
      sb.st_mode & 0777, 0644 & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
      }());
  const int32_t data[4] = {11, 22, 33, 44};
  cfput(fd, 0, 4, data, st);
  EXPECT_EQ(st, 0);
  cfseek(fd, 0, 2, 1, st);  // record 1 of 2 words: byte 8
  EXPECT_EQ(st, 0);
  int32_t buf[4] = {}, got = 1;
  // Of the 16 bytes written, 8 remain after the seek: a short read returns status 0 and the two
  // words it found.
  cfget(fd, 0, 4, got, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf[0], 33);
  EXPECT_EQ(buf[1], 44);

  got = 7;
  cfget(fd, 0, 4, got, buf, st);  // end of file
  EXPECT_EQ(st, -1);
  EXPECT_EQ(got, 7);

  got = 0;
  cfrew(fd, 0);
  cfget(fd, 0, 4, got, buf, st);  // words-read 0: nothing read
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got, 0);
  // Word 11 comes back, so the call with got = 0 did not move the file position.
  got = 1;
  cfget(fd, 0, 1, got, buf, st);
  EXPECT_EQ(buf[0], 11);
  cfweof(fd, 0, st);
  EXPECT_EQ(st, 0);
  cfclos(fd, 0);

  // "w" truncates, "a" appends, a partial last word counts as a word.
  cfopen(fd, 0, 0, "w", 0, path, st);
  ASSERT_EQ(st, 0);
  cfput(fd, 0, 1, data, st);
  cfclos(fd, 0);
  cfopen(fd, 0, 0, "a", 0, path, st);
  ASSERT_EQ(st, 0);
  cfput(fd, 0, 1, data + 1, st);
  cfclos(fd, 0);
  EXPECT_EQ(slurp(path).size(), 8u);
  std::FILE* f = std::fopen(path, "ab");
  std::fputc('x', f);
  std::fclose(f);
  cfopen(fd, 0, 0, "r", 0, path, st);
  ASSERT_EQ(st, 0);
  got = 1;
  // Nine bytes are two full words and one byte, which counts as the third. Its content is not
  // compared, since the file supplies just one of its four bytes.
  cfget(fd, 0, 10, got, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(buf[0], 11);
  EXPECT_EQ(buf[1], 22);
  cfput(fd, 0, 1, data, st);  // read-only
  EXPECT_EQ(st, EBADF);
  cfclos(fd, 0);
}

// Whether this file system takes a sparse file of 3 GiB at all, asked
// without the byte-file routines: if not, the test below cannot run.
namespace {
// off_t(3) stands first so that the product 3221225472 is computed in off_t and not in int, where
// it would overflow. The probe file is removed again, so the test itself starts without one.
bool sparse_3gib_possible(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const char c = 1;
  const bool ok = ::pwrite(fd, &c, 1, off_t(3) * 1024 * 1024 * 1024) == 1;
  ::close(fd);
  std::remove(path);
  return ok;
}
}  // namespace

TEST_F(ByteFiles, SeekBeyondTwoGigabytes) {
  if (!sparse_3gib_possible(path)) GTEST_SKIP() << "file system refuses a 3 GiB sparse file";
  int32_t fd = -1, st = -1;
  cfopen(fd, 0, 0, "w+", 0, path, st);
  ASSERT_EQ(st, 0);
  const int64_t record = 786432;  // x 1024 words x 4 bytes = 3 GiB
  // The byte offset 786432 * 1024 * 4 = 3221225472 is above 2147483647, so an offset held in a
  // signed 32-bit integer could not reach it.
  cfseek(fd, 0, 1024, record, st);
  ASSERT_EQ(st, 0);
  const int32_t mark[2] = {0x5A5A5A5A, -7};
  cfput(fd, 0, 2, mark, st);
  ASSERT_EQ(st, 0) << "the write at 3 GiB failed";
  struct stat sb {};
  ASSERT_EQ(stat(path, &sb), 0);
  EXPECT_EQ(int64_t(sb.st_size), int64_t(3) * 1024 * 1024 * 1024 + 8);
  // Going back to the start makes the second seek cover the whole distance before the marks are
  // read.
  cfrew(fd, 0);
  cfseek(fd, 0, 1024, record, st);
  int32_t buf[2] = {}, got = 1;
  cfget(fd, 0, 2, got, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf[0], mark[0]);
  EXPECT_EQ(buf[1], mark[1]);
  cfclos(fd, 0);
}

// Each put writes one record to the unit opened in SetUp, and a test has to rewind before it reads
// them back. TearDown closes the unit before the file is removed.
class Records : public testing::Test {
 protected:
  static constexpr int kUnit = 47;
  const char* path = "kernel_records.dat";
  void SetUp() override {
    std::remove(path);
    ASSERT_EQ(fio::open(kUnit, path, fio::Status::Unknown, fio::Form::Unformatted), 0);
  }
  void TearDown() override {
    fio::close(kUnit, false);
    std::remove(path);
  }
  // A failed ASSERT_EQ returns from put and not from the test, and it needs a void function.
  void put(std::initializer_list<int32_t> words) {
    const std::vector<int32_t> v(words);
    ASSERT_EQ(fio::uwrite_bytes(kUnit, v.data(), int32_t(4 * v.size())), 0);
  }
};

TEST(KernelVersion, Lines) {
  testing::internal::CaptureStdout();
  quorgt(0);
  // The lines go through unit 6, whose buffer has to be emptied before the captured text is taken.
  fio::flush(6);
  const std::string out = testing::internal::GetCapturedStdout();
  std::string from(32, ' ');
#if defined(__i386__)
  from.replace(0, 7, "QUORPAD");
#endif
  const std::string first = "\n QUORGT.  QUORVEL from:  " + from + "\n";
  // This must hold before the substr calls below, as substr throws when its start lies past the
  // end.
  ASSERT_GE(out.size(), first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_EQ(out.substr(first.size(), 25 + 12), std::string(25, ' ') + "QUORFAN  4.4");
  EXPECT_EQ(slate.w[31], 538976288);
}

// A record holds a count word, the head and then the tail. n goes in as the most tail words wanted
// and comes back as the number read, negative for a short record and 0 at end of file.
TEST_F(Records, XinbsCountWordAndTail) {
  put({0, 101, 102});           // count word 0
  put({3, 201, 202, 7, 8, 9});  // three tail words, two wanted
  put({2, 301, 302, 5, 6});     // two tail words, ten allowed
  put({-4, 401, 402});          // a negative count reads no tail
  put({5, 501, 502, 1});        // shorter than its count says
  ASSERT_EQ(fio::rewind(kUnit), 0);

  int32_t head[2], x[10], n;
  vfill(x, 10, -1);
  n = 5;
  xinbs(kUnit, head, 2, x, n);
  // A record without a tail still gives 1, as 0 means end of file; the count in slate.w[0] tells
  // it from a tail of one word.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(slate.w[0], 0);
  EXPECT_EQ(head[0], 101);
  EXPECT_EQ(head[1], 102);
  EXPECT_EQ(x[0], -1);

  n = 2;
  // The count is 3 but two words are wanted: 7 and 8 arrive, 9 is skipped with its record, and
  // slate.w[0] keeps the stored 3.
  xinbs(kUnit, head, 2, x, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(slate.w[0], 3);
  EXPECT_EQ(head[0], 201);
  EXPECT_EQ(x[0], 7);
  EXPECT_EQ(x[1], 8);
  EXPECT_EQ(x[2], -1);

  n = 10;
  xinbs(kUnit, head, 2, x, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(x[1], 6);

  n = 10;
  xinbs(kUnit, head, 2, x, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(slate.w[0], -4);
  EXPECT_EQ(head[1], 402);

  n = 10;
  // The count promises five tail words and the record has one. The failed read still passes the
  // record, so the next call meets the end of file.
  xinbs(kUnit, head, 2, x, n);
  EXPECT_LT(n, 0);

  n = 10;
  xinbs(kUnit, head, 2, x, n);
  EXPECT_EQ(n, 0);  // end of file
}

// These records carry no count word: n alone says how many words to read, and a shorter record is
// an error, not a partial result.
TEST_F(Records, XinbfWholeRecords) {
  put({1, 2, 3});
  put({4, 5});
  ASSERT_EQ(fio::rewind(kUnit), 0);
  int32_t buf[3] = {}, n = 3;
  xinbf(kUnit, buf, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(buf[2], 3);
  n = 3;
  xinbf(kUnit, buf, n);  // the record is shorter than asked
  EXPECT_LT(n, 0);
  n = 3;
  xinbf(kUnit, buf, n);
  EXPECT_EQ(n, 0);
}

}  // namespace
