// Expansion eight parents at a time gives the items of the one-at-a-time path bit for bit: over
// whole generations of screens with 2 to 5 parts, with the baseline and the AVX2 kernels, and
// for parents that send children back to the one-at-a-time path (not numbers, huge angles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/expansion.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model_support.h"

namespace {

using namespace orn;
using namespace modeltest;

class Expansion : public BothKernels {};

bool sameItem(const Item& a, const Item& b) { return std::memcmp(&a, &b, sizeof(Item)) == 0; }

// Every generation up to the target, each child against placeChild of its parent, and the
// bounds against the children widened in order.
TEST_P(Expansion, WholeGenerationsMatchTheOneAtATimePath) {
    struct Case {
        int parts;
        int32_t shapeSeed;
        float twistTweak;  // added to part 0's twist, to vary the angles
        int32_t target;
    };
    const Case cases[] = {
        {2, shapeSeedForParts(2), 0.0f, 65536}, {2, 8, 3.5f, 32768},          {3, shapeSeedForParts(3), 0.0f, 59049},
        {3, 13, -7.0f, 19683},                  {4, shapeSeedForParts(4), 0.0f, 65536}, {4, 10, 100.0f, 16384},
        {5, shapeSeedForParts(5), 0.0f, 78125}, {5, 7, -1.0f, 15625},
    };
    for (const Case& c : cases) {
        ScreenRecipe recipe = recipeWithParts(c.parts, c.target);
        recipe.shapeSeed = c.shapeSeed;
        buildFrom(recipe);
        ASSERT_EQ(screenModel.partCount, c.parts);
        screenModel.parts[0].twist += c.twistTweak;
        iterationBudgetMs = 1e12;
        int generations = 0;
        for (;;) {
            const int32_t started = screenModel.generationsStarted;
            runIteration();
            if (screenModel.generationsStarted == started) break;
            ++generations;
            const ItemBuffer& parent = selectBuffer(0);
            const ItemBuffer& newest = selectBuffer(1);
            ASSERT_EQ(newest.count, parent.capacity * c.parts);
            float minScale = 0, maxScale = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
            for (int32_t k = 0; k < newest.count; ++k) {
                const Item expected = placeChild(parent.items[k / c.parts], k % c.parts);
                ASSERT_TRUE(sameItem(expected, newest.items[k]))
                    << c.parts << " parts, generation " << generations << ", child " << k;
                widenBounds(minScale, maxScale, expected.scale, k);
                widenBounds(minX, maxX, expected.x, k);
                widenBounds(minY, maxY, expected.y, k);
            }
            EXPECT_EQ(std::memcmp(&minScale, &newest.minScale, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&maxScale, &newest.maxScale, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&minX, &newest.minX, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&maxX, &newest.maxX, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&minY, &newest.minY, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&maxY, &newest.maxY, sizeof(float)), 0);
        }
        EXPECT_GE(generations, 5) << c.parts << " parts";
    }
}

// Parents the kernel cannot place alike (not numbers, infinities, angles past the short
// reduction) or that test its edges (zero scale, signed zeros, huge positions): the children
// it places match, and the ones it leaves, placed one at a time by the caller, do too.
TEST_P(Expansion, UnusualParentsMatchTheOneAtATimePath) {
    buildFrom(recipeWithParts(5, 5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Item unusual[] = {
        {0, 10, 20, 1e6f, 1, 0},         {0, 10, 20, -3e7f, 0.5f, 2},     {0, nan, 20, 1, 1, 4},
        {0, 10, 20, nan, 1, 6},          {0, 10, 20, 1, 0, 8},             {0, -0.0f, 0.0f, -0.0f, 1, 10},
        {0, 1e30f, -1e30f, 2, 1e-30f, 12}, {0, inf, 20, 1, 1, 14},         {0, 10, 20, 1, inf, 16},
        {0, 10, 20, 1, 1e-40f, 18},      {0, 3, 4, 524288.0f, 2, 20},      {0, 3, 4, -524287.9f, 2, 22},
    };
    PartStep steps[5];
    for (int i = 0; i < 5; ++i) {
        const Part& part = screenModel.parts[i];
        steps[i] = PartStep{part.offsetX, part.offsetY, part.twist, part.scale, part.sprite, 2 * i};
    }
    const int n = static_cast<int>(std::size(unusual));
    for (int first = 0; first + 8 <= n; ++first) {
        Item out[40];
        ChildBounds bounds;
        uint64_t redo = placeEightParents(unusual + first, steps, 5, out, bounds);
        for (int k = 0; k < 40; ++k) {
            if (redo & (uint64_t{1} << k)) out[k] = placeChild(unusual[first + k / 5], k % 5);
            const Item expected = placeChild(unusual[first + k / 5], k % 5);
            EXPECT_TRUE(sameItem(expected, out[k])) << "parent " << first + k / 5 << ", part " << k % 5;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Expansion, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Baseline" : "Best"; });

}  // namespace
