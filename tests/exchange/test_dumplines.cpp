// Store dump and load through the commands, with every line form the line
// decoder and the expansion build: sub-lists with and without repeat count
// or reflection, reflected and repeated lines, formal arguments (used,
// passed on, never used) and actual ones (names, sub-lists, calls), lists
// with sub-lists and calls, a sequence inside a line, the line of a
// labelled USE with its actuals, and the lines as the expansions left
// them. A dump loads back whole; a load that fails leaves the store word
// for word as it was; the dump's own read-back changes nothing and refuses
// a damaged line bank; the names of generated drifts go on after the
// loaded ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/fz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

const char* const kMachine =
    "BEAM, PARTICLE=ELECTRON, ENERGY=5;"
    "QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5;"
    "D: DRIFT, L=2; M: MARKER;"
    "CELL: LINE=(QF,D,QD,D);"
    "L1: LINE=(QF,(QD,QF));"
    "L2: LINE=(-(QF,QD),M);"
    "L3: LINE=(4*(QF, D, QD, D));"
    "L4: LINE=(2*CELL,-CELL,-2*CELL,3*M);"
    "PAIR(A,B): LINE=(A,D,B);"
    "ODD(X): LINE=(QF);"
    "TRIO(X,Y): LINE=(X,-Y,2*X);"
    "WRAP(Z): LINE=(M,PAIR(Z,Z));"
    "L5: LINE=(PAIR(QF,QD),PAIR((QF,D),QD),-PAIR(QD,M),TRIO(QF,(QD,D)));"
    "L6: LINE=(WRAP(QF),WRAP((QD,D)),ODD(M),-WRAP(CELL));"
    "LS: LIST=(QF,2*(QD,D),-(M,QF));"
    "LT: LIST=(CELL,PAIR(QD,QF));"
    "L7: LINE=(LS,LS,LS,LS,LS,(LS,CELL),LT,LT);"
    "L8: LINE=(L1,-L5,2*L6,L7);"
    "S1: SEQUENCE; QF, AT=1; QD, AT=4; ENDSEQUENCE;"
    "L9: LINE=(S1,L1,S1);"
    "U1: USE, PAIR(QD,QF);";

// What USE takes, each in turn: the expansions leave bound formal cells,
// list selections and rebound sub-list heads in the line banks.
const char* const kUses[] = {
    "PAIR(QD,QF)", "(QF,(QD,-(M,D)))", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "S1"};

void reset() { status.w[kStErr] = status.w[kStScan] = 0; }

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  zoqtest::start_language(ZOQ_DICT);
  dimark(kDirKey);
  dimark(kDirBank);
  optlog.w[kOptEcho] = optlog.w[kOptWarn] = optlog.w[kOptInfo] = false;
  run(std::string(kMachine) + "STOP;", true);
}

std::string slurp(const char* file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The positions of the used line: name, position code and occurrence.
std::string expansion(const char* what) {
  run(std::string("USE, ") + what + "; STOP;", true);
  const int32_t ls = refer[kRfLine];
  std::string s;
  for (int i = 1; i <= lnnpos(ls); ++i) {
    char name[16];
    diname(kDirBank, IQ(LQ(ls - kSqDir) + i), name);
    const int32_t flag = IQ(LQ(ls - kSqFlg) + i);
    // Anonymous lines and generated drifts take new names at each USE.
    std::string n(aatrim(name, 16));
    if (n.substr(0, 5) == "*LIN.") n = "*LIN*";
    if (n[0] == '[') n = "[drift]";
    s += n + "/" + std::to_string(poscode(flag)) + "/" + std::to_string(posocc(flag)) + " ";
  }
  return s;
}

std::vector<std::string> expansions() {
  std::vector<std::string> all;
  for (const char* u : kUses) all.push_back(expansion(u));
  return all;
}

// The definitions as SAVE writes them, without its comment lines.
std::string saved() {
  run("SAVE, FILENAME=\"lines.save\"; STOP;", true);
  std::istringstream in(slurp("lines.save"));
  std::string out, line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '!') out += line + "\n";
  std::remove("lines.save");
  return out;
}

// Division 2 word for word after a collection, with the links that lead
// into it from outside.
std::vector<int32_t> store_words() {
  run("GC; STOP;", true);
  std::vector<int32_t> w(&LQ(mzcc.lqsta[2]), &LQ(mzcc.lqend[2]));
  w.push_back(mzcc.lqsta[2]);
  w.push_back(LQ(1));
  for (int k = 0; k < 43; ++k) w.push_back(refer[k]);
  return w;
}

TEST(DumpLines, EveryLineFormLoadsBack) {
  start();
  ASSERT_EQ(status.w[kStFail], 0);
  const std::vector<std::string> before = expansions();
  const std::string text = saved();
  EXPECT_NE(before[6].find("QF/1/1 "), std::string::npos);  // L5 expands through its calls
  ASSERT_EQ(status.w[kStFail], 0);
  // Dump, spoil the definitions, load; then once more from the loaded store.
  for (int pass = 0; pass < 2; ++pass) {
    run("POOLDUMP, FILENAME=\"lines.dump\"; STOP;", true);
    ASSERT_EQ(status.w[kStFail], 0) << "pass " << pass;
    run("L5: LINE=(QD); LS: LIST=(D); PAIR(A): LINE=(A,A); X: DRIFT, L=1; STOP;", true);
    run("POOLLOAD, FILENAME=\"lines.dump\"; STOP;", true);
    ASSERT_EQ(status.w[kStFail], 0) << "pass " << pass;
    const std::vector<std::string> after = expansions();
    for (size_t k = 0; k < after.size(); ++k)
      EXPECT_EQ(after[k], before[k]) << "USE, " << kUses[k] << ", pass " << pass;
    EXPECT_EQ(saved(), text) << "pass " << pass;
  }
  std::remove("lines.dump");
}

TEST(DumpLines, FailedLoadLeavesTheStoreAsItWas) {
  start();
  run("POOLDUMP, FILENAME=\"good.dump\"; STOP;", true);
  ASSERT_EQ(status.w[kStFail], 0);
  const std::string good = slurp("good.dump");
  std::ofstream("half.dump", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream("text.dump") << "QF: QUADRUPOLE, L=1;\n";
  // A dump of another dictionary: the number of names it defined differs,
  // which the load refuses once the whole structure is read.
  const int32_t lp = refer[kDirBank + kDiPntr];
  const int32_t mark = IQ(lp + kPnMark);
  IQ(lp + kPnMark) = mark - 1;
  run("POOLDUMP, FILENAME=\"other.dump\"; STOP;", true);
  IQ(refer[kDirBank + kDiPntr] + kPnMark) = mark;
  ASSERT_EQ(status.w[kStFail], 0);

  const std::vector<int32_t> words = store_words();
  const std::string text = saved();
  int errors = status.w[kStFail];
  for (const char* file : {"half.dump", "text.dump", "other.dump", "none.dump"}) {
    reset();
    run(std::string("POOLLOAD, FILENAME=\"") + file + "\"; STOP;", true);
    EXPECT_EQ(status.w[kStFail], errors + 1) << file;
    errors = status.w[kStFail];
    reset();
    EXPECT_TRUE(store_words() == words) << file;
  }
  EXPECT_EQ(saved(), text);
  // The read-back of a dump, good or not, gives its words back too.
  for (const char* file : {"good.dump", "half.dump", "other.dump"}) {
    ASSERT_EQ(fio::open(41, file, fio::Status::Old, fio::Form::Unformatted), 0);
    const int code = fzcheck(41);
    fio::close(41);
    EXPECT_EQ(code == 0, std::string(file) != "half.dump") << file;
    EXPECT_TRUE(store_words() == words) << file;
  }
  run("POOLDUMP, FILENAME=\"good.dump\"; STOP;", true);
  EXPECT_EQ(status.w[kStFail], errors);
  EXPECT_TRUE(store_words() == words);
  for (const char* f : {"good.dump", "half.dump", "text.dump", "other.dump"}) std::remove(f);
}

// A line bank damaged in the store as a damaged file would bring it: the
// dump reads its file back, refuses it and does not report it written.
// (Bank addresses are looked up afresh: the read-back collects.)
int32_t bank(const char* name) {
  int num = 0;
  int32_t l = 0;
  difind(kDirBank, std::string(name) + std::string(16 - std::strlen(name), ' '), num, l);
  return l;
}

TEST(DumpLines, DumpThatWouldNotLoadIsNotReportedWritten) {
  start();
  run("C1: LINE=(QF,(QD,(QF,D))); F2(X,Y): LINE=(X,Y,X); STOP;", true);
  const int32_t c1 = bank("C1"), f2 = bank("F2");
  ASSERT_NE(c1, 0);
  ASSERT_NE(f2, 0);
  // The sub-list cells of C1: the outer one in the main ring, the inner one
  // in the outer sub-list.
  std::vector<int> sub;
  for (int c = 10; c + 6 <= IQ(c1 + kBkNd); c += 6)
    if (IQ(c1 + c + 1) == 4) sub.push_back(c);
  ASSERT_EQ(sub.size(), 2u);
  const int outer = sub[0], inner = sub[1];
  const int outer_head = IQ(c1 + outer + 5), member = IQ(c1 + IQ(c1 + 8) + 3);
  const int formal_end = IQ(f2 + 10);
  struct Damage {
    const char* what;
    const char* name;
    int word;  // data word of the bank
    int32_t value;
  };
  const Damage damages[] = {
      {"inner sub-list enters its enclosing one", "C1", inner + 5, outer_head},
      {"sub-list reference to a member", "C1", outer + 5, member},
      {"second head in the main ring", "C1", member + 1, 2},
      {"bound actual outside a formal slot", "C1", member + 1, 5},
      {"formal cells past the bank", "F2", 10, formal_end + 600},
      {"formal cells not in pairs", "F2", 10, formal_end - 6},
  };
  for (const Damage& d : damages) {
    const int errors = status.w[kStFail];
    const int32_t keep = IQ(bank(d.name) + d.word);
    IQ(bank(d.name) + d.word) = d.value;
    run("POOLDUMP, FILENAME=\"bad.dump\"; STOP;", true);
    IQ(bank(d.name) + d.word) = keep;
    EXPECT_EQ(status.w[kStFail], errors + 1) << d.what;
    run("POOLDUMP, FILENAME=\"bad.dump\"; STOP;", true);
    EXPECT_EQ(status.w[kStFail], errors + 1) << d.what << ", restored";
  }
  std::remove("bad.dump");
}

// A sequence's member list damaged in the store: the dump's read-back
// refuses it, and a load of the file it left refuses it too and leaves the
// store as it was. (The list's word 1 is its last index, word k member k.)
TEST(DumpLines, DamagedSequenceListIsRefused) {
  start();
  auto list = [] { return LQ(bank("S1") - kSbList); };
  ASSERT_NE(bank("S1"), 0);
  ASSERT_NE(list(), 0);
  const int last = IQ(list() + kSmLast);
  ASSERT_GE(last, 2);
  // The sequence bank grown past twice its list, as a damaged file may
  // bring it: a last index past the list is then caught by the list alone.
  int32_t ls = bank("S1");
  mzpush(0, ls, 0, 100, "");
  ASSERT_GE(IQ(bank("S1") + kBkNd), 2 * (IQ(list() + kBkNd) + 1) + 12);
  const struct {
    const char* what;
    int word;
    int32_t value;
  } damages[] = {
      {"last index past the list", kSmLast, IQ(list() + kBkNd) + 1},
      {"last index zero", kSmLast, 0},
      {"member past the bank directory", last, 1 << 20},
      {"negative member", 2, -1},
  };
  for (const auto& d : damages) {
    int errors = status.w[kStFail];
    const int32_t keep = IQ(list() + d.word);
    IQ(list() + d.word) = d.value;
    run("POOLDUMP, FILENAME=\"seq.dump\"; STOP;", true);
    IQ(list() + d.word) = keep;
    EXPECT_EQ(status.w[kStFail], errors + 1) << d.what << ": dump";
    errors = status.w[kStFail];
    const std::vector<int32_t> words = store_words();
    reset();
    run("POOLLOAD, FILENAME=\"seq.dump\"; STOP;", true);
    EXPECT_EQ(status.w[kStFail], errors + 1) << d.what << ": load";
    reset();
    EXPECT_TRUE(store_words() == words) << d.what;
  }
  // Undamaged, the same sequence dumps and loads.
  const int errors = status.w[kStFail];
  run("POOLDUMP, FILENAME=\"seq.dump\"; POOLLOAD, FILENAME=\"seq.dump\"; STOP;", true);
  EXPECT_EQ(status.w[kStFail], errors);
  std::remove("seq.dump");
}

TEST(DumpLines, GeneratedDriftNamesGoOnAfterTheLoadedOnes) {
  start();
  const int errors = status.w[kStFail];
  run("USE, S1; POOLDUMP, FILENAME=\"drift.dump\"; STOP;", true);
  ASSERT_EQ(status.w[kStFail], errors);
  const int32_t loaded = lndrft.count;
  ASSERT_GT(loaded, 0);
  lndrft.count = 0;  // as in a fresh run
  const int warnings = status.w[kStWarn];
  run("POOLLOAD, FILENAME=\"drift.dump\"; USE, L1; USE, S1; STOP;", true);
  EXPECT_EQ(status.w[kStFail], errors);
  EXPECT_EQ(status.w[kStWarn], warnings);  // no "Replacing name"
  EXPECT_GT(lndrft.count, loaded);
  std::remove("drift.dump");
}

}  // namespace
