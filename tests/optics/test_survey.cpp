// SURVEY through the command loop: rings of sector bends close on their
// start (position, theta one turn down, closure errors), against the
// closed-form polygon of the ring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "optics/su.h"
#include "platform/fio.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The listing stream written into a file while the object lives.
class Listing {
 public:
  Listing() : file_("print" + std::to_string(getpid()) + ".txt"), saved_(zunit.w[kZuPrint]) {
    fio::open(kUnit, file_, fio::Status::Replace);
    zunit.w[kZuPrint] = kUnit;
  }
  ~Listing() { text(); }
  std::string text() {
    if (!done_) {
      done_ = true;
      fio::close(kUnit);
      zunit.w[kZuPrint] = saved_;
      text_ = slurp(file_);
      std::remove(file_.c_str());
    }
    return text_;
  }

 private:
  static constexpr int kUnit = 61;
  std::string file_, text_;
  int saved_;
  bool done_ = false;
};

// The numbers after each "label =" of the listing, in order.
std::vector<double> after(const std::string& text, const std::string& label) {
  std::vector<double> out;
  for (size_t p = text.find(label); p != std::string::npos; p = text.find(label, p + 1))
    out.push_back(std::strtod(text.c_str() + text.find('=', p) + 1, nullptr));
  return out;
}

// The numeric fields of the last data row of a TFS file.
std::vector<double> last_row(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (line.size() > 2 && line[2] == '"') last = line;
  std::istringstream row(last.substr(last.find('"', 3) + 1));
  std::vector<double> v;
  for (double x; row >> x;) v.push_back(x);
  return v;  // occurrence, S, S_ARC, X, Y, Z, THETA, PHI, PSI
}

class Survey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoqtest::start_language(ZOQ_DICT); }
  void SetUp() override { status.w[kStErr] = status.w[kStScan] = 0; }
};

TEST_F(Survey, RingOfSectorBendsClosesOnItsStart) {
  struct Case {
    int cells;
    double bend, drift, theta0;
  };
  const Case cases[] = {{8, 2.0, 1.0, 0.0}, {16, 0.5, 0.0, 0.3}, {5, 3.0, 2.5, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    const std::string tfs = "ring" + std::to_string(getpid()) + ".tfs";
    char angle[64], init[64];
    std::snprintf(angle, sizeof angle, "%.17g", 2 * kPi / c.cells);
    std::snprintf(init, sizeof init, "%.17g", c.theta0);
    Listing print;
    zoqtest::run("RB: SBEND, L=" + std::to_string(c.bend) + ", ANGLE=" + angle +
                     "; RD: DRIFT, L=" + std::to_string(c.drift) + "; RING: LINE=(" +
                     std::to_string(c.cells) + "*(RB,RD)); USE, RING; SURVEY, THETA0=" + init +
                     ", TFS, TAPE=\"" + tfs + "\"; STOP;",
                 true);
    ASSERT_EQ(status.w[kStErr], 0);
    const std::vector<double> row = last_row(slurp(tfs));
    std::remove(tfs.c_str());
    ASSERT_EQ(row.size(), 9u);
    // The start is the origin: x and z come back, theta is one turn lower.
    const double length = c.cells * (c.bend + c.drift);
    EXPECT_NEAR(row[1], length, 1e-9);
    EXPECT_NEAR(row[3], 0.0, 1e-9);
    EXPECT_NEAR(row[5], 0.0, 1e-9);
    EXPECT_NEAR(row[6], c.theta0 - 2 * kPi, 1e-9);
    const std::string text = print.text();
    const char* labels[] = {"error(x)",     "error(y)",   "error(z)",
                            "error(theta)", "error(phi)", "error(psi)"};
    for (const char* l : labels) {
      const std::vector<double> e = after(text, l);
      ASSERT_EQ(e.size(), 1u) << l;
      EXPECT_LE(std::fabs(e[0]), 1e-9) << l;
    }
    EXPECT_NEAR(after(text, "total length")[0], length, 1e-6);
  }
}

// Subprocesses 2-10 of the survey process do nothing; others reach the
// user hook, which warns.
TEST_F(Survey, DispatchOfOtherSubprocesses) {
  optlog.w[kOptWarn] = true;
  const int32_t warnings = status.w[kStWarn];
  for (int isp = 2; isp <= 10; ++isp) sumain(15, isp);
  EXPECT_EQ(status.w[kStWarn], warnings);
  sumain(15, 11);
  EXPECT_EQ(status.w[kStWarn], warnings + 1);
  EXPECT_EQ(wstack.top, 0);
}

}  // namespace
