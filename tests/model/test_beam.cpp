// Beam records and range text: the element and order sign factors that
// enget derives from the sign factor, sequence-beam bookkeeping, the text
// enrang makes of each range form, and the named value positions of the
// element classes against the dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "model/en.h"
#include "model/ln.h"
#include "store/mz.h"
#include "tests/support/langrun.h"

namespace {

// Fixture shared by the beam and range tests. The store is started once for the suite, and the
// tests then work on the same global records, so state carries over: the first test relies on no
// BEAM bank existing yet, and later ones must take the beam count as they find it.
class Beam : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    // The BEAM keyword: 27 values (two names, 15 reals, two logicals, 8 reals).
    for (int a = 0; a < 27; ++a) {
      // Here a counts from 0: 0-1 are the names (code 1), 2-16 the 15 reals (code 3), 17-18 the
      // logicals (code 5) and 19-26 the last 8 reals.
      keywdi.type[a] = a < 2 ? 1 : (a == 17 || a == 18) ? 5 : 3;
      // All dimensions are 1, so each entry takes exactly one value and the total matches the 27
      // passed to kwmake.
      keywdi.dim1[a] = keywdi.dim2[a] = keywdi.dim3[a] = 1;
      char n[8];
      std::snprintf(n, sizeof n, "A%d", a + 1);
      aafill(keywdc.name[a], 16, n);
    }
    kwmake("BEAM", 13, 1, 27);
    refer[kRfCmd] = refer[kRfKey] = 0;
  }
};

TEST_F(Beam, NegativeSignFactorFlipsFocusingElementsAndHigherOrders) {
  enget();  // no BEAM bank yet: the defaults
  EXPECT_EQ(beaaux.w[kBaSign], 1.0);
  enput();  // books BEAM and the NO_SEQU beam
  EXPECT_EQ(beaint.w[kBiCount], 1);
  beaaux.w[kBaSign] = -2;
  enput();
  // With no sequence in use, enget leaves the sign factor in beaaux alone and only derives the
  // element and order factors from it.
  enget();  // no used sequence: records kept, factors set
  // The magnitude 2 applies to every code, but 5 to 7 keep the sign of the factor, giving -2.
  // Orders behave alike: order 0 gets 2 and orders 1 to 20 get -2.
  for (int c = 1; c <= 50; ++c)
    EXPECT_EQ(enelfac(beaaux, c), (c >= 5 && c <= 7) ? -2.0 : 2.0) << "code " << c;
  EXPECT_EQ(enordfac(beaaux, 0), 2.0);
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(enordfac(beaaux, n), -2.0) << "order " << n;
  // Set directly without enput: enget must use this value, not the -2 booked before. A positive
  // factor makes magnitude and signed value equal, so every code and order gets 0.5.
  beaaux.w[kBaSign] = 0.5;
  enget();
  for (int c = 1; c <= 50; ++c) EXPECT_EQ(enelfac(beaaux, c), 0.5);
  for (int n = 0; n <= 20; ++n) EXPECT_EQ(enordfac(beaaux, n), 0.5);
  EXPECT_EQ(stflag.w[kSfRfOn], 1);
  EXPECT_EQ(stflag.w[kSfRadiate], 0);  // radiation off
}

TEST_F(Beam, SequenceBeamsAreFoundByLastEqualNameAndCapped) {
  char name[16];
  aafill(name, 16, "RING");
  EXPECT_EQ(bsequ_number(name), 0);
  // Names are fixed 16-character fields without a terminator, hence memcpy and not a string copy.
  std::memcpy(beanam.sequ, name, 16);
  // Read, not assumed, because earlier tests in the suite may already have booked beams.
  int before = beaint.w[kBiCount];
  enput();
  EXPECT_EQ(beaint.w[kBiCount], before + 1);
  EXPECT_EQ(bsequ_number(name), before + 1);
  enput();  // the same sequence again: updated in place
  EXPECT_EQ(beaint.w[kBiCount], before + 1);
  // Filling the name table to its capacity, then one more is refused.
  for (int i = beaint.w[kBiCount]; i < kMaxSeqBeams; ++i) {
    // "S%-15d" pads to exactly 16 characters; the 17th byte holds the terminator, which is not
    // copied into the record.
    char n[17];
    std::snprintf(n, sizeof n, "S%-15d", i);
    std::memcpy(beanam.sequ, n, 16);
    enput();
  }
  EXPECT_EQ(beaint.w[kBiCount], kMaxSeqBeams);
  // Cleared first so that the error seen below can only come from the refused beam.
  status.w[kStErr] = 0;
  aafill(beanam.sequ, 16, "ONE_TOO_MANY");
  enput();
  EXPECT_EQ(status.w[kStErr], 1);
  EXPECT_EQ(beaint.w[kBiCount], kMaxSeqBeams);
  status.w[kStErr] = 0;
  // Puts the default name back, since the record outlives this test.
  aafill(beanam.sequ, 16, "NO_SEQU");
}

// One range and its expected text. w holds two triples, begin then end: form code, name word, and
// occurrence or position number. A nonzero name word only marks that a name is present; the test
// overwrites it with the directory number of n1 or n2.
struct RangeCase {
  int w[6];
  const char* n1;
  const char* n2;
  const char* text;
};

TEST_F(Beam, RangeTextOfEachForm) {
  // An occurrence of 0 prints no bracket. Form 6 cuts a name to 12 characters, as the 14-letter
  // one shows, while form 7 keeps all 16 and writes the name once, with both occurrences in one
  // bracket.
  const RangeCase cases[] = {
      {{1, 0, 0, 2, 0, 0}, "", "", "#S/#E"},
      {{3, 0, 0, 4, 0, 0}, "", "", "#F/#L"},
      {{5, 0, 5, 4, 0, 0}, "", "", "#5/#L"},
      {{6, 1, 2, 6, 2, 0}, "QF", "QD", "QF[2]/QD"},
      {{1, 0, 0, 6, 1, 3}, "", "ABCDEFGHIJKLMN", "#S/ABCDEFGHIJKL[3]"},
      {{7, 1, 0, 7, 1, 0}, "LONGLINENAME1234", "LONGLINENAME1234", "LONGLINENAME1234"},
      {{7, 1, 2, 7, 1, 4}, "CELL", "CELL", "CELL[2/4]"},
  };
  int32_t l;
  mzbook(2, l, lroot(), 0, "RANG", 0, 0, 6, 2, 0);
  lkreg(enlink, "/ENLINK/", 6);
  // From here the bank is reached through the registered link, not through l, which would go stale
  // if the store moved its banks.
  enlink[kElTmp] = l;
  for (const auto& c : cases) {
    int num[2] = {0, 0};
    const char* nm[2] = {c.n1, c.n2};
    for (int p = 0; p < 2; ++p)
      if (*nm[p]) {
        char n16[16];
        aafill(n16, 16, nm[p]);
        direfe(kDirBank, std::string_view(n16, 16), num[p]);
      }
    for (int k = 0; k < 6; ++k) IQ(enlink[kElTmp] + 1 + k) = c.w[k];
    if (c.w[1]) IQ(enlink[kElTmp] + kRgBegin + kRgName) = num[0];
    if (c.w[4]) IQ(enlink[kElTmp] + kRgEnd + kRgName) = num[1];
    char text[40];
    enrang(enlink[kElTmp], text);
    EXPECT_EQ(std::string(aatrim(text, 40)), c.text);
  }
  mzdrop(0, enlink[kElTmp], ".");
  enlink[kElTmp] = 0;
}

// Value positions of every element keyword of the dictionary file: keyword
// -> attribute -> (first, last) position. An array attribute takes as many
// positions as it has values (KICK=(R*6), RM=(R(6,6))).
std::map<std::string, std::map<std::string, std::pair<int, int>>> dict_positions() {
  std::map<std::string, std::map<std::string, std::pair<int, int>>> out;
  std::ifstream in(ZOQ_DICT);
  std::string line, stmt;
  // Groups: 1 attribute name, 2 type letter, 4 the count after "*", 5 the comma-separated
  // dimensions. Neither 4 nor 5 matches for a scalar.
  const std::regex attr(R"(([A-Z][A-Z0-9_]*)=\(([A-Z])(\*(\d+)|\(([\d,]+)\))?)");
  while (std::getline(in, line)) {
    // Skipping a comment line leaves stmt untouched, so a comment may stand inside a continued
    // statement.
    if (line.empty() || line[0] == '!') continue;
    const auto amp = line.find('&');
    // Text from "&" on is dropped and the next line is appended; without "&" substr takes the
    // whole line and the statement is complete.
    stmt += line.substr(0, amp);
    if (amp != std::string::npos) continue;
    const auto pr = stmt.find("KEYWORD, PR=5, SP=");
    if (pr != std::string::npos) {
      auto& keyword = out[stmt.substr(0, stmt.find(':'))];
      int pos = 1;
      const std::string rest = stmt.substr(pr);
      for (std::sregex_iterator m(rest.begin(), rest.end(), attr), e; m != e; ++m) {
        int width = 1;
        if ((*m)[4].matched) width = std::stoi((*m)[4]);
        if ((*m)[5].matched) {
          const std::string dims = (*m)[5];
          // For "6,6" the first pass multiplies by 6 and moves a to 2; the second finds no comma,
          // multiplies to 36 and ends the loop.
          for (size_t a = 0; a < dims.size();) {
            const size_t b = dims.find(',', a);
            width *= std::stoi(dims.substr(a, b - a));
            a = b == std::string::npos ? dims.size() : b + 1;
          }
        }
        // Both ends are inclusive: a width of 6 starting at 3 gives {3, 8}, and the next attribute
        // starts at 9.
        keyword[(*m)[1]] = {pos, pos + width - 1};
        pos += width;
      }
    }
    // Done for every finished statement, keyword or not, so that nothing leaks into the next one.
    stmt.clear();
  }
  return out;
}

TEST(ValuePositions, AgreeWithTheDictionary) {
  const auto dict = dict_positions();
  // Also stops the test when the dictionary could not be opened, as the map is then empty.
  ASSERT_EQ(dict.size(), 27u);
  struct Row {
    std::string keyword, attr;
    int first, last;
  };
  std::vector<Row> rows = {
      {"DRIFT", "L", kAtL, kAtL},
      {"MATRIX", "KICK", kMxKick, kMxKickEnd},
      {"MATRIX", "RM", kMxRm, kMxRmEnd},
      {"MATRIX", "TM", kMxTm, kMxTmEnd},
      {"QUADRUPOLE", "K1", kPlK, kPlK},
      {"SEXTUPOLE", "K2", kPlK, kPlK},
      {"OCTUPOLE", "K3", kPlK, kPlK},
      {"MULTIPOLE", "LRAD", kMuLrad, kMuLrad},
      {"MULTIPOLE", "APERTURE", kMuAper, kMuAper},
      {"MULTIPOLE", "BV", kMuBv, kMuBv},
      {"SOLENOID", "KS", kSoKs, kSoKs},
      {"SOLENOID", "APERTURE", kSoAper, kSoAper},
      {"ELSEPARATOR", "E", kSeE, kSeE},
      {"ELSEPARATOR", "TILT", kSeTilt, kSeTilt},
      {"SROT", "ANGLE", kRoAngle, kRoAngle},
      {"YROT", "ANGLE", kRoAngle, kRoAngle},
      {"RFCAVITY", "VOLT", kRcVolt, kRcVolt},
      {"RFCAVITY", "LAG", kRcLag, kRcLag},
      {"RFCAVITY", "FREQ", kRcFreq, kRcFreq},
      {"RFCAVITY", "HARMON", kRcHarmon, kRcHarmon},
      {"RFCAVITY", "BETRF", kRcBetrf, kRcBetrf},
      {"RFCAVITY", "PG", kRcPg, kRcPg},
      {"RFCAVITY", "SHUNT", kRcShunt, kRcShunt},
      {"RFCAVITY", "TFILL", kRcTfill, kRcTfill},
      {"RFCAVITY", "ELOSS", kRcEloss, kRcEloss},
      {"RFCAVITY", "APERTURE", kRcAper, kRcAper},
      {"RFCAVITY", "LFILE", kRcLfile, kRcLfile},
      {"RFCAVITY", "TFILE", kRcTfile, kRcTfile},
      {"HKICKER", "KICK", kKcKick, kKcKick},
      {"HKICKER", "BV", kKcBv, kKcBv},
      {"VKICKER", "KICK", kKcKick, kKcKick},
      {"VKICKER", "BV", kKcBv, kKcBv},
      {"KICKER", "HKICK", kKcHkick, kKcHkick},
      {"KICKER", "VKICK", kKcVkick, kKcVkick},
      {"KICKER", "BV", kKcBvBoth, kKcBvBoth},
      {"BEAMBEAM", "SIGX", kBbSigx, kBbSigx},
      {"BEAMBEAM", "SIGY", kBbSigy, kBbSigy},
      {"BEAMBEAM", "XMA", kBbXma, kBbXma},
      {"BEAMBEAM", "YMA", kBbYma, kBbYma},
      {"BEAMBEAM", "CHARGE", kBbCharge, kBbCharge},
      {"BEAMBEAM", "ANGLE", kBbAngle, kBbAngle},
      {"BEAMBEAM", "YOFFSET", kBbYoffset, kBbYoffset},
      {"LUMP", "ORDER", kLuOrder, kLuOrder},
      {"LUMP", "LINE", kLuLine, kLuLine},
      {"LCAVITY", "E0", kLcE0, kLcE0},
      {"LCAVITY", "DELTAE", kLcDeltae, kLcDeltae},
      {"LCAVITY", "LAG", kLcLag, kLcLag},
      {"LCAVITY", "FREQ", kLcFreq, kLcFreq},
      {"LCAVITY", "ELOSS", kLcEloss, kLcEloss},
      {"LCAVITY", "VOLTERR", kLcVolterr, kLcVolterr},
      {"LCAVITY", "LAGERR", kLcLagerr, kLcLagerr},
      {"LCAVITY", "APERTURE", kLcAper, kLcAper},
      {"LCAVITY", "NBIN", kLcNbin, kLcNbin},
      {"LCAVITY", "BINMAX", kLcBinmax, kLcBinmax},
      {"LCAVITY", "LFILE", kLcLfile, kLcLfile},
      {"LCAVITY", "TFILE", kLcTfile, kLcTfile},
  };
  for (const char* kw : {"ECOLLIMATOR", "RCOLLIMATOR"}) {
    rows.push_back({kw, "XSIZE", kCoXsize, kCoXsize});
    rows.push_back({kw, "YSIZE", kCoYsize, kCoYsize});
  }
  for (const char* kw : {"QUADRUPOLE", "SEXTUPOLE", "OCTUPOLE"}) {
    rows.push_back({kw, "TILT", kPlTilt, kPlTilt});
    rows.push_back({kw, "APERTURE", kPlAper, kPlAper});
  }
  // The three dipoles share their positions; GBEND has K1S where the others
  // have K2.
  for (const char* kw : {"RBEND", "SBEND", "GBEND"}) {
    const std::pair<const char*, int> bend[] = {
        {"L", kAtL},       {"ANGLE", kBnAngle}, {"K1", kBnK1},       {"E1", kBnE1},
        {"E2", kBnE2},     {"TILT", kBnTilt},   {"H1", kBnH1},       {"H2", kBnH2},
        {"HGAP", kBnHgap}, {"FINT", kBnFint},   {"FINTX", kBnFintx}, {"K3", kBnK3},
        {"CSR", kBnCsr},   {"BV", kBnBv}};
    for (auto [a, k] : bend) rows.push_back({kw, a, k, k});
    // Converted to std::string so that the text is compared, not the pointers.
    if (kw == std::string("GBEND"))
      rows.push_back({kw, "K1S", kBnK1s, kBnK1s});
    else
      rows.push_back({kw, "K2", kBnK2, kBnK2});
  }
  for (int n = 0; n <= kMultMaxOrder; ++n) {
    const std::string o = std::to_string(n);
    rows.push_back({"MULTIPOLE", "K" + o + "L", multkl(n), multkl(n)});
    rows.push_back({"MULTIPOLE", "T" + o, multtl(n), multtl(n)});
  }
  for (const Row& r : rows) {
    // The fatal checks come before at(), which would throw on a missing keyword or attribute.
    ASSERT_EQ(dict.count(r.keyword), 1u) << r.keyword;
    const auto& kw = dict.at(r.keyword);
    ASSERT_EQ(kw.count(r.attr), 1u) << r.keyword << " " << r.attr;
    EXPECT_EQ(kw.at(r.attr), std::make_pair(r.first, r.last)) << r.keyword << " " << r.attr;
  }
  // Value 1 is TYPE and 2 L (LRAD) in every class; BEAMBEAM's YOFFSET and
  // MATRIX's TM are their last values.
  for (const auto& [name, kw] : dict) {
    EXPECT_EQ(kw.at("TYPE"), std::make_pair(1, 1)) << name;
    EXPECT_TRUE(kw.count(name == "MULTIPOLE" ? "LRAD" : "L")) << name;
  }
  // The attribute count equals the last position only because each BEAMBEAM attribute takes a
  // single value.
  EXPECT_EQ(dict.at("BEAMBEAM").size(), size_t(kBbYoffset));
}

}  // namespace
