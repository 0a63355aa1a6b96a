// The exchange buffer codata of orbit correction and the words of the
// correction table's banks (DCOR, DMON, DELM): orbit correction (fit/co.h)
// fills them; the element maps, the orbit threader, the optics tables, the
// Lie maps and tracking read them.
//
// codata words (1-based): 1-2 horizontal and vertical value (corrector kick
// in rad, or monitor reading in m), 3-4 dispersion, 5 s of the element
// centre, 6-7 beta functions, 8-9 phase advances, 10 scratch strength,
// 11-12 half one-turn phase advances, 13 r.m.s. tolerance, 14-15
// dispersion weights; then the numbers of horizontal and vertical
// correctors and monitors. Words 1-9 are the image of a table bank's 18
// data words.
#pragma once

#include <cstdint>

// codata, word k of the design is w[k - 1] (n[k - 16] for words 16-19):
//
//   | 1-2 x, y value | 3-4 x, y dispersion | 5 s | 6-7 betx, bety |
//   | 8-9 mux, muy | 10 strength | 11-12 half Qx, Qy phases | 13 tol |
//   | 14-15 dispersion weights x, y | 16-17 correctors x, y |
//   | 18-19 monitors x, y |
inline constexpr int kCdX = 0;      // word 1  kick (rad) or reading (m), x
inline constexpr int kCdY = 1;      // word 2  the same, y
inline constexpr int kCdDx = 2;     // word 3  dispersion x, m
inline constexpr int kCdDy = 3;     // word 4  dispersion y, m
inline constexpr int kCdS = 4;      // word 5  s of the element centre, m
inline constexpr int kCdBetx = 5;   // word 6  beta x at the centre, m
inline constexpr int kCdBety = 6;   // word 7  beta y at the centre, m
inline constexpr int kCdMux = 7;    // word 8  phase x at the centre, rad
inline constexpr int kCdMuy = 8;    // word 9  phase y at the centre, rad
inline constexpr int kCdK = 9;      // word 10 scratch strength of a DELM
inline constexpr int kCdHmux = 10;  // word 11 half one-turn phase x, rad
inline constexpr int kCdHmuy = 11;  // word 12 half one-turn phase y, rad
inline constexpr int kCdTol = 12;   // word 13 r.m.s. tolerance, m
inline constexpr int kCdWx = 13;    // word 14 dispersion weight x
inline constexpr int kCdWy = 14;    // word 15 dispersion weight y
inline constexpr int kCnCorX = 0;   // word 16 horizontal correctors
inline constexpr int kCnCorY = 1;   // word 17 vertical correctors
inline constexpr int kCnMonX = 2;   // word 18 horizontal monitors
inline constexpr int kCnMonY = 3;   // word 19 vertical monitors
inline constexpr int kCnCount = 4;  // words 16-19
inline constexpr int kCdImage = 9;  // words 1-9 are the image of a table bank
struct Codata {
  double w[15];
  int32_t n[4];
};
extern Codata codata;

// Table bank (DCOR, DMON, DELM) words: codata word k (1-9) is the double at
// data words 2k - 1, 2k; links -1 the next bank of the chain, -2 (DELM) the
// element.
//
//   | 1-2 x | 3-4 y | 5-6 dx | 7-8 dy | 9-10 s | 11-14 betas | 15-18 phases |
inline constexpr int kCbX = 1;       // words 1-2 kick or orbit reading x
inline constexpr int kCbY = 3;       // words 3-4 kick or orbit reading y
inline constexpr int kCbWords = 18;  // data words
inline constexpr int kCbNext = 1;    // link -1 next bank of the chain
inline constexpr int kCbElem = 2;    // link -2 (DELM) the element bank

// SEQ links of the correction table and its chains.
inline constexpr int kSqCor = 12, kSqMon = 13, kSqElm = 14;
