// The store's shared records and the arena: `store` (the store's words,
// then the link region), quest, zunit, ztellc, wstack, zstate, zlimit, mzcn,
// mzioc, mzcc, mzcb,
// zmach, zbcd, zceta, zheadp, zunitz. Everything starts as zero; mtarvo sets the defaults.
#include "store/mz.h"

alignas(64) int32_t store[kArenaWords];
Quest quest;
Zunit zunit;
Ztellc ztellc;
Wstack wstack;
Zstate zstate;
Zlimit zlimit;
Mzcn mzcn;
Mzioc mzioc;
Mzcc mzcc;
Mzcb mzcb;
Zmach zmach;
Zbcd zbcd;
Zceta zceta;
Zheadp zheadp;
Zunitz zunitz;
