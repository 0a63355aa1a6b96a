// linefuzz: random LINE and LIST definitions expanded by USE must end every
// run normally.
//
//   linefuzz <program> <dict> <scratch-dir> <seed> <runs>
//
// Each run writes one input of a few lines and lists (with and without
// formal arguments, bare references to lines that want arguments, calls
// with too few or too many actuals, nested calls, sub-lists, reflections,
// small repeat counts, lines that contain themselves, redefinitions), put
// after a random number of empty lines, and USEs every name. The program
// must exit with status 0 within ten seconds and print no store fatal
// report. A failing input is kept in the scratch folder as fail-<n>.in.
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Gen {
  std::mt19937 rng;
  int nlines = 0;
  int self = 0;            // index of the line being defined
  std::vector<int> nform;  // formal count per line name Ln (-1: a LIST)

  int pick(int n) { return int(rng() % unsigned(n)); }

  // A line name: mostly one defined below the current line, so that most
  // expansions succeed; now and then any, which may close a cycle.
  int ref() {
    if (self + 1 < nlines && pick(12) != 0) return self + 2 + pick(nlines - self - 1);
    return 1 + pick(nlines);
  }

  std::string elem() {
    static const char* e[] = {"QF", "QD", "D", "M"};
    return e[pick(4)];
  }

  // One member; formals: the formal names in scope; depth bounds nesting.
  std::string member(int formals, int depth) {
    std::string pre;
    int r = pick(10);
    if (r == 0)
      pre = "-";
    else if (r == 1)
      pre = std::to_string(2 + pick(2)) + "*";
    else if (r == 2)
      pre = "-2*";
    int k = pick(depth > 2 ? 3 : 6);
    // The last line has no line below it: mostly elements there.
    bool last = self + 1 == nlines && pick(8) != 0;
    if (k == 0 || (last && k != 1 && k != 3)) return pre + elem();
    if (k == 1 && formals > 0) return pre + "X" + std::to_string(1 + pick(formals));
    if (k <= 2) return pre + "L" + std::to_string(ref());
    if (k == 3) return pre + list(formals, depth + 1);
    // A call: usually the right number of actuals, sometimes not.
    int n = ref();
    int want = nform[n - 1] > 0 ? nform[n - 1] : 0;
    int got = pick(6) == 0 ? pick(4) : want;
    if (got == 0) return pre + "L" + std::to_string(n);
    std::string s = pre + "L" + std::to_string(n) + "(";
    for (int i = 0; i < got; ++i) s += (i ? "," : "") + member(formals, depth + 1);
    return s + ")";
  }

  std::string list(int formals, int depth) {
    int n = 1 + pick(3);
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + member(formals, depth);
    return s + ")";
  }

  // Statements split with "&" so that no input line passes 80 columns.
  static void put(std::ostream& o, const std::string& st) {
    for (size_t i = 0; i < st.size(); i += 70) {
      o << st.substr(i, 70);
      o << (i + 70 < st.size() ? "&\n" : "\n");
    }
  }

  std::string definition(int i) {
    self = i;
    std::string name = "L" + std::to_string(i + 1);
    if (nform[i] < 0) return name + ": LIST=" + list(0, 1) + ";";
    std::string head = name;
    if (nform[i] > 0) {
      head += "(";
      for (int f = 0; f < nform[i]; ++f) head += (f ? ",X" : "X") + std::to_string(f + 1);
      head += ")";
    }
    return head + ": LINE=" + list(nform[i], 0) + ";";
  }

  std::string input() {
    std::ostringstream o;
    for (int i = pick(12); i > 0; --i) o << "\n";
    // INTER: a failed USE asks for a retype instead of entering scanning
    // mode, so every later USE still runs.
    o << "OPTION, INTER;\n";
    o << "QF: QUADRUPOLE, L=1, K1=0.1;\nQD: QUADRUPOLE, L=1, K1=-0.1;\n";
    o << "D: DRIFT, L=2;\nM: MARKER;\n";
    nlines = 2 + pick(5);
    nform.assign(nlines, 0);
    for (int& f : nform) {
      int r = pick(6);
      f = r < 2 ? 0 : r < 5 ? 1 + pick(2) : -1;
    }
    for (int i = 0; i < nlines; ++i) put(o, definition(i));
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < nlines; ++i) {
        std::string name = "L" + std::to_string(i + 1);
        self = nlines;
        if (nform[i] < 0 && pick(4) != 0) continue;  // a LIST is not a beam line
        if (nform[i] > 0 ? pick(10) != 0 : pick(8) == 0) {
          int got = pick(8) == 0 ? 1 + pick(3) : nform[i];
          std::string a = "(";
          for (int k = 0; k < got; ++k) a += (k ? "," : "") + member(0, 2);
          put(o, "USE, " + name + a + ");");
        } else {
          o << "USE, " << name << ";\n";
        }
      }
      // Redefine one line between the passes: its old cells are dropped.
      int i = pick(nlines);
      if (nform[i] >= 0) {
        for (int k = pick(8); k > 0; --k) o << "\n";
        put(o, definition(i));
      }
    }
    o << "STOP;\n";
    return o.str();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: linefuzz program dict scratch seed runs\n";
    return 2;
  }
  fs::path prog = fs::absolute(argv[1]), dict = argv[2], dir = argv[3];
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::copy_file(dict, dir / "dict", fs::copy_options::overwrite_existing);
  Gen g;
  g.rng.seed(unsigned(std::strtoul(argv[4], nullptr, 10)));
  int runs = std::atoi(argv[5]), failures = 0, clean = 0, uses = 0, expanded = 0;
  for (int n = 0; n < runs; ++n) {
    std::string text = g.input();
    std::ofstream(dir / "run.in") << text;
    std::string cmd = "cd '" + dir.string() + "' && timeout 10 '" + prog.string() +
                      "' < run.in > run.txt 2>&1";
    int rc = std::system(cmd.c_str());
    int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    bool fatal = false, error = false;
    std::ifstream out(dir / "run.txt");
    std::string line;
    while (std::getline(out, line))
      if (line.find("ZFATAL") != std::string::npos ||
          line.find("Program terminated") != std::string::npos)
        fatal = true;
      else if (line.find("*** Error ***") != std::string::npos)
        error = true;
      else if (line.find("New beam line expanded") != std::string::npos)
        ++expanded;
    if (!error) ++clean;
    uses += g.nlines * 2;
    if (status != 0 || fatal) {
      std::string keep = "fail-" + std::to_string(n) + ".in";
      std::ofstream(dir / keep) << text;
      std::cerr << "run " << n << ": status " << status << (fatal ? ", fatal end" : "")
                << ", input in " << (dir / keep).string() << "\n";
      ++failures;
    }
  }
  std::cout << runs << " runs of " << uses << " USE (" << expanded << " expanded, " << clean
            << " runs without errors), " << failures << " failed\n";
  return failures ? 1 : 0;
}
