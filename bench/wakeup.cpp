// The machine, not the program: how late a thread that sleeps 13 ms at a time (as the frame's
// thread waits for the export's workers) wakes while N other threads keep the cores busy with
// plain arithmetic. A frame over 40 ms during E with a late wake-up here as well is the
// machine's doing (on the 2-core VM this was measured on, both cores busy stall the whole
// machine for about 100 ms every few seconds, whatever the spinning threads' nice value).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

void WakeupWhileCoresSpin(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int spinners = static_cast<int>(state.range(0));
    double worst = 0;
    int waits = 0, over40 = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < spinners; ++i) {
            threads.emplace_back([&stop] {
                double x = 1;
                while (!stop.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 1000; ++k) x = x * 1.0000001 + 1e-9;
                    benchmark::DoNotOptimize(x);
                }
            });
        }
        const auto end = Clock::now() + std::chrono::seconds(4);
        while (Clock::now() < end) {
            const auto before = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(13));
            const double late = std::chrono::duration<double, std::milli>(Clock::now() - before).count() - 13;
            worst = std::max(worst, late);
            waits += 1;
            over40 += late + 13 > 40 ? 1 : 0;
        }
        stop = true;
        for (std::thread& t : threads) t.join();
    }
    state.counters["waits"] = waits;
    state.counters["waits_over_40ms"] = over40;
    state.counters["worst_late_ms"] = worst;
}
BENCHMARK(WakeupWhileCoresSpin)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
