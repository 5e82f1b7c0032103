// Whole rounds headless, single-threaded: the hall and its game server, four bots and the user's
// real table client, every message over the hall's link: the client alone (controller and game
// client, BM_WholeRound_<room>) and the whole client with its views, played by taps and checked
// after every message (BM_WholeRoundViews_<room>). The figure is rounds per second (items per
// second), beside the heap allocations a round makes (counted by replacing the global operator
// new). BM_RoundOfMessages, one client applying one scripted round's messages, is the baseline
// measured in the same run: docs/performance.md gives each figure as a ratio to it.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "RoundOfMessages.h"
#include "engine/Director.h"
#include "sim/HeadlessTable.h"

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

void PlayRounds(benchmark::State& state, host::local::RoomKind room, bool views) {
    spdlog::set_level(spdlog::level::err);
    engine::Director::resetInstance();
    tuk::sim::SimOptions options;
    options.room = room;
    options.seed = 1;
    options.boxRounds = 100000000;
    options.views = views;
    tuk::sim::HeadlessTable table(options);
    uint64_t messages = 0;
    const size_t allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        const uint64_t before = table.Messages();
        if (!table.PlayRounds(1)) {
            state.SkipWithError(table.StopReason().c_str());
            break;
        }
        messages += table.Messages() - before;
    }
    const size_t allocations = g_allocations.load() - allocationsBefore;
    if (table.Disagreements() > 0) state.SkipWithError("the table shown or the client disagreed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["messages/round"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kAvgIterations);
    state.counters["allocs/round"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    engine::Director::resetInstance();
}

void BM_RoundOfMessages(benchmark::State& state) {
    bench::RoundOfMessages round;
    const size_t allocationsBefore = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(round.Play());
    benchmark::DoNotOptimize(round.Seen());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["messages/round"] = static_cast<double>(round.Messages());
    state.counters["allocs/round"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - allocationsBefore), benchmark::Counter::kAvgIterations);
}

void BM_WholeRound_Ordinary(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::ORDINARY, false);
}
void BM_WholeRound_Match(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::MATCH, false);
}
void BM_WholeRound_Box(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::BOX, false);
}
void BM_WholeRoundViews_Ordinary(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::ORDINARY, true);
}
void BM_WholeRoundViews_Match(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::MATCH, true);
}
void BM_WholeRoundViews_Box(benchmark::State& state) {
    PlayRounds(state, host::local::RoomKind::BOX, true);
}

BENCHMARK(BM_RoundOfMessages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRound_Ordinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRound_Match)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRound_Box)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRoundViews_Ordinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRoundViews_Match)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRoundViews_Box)->Unit(benchmark::kMicrosecond);

}  // namespace
