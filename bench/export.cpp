// E on the headless engine with the real assets, on screens of 16,777,216 items (two parts to the
// 24th generation, four parts to the 12th) in a 960 by 960 window, fitted whole:
// - ExportPicture: the whole export, from the pictures folder to the renamed 1920 by 1920 PNG;
// - PaintPicture: only painting the generation into the export's target.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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
#include "registry/registry.h"
#include "render/picture_export.h"
#include "render/render.h"
#include "saved/saved_file.h"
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

// A fresh screen of the given part count grown to 16,777,216 items and fitted whole.
bool growScreen(int32_t parts) {
    for (uint32_t seed = 1; seed < 10000; ++seed) {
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
    return selectBuffer(1).count == maxGenerationItems;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!home.empty()) std::filesystem::remove_all(home);
    return 0;
}
