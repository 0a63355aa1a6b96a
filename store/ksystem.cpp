// System services: run date and time, the CPU clock with its limit, the
// terminal test, shell commands, the job name, the kernel version lines,
// the abnormal end and the next-event re-entry point.
//
// CPU clock: ticks are the user and system time of the process and of its
// finished children; seconds = ticks / ticks per second. The clock starts
// once per run and is never restarted.
#include "store/kernel.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/fio.h"

namespace {

constexpr float kDefaultLimit = 999.0f;  // deftim: no limit given, none set

struct CpuClock {
  bool started = false;
  float limit = 0.0f;  // seconds
  int64_t start = 0;   // ticks at start
  int64_t last = 0;    // ticks at the last timed call
};
CpuClock clock_state;

int64_t ticks_now() {
  tms t{};
  times(&t);
  return int64_t(t.tms_utime) + int64_t(t.tms_stime) + int64_t(t.tms_cutime) +
         int64_t(t.tms_cstime);
}

float seconds(int64_t ticks) {
  static const long per_second = sysconf(_SC_CLK_TCK) > 0 ? sysconf(_SC_CLK_TCK) : 100;
  return float(double(ticks) / double(per_second));
}

// The process CPU limit in seconds; false when it cannot be read.
bool process_limit(float& limit) {
  rlimit r{};
  if (getrlimit(RLIMIT_CPU, &r) != 0) return false;
  limit = r.rlim_cur == RLIM_INFINITY ? 3.0e38f : float(r.rlim_cur);
  return true;
}

void start_clock(float limit) {
  clock_state.start = clock_state.last = ticks_now();
  clock_state.limit = limit;
  clock_state.started = true;
}

// Start without timest: the process limit when one is set, else deftim.
void start_default() {
  rlimit r{};
  if (getrlimit(RLIMIT_CPU, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
    start_clock(float(r.rlim_cur));
  else
    start_clock(kDefaultLimit);
}

void two_digits(char* out, int v) {
  out[0] = char('0' + (v / 10) % 10);
  out[1] = char('0' + v % 10);
}

int armed = 0;  // 77 once the next-event point is armed

}  // namespace

void datimh_format(const std::tm& t, char* date, char* time) {
  two_digits(date, t.tm_mday);
  date[2] = '/';
  two_digits(date + 3, t.tm_mon + 1);
  date[5] = '/';
  two_digits(date + 6, t.tm_year % 100);
  two_digits(time, t.tm_hour);
  time[2] = '.';
  two_digits(time + 3, t.tm_min);
  time[5] = '.';
  two_digits(time + 6, t.tm_sec);
}

void datimh(char* date, char* time) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  datimh_format(t, date, time);
}

void datime(int32_t& date, int32_t& time) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  date = (t.tm_year % 100) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
  time = t.tm_hour * 100 + t.tm_min;
  slate.w[0] = t.tm_year + 1900;
  slate.w[1] = t.tm_mon + 1;
  slate.w[2] = t.tm_mday;
  slate.w[3] = t.tm_hour;
  slate.w[4] = t.tm_min;
  slate.w[5] = t.tm_sec;
}

void timest(float limit) {
  if (clock_state.started) return;
  float process = 0.0f;
  if (process_limit(process) && process < limit) limit = process;
  start_clock(limit);
}

void timex(float& seconds_used) {
  if (!clock_state.started) {
    start_default();
    seconds_used = 0.0f;
    return;
  }
  seconds_used = seconds(ticks_now() - clock_state.start);
}

void timel(float& seconds_left) {
  if (!clock_state.started) {
    start_default();
    seconds_left = clock_state.limit;
    return;
  }
  seconds_left = clock_state.limit - seconds(ticks_now() - clock_state.start);
}

void timed(float& seconds_since) {
  if (!clock_state.started) {
    start_default();
    seconds_since = 0.0f;
    return;
  }
  const int64_t now = ticks_now();
  seconds_since = seconds(now - clock_state.last);
  clock_state.last = now;
}

bool intrac() { return isatty(0) != 0; }

// Output written so far must precede the command's own output. When
// standard input is not a terminal it holds the rest of the run's input, so
// the command reads /dev/null instead. Returns the wait status, -1 when no
// shell could be started.
int systemf(std::string_view command) {
  size_t len = command.size();
  while (len > 0 && command[len - 1] == ' ') --len;
  std::string text(command.substr(0, len));
  fio::flush_all();
  std::fflush(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (!intrac()) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, text.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int systei(const char* command, int length) {
  return systemf(std::string_view(command, length > 0 ? size_t(length) : 0));
}

void jobnam(int32_t* name) { uctoh("NotBatch", name, 4, 8); }

void quorgt(int unit) {
  vblank(slate.w, 40);
#if defined(__i386__)
  // The 32-bit build names its own machine part, one character per word.
  uctoh1("QUORPAD", slate.w, 7);
#endif
  gshowf(unit);
}

void gshowf(int unit) {
  if (unit == 0) unit = 6;
  char from[32];
  for (int j = 0; j < 32; ++j) std::memcpy(&from[j], &slate.w[j], 1);
  std::string line = " QUORGT.  QUORVEL from:  ";
  line.append(from, 32);
  fio::write(unit, "(/A)", {line});
  fio::write(unit, "(25X,A)", {std::string_view("QUORFAN  4.42  built " __DATE__)});
}

void abend() {
  fio::flush_all();
  std::fflush(nullptr);
  std::_Exit(7);
}

// Nothing in this system arms a re-entry beforehand, so the point is only
// recorded: the call returns and the caller goes on to end the run.
void qnexte() {
  if (armed == 77) return;
  armed = 77;
  qnext();
}

void qnext() {}

void umlog(std::string_view, std::string_view) {}
