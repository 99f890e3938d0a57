// Model benchmarks: expansion speed through runIteration with the frame budget lifted (and one
// thread against all threads on a 16.7M generation), and the wall time and peak memory of
// growing whole screens (a five-part screen to 78125 items, a two-part screen to the limit of
// 16777216).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "interaction/frame.h"
#include "model/expansion.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace {

using namespace orn;

// Shape seeds whose screens have 2, 3, 4 and 5 parts.
int32_t shapeSeedForParts(int parts) {
    static const int32_t seeds[4] = {4, 1, 2, 3};
    return seeds[parts - 2];
}

void buildScreenWithParts(int parts, int32_t itemTarget) {
    platform::setDesktopSize(1920, 1080);
    screenRecipe = ScreenRecipe{shapeSeedForParts(parts), 11, 1000000000, 1000000000, itemTarget, 0.0f};
    resetScreenState();
    buildScreen(31, true);
}

// Grows with the budget lifted until a frame starts nothing.
void growToTheEnd() {
    for (;;) {
        int32_t started = screenModel.generationsStarted;
        runIteration();
        if (screenModel.generationsStarted == started) return;
    }
}

// Resident memory of the process in KiB (peak, current, in huge pages), and a way to start a
// new peak.
long statusKiB(const char* file, const char* key);
long peakKiB() { return statusKiB("/proc/self/status", "VmHWM:"); }
long statusKiB(const char* file, const char* key) {
    std::ifstream status(file);
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0) return std::stol(line.substr(length));
    }
    return -1;
}
long residentKiB() { return statusKiB("/proc/self/status", "VmRSS:"); }
// Anonymous memory that the kernel backs with huge pages.
long hugePageKiB() { return statusKiB("/proc/self/smaps_rollup", "AnonHugePages:"); }
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void releaseAll() {
    releaseBuffer(0);
    releaseBuffer(1);
}

// Whole screens from their first generation: wall time, and the peak memory it adds over what
// was resident before, against the 24 bytes an item of the two buffers need.
void BM_GrowScreen(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const int32_t target = static_cast<int32_t>(state.range(1));
    iterationBudgetMs = 1e12;
    double peakMiB = 0, buffersMiB = 0, hugeMiB = 0;
    int32_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        releaseAll();
        buildScreenWithParts(parts, target);
        long before = residentKiB();
        resetPeak();
        state.ResumeTiming();
        growToTheEnd();
        state.PauseTiming();
        items = bufferCapacity(1);
        peakMiB = (peakKiB() - before) / 1024.0;
        hugeMiB = hugePageKiB() / 1024.0;
        buffersMiB = (static_cast<double>(bufferCapacity(0)) + bufferCapacity(1)) * sizeof(Item) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["peak_added_MiB"] = peakMiB;
    state.counters["two_buffers_MiB"] = buffersMiB;
    state.counters["huge_page_MiB"] = hugeMiB;
    iterationBudgetMs = frameBudgetMs;
    releaseAll();
}
BENCHMARK(BM_GrowScreen)->Args({5, 20000})->Args({2, INT32_MAX})->Unit(benchmark::kMillisecond)->Iterations(1);


// Children per second: one generation expanded again and again in one runIteration call each,
// its arrays already touched, so that the figure is the expansion itself. The third argument 1
// runs the baseline kernels (SSE2 on x86-64) where the processor has AVX2.
void BM_Expansion(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const int32_t parentTarget = static_cast<int32_t>(state.range(1));
    useBaselineExpansion(state.range(2) != 0);
    iterationBudgetMs = 1e12;
    buildScreenWithParts(parts, parentTarget);
    growToTheEnd();
    // Start the next generation by hand: one more than the target allows.
    screenModel.itemTarget = bufferCapacity(1) + 1;
    runIteration();
    const int32_t children = bufferCapacity(1);
    for (auto _ : state) {
        screenModel.generationsDone = screenModel.generationsStarted - 1;
        expandCursor = 0;
        selectBuffer(1).count = 0;
        runIteration();
        benchmark::DoNotOptimize(selectBuffer(1).maxX);
    }
    state.SetItemsProcessed(state.iterations() * children);
    state.counters["children"] = children;
    iterationBudgetMs = frameBudgetMs;
    useBaselineExpansion(false);
    releaseAll();
}
BENCHMARK(BM_Expansion)
    ->Args({2, 262144, 0})
    ->Args({5, 78125, 0})
    ->Args({2, 262144, 1})
    ->Args({5, 78125, 1})
    ->Unit(benchmark::kMillisecond);

// A generation of 16,777,216 children (two parts) expanded at once on one thread and on all
// threads, alternately in the same run, so that the ratio compares like with like on a shared
// machine. Reports medians of each and their ratio (target: 1.8x or more on two cores).
void BM_ExpansionThreads(benchmark::State& state) {
    const int all = workerThreads();
    iterationBudgetMs = 1e12;
    buildScreenWithParts(2, maxGenerationItems / 2);
    growToTheEnd();
    screenModel.itemTarget = bufferCapacity(1) + 1;
    runIteration();
    const int32_t children = bufferCapacity(1);
    std::vector<double> one, many;
    const auto expandOnce = [](int threads) {
        setWorkerThreads(threads);
        screenModel.generationsDone = screenModel.generationsStarted - 1;
        expandCursor = 0;
        selectBuffer(1).count = 0;
        const auto start = std::chrono::steady_clock::now();
        runIteration();
        benchmark::DoNotOptimize(selectBuffer(1).maxX);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        one.push_back(expandOnce(1));
        many.push_back(expandOnce(all));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double oneSeconds = median(one), manySeconds = median(many);
    state.counters["children"] = children;
    state.counters["threads"] = all;
    state.counters["one_thread_ms"] = oneSeconds * 1e3;
    state.counters["all_threads_ms"] = manySeconds * 1e3;
    state.counters["one_thread_M_per_s"] = children / oneSeconds / 1e6;
    state.counters["all_threads_M_per_s"] = children / manySeconds / 1e6;
    state.counters["speedup"] = oneSeconds / manySeconds;
    setWorkerThreads(all);
    iterationBudgetMs = frameBudgetMs;
    releaseAll();
}
BENCHMARK(BM_ExpansionThreads)->Iterations(7)->Unit(benchmark::kMillisecond);

// The same, with the program's 20 ms budget read after every round of runs: what a frame gets
// done, on one thread and on all (second argument 1 or 0).
void BM_ExpansionWithinFrameBudget(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const int all = workerThreads();
    if (state.range(1) > 0) setWorkerThreads(static_cast<int>(state.range(1)));
    buildScreenWithParts(parts, 78125);
    iterationBudgetMs = 1e12;
    growToTheEnd();
    screenModel.itemTarget = bufferCapacity(1) + 1;
    runIteration();
    iterationBudgetMs = frameBudgetMs;
    int64_t children = 0;
    for (auto _ : state) {
        screenModel.generationsDone = screenModel.generationsStarted - 1;
        expandCursor = 0;
        selectBuffer(1).count = 0;
        frameStopwatch.reset();
        runIteration();
        children += selectBuffer(1).count;
    }
    state.SetItemsProcessed(children);
    state.counters["children_per_frame"] =
        benchmark::Counter(static_cast<double>(children) / static_cast<double>(state.iterations()));
    setWorkerThreads(all);
    releaseAll();
}
BENCHMARK(BM_ExpansionWithinFrameBudget)
    ->Args({2, 1})
    ->Args({5, 1})
    ->Args({2, 0})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
