// The messages of one whole recorded round, decoded and applied by the game client with its
// signals raised to handlers, over and over: messages per second and heap allocations per
// message (the card vectors and packets are inline, so a round should allocate next to nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/testing/FakeHost.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/SampleRound.h"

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
    host::fake::FakeHost fake;
    fake.session.myself = fake.AddUser(1, "me", 0, host::UserStatus::US_PLAY);
    for (host::ChairId c = 1; c < 5; ++c) fake.AddUser(c + 1, "bot", c, host::UserStatus::US_PLAY);
    tuk::GameClient client(fake.session);
    int seen = 0;
    for (int id = 1; id <= 11; ++id)
        client.RegisterGameEventHandler(
            id, [&seen](const tuk::SignalArgs& a) { seen += static_cast<int>(a.size()); });

    std::vector<host::ServerPacket> round;
    for (const auto& m : tuk::replay::ScriptRound({1, 0, 1, true}))
        round.push_back(host::ServerPacket::FromBytes(m.code, m.body));

    size_t messages = 0;
    const size_t before = g_allocations.load();
    for (auto _ : state) {
        for (const auto& p : round) fake.frame()->RaiseGamePacket(p);
        messages += round.size();
    }
    const size_t allocations = g_allocations.load() - before;
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["messages_per_round"] = static_cast<double>(round.size());
    state.counters["allocs_per_msg"] =
        messages ? static_cast<double>(allocations) / static_cast<double>(messages) : 0;
}
BENCHMARK(BM_RoundOfMessages);

}  // namespace
