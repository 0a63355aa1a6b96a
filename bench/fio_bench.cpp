// Record output speed: 10^5 records of "(1p,6e16.8)" through the record I/O
// layer, against the same digits written with fprintf ("%16.8E" differs
// from the E form only in the place of the point and the exponent).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/fio.h"

namespace {

constexpr int kRecords = 100000;

void fill(double (&row)[6], int k) {
  for (int j = 0; j < 6; ++j) row[j] = (k + 1) * 1.2345678901e-3 * (j % 2 ? -1 : 1) * (j + 1);
}

void BM_FioWrite(benchmark::State& state) {
  fio::open(30, "fio_bench.tmp", fio::Status::Replace);
  const fio::Format& f = fio::format("(1p,6e16.8)");
  double row[6];
  for (auto _ : state) {
    fio::rewind(30);
    for (int k = 0; k < kRecords; ++k) {
      fill(row, k);
      fio::write(30, f, {fio::arr(static_cast<const double*>(row), 6)});
    }
    fio::flush(30);
  }
  fio::close(30, false);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FioWrite)->Unit(benchmark::kMillisecond);

void BM_Fprintf(benchmark::State& state) {
  FILE* f = std::fopen("fio_bench.tmp", "w");
  double row[6];
  for (auto _ : state) {
    std::rewind(f);
    for (int k = 0; k < kRecords; ++k) {
      fill(row, k);
      std::fprintf(f, "%16.8E%16.8E%16.8E%16.8E%16.8E%16.8E\n", row[0], row[1], row[2], row[3],
                   row[4], row[5]);
    }
    std::fflush(f);
  }
  std::fclose(f);
  std::remove("fio_bench.tmp");
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Fprintf)->Unit(benchmark::kMillisecond);

}  // namespace
