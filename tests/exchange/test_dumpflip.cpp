// A bit-flip campaign over a store dump: a dump of a small machine (a
// FODO line, a sequence, expressions, alignment errors, a used line) is
// damaged one bit at a time across its words; every damaged file either
// loads or is refused by the load with its error and the structure before
// it kept, and the commands that follow (USE, TWISS, SHOW, SAVE, a new dump)
// never end the run. A fatal store end would end this test's process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "lang/di.h"
#include "platform/fio.h"
#include "tests/support/langrun.h"

namespace {

using zoqtest::run;

std::vector<char> slurp(const char* file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void reset() { status.w[kStErr] = status.w[kStScan] = 0; }

TEST(DumpFlips, EveryFlipLoadsOrIsRefused) {
  zoqtest::start_language(ZOQ_DICT);
  // The names the dictionary defined, as the main program marks them: a
  // load compares them with the dump's.
  dimark(kDirKey);
  dimark(kDirBank);
  optlog.w[kOptEcho] = optlog.w[kOptWarn] = optlog.w[kOptInfo] = false;
  run("BEAM, PARTICLE=ELECTRON, ENERGY=5;"
      "QF: QUADRUPOLE, L=1, K1=0.5; QD: QUADRUPOLE, L=1, K1=-0.5;"
      "D: DRIFT, L=2; KQ = 0.5; B := KQ*2;"
      "CELL: LINE=(QF,D,QD,D); RING: LINE=(2*CELL);"
      "S1: SEQUENCE; QF, AT=1; QD, AT=4; ENDSEQUENCE;"
      "USE, S1; USE, RING; SELECT, ERROR, RANGE=QF; EALIGN, DX=0.001;"
      "POOLDUMP, FILENAME=\"flip.good\"; STOP;",
      true);
  ASSERT_EQ(status.w[kStErr], 0);
  const std::vector<char> good = slurp("flip.good");
  ASSERT_GT(good.size(), 4000u);
  // The words that hold something (most of a dump is empty directory
  // room), a different bit of each in turn, every eighth such word.
  std::vector<size_t> words;
  for (size_t w = 0; w + 4 <= good.size(); w += 4) {
    int32_t v;
    std::memcpy(&v, good.data() + w, 4);
    if (v != 0) words.push_back(w / 4);
  }
  int loaded = 0, refused = 0;
  for (size_t i = 0; i < words.size(); i += 8) {
    std::vector<char> bad = good;
    const int bit = int((i * 7 + 3) % 32);
    bad[4 * words[i] + size_t(bit / 8)] ^= char(1 << (bit % 8));
    std::ofstream("flip.bad", std::ios::binary).write(bad.data(), std::streamsize(bad.size()));
    reset();
    run("POOLLOAD, FILENAME=\"flip.good\"; STOP;", true);
    ASSERT_EQ(status.w[kStErr], 0) << "the good dump no longer loads after word " << words[i];
    const int errors = status.w[kStFail];
    run("POOLLOAD, FILENAME=\"flip.bad\"; STOP;", true);
    if (status.w[kStFail] == errors)
      ++loaded;
    else
      ++refused;
    reset();
    run("USE, RING; TWISS; SHOW, QF; VALUE, B; SAVE, FILENAME=\"flip.save\";"
        "POOLDUMP, FILENAME=\"flip.again\"; STOP;",
        true);
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
  std::printf("%d damaged dumps loaded, %d refused\n", loaded, refused);
  for (const char* f : {"flip.good", "flip.bad", "flip.save", "flip.again"}) std::remove(f);
}

}  // namespace
