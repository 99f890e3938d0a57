// The render pass on the headless engine with the real assets:
// - NewScreenToPicture: from pressing N to the picture complete (growth stopped at the item
//   target and drawCursor at the newest generation's count) for five-part screens, frames and wall time, medians over 20 seeds;
// - PaintItems: items painted per second by the render pass with its budget lifted, on a grown
//   five-part screen whose items are painted a pixel or two wide, on 1 and on 2 threads;
// - MakeItemQuads: the quads of a fresh random screen's 16,777,216 items (or fewer, for five
//   parts) made on one thread, one by one by the sprite and eight at a time by the baseline
//   and AVX2 kernels, a fresh random screen each run (ORN_BENCH_SEED repeats one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model/view.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "registry/registry.h"
#include "render/item_quads.h"
#include "render/render.h"
#include "saved/saved_file.h"
#include "support/bench_seed.h"
#include "support/headless_engine.h"

namespace {

using namespace orn;

// The program as start-up leaves it, once per process.
bool startProgram() {
    static bool started = false;
    if (started) return true;
    if (!startProgramWithGraphics(ORN_BIN_DIR, 960, 960).empty()) return false;
    engine->attachPack("Sound.paq");
    if (loadSounds()) return false;
    createRenderTargets();
    resetScreenState();
    buildScreen(127, false);
    started = true;
    return true;
}

void frame() {
    frameFunction();
    renderFunction();
    hgeHeadlessEndFrame();
}

// Seeds of the runtime random source whose N builds a five-part screen.
std::vector<uint32_t> fivePartSeeds(int wanted) {
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; static_cast<int>(seeds.size()) < wanted; ++seed) {
        platform::seedRandom(seed);
        resetScreenState();
        buildScreen(127, false);
        if (screenModel.partCount == 5) seeds.push_back(seed);
    }
    return seeds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void NewScreenToPicture(benchmark::State& state) {
    if (!startProgram()) {
        state.SkipWithError("cannot start the headless program");
        return;
    }
    const std::vector<uint32_t> seeds = fivePartSeeds(20);
    std::vector<double> frameCounts, milliseconds;
    for (auto _ : state) {
        frameCounts.clear();
        milliseconds.clear();
        for (uint32_t seed : seeds) {
            for (int i = 0; i < 40; ++i) frame();  // past any lock-out
            platform::seedRandom(seed);
            const auto start = std::chrono::steady_clock::now();
            hgeHeadlessKey(KEY_N, true);
            frame();
            hgeHeadlessKey(KEY_N, false);
            if (screenModel.partCount != 5) {
                state.SkipWithError("N did not build the five-part screen of its seed");
                return;
            }
            // Complete: growth has stopped and the whole newest generation is painted.
            auto complete = [] {
                return screenModel.generationsDone >= screenModel.generationsStarted &&
                       bufferCapacity(1) >= screenModel.itemTarget && drawCursor >= selectBuffer(1).count;
            };
            int frames = 1;
            while (!complete() && frames < 5000) {
                frame();
                ++frames;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            frameCounts.push_back(frames);
            milliseconds.push_back(ms);
        }
    }
    state.counters["frames_median"] = median(frameCounts);
    state.counters["wall_ms_median"] = median(milliseconds);
    state.counters["paced_ms_median"] = median(frameCounts) * secondsPerFrame * 1000.0;
}
BENCHMARK(NewScreenToPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

void PaintItems(benchmark::State& state) {
    if (!startProgram()) {
        state.SkipWithError("cannot start the headless program");
        return;
    }
    // A five-part screen grown to 5^8 items, fitted as the gallery fits it.
    const std::vector<uint32_t> seeds = fivePartSeeds(1);
    platform::seedRandom(seeds[0]);
    resetScreenState();
    buildScreen(127, false);
    screenModel.itemTarget = 390625;
    while (bufferCapacity(1) < screenModel.itemTarget ||
           screenModel.generationsDone < screenModel.generationsStarted) {
        frameStopwatch.reset();
        runIteration();
    }
    galleryFirst = 0;
    fitView();
    galleryFirst = -1;
    applyViewInput(0, 0);
    const int32_t count = selectBuffer(1).count;
    // How wide the items land on the target, in pixels.
    double width = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Item& item = itemAt(1, i);
        VOXA_GRAPHICS* graphic = registry->graphicAt(item.sprite);
        if (graphic) width += graphic->sprite->sourceWidth * item.scale * screenModel.partScale * screenModel.viewZoom;
    }

    paintBudget = noBudget;
    setWorkerThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        drawCursor = 0;
        renderFunction();
        benchmark::DoNotOptimize(drawCursor);
    }
    paintBudget = paintBudgetMs;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["items"] = count;
    state.counters["mean_px"] = width / count;
}
BENCHMARK(PaintItems)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void MakeItemQuads(benchmark::State& state) {
    if (!startProgram()) {
        state.SkipWithError("cannot start the headless program");
        return;
    }
    static bool grown = false;
    if (!grown) {
        grown = true;
        platform::seedRandom(benchSeed("MakeItemQuads"));
        resetScreenState();
        buildScreen(127, false);
        screenModel.itemTarget = maxGenerationItems;
        iterationBudgetMs = 1e9;
        while (bufferCapacity(1) < screenModel.itemTarget && !growthStopped()) {
            frameStopwatch.reset();
            runIteration();
        }
        while (screenModel.generationsDone < screenModel.generationsStarted) runIteration();
        iterationBudgetMs = frameBudgetMs;
    }
    const ItemBuffer& items = selectBuffer(1);
    const size_t count = static_cast<size_t>(items.count);
    ItemQuadStyle style;
    style.originX = 480.0f;
    style.originY = 480.0f;
    style.partScale = static_cast<float>(screenModel.partScale);
    fillItemColours(style);
    constexpr size_t slice = 65536;  // as the painting takes them
    std::vector<Quad> quads(slice);
    const int kernel = static_cast<int>(state.range(0));
    useBaselineItemQuads(kernel == 1);
    for (auto _ : state) {
        for (size_t first = 0; first < count; first += slice) {
            const size_t n = std::min(slice, count - first);
            if (kernel == 0) {
                for (size_t k = 0; k < n; ++k) {
                    const Item& item = items.items[first + k];
                    VOXA_GRAPHICS* graphic = registry->graphicAt(item.sprite);
                    if (!graphic) continue;
                    graphic->sprite->transformedQuad(quads[k], item.x + style.originX, item.y + style.originY, item.angle,
                                                     static_cast<float>(static_cast<double>(item.scale) * style.partScale));
                    for (QuadVertex& v : quads[k].v) v.colour = style.colours[item.colour & 255];
                }
            } else {
                makeItemQuadsLanes(items.items + first, nullptr, n, style, quads.data());
            }
            benchmark::DoNotOptimize(quads.data());
        }
    }
    useBaselineItemQuads(false);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["items"] = static_cast<double>(count);
    state.counters["parts"] = screenModel.partCount;
}
BENCHMARK(MakeItemQuads)->Arg(0)->Arg(1)->Arg(2)->ArgName("kernel")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
