// Tracking through the command language: a ring that repeats its bends
// tracks (RUN and DYNAP), digit for digit, as the same ring with a bank of
// its own at every position (which no per-bank reuse can confuse), with
// field errors that differ between occurrences of one bend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

TEST(TrackLines, RepeatedBendsTrackAsOnesOfTheirOwn) {
  zoqtest::start_language(ZOQ_DICT);
  const char* cell[] = {"QF", "D", "B", "D", "QD", "D", "B", "D"};
  auto def = [](const std::string& name) {
    const std::pair<const char*, const char*> defs[] = {
        {"QF", "QUADRUPOLE, L=0.5, K1=0.3"},
        {"QD", "QUADRUPOLE, L=0.5, K1=-0.3"},
        {"D", "DRIFT, L=1"},
        {"B", "SBEND, L=2, ANGLE=0.1, E1=0.02, E2=0.03, K2=0.5"}};
    for (auto [n, d] : defs)
      if (name.rfind(n, 0) == 0) return name + ": " + d + ";";
    return std::string();
  };
  // The cells of the repeated ring (R1 to R4) and of the ring of copies
  // (C1 to C4).
  std::string text = "BEAM, PARTICLE=ELECTRON, ENERGY=3;";
  for (const char* n : {"QF", "QD", "D", "B"}) text += def(n);
  for (int c = 1; c <= 4; ++c) {
    std::string ring = "R" + std::to_string(c) + ": LINE=(";
    std::string copies = "C" + std::to_string(c) + ": LINE=(";
    for (int k = 0; k < 8; ++k) {
      const std::string own = std::string(cell[k]) + std::to_string(c) + "X" + std::to_string(k);
      text += def(own);
      ring += std::string(k > 0 ? "," : "") + cell[k];
      copies += std::string(k > 0 ? "," : "") + own;
    }
    text += ring + ");" + copies + ");";
  }
  // Field errors on the second, third and sixth bends (the second bend of
  // the first cell, both of the second, the first of the third ... by
  // occurrence), each its own.
  const char* errors[2][3] = {{"B[2]", "B[3]", "B[5]"}, {"B1X6", "B2X2", "B3X2"}};
  const char* values[3] = {"DKL(1)=2E-3", "DKL(1)=-1E-3, DKL(2)=0.05", "DKL(2)=0.02"};
  const std::string file = "track" + std::to_string(getpid());
  std::vector<std::string> got[2], printed[2];
  constexpr int kUnit = 79;
  const std::string listing = "listing" + std::to_string(getpid());
  for (int k = 0; k < 2; ++k) {
    std::string run = text + "RING: LINE=(";
    for (int c = 1; c <= 4; ++c) run += std::string(c > 1 ? "," : "") + "RC"[k] + std::to_string(c);
    run += "); USE, RING;";
    for (int e = 0; e < 3; ++e)
      run += std::string("SELECT, FLAG=ERROR, CLEAR; SELECT, FLAG=ERROR, RANGE=") + errors[k][e] +
             "; EFCOMP, " + values[e] + ";";
    run +=
        "TRACK; START, X=1E-3, PX=-2E-4, Y=5E-4, DELTAP=1E-3;"
        "START, X=-2E-3, Y=-1E-3, PY=1E-4; RUN, TURNS=50; TSAVE, FILENAME=\"" +
        file + "\"; DYNAPSTART, X=2E-3, Y=1E-3, TURNS=64; DYNAP; ENDTRACK; STOP;";
    // The listing (DYNAP's results) into a file of its own.
    fio::open(kUnit, listing, fio::Status::Replace);
    const int saved = zunit.w[kZuPrint];
    zunit.w[kZuPrint] = kUnit;
    zoqtest::run(run, true);
    zunit.w[kZuPrint] = saved;
    fio::close(kUnit);
    ASSERT_EQ(status.w[kStErr], 0);
    got[k] = zoqtest::take_lines(file);
    printed[k] = zoqtest::take_lines(listing);
  }
  ASSERT_GT(got[0].size(), 2u);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_NE(std::find_if(printed[0].begin(), printed[0].end(),
                         [](const std::string& l) { return l.find("SMEAR") != std::string::npos; }),
            printed[0].end());
  EXPECT_EQ(printed[0], printed[1]);
}

}  // namespace
