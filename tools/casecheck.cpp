// casecheck: runs one end-to-end case and matches its output.
//
//   casecheck <program> <dict> <case.in> <scratch-dir>
//
// The scratch folder is emptied, the dictionary copied into it, and the
// program run there with the case as standard input. The checks live in the
// case itself, in lines starting with "!" (a comment for the program):
//   !CHECK: text        a line equal to text follows the previous match
//   !CHECK-NEXT: text   the very next line equals text
//   !CHECK-NOT: text    no line equal to text until the next match (or end)
//   !CHECK-IN: file     later checks look at that file of the scratch folder
//                       ("-" is standard output, the default)
//   !CHECK-STATUS: n    the exit status (default 0)
//   !CHECK-ABSENT: file the file does not exist after the run
//   !FILE: name         the lines up to "!END" are written to name before the run
//   !DELETE: name       the file is removed before the run (e.g. the dictionary)
//   !FIFO: name         a named pipe made before the run; what the program
//                       writes into it (each open in turn) lands in name.out
//   !LIMIT-FSIZE: n     the run may write files of at most n bytes
//   !STDOUT-CLOSED:     the run starts with standard output closed
//   !KILL-AFTER: n      the run is killed (SIGKILL) after n seconds; its
//                       status is then 137
// Lines compare without trailing blanks; "{{*}}" in an expected line
// stands for any text (a CPU time, say).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
    const std::string piece = want.substr(from, next == std::string::npos ? std::string::npos : next - from);
    if (next == std::string::npos)
      return got.size() >= g + piece.size() && got.compare(got.size() - piece.size(), piece.size(), piece) == 0;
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

struct Check { std::string kind, text; int line; };

// Reader of a named pipe: copies every writer's data, open after open, into
// a file until the run is over.
struct PipeReader {
  fs::path pipe, out;
  std::atomic<bool> stop{false}, done{false};
  std::thread t;
  void start() {
    t = std::thread([this] {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: casecheck program dict case.in scratch\n";
    return 2;
  }
  fs::path prog = fs::absolute(argv[1]), dict = argv[2], in = fs::absolute(argv[3]), dir = argv[4];
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::copy_file(dict, dir / "dict", fs::copy_options::overwrite_existing);

  bool ok = false;
  auto src = read_lines(in, ok);
  if (!ok) { std::cerr << "cannot read " << in << "\n"; return 2; }
  std::vector<Check> checks;
  int want_status = 0;
  long long fsize_limit = -1;
  bool stdout_closed = false;
  std::string kill_after;
  std::vector<std::unique_ptr<PipeReader>> pipes;
  std::ofstream extra;
  for (size_t i = 0; i < src.size(); ++i) {
    const std::string& l = src[i];
    std::string rest;
    if (extra.is_open()) {
      if (l == "!END") extra.close(); else extra << l << "\n";
      continue;
    }
    if (starts(l, "!FILE:", rest)) { extra.open(dir / rest); continue; }
    if (starts(l, "!DELETE:", rest)) { fs::remove(dir / rest, ec); continue; }
    if (starts(l, "!FIFO:", rest)) {
      auto r = std::make_unique<PipeReader>();
      r->pipe = dir / rest;
      r->out = dir / (rest + ".out");
      if (mkfifo(r->pipe.c_str(), 0600) != 0) { std::cerr << "cannot make " << rest << "\n"; return 2; }
      pipes.push_back(std::move(r));
      continue;
    }
    if (starts(l, "!STDOUT-CLOSED:", rest)) { stdout_closed = true; continue; }
    if (starts(l, "!KILL-AFTER:", rest)) { kill_after = std::to_string(std::atoi(rest.c_str())); continue; }
    if (starts(l, "!LIMIT-FSIZE:", rest)) { fsize_limit = std::atoll(rest.c_str()); continue; }
    if (starts(l, "!CHECK-STATUS:", rest)) { want_status = std::atoi(rest.c_str()); continue; }
    for (const char* k : {"!CHECK-NEXT:", "!CHECK-NOT:", "!CHECK-IN:", "!CHECK-ABSENT:", "!CHECK:"}) {
      if (starts(l, k, rest)) { checks.push_back({k, rest, int(i + 1)}); break; }
    }
  }

  std::string cmd = "cd '" + dir.string() + "' && " +
                    (kill_after.empty() ? "" : "timeout -s KILL " + kill_after + " ") + "'" +
                    prog.string() + "' < '" + in.string() +
                    (stdout_closed ? "' >&- 2> stderr.txt" : "' > stdout.txt 2> stderr.txt");
  for (auto& r : pipes) r->start();
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  if (fsize_limit >= 0) {
    struct rlimit lim = old_limit;
    lim.rlim_cur = rlim_t(fsize_limit);
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  int rc = std::system(cmd.c_str());
  if (fsize_limit >= 0) setrlimit(RLIMIT_FSIZE, &old_limit);
  for (auto& r : pipes) r->finish();
  int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
  int failures = 0;
  auto fail = [&](int line, const std::string& msg) {
    std::cerr << in.string() << ":" << line << ": " << msg << "\n";
    ++failures;
  };
  if (status != want_status)
    fail(0, "exit status " + std::to_string(status) + ", expected " + std::to_string(want_status));

  std::vector<std::string> lines = read_lines(dir / "stdout.txt", ok);
  size_t pos = 0;
  std::vector<std::string> nots;
  std::string current = "-";
  auto check_nots = [&](size_t from, size_t to, int line) {
    for (const auto& n : nots)
      for (size_t j = from; j < to && j < lines.size(); ++j)
        if (same(n, lines[j])) fail(line, "unexpected line in " + current + ": " + n);
    nots.clear();
  };
  for (const auto& c : checks) {
    if (c.kind == "!CHECK-IN:") {
      check_nots(pos, lines.size(), c.line);
      current = c.text;
      lines = read_lines(current == "-" ? dir / "stdout.txt" : dir / current, ok);
      if (!ok) fail(c.line, "no file " + current);
      pos = 0;
    } else if (c.kind == "!CHECK-ABSENT:") {
      if (fs::exists(dir / c.text)) fail(c.line, "file exists: " + c.text);
    } else if (c.kind == "!CHECK-NOT:") {
      nots.push_back(c.text);
    } else if (c.kind == "!CHECK-NEXT:") {
      if (pos < lines.size() && same(c.text, lines[pos])) ++pos;
      else fail(c.line, "next line in " + current + " is not: " + c.text +
                (pos < lines.size() ? "\n  found: " + lines[pos] : std::string("\n  found: end")));
    } else {
      size_t j = pos;
      while (j < lines.size() && !same(c.text, lines[j])) ++j;
      if (j == lines.size()) {
        fail(c.line, "not found in " + current + " (after line " + std::to_string(pos) + "): " + c.text);
      } else {
        check_nots(pos, j, c.line);
        pos = j + 1;
      }
    }
  }
  check_nots(pos, lines.size(), 0);
  if (failures) {
    std::cerr << "--- output of the run is in " << dir.string() << "\n";
    return 1;
  }
  return 0;
}
