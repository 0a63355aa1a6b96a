// Element classes: the class table of lang/aa.h against the dictionary's
// element keywords (ORDER ELEMENT-CLASSES), and the classes whose maps the
// optics memo may keep.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "lang/aa.h"

namespace {

// Element keywords of the dictionary file: name -> subprocess code.
std::map<std::string, int> dict_classes() {
  std::map<std::string, int> out;
  std::ifstream in(ZOQ_DICT);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    const auto pr = line.find("KEYWORD, PR=5, SP=");
    if (line.empty() || line[0] == '!' || colon == std::string::npos || pr == std::string::npos)
      continue;
    out[line.substr(0, colon)] = std::stoi(line.substr(pr + 18));
  }
  return out;
}

TEST(Classes, TableAgreesWithTheDictionary) {
  const auto dict = dict_classes();
  ASSERT_EQ(dict.size(), 27u);
  for (const auto& [name, code] : dict) {
    ASSERT_TRUE(code >= 1 && code <= kEcUserLast) << name;
    EXPECT_EQ(name, kElClassInfo[code].keyword) << "code " << code;
  }
  for (int code = 1; code <= kEcUserLast; ++code) {
    const std::string kw = kElClassInfo[code].keyword;
    if (!kw.empty()) {
      EXPECT_EQ(dict.count(kw), 1u) << kw;
    }
  }
  EXPECT_EQ(dict.at("QUADRUPOLE"), kEcQuadrupole);
  EXPECT_EQ(dict.at("GBEND"), kEcGbend);
  EXPECT_EQ(dict.at("LCAVITY"), kEcLcavity);
}

// The memo keeps drifts and their look-alikes, bends, quadrupoles,
// sextupoles, octupoles and thin multipoles; no other class, no code
// outside the table.
TEST(Classes, MemoisedClasses) {
  const std::string kept =
      "DRIFT RBEND SBEND QUADRUPOLE SEXTUPOLE OCTUPOLE MULTIPOLE "
      "HMONITOR MONITOR VMONITOR ECOLLIMATOR RCOLLIMATOR INSTRUMENT GBEND ";
  for (int code = -1; code <= kEcUserLast + 5; ++code) {
    const bool listed = code >= 1 && code <= kEcUserLast && kElClassInfo[code].keyword[0] != 0;
    const bool want = listed &&
                      kept.find(std::string(kElClassInfo[code].keyword) + " ") != std::string::npos;
    EXPECT_EQ(elclass_memo(code), want) << "code " << code;
  }
  EXPECT_TRUE(elclass_bend(kEcRbend) && elclass_bend(kEcSbend) && elclass_bend(kEcGbend));
  EXPECT_FALSE(elclass_bend(kEcMultipole));
  EXPECT_TRUE(elclass_user(kEcUserFirst) && elclass_user(kEcUserLast));
  EXPECT_FALSE(elclass_user(kEcIdent3) || elclass_user(kEcUserLast + 1));
}

}  // namespace
