// E on the headless engine with the real assets, on fresh random screens of 16,777,216 items
// (two parts to the 24th generation, four parts to the 12th) in a 960 by 960 window, fitted
// whole (ORN_BENCH_SEED repeats a run's screens):
// - ExportPicture: the whole export, from the pictures folder to the renamed 1920 by 1920 PNG;
// - ExportWhileFramesGoOn: the same as E does it, painted on the worker threads while the
//   window's frames are drawn (a slice per frame on the frame's thread with --threads 1); its
//   time is E's, longest_frame_ms the longest of those frames;
// - PaintPicture: only painting the generation into the export's target.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/export_key.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model/view.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "registry/registry.h"
#include "render/picture_export.h"
#include "render/render.h"
#include "saved/saved_file.h"
#include "support/bench_seed.h"
#include "support/headless_engine.h"

namespace {

using namespace orn;

std::string home;  // a home of the benchmark's own, removed at the end

bool startProgram() {
    static bool started = false;
    if (started) return true;
    char pattern[] = "/tmp/orn-bench-home-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    home = pattern;
    setenv("HOME", pattern, 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    if (!startProgramWithGraphics(ORN_BIN_DIR, 960, 960).empty()) return false;
    createRenderTargets();
    started = true;
    return true;
}

// A fresh random screen of the given part count grown to 16,777,216 items and fitted whole:
// the first of the run's seed and those after it that builds one.
bool growScreen(int32_t parts) {
    static const uint32_t first = benchSeed("bench_export");
    for (uint32_t seed = first; seed != first + 10000; ++seed) {
        platform::seedRandom(seed);
        resetScreenState();
        buildScreen(127, false);
        if (screenModel.partCount == parts) break;
    }
    if (screenModel.partCount != parts) return false;
    screenModel.itemTarget = maxGenerationItems;
    iterationBudgetMs = 1e9;
    while (bufferCapacity(1) < screenModel.itemTarget ||
           screenModel.generationsDone < screenModel.generationsStarted) {
        frameStopwatch.reset();
        runIteration();
    }
    iterationBudgetMs = frameBudgetMs;
    galleryFirst = 0;
    fitView();
    galleryFirst = -1;
    applyViewInput(0, 0);
    // The window shows the picture whole, as when a person presses E: the export takes its light.
    paintBudget = noBudget;
    drawCursor = 0;
    renderFunction();
    paintBudget = paintBudgetMs;
    return selectBuffer(1).count == maxGenerationItems && drawCursor == maxGenerationItems;
}

void ExportPicture(benchmark::State& state) {
    if (!startProgram() || !growScreen(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("cannot grow the screen");
        return;
    }
    for (auto _ : state) {
        std::string name, reason;
        if (!exportPicture(name, reason)) {
            state.SkipWithError(("not exported: " + reason).c_str());
            return;
        }
        state.PauseTiming();
        std::filesystem::remove(home + "/Pictures/Ornalis 2/" + name);
        state.ResumeTiming();
    }
    state.counters["items"] = selectBuffer(1).count;
}
BENCHMARK(ExportPicture)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

void ExportWhileFramesGoOn(benchmark::State& state) {
    if (!startProgram() || !growScreen(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("cannot grow the screen");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;  // every frame's milliseconds, the one E starts the export in first
    for (auto _ : state) {
        std::string name, reason;
        std::string folder, unused;
        auto mark = Clock::now();
        pictureFolder(folder, unused);
        state.counters["folder_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - mark).count();
        mark = Clock::now();
        const bool started = startExport(reason);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - mark).count());
        state.counters["start_ms"] = times.back();
        if (!started) {
            state.SkipWithError(("not exported: " + reason).c_str());
            return;
        }
        ExportState progress = ExportState::Busy;
        while (progress == ExportState::Busy) {
            // One frame: the export's share, then the window's render pass.
            const auto start = Clock::now();
            int percent = 0;
            progress = exportStep(exportSliceMs, percent, name, reason);
            renderFunction();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (progress != ExportState::Done) {
            state.SkipWithError(("not exported: " + reason).c_str());
            return;
        }
        state.PauseTiming();
        std::filesystem::remove(home + "/Pictures/Ornalis 2/" + name);
        state.ResumeTiming();
    }
    state.counters["items"] = selectBuffer(1).count;
    std::sort(times.begin(), times.end());
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["median_frame_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["longest_frame_ms"] = times.empty() ? 0 : times.back();
    state.counters["frames_over_40ms"] =
        static_cast<double>(times.end() - std::upper_bound(times.begin(), times.end(), 40.0));
}
BENCHMARK(ExportWhileFramesGoOn)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

void PaintPicture(benchmark::State& state) {
    if (!startProgram() || !growScreen(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("cannot grow the screen");
        return;
    }
    const PictureView view = currentPictureView();
    const HTARGET target = engine->createTarget(2 * view.windowWidth, 2 * view.windowHeight, false);
    hgeSetTargetLight(engine, target, true);
    for (auto _ : state) paintPicture(target, 2 * view.windowWidth, 2 * view.windowHeight, view);
    engine->freeTarget(target);
    state.counters["items"] = selectBuffer(1).count;
}
BENCHMARK(PaintPicture)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // --threads N as the program takes it: --threads 1 exports a slice per frame.
    if (!orn::takeThreadsOption(argc, argv, stderr)) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!home.empty()) std::filesystem::remove_all(home);
    return 0;
}
