// The run's shared records of the language (status, optlog, optint,
// optflt, header, message, refer, aalink, the range records) and the
// routines of higher folders the top sets at start-up.
#include "lang/aa.h"

Status status;
Optlog optlog;
Optint optint;
Optflt optflt;
Header header;
Message message;
LinkArea refer;
LinkArea aalink;
Rngint rngint;
Rnglog rnglog;
Rngchr rngchr;

void (*aaexecp)(const char* label, const char* keyword) = nullptr;
void (*aalinep)(const char* label, int ifs, int ife) = nullptr;
void (*aalumpp)() = nullptr;
void (*lnmakep)(int32_t& bank, int32_t lkey) = nullptr;
