// Whole unformatted records from a record-I/O unit: xinbf (n words) and
// xinbs (a count word, a head, then a counted tail).
//
// On return n is 0 at end of file and minus the unit's status on an error.
#include "store/kernel.h"

#include <cstring>
#include <vector>

#include "platform/fio.h"

void xinbf(int unit, void* buffer, int32_t& n) {
  const int count = n > 0 ? n : 0;
  const int st = fio::uread(unit, {fio::arr(static_cast<int32_t*>(buffer), count)});
  if (st == fio::kEof)
    n = 0;
  else if (st != 0)
    n = -st;
}

// Record layout: NR, nb words into buffer, then min(NR, n) words into x.
// Success leaves n = max(1, min(NR, n)) and NR in slate word 1.
void xinbs(int unit, void* buffer, int nb, void* x, int32_t& n) {
  static std::vector<int32_t> record;  // grows to the largest record read
  if (nb < 0) nb = 0;
  const int limit = n > 0 ? n : 0;
  const size_t want = 1 + size_t(nb) + size_t(limit);
  if (record.size() < want) record.resize(want);
  int32_t nbytes = 0;
  const int st = fio::uread_bytes(unit, record.data(), int32_t(4 * want), nbytes);
  if (st == fio::kEof) {
    n = 0;
    return;
  }
  if (st != 0) {
    n = -st;
    return;
  }
  const int32_t nr = record[0];
  const int tail = nr < limit ? (nr > 0 ? nr : 0) : limit;
  // A record too short for what its own count promises is a record error.
  const int64_t have = int64_t(nbytes) / 4;
  if (have < 1 + int64_t(nb) + tail) {
    n = -fio::kErrRecord;
    return;
  }
  std::memcpy(buffer, &record[1], 4 * size_t(nb));
  std::memcpy(x, &record[1 + nb], 4 * size_t(tail));
  slate.w[0] = nr;
  n = tail > 1 ? tail : 1;
}
