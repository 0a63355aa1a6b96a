// Beam records and range text: the element and order sign factors that
// enget derives from the sign factor, sequence-beam bookkeeping, and the
// text enrang makes of each range form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

class Beam : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zoqtest::start_bare();
    // The BEAM keyword: 27 values (two names, 15 reals, two logicals, 8 reals).
    for (int a = 0; a < 27; ++a) {
      keywdi.type[a] = a < 2 ? 1 : (a == 17 || a == 18) ? 5 : 3;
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
  enget();  // no used sequence: records kept, factors set
  for (int c = 1; c <= 50; ++c)
    EXPECT_EQ(enelfac(beaaux, c), (c >= 5 && c <= 7) ? -2.0 : 2.0) << "code " << c;
  EXPECT_EQ(enordfac(beaaux, 0), 2.0);
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(enordfac(beaaux, n), -2.0) << "order " << n;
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
  std::memcpy(beanam.sequ, name, 16);
  int before = beaint.w[kBiCount];
  enput();
  EXPECT_EQ(beaint.w[kBiCount], before + 1);
  EXPECT_EQ(bsequ_number(name), before + 1);
  enput();  // the same sequence again: updated in place
  EXPECT_EQ(beaint.w[kBiCount], before + 1);
  // Filling the name table to its capacity, then one more is refused.
  for (int i = beaint.w[kBiCount]; i < kMaxSeqBeams; ++i) {
    char n[17];
    std::snprintf(n, sizeof n, "S%-15d", i);
    std::memcpy(beanam.sequ, n, 16);
    enput();
  }
  EXPECT_EQ(beaint.w[kBiCount], kMaxSeqBeams);
  status.w[kStErr] = 0;
  aafill(beanam.sequ, 16, "ONE_TOO_MANY");
  enput();
  EXPECT_EQ(status.w[kStErr], 1);
  EXPECT_EQ(beaint.w[kBiCount], kMaxSeqBeams);
  status.w[kStErr] = 0;
  aafill(beanam.sequ, 16, "NO_SEQU");
}

struct RangeCase {
  int w[6];
  const char* n1;
  const char* n2;
  const char* text;
};

TEST_F(Beam, RangeTextOfEachForm) {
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

}  // namespace
