// The card rules under load: the play search (over the whole corpus and over each kind of play to
// beat), type recognition and beating over a fixed seeded corpus of real positions, and beside
// them the naive hint a client without the search would write (every subset of a size that can
// beat the play, typed, compared and weighed). Heap allocations are counted by
// replacing the global operator new; every rules operation should make none.
//
//   ./build/bench/bench_rules                      # medians of 5 repetitions, then the ratio
//
// The signature printed first hashes every answer of the search over the corpus: a build whose
// rules behave differently shows another number.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "rules/GameLogic.h"

// ---- allocation counting --------------------------------------------------------------------

namespace {
std::atomic<std::size_t> g_allocations{0};

void* Allocate(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using tuk::CardType;
using tuk::CardVector;
using tuk::GameLogic;
using namespace tuk::GameShare;

// ---- the corpus -----------------------------------------------------------------------------

struct Position {
    CardVector hand;
    CardVector prev;  // empty: a lead
};

constexpr int kPositions = 12000;

std::vector<CardVector> Subsets(const CardVector& cards) {
    std::vector<CardVector> out;
    const unsigned n = static_cast<unsigned>(cards.size());
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        CardVector s;
        for (unsigned i = 0; i < n; ++i)
            if (mask & (1u << i)) s.push_back(cards[i]);
        out.push_back(s);
    }
    return out;
}

// Hands of 1 to 11 cards dealt from a shuffled pack; the play to beat is a lead or, in equal
// shares, a play of each of the six kinds made from ten cards another seat holds.
const std::vector<Position>& Corpus() {
    static const std::vector<Position> corpus = [] {
        std::mt19937 rng(20240611);
        std::vector<Position> out;
        int kind = 0;
        while (static_cast<int>(out.size()) < kPositions) {
            auto pack = GameLogic::PackCards_1p;
            for (std::size_t i = pack.size() - 1; i > 0; --i) std::swap(pack[i], pack[rng() % (i + 1)]);
            Position p;
            const std::size_t n = 1 + out.size() % 11;
            p.hand = CardVector(pack.begin(), pack.begin() + n);
            if (kind != 0) {
                const CardVector other(pack.begin() + n, pack.begin() + n + 10);
                std::vector<CardVector> plays;
                for (const CardVector& s : Subsets(other))
                    if (GameLogic::GetCardsType(s) == kind) plays.push_back(s);
                if (plays.empty()) continue;  // deal again for this kind
                p.prev = plays[rng() % plays.size()];
            }
            out.push_back(p);
            kind = (kind + 1) % 7;
        }
        return out;
    }();
    return corpus;
}

// Plays to type and (left, right) pairs to compare: each position's play to beat (or its hand,
// when leading) and the search's answer to it.
struct Pairs {
    std::vector<CardVector> plays;
    std::vector<std::pair<CardVector, CardVector>> compares;
};

const Pairs& ComparePairs() {
    static const Pairs pairs = [] {
        Pairs out;
        GameLogic logic;
        for (const Position& p : Corpus()) {
            CardVector answer;
            logic.SearchOutCards(p.prev, p.hand, answer, true);
            const CardVector& left = p.prev.empty() ? p.hand : p.prev;
            out.plays.push_back(left);
            out.plays.push_back(answer);
            out.compares.emplace_back(left, answer.empty() ? p.hand : answer);
        }
        return out;
    }();
    return pairs;
}

void CountAllocations(benchmark::State& state, std::size_t before) {
    const double calls = static_cast<double>(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(g_allocations.load() - before) / calls;
}

// ---- benchmarks -----------------------------------------------------------------------------

void BM_SearchOutCards(benchmark::State& state) {
    const auto& corpus = Corpus();
    GameLogic logic;
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        const Position& p = corpus[i];
        CardVector result;
        benchmark::DoNotOptimize(logic.SearchOutCards(p.prev, p.hand, result, true));
        benchmark::DoNotOptimize(result);
        if (++i == corpus.size()) i = 0;
    }
    CountAllocations(state, before);
}

// The same search over the positions of one kind of play to beat (0: a lead, else the type code),
// where the corpus mixes them: what each kind costs on its own.
void BM_SearchOutCardsOfKind(benchmark::State& state) {
    const auto kind = static_cast<CardType>(state.range(0));
    std::vector<const Position*> positions;
    for (const Position& p : Corpus())
        if ((p.prev.empty() ? CARD_TYPE_NULL : GameLogic::GetCardsType(p.prev)) == kind)
            positions.push_back(&p);
    GameLogic logic;
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        const Position& p = *positions[i];
        CardVector result;
        benchmark::DoNotOptimize(logic.SearchOutCards(p.prev, p.hand, result, true));
        benchmark::DoNotOptimize(result);
        if (++i == positions.size()) i = 0;
    }
    CountAllocations(state, before);
}

void BM_GetCardsType(benchmark::State& state) {
    const auto& plays = ComparePairs().plays;
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameLogic::GetCardsType(plays[i]));
        if (++i == plays.size()) i = 0;
    }
    CountAllocations(state, before);
}

void BM_CompareCards(benchmark::State& state) {
    const auto& compares = ComparePairs().compares;
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameLogic::CompareCards(compares[i].first, compares[i].second));
        if (++i == compares.size()) i = 0;
    }
    CountAllocations(state, before);
}

// The naive hint, as a client without the search would write it: every subset of the hand of a
// size that can beat the play (the play's own size and the bombs' three and four; leading, every
// size), typed and compared by the rules, and the best kept: a play that is no bomb before a
// bomb, then the lighter by GetCardsWeightValue, the first of equal ones. One answer a call, as
// the search gives.
struct NaiveHint {
    CardVector best;
    bool found = false, bestIsBomb = false;
    int bestWeight = 0;
    std::size_t tried = 0;  // subsets typed, over every call

    void Consider(const CardVector& s, CardType type, const CardVector& hand) {
        const bool bomb = type == CARD_TYPE_SMALL_BOMB || type == CARD_TYPE_BIG_BOMB;
        const int weight = bomb ? 0 : GameLogic::GetCardsWeightValue(s, hand, type);
        if (found && (bomb > bestIsBomb || (bomb == bestIsBomb && weight >= bestWeight))) return;
        best = s;
        found = true;
        bestIsBomb = bomb;
        bestWeight = weight;
    }

    // Every subset of `size` cards, by the usual next-combination walk over indices.
    void TrySize(const Position& p, std::size_t size) {
        const std::size_t n = p.hand.size();
        if (size == 0 || size > n) return;
        std::size_t index[tuk::CARD_VECTOR_CAPACITY];
        for (std::size_t k = 0; k < size; ++k) index[k] = k;
        for (;;) {
            CardVector s;
            for (std::size_t k = 0; k < size; ++k) s.push_back(p.hand[index[k]]);
            ++tried;
            const CardType type = GameLogic::GetCardsType(s);
            if (type != CARD_TYPE_NULL && (p.prev.empty() || GameLogic::CompareCards(p.prev, s)))
                Consider(s, type, p.hand);
            std::size_t k = size;
            while (k > 0 && index[k - 1] == n - size + k - 1) --k;
            if (k == 0) return;
            ++index[k - 1];
            for (std::size_t m = k; m < size; ++m) index[m] = index[m - 1] + 1;
        }
    }

    bool Search(const Position& p) {
        found = false;
        best.clear();
        if (p.prev.empty()) {
            for (std::size_t size = 1; size <= p.hand.size(); ++size) TrySize(p, size);
            return found;
        }
        switch (GameLogic::GetCardsType(p.prev)) {
            case CARD_TYPE_NULL:
                return false;
            case CARD_TYPE_SMALL_BOMB:
                TrySize(p, 3);
                TrySize(p, 4);
                return found;
            case CARD_TYPE_BIG_BOMB:
                TrySize(p, 4);
                return found;
            default:
                TrySize(p, p.prev.size());
                if (p.prev.size() != 3) TrySize(p, 3);
                if (p.prev.size() != 4) TrySize(p, 4);
                return found;
        }
    }
};

void BM_NaiveHint(benchmark::State& state) {
    const auto& corpus = Corpus();
    NaiveHint hint;
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hint.Search(corpus[i]));
        benchmark::DoNotOptimize(hint.best);
        if (++i == corpus.size()) i = 0;
    }
    CountAllocations(state, before);
}

BENCHMARK(BM_SearchOutCards)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchOutCardsOfKind)->DenseRange(0, 6)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetCardsType)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompareCards)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NaiveHint)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints the usual table, then the ratio of the medians of the naive hint and the search.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                _median[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto search = _median.find("BM_SearchOutCards");
        const auto naive = _median.find("BM_NaiveHint");
        if (search != _median.end() && naive != _median.end() && search->second > 0)
            std::printf("naive hint / SearchOutCards (medians): %.1f\n", naive->second / search->second);
    }

private:
    std::map<std::string, double> _median;
};

// Hashes every answer of the search over the corpus.
unsigned long long Signature() {
    unsigned long long h = 1469598103934665603ull;
    GameLogic logic;
    for (const Position& p : Corpus()) {
        CardVector result;
        logic.SearchOutCards(p.prev, p.hand, result, true);
        for (auto c : result) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;
    }
    return h;
}

// What the naive hint does over the corpus: subsets typed per position, and how often its answer
// is the search's first candidate.
void DescribeNaiveHint() {
    NaiveHint hint;
    GameLogic logic;
    std::size_t same = 0;
    for (const Position& p : Corpus()) {
        hint.Search(p);
        CardVector answer;
        logic.SearchOutCards(p.prev, p.hand, answer, true);
        same += answer == hint.best;
    }
    std::printf("naive hint: %.1f subsets typed per position; the search's answer in %.1f %% of them\n",
                double(hint.tried) / double(Corpus().size()), 100.0 * double(same) / double(Corpus().size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("corpus: %zu positions, signature %016llx\n", Corpus().size(), Signature());
    ComparePairs();
    DescribeNaiveHint();
    // Proof that the counter sees the heap: building the corpus allocates.
    std::printf("heap allocations while building the corpus: %zu\n", g_allocations.load());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
