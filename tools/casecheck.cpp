// casecheck: runs one end-to-end case and matches its output.
//
//   casecheck [--both-paths] <program> <dict> <case.in> <scratch-dir>
//
// The scratch folder is emptied, the dictionary copied into it, and the
// program run there with the case as standard input. With --both-paths the
// case runs twice, in <scratch-dir>/wide and <scratch-dir>/narrow, the
// second time with ZOQ_NO_AVX2=1 (the tracking's two-lane path even where
// the processor has AVX2); each run must pass its checks, and the two must
// leave the same files, byte for byte but for the clock (see unclocked).
// The checks live in the case itself, in lines starting with "!" (a
// comment for the program):
//   !CHECK: text        a line equal to text follows the previous match
//   !CHECK-NEXT: text   the very next line equals text
//   !CHECK-NOT: text    no line equal to text until the next match (or end)
//   !SAMPLE: text       a line the CHECK-NOT just above forbids: it must
//                       match it (see below)
//   !CHECK-IN: file     later checks look at that file of the scratch folder
//                       ("-" is standard output, the default; standard
//                       error is "stderr.txt")
//   !CHECK-STATUS: n    the exit status (default 0)
//   !CHECK-ABSENT: file the file does not exist after the run
//   !FILE: name         the lines up to "!END" are written to name before the run
//   !DELETE: name       the file is removed before the run (e.g. the dictionary)
//   !FIFO: name         a named pipe made before the run; what the program
//                       writes into it (each open in turn) lands in name.out
//   !FIFO-CLOSED: name  a named pipe whose reader closes it as soon as the
//                       program opens it, unread: what is written past
//                       the pipe's buffer fails (a broken pipe). For one
//                       open only; a second would wait for a reader.
//   !LIMIT-FSIZE: n     the run may write files of at most n bytes
//   !STDOUT-CLOSED:     the run starts with standard output closed
//   !KILL-AFTER: n      the run is killed (SIGKILL) after n seconds; its
//                       status is then 137
// Lines compare without trailing blanks; "{{*}}" in an expected line
// stands for any text (a CPU time, say).
//
// Two rules keep a case from passing by accident:
// - Every message line, "*** Error ***" or "## Warning ##" from column 11,
//   in any file the run wrote (standard output, standard error, the
//   listing, a file the echo went to) must be matched by a CHECK or
//   CHECK-NEXT of the case. Only BEAM's two warnings for its default SIGT
//   and SIGE need no check; the case's own !FILE files left as they were
//   are not looked at.
// - A CHECK-NOT must be able to match: some line of some file of the run
//   matches it (outside the range it forbids, or the case fails anyway), or
//   a SAMPLE line under it does. A text that can never equal a whole line
//   (a fragment without "{{*}}") is then caught.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

std::vector<std::string> read_lines(const fs::path& p, bool& ok) {
  std::vector<std::string> out;
  std::ifstream f(p);
  ok = bool(f);
  std::string line;
  while (std::getline(f, line)) out.push_back(rtrim(line));
  return out;
}

// The line got equals want, "{{*}}" in want matching any text.
bool same(const std::string& want, const std::string& got) {
  const std::string star = "{{*}}";
  size_t w = want.find(star);
  if (w == std::string::npos) return want == got;
  if (got.compare(0, w, want, 0, w) != 0) return false;
  size_t g = w;
  for (;;) {
    const size_t from = w + star.size();
    const size_t next = want.find(star, from);
    const std::string piece = want.substr(from, next == std::string::npos ? std::string::npos
                                                                          : next - from);
    if (next == std::string::npos)
      return got.size() >= g + piece.size() &&
             got.compare(got.size() - piece.size(), piece.size(), piece) == 0;
    const size_t at = got.find(piece, g);
    if (at == std::string::npos) return false;
    g = at + piece.size();
    w = next;
  }
}

bool starts(const std::string& s, const char* p, std::string& rest) {
  std::string q(p);
  if (s.compare(0, q.size(), q) != 0) return false;
  rest = s.substr(q.size());
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return true;
}

struct Check {
  std::string kind, text;
  int line;
  std::vector<std::string> samples;
};

// A message of the run: the marker in column 11, after the routine name.
// Input lines the program echoes (a "!CHECK:" comment in scanning mode)
// start further right and are no messages.
bool is_message(const std::string& l) {
  return l.size() >= 23 &&
         (l.compare(10, 13, "*** Error ***") == 0 || l.compare(10, 13, "## Warning ##") == 0);
}

// The warnings of the beam's default bunch length and energy spread: nearly
// every BEAM prints them, so a case need not check them.
bool is_default_warning(const std::string& l) {
  return l == " ENFIX.   ## Warning ## Zero value of SIGT replaced by 1." ||
         l == " ENFIX.   ## Warning ## Zero value of SIGE replaced by 1/1000.";
}

// Reader of a named pipe: copies every writer's data, open after open, into
// a file until the run is over.
// A reader that goes away (closes at the first open, reading nothing)
// writes no file.
struct PipeReader {
  fs::path pipe, out;
  bool goes_away = false;
  std::atomic<bool> stop{false}, done{false};
  std::thread t;
  void start() {
    t = std::thread([this] {
      if (goes_away) {
        int fd = ::open(pipe.c_str(), O_RDONLY);
        if (fd >= 0) ::close(fd);
        done = true;
        return;
      }
      std::FILE* o = std::fopen(out.c_str(), "wb");
      char buf[65536];
      while (!stop) {
        int fd = ::open(pipe.c_str(), O_RDONLY);
        if (fd < 0) break;
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) std::fwrite(buf, 1, size_t(n), o);
        ::close(fd);
      }
      if (o) std::fclose(o);
      done = true;
    });
  }
  // After the run: wake the reader should it wait for a writer, then join.
  void finish() {
    stop = true;
    while (!done) {
      int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    t.join();
  }
};

// The case's directives: its checks in order, the status and limits of the
// run, its pipes, and the files it writes before the run (input, not
// output, unless the run changes them).
struct Case {
  std::vector<Check> checks;
  int want_status = 0;
  long long fsize_limit = -1;
  bool stdout_closed = false;
  std::string kill_after;
  std::vector<std::unique_ptr<PipeReader>> pipes;
  std::map<std::string, std::vector<std::string>> given;
  std::string env;  // the environment of the run, as a shell prefix
};

// Read the directives of the case's lines src, writing its files, removing
// the ones it deletes and making its pipes in dir; false, with a message,
// when the case is malformed.
bool read_case(const std::vector<std::string>& src, const fs::path& in, const fs::path& dir,
               Case& cs) {
  std::error_code ec;
  std::ofstream extra;
  std::string extra_name;
  for (size_t i = 0; i < src.size(); ++i) {
    const std::string& l = src[i];
    std::string rest;
    if (extra.is_open()) {
      if (l == "!END") {
        extra.close();
      } else {
        extra << l << "\n";
        cs.given[extra_name].push_back(l);
      }
      continue;
    }
    if (starts(l, "!FILE:", rest)) {
      extra.open(dir / rest);
      extra_name = rest;
      cs.given[rest].clear();
      continue;
    }
    if (starts(l, "!DELETE:", rest)) {
      fs::remove(dir / rest, ec);
      continue;
    }
    const bool goes_away = starts(l, "!FIFO-CLOSED:", rest);
    if (goes_away || starts(l, "!FIFO:", rest)) {
      auto r = std::make_unique<PipeReader>();
      r->goes_away = goes_away;
      r->pipe = dir / rest;
      r->out = dir / (rest + ".out");
      if (mkfifo(r->pipe.c_str(), 0600) != 0) {
        std::cerr << "cannot make " << rest << "\n";
        return false;
      }
      cs.pipes.push_back(std::move(r));
      continue;
    }
    if (starts(l, "!STDOUT-CLOSED:", rest)) {
      cs.stdout_closed = true;
      continue;
    }
    if (starts(l, "!KILL-AFTER:", rest)) {
      cs.kill_after = std::to_string(std::atoi(rest.c_str()));
      continue;
    }
    if (starts(l, "!LIMIT-FSIZE:", rest)) {
      cs.fsize_limit = std::atoll(rest.c_str());
      continue;
    }
    if (starts(l, "!CHECK-STATUS:", rest)) {
      cs.want_status = std::atoi(rest.c_str());
      continue;
    }
    if (starts(l, "!SAMPLE:", rest)) {
      if (cs.checks.empty() || cs.checks.back().kind != "!CHECK-NOT:") {
        std::cerr << in.string() << ":" << i + 1 << ": SAMPLE without a CHECK-NOT above it\n";
        return false;
      }
      cs.checks.back().samples.push_back(rest);
      continue;
    }
    for (const char* k :
         {"!CHECK-NEXT:", "!CHECK-NOT:", "!CHECK-IN:", "!CHECK-ABSENT:", "!CHECK:"}) {
      if (starts(l, k, rest)) {
        cs.checks.push_back({k, rest, int(i + 1), {}});
        break;
      }
    }
  }
  return true;
}

// Run prog in dir with the case as standard input, under the case's file
// size limit and kill time, its pipes read meanwhile; returns the exit
// status (128 + the signal when killed).
int run_program(const fs::path& prog, const fs::path& in, const fs::path& dir, Case& cs) {
  std::string cmd = "cd '" + dir.string() + "' && " + cs.env +
                    (cs.kill_after.empty() ? "" : "timeout -s KILL " + cs.kill_after + " ") + "'" +
                    prog.string() + "' < '" + in.string() +
                    (cs.stdout_closed ? "' >&- 2> stderr.txt" : "' > stdout.txt 2> stderr.txt");
  for (auto& r : cs.pipes) r->start();
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  if (cs.fsize_limit >= 0) {
    struct rlimit lim = old_limit;
    lim.rlim_cur = rlim_t(cs.fsize_limit);
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  int rc = std::system(cmd.c_str());
  if (cs.fsize_limit >= 0) setrlimit(RLIMIT_FSIZE, &old_limit);
  for (auto& r : cs.pipes) r->finish();
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}

// A file the run left, with the lines a CHECK or CHECK-NEXT matched; given
// when it is a file of the case the run left as it was (no output).
struct Output {
  std::vector<std::string> lines;
  std::vector<bool> seen;
  bool given = false;
};

// Every file the run left in dir, by its name there ("-" for standard
// output).
std::map<std::string, Output> collect_outputs(const fs::path& dir, const Case& cs) {
  std::error_code ec;
  std::map<std::string, Output> outputs;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = fs::relative(it->path(), dir, ec).string();
    if (name == "dict") continue;
    bool r = false;
    Output o{read_lines(it->path(), r), {}};
    auto g = cs.given.find(name);
    o.given = g != cs.given.end() && g->second == o.lines;
    if (name == "stdout.txt") name = "-";
    o.seen.assign(o.lines.size(), false);
    outputs[name] = std::move(o);
  }
  return outputs;
}

// The failures of a case, each told on standard error at its line of the
// case (0 for the case as a whole).
struct Failures {
  std::string in;
  int count = 0;
};

void fail(Failures& f, int line, const std::string& msg) {
  std::cerr << f.in << ":" << line << ": " << msg << "\n";
  ++f.count;
}

// Match the checks in order against the outputs: CHECK and CHECK-NEXT move
// through the current file, CHECK-NOT forbids its line up to the next match
// and must be able to match, CHECK-IN changes the file.
void match_checks(const Case& cs, const fs::path& dir, std::map<std::string, Output>& outputs,
                  Failures& fl) {
  Output none;
  Output* out = &none;
  std::string current = "-";
  auto open_output = [&](const std::string& name) {
    current = name == "stdout.txt" ? "-" : name;
    auto o = outputs.find(current);
    out = o == outputs.end() ? &none : &o->second;
    return o != outputs.end();
  };
  open_output("-");
  size_t pos = 0;
  std::vector<std::string> nots;
  auto check_nots = [&](size_t from, size_t to, int line) {
    for (const auto& n : nots)
      for (size_t j = from; j < to && j < out->lines.size(); ++j)
        if (same(n, out->lines[j])) fail(fl, line, "unexpected line in " + current + ": " + n);
    nots.clear();
  };
  for (const auto& c : cs.checks) {
    if (c.kind == "!CHECK-IN:") {
      check_nots(pos, out->lines.size(), c.line);
      if (!open_output(c.text)) fail(fl, c.line, "no file " + c.text);
      pos = 0;
    } else if (c.kind == "!CHECK-ABSENT:") {
      if (fs::exists(dir / c.text)) fail(fl, c.line, "file exists: " + c.text);
    } else if (c.kind == "!CHECK-NOT:") {
      nots.push_back(c.text);
      bool can_match = false;
      for (const auto& s : c.samples) {
        if (same(c.text, s))
          can_match = true;
        else
          fail(fl, c.line, "CHECK-NOT does not match its sample: " + s);
      }
      for (const auto& [name, o] : outputs)
        for (size_t j = 0; !o.given && !can_match && j < o.lines.size(); ++j)
          can_match = same(c.text, o.lines[j]);
      if (!can_match)
        fail(fl, c.line,
             "CHECK-NOT matches no line of any output of the run, so it can never fail: " + c.text +
                 "\n  (match the whole line, with {{*}} for the rest; or give the line it forbids"
                 " as a !SAMPLE: under it)");
    } else if (c.kind == "!CHECK-NEXT:") {
      if (pos < out->lines.size() && same(c.text, out->lines[pos]))
        out->seen[pos++] = true;
      else
        fail(fl, c.line,
             "next line in " + current + " is not: " + c.text +
                 (pos < out->lines.size() ? "\n  found: " + out->lines[pos]
                                          : std::string("\n  found: end")));
    } else {
      size_t j = pos;
      while (j < out->lines.size() && !same(c.text, out->lines[j])) ++j;
      if (j == out->lines.size()) {
        fail(fl, c.line,
             "not found in " + current + " (after line " + std::to_string(pos) + "): " + c.text);
      } else {
        check_nots(pos, j, c.line);
        out->seen[j] = true;
        pos = j + 1;
      }
    }
  }
  check_nots(pos, out->lines.size(), 0);
}

// Every message line of the outputs no check matched, but BEAM's defaults.
void check_messages(const std::map<std::string, Output>& outputs, Failures& fl) {
  for (const auto& [name, o] : outputs)
    for (size_t j = 0; !o.given && j < o.lines.size(); ++j)
      if (is_message(o.lines[j]) && !o.seen[j] && !is_default_warning(o.lines[j]))
        fail(fl, 0,
             "message no CHECK matches, in " + name + " line " + std::to_string(j + 1) + ": " +
                 o.lines[j]);
}

// Runs the case in in dir (emptied first), the program's environment
// changed by env (a shell prefix); 0 when every check passed, 1 when one
// failed, 2 when the case could not be run.
int run_case(const fs::path& prog, const fs::path& dict, const fs::path& in, const fs::path& dir,
             const std::string& env) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::copy_file(dict, dir / "dict", fs::copy_options::overwrite_existing);

  bool ok = false;
  auto src = read_lines(in, ok);
  if (!ok) {
    std::cerr << "cannot read " << in << "\n";
    return 2;
  }
  Case cs;
  cs.env = env;
  if (!read_case(src, in, dir, cs)) return 2;
  int status = run_program(prog, in, dir, cs);
  Failures fl{in.string()};
  if (status != cs.want_status)
    fail(fl, 0,
         "exit status " + std::to_string(status) + ", expected " + std::to_string(cs.want_status));
  std::map<std::string, Output> outputs = collect_outputs(dir, cs);
  match_checks(cs, dir, outputs, fl);
  check_messages(outputs, fl);
  if (fl.count) {
    std::cerr << "--- output of the run is in " << dir.string() << "\n";
    return 1;
  }
  return 0;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The clock's marks in a run's files: the date dd/mm/yy and the time
// hh.mm.ss (texts of the listing's and the files' headers, also as the
// binary track file packs them), and the number after "time" or "Time:"
// (CPU seconds). Each digit there reads as '#'.
std::string unclocked(std::string s) {
  auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  auto mask = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < s.size(); ++k)
      if (digit(k)) s[k] = '#';
  };
  // dd/mm/yy or hh.mm.ss as written, with the bytes of each pair swapped,
  // or with each group of four reversed.
  static const int orders[3][8] = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 3, 2, 5, 4, 7, 6}, {3, 2, 1, 0, 7, 6, 5, 4}};
  for (size_t k = 0; k + 8 <= s.size(); ++k)
    for (const char sep : {'/', '.'})
      for (const auto& o : orders) {
        bool clock = true;
        for (int j = 0; j < 8 && clock; ++j) {
          const char c = s[k + size_t(o[j])];
          clock = (j == 2 || j == 5) ? c == sep : (c >= '0' && c <= '9') || c == '#';
        }
        if (clock) mask(k, k + 8);
      }
  for (const char* word : {"time", "Time:", "TIME"}) {
    for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
      size_t k = at + std::strlen(word);
      while (k < s.size() && (s[k] == ' ' || s[k] == '=' || s[k] == ':')) ++k;
      size_t e = k;
      while (e < s.size() && (digit(e) || s[e] == '.')) ++e;
      mask(k, e);
    }
  }
  return s;
}

// The files of the runs in a and b are the same, byte for byte but for the
// clock's marks; each difference is told on standard error.
bool same_files(const fs::path& a, const fs::path& b, const std::string& in) {
  std::set<std::string> names;
  std::error_code ec;
  for (const fs::path& d : {a, b})
    for (auto it = fs::recursive_directory_iterator(d, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) names.insert(fs::relative(it->path(), d, ec).string());
  bool same = true;
  for (const std::string& n : names) {
    if (!fs::exists(a / n) || !fs::exists(b / n)) {
      std::cerr << in << ": " << n << " written by one path only\n";
      same = false;
      continue;
    }
    const std::string x = slurp(a / n), y = slurp(b / n);
    if (x == y || unclocked(x) == unclocked(y)) continue;
    size_t k = 0;
    while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
    const size_t line = size_t(std::count(x.begin(), x.begin() + long(k), '\n')) + 1;
    std::cerr << in << ": " << n << " differs between the paths from byte " << k << " (line "
              << line << ")\n";
    same = false;
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const bool both = argc == 6 && std::string(argv[1]) == "--both-paths";
  if (argc != 5 && !both) {
    std::cerr << "usage: casecheck [--both-paths] program dict case.in scratch\n";
    return 2;
  }
  char** a = argv + (both ? 1 : 0);
  fs::path prog = fs::absolute(a[1]), dict = a[2], in = fs::absolute(a[3]), dir = a[4];
  if (!both) return run_case(prog, dict, in, dir, "");
  std::error_code ec;
  fs::remove_all(dir, ec);
  const int wide = run_case(prog, dict, in, dir / "wide", "env -u ZOQ_NO_AVX2 ");
  if (wide != 0) return wide;
  const int narrow = run_case(prog, dict, in, dir / "narrow", "ZOQ_NO_AVX2=1 ");
  if (narrow != 0) return narrow;
  return same_files(dir / "wide", dir / "narrow", in.string()) ? 0 : 1;
}
