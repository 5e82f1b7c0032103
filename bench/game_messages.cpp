// The messages of one whole recorded round, decoded and applied by the game client with its
// signals raised to handlers, over and over: messages per second and heap allocations per
// message (the card vectors and packets are inline, so a round should allocate next to nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "RoundOfMessages.h"

namespace {
std::atomic<size_t> g_allocations{0};
}

// Every allocation is counted; the pair is replaced together so that new and delete match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

void BM_RoundOfMessages(benchmark::State& state) {
    bench::RoundOfMessages round;
    size_t messages = 0;
    const size_t before = g_allocations.load();
    for (auto _ : state) {
        messages += round.Play();
    }
    const size_t allocations = g_allocations.load() - before;
    benchmark::DoNotOptimize(round.Seen());
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["messages_per_round"] = static_cast<double>(round.Messages());
    state.counters["allocs_per_msg"] =
        messages ? static_cast<double>(allocations) / static_cast<double>(messages) : 0;
}
BENCHMARK(BM_RoundOfMessages);

}  // namespace
