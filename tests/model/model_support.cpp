// Shared set-up of the model tests.
#include "model_support.h"

#include "app/assets.h"
#include "app/config.h"
#include "model/items.h"
#include "model/iteration.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "registry/registry.h"

namespace modeltest {

using namespace orn;

namespace {
int threadsBefore = 0;  // the thread cap when the test began, put back at its end
}  // namespace

int32_t shapeSeedForParts(int parts) {
    // Draws with bound 3 from states 4, 1, 2, 3 give 0, 1, 2, 3.
    static const int32_t seeds[4] = {4, 1, 2, 3};
    // Valid only for 2 to 5 parts: 2 maps to index 0 and 5 to index 3.
    return seeds[parts - 2];
}

void setUpModel(int graphics) {
    platform::setDesktopSize(1920, 1080);
    // The registry is made fresh for each test; tearDownModel deletes it and sets it back to null.
    registry = new VOXA();
    for (int i = 0; i < graphics; ++i) registry->addGraphic("g" + std::to_string(i), 0, 0, 0, 8, 8, 0, 0, 0);
    iterationBudgetMs = frameBudgetMs;
    // Recorded so that tearDownModel can put back any thread cap a test changed.
    threadsBefore = workerThreads();
}

void tearDownModel() {
    // A cap of zero or less recorded at set-up is left unrestored.
    if (threadsBefore > 0) setWorkerThreads(threadsBefore);
    releaseBuffer(0);
    releaseBuffer(1);
    delete registry;
    registry = nullptr;
    // Lifts any item-array limit a test set, so the next test starts without one.
    itemArrayLimitBytes = INT64_MAX;
    iterationBudgetMs = frameBudgetMs;
    // An engine exists only after startHeadlessEngine, so tests without sound skip this.
    if (engine != nullptr) {
        engine->shutdown();
        engine->release();
        engine = nullptr;
    }
}

void buildFrom(const ScreenRecipe& recipe) {
    screenRecipe = recipe;
    resetScreenState();
    buildScreen(31, true);
}

ScreenRecipe recipeWithParts(int parts, int32_t itemTarget) {
    // Mutation seed 11 draws no mutation, since 11 mod 11 = 0.
    return ScreenRecipe{shapeSeedForParts(parts), 11, 1000000000, 1000000000, itemTarget, 0.0f};
}

void startHeadlessEngine() {
    hgeUseHeadless(true);
    engine = hgeCreate(HGE_VERSION);
    engine->setNumber(HGE_SCREENWIDTH, 960);
    engine->setNumber(HGE_SCREENHEIGHT, 960);
    engine->setNumber(HGE_FPS, 50);
    engine->setFlag(HGE_WINDOWED, true);
    engine->setFlag(HGE_USESOUND, true);
    engine->initiate();
    engine->attachPack((std::string(ORN_BIN_DIR) + "/Sound.paq").c_str());
    iterationEffect = engine->loadEffect("sound\\iter.mp3");
}

}  // namespace modeltest
