// The transfer-map records: one instance each for the whole run.
#include "optics/tm.h"

Optic optic0;
Optic optic1;
Maptrn maptrn;
Mapelm mapelm;
Synch synch;
Synchb synchb;
Tmcomm tmcomm;
