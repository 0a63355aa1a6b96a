// Block I/O: word packing, IBM conversion, and the bytes of written blocks.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/ep.h"

namespace {

uint32_t u(int32_t w) { return static_cast<uint32_t>(w); }

TEST(ibm, ConversionsOfKnownValues) {
  // IEEE value, stored IBM word (halves exchanged), IEEE value read back:
  // the IBM fraction of 0.1 is rounded to 24 bits, the way back is exact.
  struct {
    float f;
    uint32_t stored;
    uint32_t back;
  } cases[] = {
      {1.0f, 0x00004110u, 0x3F800000u},   // IBM 41100000
      {0.1f, 0x999A4019u, 0x3DCCCCD0u},   // IBM 4019999A
      {-2.5f, 0x0000C128u, 0xC0200000u},  // IBM C1280000
  };
  for (auto c : cases) {
    int32_t w;
    std::memcpy(&w, &c.f, 4);
    ctoibm(&w, 1, 3);
    EXPECT_EQ(u(w), c.stored) << c.f;
    cfribm(&w, 1, 3);
    EXPECT_EQ(u(w), c.back) << c.f;
  }
  // IBM values beyond the IEEE range give the largest finite value, signed.
  int32_t big = int32_t(0xFFFF7FFFu);  // IBM 7FFFFFFF, halves exchanged
  cfribm(&big, 1, 3);
  EXPECT_EQ(u(big), 0x7F7FFFFFu);
  int32_t nbig = int32_t(0xFFFFFFFFu);  // IBM FFFFFFFF
  cfribm(&nbig, 1, 3);
  EXPECT_EQ(u(nbig), 0xFF7FFFFFu);
  int32_t edge = int32_t(0x00006080u);  // IBM 60800000: 2^(4*32-1) = 2^127, just inside
  cfribm(&edge, 1, 3);
  EXPECT_EQ(u(edge), 0x7F000000u);
  int32_t z = 0;
  ctoibm(&z, 1, 3);
  EXPECT_EQ(z, 0);
  int32_t m[2] = {int32_t(0x12345678), int32_t(0xABCD0001u)};
  ctoibm(m, 2, 1);
  EXPECT_EQ(u(m[0]), 0x5678u);
  EXPECT_EQ(u(m[1]), 0x0001u);
  int32_t s = 0x12345678;
  cfribm(&s, 1, 2);
  EXPECT_EQ(u(s), 0x56781234u);
}

TEST(units, PackingMovesHalves) {
  const int32_t w = int32_t(0xBBBBAAAAu);  // high half H, low half L
  int32_t t[2] = {0, 0};
  bun32w(&w, 1, t, 1, 1);
  EXPECT_EQ(t[0], w);
  int32_t t2[2] = {0, 0};
  bun32w(&w, 1, t2, 2, 1);
  EXPECT_EQ(u(t2[0]), 0xAAAA0000u);
  EXPECT_EQ(u(t2[1]), 0x0000BBBBu);
  const int32_t ff = 0xFFFF;
  int32_t out = 0;
  blo16w(&ff, 1, &out, 1, 1);
  EXPECT_EQ(out, 65535);
  int32_t dst[2] = {int32_t(0x11112222), int32_t(0x33334444)};
  const int32_t src = 0x7777;
  w16mov(&src, 1, dst, 3, 1);
  EXPECT_EQ(u(dst[0]), 0x11112222u);
  EXPECT_EQ(u(dst[1]), 0x33337777u);
  int32_t packed[2] = {0, 0};
  blo32w(t2, 2, packed, 1, 1);
  EXPECT_EQ(packed[0], w);
  // bun16w: units 2 to 4 of the target take the low halves of three words
  // (unit 2 the high half of word 1, units 3 and 4 the halves of word 2);
  // unit 1 keeps its value; a count of 0 does nothing.
  const int32_t lows[3] = {int32_t(0x1234ABCDu), int32_t(0x5678EF01u), int32_t(0x9ABC2345u)};
  int32_t halves[2] = {int32_t(0x11112222u), int32_t(0x33334444u)};
  bun16w(lows, 1, halves, 2, 3);
  EXPECT_EQ(u(halves[0]), 0xABCD2222u);
  EXPECT_EQ(u(halves[1]), 0x2345EF01u);
  bun16w(lows, 2, halves, 1, 0);
  EXPECT_EQ(u(halves[0]), 0xABCD2222u);
  char text[8] = "ABCDEx";
  char res[8] = {};
  stoasc(text, 1, res, 1, 5);
  EXPECT_EQ(std::string(res, 6), std::string("BADCxE"));
}

class BlockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zoq-ep-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::memset(&epcomm, 0, sizeof epcomm);
    epinit();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }
  static std::vector<uint16_t> units(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
    std::vector<uint16_t> r(b.size() / 2);
    std::memcpy(r.data(), b.data(), r.size() * 2);
    return r;
  }
  std::string dir_;
};

TEST_F(BlockFile, TrackFileBlocksAndHeaderBytes) {
  int32_t ierr = -1;
  epsetw(71, kEpBlockLen, 16000, ierr);
  EXPECT_EQ(ierr, 0);
  epsetw(71, kEpWordSize, 32, ierr);
  std::vector<int32_t> buffer(8000);
  int32_t header[4] = {0, 0, 0, 0};
  std::vector<int32_t> data(10000, 7);  // 20000 units: spans into block 2
  epoutl(71, 3, 4, header, int(data.size()), data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(header[0], 10004);
  EXPECT_EQ(header[2], 4);
  EXPECT_EQ(header[3], 1);
  epend(71, buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
  std::ifstream f("kiru71", std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(b.size(), 64000u);
  const unsigned char head[24] = {0x80, 0x3E, 0x0C, 0x00, 0x01, 0x00, 0x0C, 0x00,
                                  0x75, 0x27, 0x00, 0x00, 0x02, 0x75, 0x30, 0x7A,
                                  0x00, 0x00, 0x4C, 0x1F, 0x20, 0x00, 0x0C, 0x00};
  EXPECT_EQ(std::memcmp(b.data(), head, 24), 0);
  // Block 2: number 2; no record header starts there, so word 4 is where its data end.
  auto w = units("kiru71");
  EXPECT_EQ(w[16000 + 2], 2);
  const int data_in_2 = 20008 - (16000 - 12);  // units of the record left for block 2
  EXPECT_EQ(w[16000 + 3], 12 + data_in_2);
  EXPECT_EQ(w[16000 + 12 + data_in_2], 0xFFFF);
  EXPECT_EQ(w[16000 + 12 + data_in_2 + 1], 0);
  // 32-bit record header, more significant unit first: length 10004.
  EXPECT_EQ(w[12], 0);
  EXPECT_EQ(w[13], 10004);
}

TEST_F(BlockFile, ASecondFileOnTheUnitReplacesTheFirst) {
  int32_t ierr = 0;
  epsetw(71, kEpBlockLen, 16000, ierr);
  epsetw(71, kEpWordSize, 32, ierr);
  std::vector<int32_t> buffer(8000);
  int32_t header[6] = {0, 0, 0, 0, 0, 0};
  std::vector<int32_t> data(9000, 3);  // 18000 units: two blocks
  epoutl(71, 3, 6, header, int(data.size()), data.data(), buffer.data(), ierr);
  epend(71, buffer.data(), ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(units("kiru71").size(), 32000u);  // two blocks of 16000 units
  // The next file opens anew and counts its blocks and records from 1.
  epoutl(71, 3, 6, header, 10, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(header[3], 1);
  epend(71, buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
  auto w = units("kiru71");
  ASSERT_EQ(w.size(), 16000u);
  EXPECT_EQ(w[2], 1);   // block number
  EXPECT_EQ(w[3], 12);  // first record header
  EXPECT_EQ(w[12 + 1], 6 + 10);
}

TEST_F(BlockFile, ExactFillAndHeaderOverflow) {
  int32_t ierr = 0;
  epsetw(72, kEpBlockLen, 40, ierr);  // 40 units a block, 16-bit words, padded blocks
  std::vector<int32_t> buffer(20);
  int32_t header[2] = {0, 0};
  std::vector<int32_t> data(26, 5);  // 2 + 26 = 28 = 40 - 12: ends exactly at the block end
  epoutl(72, 2, 2, header, 26, data.data(), buffer.data(), ierr);
  ASSERT_EQ(ierr, 0);
  epoutl(72, 2, 2, header, 20, data.data(), buffer.data(), ierr);  // units 13-34 of block 2
  ASSERT_EQ(ierr, 0);
  int32_t h5[5] = {0, 0, 0, 0, 0};
  epoutl(72, 2, 5, h5, 0, data.data(), buffer.data(), ierr);  // header of 5 fits (35-39)
  ASSERT_EQ(ierr, 0);
  int32_t h6[6] = {0, 0, 0, 0, 0, 0};
  epoutl(72, 2, 6, h6, 0, data.data(), buffer.data(), ierr);  // header of 6 does not fit in 1 unit
  ASSERT_EQ(ierr, 0);
  epend(72, buffer.data(), ierr);
  auto w = units("kiru72");
  ASSERT_EQ(w.size(), 120u);
  EXPECT_EQ(w[0], 40);
  EXPECT_EQ(w[3], 12);
  EXPECT_EQ(w[39], 5);            // last data unit, no end unit
  EXPECT_EQ(w[40 + 12], 22);      // next record at unit 13 of block 2
  EXPECT_EQ(w[40 + 39], 0xFFFF);  // unit 40 of block 2: end unit after the 5-word header
  EXPECT_EQ(w[80 + 12], 6);       // header of 6 starts block 3
  EXPECT_EQ(w[80 + 18], 0xFFFF);
  EXPECT_EQ(w[80 + 19], 0);
}

TEST_F(BlockFile, Errors) {
  int32_t ierr = 0;
  epsetw(73, kEpUnit, 1, ierr);
  EXPECT_EQ(ierr, 16);
  epsetw(73, kEpBlockLen, 30, ierr);
  epsetw(73, kEpPad, 11, ierr);  // pad every block, keep records inside one block
  std::vector<int32_t> buffer(15), data(40, 1);
  int32_t header[1] = {0};
  epoutl(73, 2, 1, header, 40, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 15);
  epoutl(73, 4, 1, header, 1, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 8);
  epoutl(73, 2, 0, header, 1, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 20);
  // A unit that never wrote a record writes nothing at its end.
  epsetw(74, kEpBlockLen, 100, ierr);
  epend(74, buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(access("kiru74", F_OK), 0);
  epend(75, buffer.data(), ierr);
  EXPECT_EQ(ierr, 14);
  // A file that cannot be opened stops the writer.
  std::memcpy(epvaxn.name[0], "no/such/dir/f", 13);
  epsetw(76, kEpBlockLen, 100, ierr);  // becomes entry 3: name the entry's file
  std::memset(epvaxn.name[2], ' ', 255);
  std::memcpy(epvaxn.name[2], "no/such/dir/f", 13);
  epoutl(76, 2, 1, header, 1, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 1);
  epoutl(76, 2, 1, header, 1, data.data(), buffer.data(), ierr);
  EXPECT_EQ(ierr, 1);
  epend(76, buffer.data(), ierr);
  EXPECT_EQ(ierr, 0);
}

}  // namespace
