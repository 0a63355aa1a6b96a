// Record I/O layer.
#include "platform/fio.h"
