// Store benchmarks: 10^6 small banks booked into one linear structure,
// every second one dropped, the division collected (half the banks move
// and every link is relocated), and one bank of 10^6 words booked.
#include <benchmark/benchmark.h>

#include "store/mz.h"

namespace {

constexpr int kBanks = 1000000;

// Sets the store up anew, so that banks left by an earlier benchmark or iteration do not count in
// the next. lk[0] is the head of the chain of banks.
LinkArea fresh() {
  int32_t list[1] = {-2};
  mtarvo(list);
  int32_t ix = 0;
  mzstor(ix, "/ /", ".", 0, 2, 10, 10, 5600009, 56000009);
  mzwork(0, 0, 0, -1);
  return mzlink(0, "/BENCH/", 1, 2);
}

void book_all(LinkArea& lk) {
  for (int k = 0; k < kBanks; ++k) mzbook(2, lk[0], lk.at(0), 1, "SMAL", 2, 1, 4, 2, 0);
}

// Relies on mzdrop closing the chain around the dropped bank: of A, B, C, D it drops B, steps from
// A to C and drops D. The inner test covers a last bank with no successor.
void drop_half(LinkArea& lk) {
  for (int32_t l = lk[0]; l != 0; l = LQ(l))
    if (LQ(l) != 0) mzdrop(0, LQ(l), "");
}

void BM_Book(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LinkArea lk = fresh();
    state.ResumeTiming();
    book_all(lk);
  }
  state.SetItemsProcessed(state.iterations() * kBanks);
}

// Booking is kept out of the timing, and the item count is halved because 500000 of the 1000000
// banks are dropped.
void BM_Drop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LinkArea lk = fresh();
    book_all(lk);
    state.ResumeTiming();
    drop_half(lk);
  }
  state.SetItemsProcessed(state.iterations() * kBanks / 2);
}

// Times mzgarb alone; the division number 2 must match the one book_all books into.
void BM_Collect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LinkArea lk = fresh();
    book_all(lk);
    drop_half(lk);
    state.ResumeTiming();
    mzgarb(2, 0);
  }
  state.SetItemsProcessed(state.iterations() * kBanks);
}

// The store is set up once. The untimed drop and collection give the space back, so each timed
// booking starts from the same state.
void BM_BookLarge(benchmark::State& state) {
  LinkArea lk = fresh();
  for (auto _ : state) {
    mzbook(2, lk[0], lk.at(0), 1, "BIG", 0, 0, 1000000, 2, 0);
    state.PauseTiming();
    mzdrop(0, lk[0], "");
    mzgarb(2, 0);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Book)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookLarge)->Unit(benchmark::kMicrosecond);

}  // namespace
