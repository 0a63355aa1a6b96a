// Track tables: trtbop creates one (turns + 1 segments, one row per ray
// number, columns TURNS, PARTICLE, X .. PT, the eigenvectors, emittances
// and reference orbit as descriptors), trtbsv saves a row per ray, trtbsvly
// the twin difference of a dynamic-aperture run, trtbcl closes the table.
// The open table is held in a link-area word (trlink word 9 or a TOBS link)
// and its current row buffer in trlink word 10.
#include "track/tr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/tb.h"
#include "lang/aa.h"
#include "model/en.h"

namespace {

constexpr int kCols = 8;
const char kNames[] =
    "TURNS           PARTICLE        X               PX              "
    "Y               PY              T               PT              ";

// Coordinates c (6) into row buffer b of table t, in the X column's precision.
void put_row(int32_t t, int32_t b, int turn, int32_t number, const double* c) {
  const int32_t cpos = LQ(t - kTabCpos);
  IQ(b + IQ(cpos + 1) + 1) = turn;
  IQ(b + IQ(cpos + 2) + 1) = number;
  const bool dbl = IQ(LQ(t - kTabCfrm) + 3) == kTbDouble;
  for (int k = 0; k < 6; ++k) {
    const int32_t w = b + IQ(cpos + 3 + k) + 1;
    if (dbl)
      QD(w) = c[k];
    else
      Q(w) = float(c[k]);
  }
}

// Set when a table call failed during the run (a full disk under the
// table store's paging file): the store has reported it, and the later rows
// are not saved, so the echo gets one error instead of one per row. Every
// table of a run is opened before its first row.
bool failed = false;

// True (and failed set) when the error count moved since errors was taken.
bool failing(int32_t errors) {
  if (status.w[kStFail] != errors) failed = true;
  return failed;
}

}  // namespace

void trtbop(const double* orbit, const double* e, const char* name, int nturns, int rows) {
  failed = false;
  int32_t formats[kCols] = {kTbInt, kTbInt};
  for (int k = 2; k < kCols; ++k) formats[k] = optlog.w[kOptDouble] ? kTbDouble : kTbReal;
  // The arguments may live in the store's records, not in banks: copy them
  // before any booking.
  double ev[36], ov[6];
  std::memcpy(ev, e, sizeof ev);
  std::memcpy(ov, orbit, sizeof ov);
  tbcrea(std::string_view(name, 16), nturns + 1, rows, kCols, kNames, formats, 1, trlink[kTlTable]);
  if (trlink[kTlTable] == 0) return;
  for (int i = 6; i >= 1; --i) {
    for (int j = 6; j >= 1; --j) {
      char d[4];
      std::snprintf(d, sizeof d, "E%d%d", i, j);
      tbpdsc(trlink[kTlTable], d, 4, 0, ev[(i - 1) + 6 * (j - 1)], "");
    }
  }
  tbpdsc(trlink[kTlTable], "EX", 4, 0, beaflt.w[kBfEx], "");
  tbpdsc(trlink[kTlTable], "EY", 4, 0, beaflt.w[kBfEy], "");
  tbpdsc(trlink[kTlTable], "ET", 4, 0, beaflt.w[kBfEt], "");
  tbpdsc(trlink[kTlTable], "PY", 4, 0, ov[3], "");
  tbpdsc(trlink[kTlTable], "Y", 4, 0, ov[2], "");
  tbpdsc(trlink[kTlTable], "PX", 4, 0, ov[1], "");
  tbpdsc(trlink[kTlTable], "X", 4, 0, ov[0], "");
  tbpdsc(trlink[kTlTable], "TYPE", 5, 0, 0.0, "TRACK");
}

void trtbsv(int32_t& ltab, int turn, const double* ref, const double* rays, const int32_t* numbers,
            int count) {
  if (failed) return;
  const int32_t errors = status.w[kStFail];
  int32_t ierr = 0;
  tbseg(ltab, turn + 1, ierr);
  if (ierr || failing(errors)) return;
  double r[6];
  std::memcpy(r, ref, sizeof r);
  for (int i = 0; i < count; ++i) {
    const int32_t number = numbers[i];
    if (number == 0) continue;
    double c[6];
    bool finite = true;
    for (int k = 0; k < 6; ++k) {
      c[k] = rays[6 * i + k] - r[k];
      finite = finite && std::isfinite(c[k]);
    }
    // A ray gone non-finite inside the turn (an observation point passed
    // before the end-of-turn loss test) gets no row: no NaN in tables.
    if (!finite) continue;
    tbset(ltab, number, 3, trlink[kTlRow]);
    if (failing(errors)) return;
    if (trlink[kTlRow] == 0) continue;
    put_row(ltab, trlink[kTlRow], turn, number, c);
  }
}

void trtbsvly(int32_t& ltab, int turn, const double* ray) {
  if (failed) return;
  const int32_t errors = status.w[kStFail];
  int32_t ierr = 0;
  tbseg(ltab, turn + 1, ierr);
  if (ierr || failing(errors)) return;
  double c[6];
  for (int k = 0; k < 6; ++k) c[k] = ray[k] - ray[6 + k];
  tbset(ltab, 1, 3, trlink[kTlRow]);
  if (failing(errors) || trlink[kTlRow] == 0) return;
  put_row(ltab, trlink[kTlRow], turn, 1, c);
}

void trtbcl(int32_t& ltab) {
  char name[16];
  tbgnam(ltab, name);
  tbclos(ltab);
  ltab = 0;
  aainfo("TRTBCL", "Tracking table closed: " + std::string(name, 16));
}
