// Definitions whose code comes with the next part of the language
// (parameters, strings, elements, procedures,
// stale-map dropping, redefinition side effects). Until then a definition
// statement is accepted and makes nothing.
#include "lang/aa.h"

void aapara(const char*, const char*) {}
void aastrg(const char*, const char*) {}
void aaelem(const char*, const char*) {}
void aasubr(const char*, const char*) {}
void aapmod() {}
void aasmod(int, int32_t, int32_t) {}
