// Growth on several threads gives the items and bounds of growth on one, bit for bit: whole
// screens of 2 to 5 parts, a generation of awkward parents (not numbers, signed zeros, zero
// scales, angles that need the long reduction) laid across the edges of the runs, and a
// generation grown a slice per frame against the same grown at once.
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
#include "platform/workers.h"

namespace {

using namespace orn;
using namespace modeltest;

constexpr int threadCounts[] = {1, 2, 3, 8};

// A generation as grown: its items and the bounds of the buffer, compared by their bits.
struct Grown {
    std::vector<Item> items;
    float bounds[6];
};

Grown grownNewest() {
    const ItemBuffer& b = selectBuffer(1);
    Grown g{std::vector<Item>(b.items, b.items + b.count), {b.minScale, b.maxScale, b.minX, b.maxX, b.minY, b.maxY}};
    return g;
}

// The first item or bound whose bits differ, or -1 when they all agree (bound k is -2 - k).
int64_t firstDifference(const Grown& a, const Grown& b) {
    if (a.items.size() != b.items.size()) return 0;
    for (size_t k = 0; k < a.items.size(); ++k) {
        if (std::memcmp(&a.items[k], &b.items[k], sizeof(Item)) != 0) return static_cast<int64_t>(k);
    }
    for (int k = 0; k < 6; ++k) {
        if (std::memcmp(&a.bounds[k], &b.bounds[k], sizeof(float)) != 0) return -2 - k;
    }
    return -1;
}

// The generation placed child by child with the one-at-a-time path, the bounds widened in order:
// what every thread count must give.
Grown oneAtATime(const std::vector<Item>& parents, int parts) {
    Grown g{{}, {0, 0, 0, 0, 0, 0}};
    for (size_t k = 0; k < parents.size() * parts; ++k) {
        const Item c = placeChild(parents[k / parts], static_cast<int>(k % parts));
        const int32_t count = static_cast<int32_t>(k);
        widenBounds(g.bounds[0], g.bounds[1], c.scale, count);
        widenBounds(g.bounds[2], g.bounds[3], c.x, count);
        widenBounds(g.bounds[4], g.bounds[5], c.y, count);
        g.items.push_back(c);
    }
    return g;
}

class GrowthThreads : public BothKernels {
protected:
    int framesTaken = 0;  // frames the last expandFrom ran

    // Makes `parents` the newest generation and expands the next one from them, with the budget
    // lifted (one call) or spent (a round per call).
    Grown expandFrom(const std::vector<Item>& parents, bool sliced) {
        const int32_t n = static_cast<int32_t>(parents.size());
        EXPECT_TRUE(allocateBuffer(1, n));
        for (const Item& p : parents) appendItem(1, p.x, p.y, p.sprite, p.angle, p.scale, p.colour);
        screenModel.generationsDone = screenModel.generationsStarted;
        screenModel.itemTarget = n * screenModel.partCount;
        expandCursor = 0;
        iterationBudgetMs = sliced ? -1 : 1e12;
        int frames = 0;
        do {
            runIteration();
            ++frames;
        } while (screenModel.generationsDone < screenModel.generationsStarted && frames < 100000);
        EXPECT_EQ(bufferCapacity(0), n);
        framesTaken = frames;
        return grownNewest();
    }
};

// Every generation of screens with 2 to 5 parts, grown whole with each thread count.
TEST_P(GrowthThreads, WholeScreensAreTheSameOnEveryThreadCount) {
    struct Case {
        int parts;
        int32_t target;
    };
    const Case cases[] = {{2, 262144}, {3, 177147}, {4, 262144}, {5, 390625}};
    for (const Case& c : cases) {
        std::vector<Grown> reference;
        for (int threads : threadCounts) {
            ASSERT_TRUE(setWorkerThreads(threads));
            buildFrom(recipeWithParts(c.parts, c.target));
            ASSERT_EQ(screenModel.partCount, c.parts);
            iterationBudgetMs = 1e12;
            size_t generation = 0;
            for (;;) {
                const int32_t started = screenModel.generationsStarted;
                runIteration();
                if (screenModel.generationsStarted == started) break;
                const Grown g = grownNewest();
                if (threads == threadCounts[0]) {
                    reference.push_back(g);
                } else {
                    ASSERT_LT(generation, reference.size());
                    EXPECT_EQ(firstDifference(reference[generation], g), -1)
                        << c.parts << " parts, " << threads << " threads, generation " << generation;
                }
                ++generation;
            }
            EXPECT_EQ(generation, reference.size());
            EXPECT_EQ(bufferCapacity(1), c.target);
        }
    }
}

// Ordinary parents with awkward ones among them, some at the first and last places of a run:
// children that are not numbers (before, inside and after ordinary runs), zeros of both signs
// (where the first of equal values decides the bound's bits), zero and infinite scales, and
// angles the kernel sends back to be placed one at a time.
std::vector<Item> awkwardParents(int parts, int32_t n) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Item awkward[] = {
        {0, nan, 20, 1, 1, 4},      {0, 10, 20, nan, 1, 6},     {0, 10, 20, 1, nan, 8},
        {0, -0.0f, 0.0f, 1, 0, 10}, {0, 0.0f, -0.0f, 2, 0, 12}, {0, 10, 20, 1e6f, 1, 14},
        {0, 10, 20, -3e7f, 0.5f, 2}, {0, inf, 20, 1, 1, 16},     {0, 10, 20, 1, inf, 18},
        {0, 3, 4, 524288.0f, 2, 20}, {0, 1e30f, -1e30f, 2, 1e-30f, 22},
    };
    std::vector<Item> parents;
    uint32_t state = 12345;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int32_t k = 0; k < n; ++k) {
        parents.push_back(Item{0, next() * 200 - 100, next() * 200 - 100, next() * 50, next() + 0.01f,
                               static_cast<int32_t>(k % 256)});
    }
    const int32_t run = parentsPerRun(parts);
    const int32_t places[] = {0, 1, 7, 8, run - 1, run, run + 1, 2 * run - 1, 2 * run + 5, 3 * run, 16 * run - 1, 16 * run, n - 9, n - 1};
    int a = 0;
    for (int32_t place : places) parents[place] = awkward[a++ % std::size(awkward)];
    // The same awkward parents again, scattered.
    for (int32_t k = 0; k < 40; ++k) parents[(k * 7919 + 13) % n] = awkward[k % std::size(awkward)];
    return parents;
}

TEST_P(GrowthThreads, AwkwardGenerationsMatchTheOneAtATimePathOnEveryThreadCount) {
    for (int parts = 2; parts <= 5; ++parts) {
        // More runs than a round of eight threads holds, and a part of one.
        const int32_t n = 17 * parentsPerRun(parts) + 21;
        const std::vector<Item> parents = awkwardParents(parts, n);
        buildFrom(recipeWithParts(parts, parts));
        ASSERT_EQ(screenModel.partCount, parts);
        const Grown expected = oneAtATime(parents, parts);
        for (int threads : threadCounts) {
            ASSERT_TRUE(setWorkerThreads(threads));
            for (bool sliced : {false, true}) {
                const Grown g = expandFrom(parents, sliced);
                EXPECT_EQ(firstDifference(expected, g), -1)
                    << parts << " parts, " << threads << " threads" << (sliced ? ", sliced" : "");
                if (sliced) {
                    EXPECT_GT(framesTaken, 1) << "the generation fits in one round";
                }
            }
        }
    }
}

// Bounds decided by a child that is not a number or is a zero, at the edges of runs and inside
// them, among ordinary children whose positions and scales rise (or fall) from parent to
// parent: after a child that is not a number, the bound is that of the children after it
// alone, however far earlier runs had pushed it; among equal zeros the first one's sign stays.
TEST_P(GrowthThreads, BoundsDecidedAtTheEdgesOfRuns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Item notANumber{0, nan, nan, 1, nan, 0};
    struct Case {
        const char* name;
        int32_t place;  // parent index in runs of the five-part screen (-1: the last parent)
        Item parent;
        float step;     // the ordinary parents' x, y and scale change by this from one to the next
        int32_t place2 = 0;  // a second awkward parent, when not 0
        Item parent2{};
    };
    const int32_t run = parentsPerRun(5);
    const Case cases[] = {
        {"not a number, end of the first run", run - 1, notANumber, 0.01f},
        {"not a number, start of the second run", run, notANumber, 0.01f},
        {"not a number inside the second run, rising", run + 5, notANumber, 0.01f},
        {"not a number inside the second run, falling", run + 5, notANumber, -0.01f},
        {"not a number inside the last run, rising", 2 * run + 3, notANumber, 0.01f},
        {"not a number, last parent", -1, notANumber, -0.01f},
        {"zeros, start of the second run", run, {0, -0.0f, 0.0f, 1, 0.0f, 0}, 0.01f},
        {"zeros, end of the second run", 2 * run - 1, {0, 0.0f, -0.0f, 1, -0.0f, 0}, -0.01f},
        {"smallest scale a zero in two runs, positive first", run - 3, {0, 1, 1, 1, 0.0f, 0}, 0.01f, 2 * run + 1,
         {0, 2, 2, 1, -0.0f, 0}},
        {"smallest scale a zero in two runs, negative first", 5, {0, 1, 1, 1, -0.0f, 0}, 0.01f, run + 1,
         {0, 2, 2, 1, 0.0f, 0}},
    };
    buildFrom(recipeWithParts(5, 5));
    for (const Case& c : cases) {
        std::vector<Item> parents(3 * run);
        for (int32_t k = 0; k < 3 * run; ++k) {
            const float v = static_cast<float>(k) * c.step;
            parents[k] = Item{0, v, -v, 0.25f, 1.0f + v * 0.01f, 3};
        }
        parents[c.place < 0 ? 3 * run - 1 : c.place] = c.parent;
        if (c.place2 != 0) parents[c.place2] = c.parent2;
        const Grown expected = oneAtATime(parents, 5);
        for (int threads : threadCounts) {
            ASSERT_TRUE(setWorkerThreads(threads));
            for (bool sliced : {false, true}) {
                const Grown g = expandFrom(parents, sliced);
                EXPECT_EQ(firstDifference(expected, g), -1)
                    << c.name << ", " << threads << " threads" << (sliced ? ", sliced" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, GrowthThreads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Baseline" : "Best"; });

}  // namespace
