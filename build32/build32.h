// Extras of the 32-bit build: the out-of-line logical right shift ishftr and
// the call-by-stored-address members jumpx5..jumpx9 (the kept routine is
// `tarsub` of store/kernel.h, set by jumpst).
#pragma once

#include <cstdint>

// word shifted right by n mod 32 bits (only the low five bits of n count),
// zeros shifted in from the left.
int32_t ishftr(int32_t word, int32_t n);

// Call the routine kept by the last jumpst with 5..9 arguments passed on
// unchanged; its result is returned.
int32_t jumpx5(void* a1, void* a2, void* a3, void* a4, void* a5);
int32_t jumpx6(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
int32_t jumpx7(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7);
int32_t jumpx8(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8);
int32_t jumpx9(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
               void* a9);
