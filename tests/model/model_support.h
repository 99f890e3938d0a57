// Shared set-up of the model tests: a registry of placeholder graphics, screens built from
// recipes, and the real headless engine for the tests that read keys, wheel and sound.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/expansion.h"
#include "model/screen.h"

namespace modeltest {

// Shape seeds whose screens have 2, 3, 4 and 5 parts (seed mod 4 is drawn first).
int32_t shapeSeedForParts(int parts);

// Fresh desktop, registry with `graphics` placeholder graphics, lifted budget off.
void setUpModel(int graphics);
// Releases the buffers and the registry, puts back the thread cap, and shuts the engine down
// when one was started.
void tearDownModel();
// resetScreenState and buildScreen(31, true) from the recipe.
void buildFrom(const orn::ScreenRecipe& recipe);
// A recipe with the given shape seed and fixed other seeds.
orn::ScreenRecipe recipeWithParts(int parts, int32_t itemTarget);
// Starts the headless engine with a 960 × 960 window, the sound pack of the build loaded and
// iterationEffect set; the JSON events (sounds) go to standard output.
void startHeadlessEngine();

// A fixture over both expansion kernels: the parameter says whether the plain baseline kernel
// expands (true) or the one the processor runs best (false), on a model of four graphics.
class BothKernels : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        setUpModel(4);
        orn::useBaselineExpansion(GetParam());
    }
    void TearDown() override {
        orn::useBaselineExpansion(false);
        tearDownModel();
    }
};

}  // namespace modeltest
