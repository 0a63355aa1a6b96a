// Alignment and field errors of the working line (process code 20):
// EALIGN, EFIELD, EFCOMP, the error options and EPRINT, and the element
// tables they share (value counts, base order and
// strength, accepted orders). The add switch lives in erdata (model/en.h).
//
// EALI bank of position p (link -p of the list at link -3 of the used line):
// 6 or 10 doubles DX DY DS DPHI DTHETA DPSI [MREX MREY MREDX MREDY].
// EFLD bank (link -p of the list at link -4): pairs (normal, skew) of the
// integrated field error of orders 0..m, m <= 20. Their words are named in
// model/ln.h (kEa*, kEf*).
#pragma once

#include <cstdint>
#include <string_view>

#include "model/en.h"

inline constexpr int kErMaxOrder = 20;

// Alignment values a position takes: 6, 10 (monitors) or 0. lb is the
// position's bank, code the position code of its flag word.
int eralnv(int32_t lb, int code);
// Field-error description of element bank le: base order b (the multipole's
// is mord), base strength s, accepted orders lo..hi. false: no field errors.
bool erbase(int32_t le, int mord, int& b, double& s, int& lo, int& hi);
// Relative-error factor r^(b - k) k! / b!.
double errelf(double r, int b, int k);
// n! as a double (1 for n <= 0).
double factor(int n);

// A message of several lines (records joined by '\n', at most 8) as
// warning (kind 1) or information (otherwise) under tag.
void ermsg(int kind, const char* tag, std::string_view text);

// Commands of process code 20 (dispatched by ermain in top/; ESAVE, which
// writes through the definition writer, is ersave in io/sv.h).
void eralig();
void eralca(int pos, int* cnt, int a2, int& ierr);
void erfiel();
void erfica(int pos, int* cnt, int a2, int& ierr);
void erfcom();
void erfcca(int pos, int* cnt, int a2, int& ierr);
void eropt();
void erprnt();
void erlist(int pos, int mode, int a2, int& ierr);
