// The language's random generator: a subtractive lagged generator with 55
// state words and modulus 10^9 (ranqzq), and Gaussian pairs by the polar
// method. One shared sequence for every user; seeded with 123456789 at
// start-up.
#pragma once

#include <cstdint>

struct Ranqzq {
  int32_t w[56];  // w[0]: index of the next state word (1-56, 56 exhausted); w[1..55]: x(1)..x(55)
};
extern Ranqzq ranqzq;

// Seed from an integer (s, -s and s + 10^9 give the same sequence).
void init55(int32_t seed);
// Refill the 55 state words; the pointer becomes 1.
void irngen();
// Next uniform number in [0, 1).
double frndm();
// Two independent standard Gaussian numbers.
void grndm(double& g1, double& g2);
