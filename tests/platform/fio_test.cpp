// Record I/O units: reading, internal files, list-directed transfers,
// unformatted and direct-access records, reversion, "$" and error statuses.
#include <gtest/gtest.h>

#include "platform/fio.h"
