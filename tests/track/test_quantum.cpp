// Quantum excitation in tracking (RADIATE, DAMP, QUANTUM): 2000 rays on
// the axis through one sector bend, read back from TSAVE. The photons of
// the two half-kicks give on average the classical loss
// (2/3) r gamma^3 h^2 L, and no photon at all with the probability
// exp(-5 alpha gamma theta / (2 sqrt 3)) of the mean photon count of a bend.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "tests/support/langrun.h"

namespace {

std::vector<double> deltap_of(const char* file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::vector<double> v;
  const std::regex re("DELTAP = +(\\S+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    v.push_back(std::stod((*it)[1]));
  return v;
}

void track(double angle) {
  char bend[80];
  std::snprintf(bend, sizeof bend, "B: SBEND, L=1, ANGLE=%.6g;\n", angle);
  zoqtest::run(std::string("BEAM, PARTICLE=ELECTRON, ENERGY=10, RADIATE;\n") + bend +
               "R: LINE=(B);\nUSE, R;\nTRACK, NOORBIT, DAMP, QUANTUM;\n"
               "DO, TIMES=2000;\nSTART;\nENDDO;\nRUN;\nTSAVE, FILENAME=\"q\";\nENDTRACK;\nSTOP;\n");
}

TEST(Quantum, PhotonsOfABend) {
  zoqtest::start_language(ZOQ_DICT);
  const double m = 0.000510998902, gamma = 10.0 / m, r = 2.8179403e-15;
  const double alpha = 1.0 / 137.035999;
  // Strong bend (20 photons a ray): the mean loss, 1.4 % statistics.
  track(0.05);
  ASSERT_EQ(status.w[kStErr], 0);
  std::vector<double> pt = deltap_of("q");
  ASSERT_EQ(pt.size(), 2000u);
  double sum = 0.0;
  for (double p : pt) sum += p;
  const double classical = 2.0 / 3.0 * r * gamma * gamma * gamma * 0.05 * 0.05;
  EXPECT_NEAR(-sum / 2000 / classical, 1.0, 0.06);
  // Weak bend (about one photon a ray): the rays that lost nothing.
  track(0.002);
  pt = deltap_of("q");
  ASSERT_EQ(pt.size(), 2000u);
  int none = 0;
  for (double p : pt) none += p == 0.0;
  const double lambda = 5.0 * alpha * gamma * 0.002 / (2.0 * std::sqrt(3.0));
  EXPECT_NEAR(double(none) / 2000, std::exp(-lambda), 0.045);
}

}  // namespace
