// The iteration step: geometry, child placement, generation sizes up to the item target and up
// to the limit, restarts, refused allocations, the part-scale fit, the budget and TAB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model_support.h"
#include "platform/engine/headless.h"
#include "platform/events.h"
#include "platform/workers.h"
#include "render/render.h"

namespace {

using namespace orn;
using namespace modeltest;

constexpr double kPi = 3.14159265358979323846;

struct AngleCase {
    const char* name;
    float (*function)(float, float);
    float y, x;
    double expected;
};
void PrintTo(const AngleCase& c, std::ostream* out) { *out << c.name; }

class Angles : public testing::TestWithParam<AngleCase> {};

TEST_P(Angles, Value) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(c.function(c.y, c.x), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, Angles,
    testing::Values(AngleCase{"vector_origin", angleOfVector, 0, 0, 0},
                    AngleCase{"vector_left", angleOfVector, 0, -1, kPi},
                    AngleCase{"vector_down", angleOfVector, -1, 0, 3 * kPi / 2},
                    AngleCase{"vector_first_quadrant", angleOfVector, 1, 1, kPi / 4},
                    AngleCase{"vector_fourth_quadrant", angleOfVector, -1, 1, 7 * kPi / 4},
                    AngleCase{"raw_second_quadrant", atan2Raw, 1, -1, 3 * kPi / 4},
                    AngleCase{"raw_third_quadrant", atan2Raw, -1, -1, -3 * kPi / 4},
                    AngleCase{"raw_fourth_quadrant", atan2Raw, -1, 1, 7 * kPi / 4},
                    AngleCase{"raw_straight_up", atan2Raw, 2, 0, kPi / 2},
                    AngleCase{"raw_straight_down", atan2Raw, -2, 0, 3 * kPi / 2}),
    [](const testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

TEST(Geometry, NormaliseAngleAndExactHalfTurn) {
    EXPECT_NEAR(normaliseAngle(static_cast<float>(-kPi / 2)), 3 * kPi / 2, 1e-6);
    EXPECT_NEAR(normaliseAngle(static_cast<float>(5 * kPi / 2)), kPi / 2, 1e-6);
    EXPECT_NEAR(normaliseAngle(static_cast<float>(-7 * kPi)), kPi, 1e-5);
    EXPECT_EQ(normaliseAngle(0), 0.0f);
    // The half turn comes back as the float nearest π, and three quarters as the float
    // nearest 3π/2: the reductions round to exactly those.
    EXPECT_EQ(angleOfVector(0, -1), static_cast<float>(kPi));
    EXPECT_EQ(angleOfVector(-1, 0), static_cast<float>(3 * kPi / 2));
    // The first quadrant returns the arctangent untouched, signed zero included.
    EXPECT_TRUE(std::signbit(atan2Raw(-0.0f, 1)));
    EXPECT_TRUE(std::isnan(atan2Raw(std::nanf(""), 1)));
}

// rotateAbout turns counter-clockwise in a y-up frame, about the centre.
TEST(Geometry, RotateAboutMatchesARotationMatrix) {
    struct Case {
        float x, y, a, cx, cy;
    };
    const Case cases[] = {{1, 0, static_cast<float>(kPi / 2), 0, 0},
                          {3, 2, static_cast<float>(kPi), 1, 1},
                          {-40, 7, 0.3f, 12, -5},
                          {5, 5, -2.5f, 5, 5},
                          {100, -200, 11.0f, -3, 4}};
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        rotateAbout(x, y, c.a, c.cx, c.cy);
        double ca = std::cos(c.a), sa = std::sin(c.a);
        double ex = c.cx + (c.x - c.cx) * ca - (c.y - c.cy) * sa;
        double ey = c.cy + (c.x - c.cx) * sa + (c.y - c.cy) * ca;
        double tolerance = 1e-5 * (1 + std::hypot(c.x - c.cx, c.y - c.cy));
        EXPECT_NEAR(x, ex, tolerance);
        EXPECT_NEAR(y, ey, tolerance);
    }
}

class Iteration : public testing::Test {
protected:
    void SetUp() override { setUpModel(4); }
    void TearDown() override { tearDownModel(); }

    // Runs frames with the budget lifted until a frame starts nothing and nothing runs.
    static std::vector<int32_t> growToTheEnd() {
        iterationBudgetMs = 1e12;
        std::vector<int32_t> sizes{bufferCapacity(1)};
        for (int frame = 0; frame < 100; ++frame) {
            int32_t started = screenModel.generationsStarted;
            runIteration();
            if (screenModel.generationsStarted == started) break;
            sizes.push_back(bufferCapacity(1));
        }
        return sizes;
    }
};

TEST_F(Iteration, PlaceChildTurnsScaledOffsetByTheChildAngle) {
    buildFrom(recipeWithParts(4, 4));
    Part& part = screenModel.parts[3];
    part.offsetX = 5;
    part.offsetY = -3;
    part.twist = 0.2f;
    part.scale = 0.5f;
    part.sprite = 7;
    const Item parent{1, 10, 20, 0.3f, 2, 250};
    Item c = placeChild(parent, 3);
    EXPECT_EQ(c.sprite, 7);
    EXPECT_EQ(c.angle, 0.3f + 0.2f);
    EXPECT_EQ(c.scale, 1.0f);
    // The offset (5, -3) at scale 1, turned by 0.5 radians about the parent.
    double a = c.angle;
    EXPECT_NEAR(c.x, 10 + 5 * std::cos(a) + 3 * std::sin(a), 1e-4);
    EXPECT_NEAR(c.y, 20 + 5 * std::sin(a) - 3 * std::cos(a), 1e-4);
    EXPECT_EQ(c.colour, 0);  // (2·3 + 250) mod 256
    EXPECT_EQ(placeChild(parent, 1).colour, 252);
}

TEST_F(Iteration, ChildrenFollowTheirParentsAndColourTheirLineOfDescent) {
    buildFrom(recipeWithParts(3, 27));
    std::vector<int32_t> sizes = growToTheEnd();
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 9, 27}));
    ASSERT_EQ(selectBuffer(1).count, 27);
    for (int32_t k = 0; k < 27; ++k) {
        // Index k in base 3: the first digit picks the first-generation item (colour 0), the
        // other two are the parts along the line of descent.
        int digitSum = k % 3 + (k / 3) % 3;
        EXPECT_EQ(itemAt(1, k).colour, 2 * digitSum) << k;
        Item expected = placeChild(itemAt(0, k / 3), k % 3);
        EXPECT_EQ(0, std::memcmp(&expected, &itemAt(1, k), sizeof(Item))) << k;
    }
    // Bounds cover exactly the appended items.
    const ItemBuffer& b = selectBuffer(1);
    float minX = b.items[0].x, maxScale = b.items[0].scale;
    for (int32_t k = 1; k < 27; ++k) {
        minX = std::min(minX, b.items[k].x);
        maxScale = std::max(maxScale, b.items[k].scale);
    }
    EXPECT_EQ(b.minX, minX);
    EXPECT_EQ(b.maxScale, maxScale);
}

struct SizeCase {
    int parts;
    int32_t last;
    int generations;
};
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.parts << " parts, last generation " << c.last << ", " << c.generations << " generations";
}

class AutomaticSizes : public Iteration, public testing::WithParamInterface<SizeCase> {};

TEST_P(AutomaticSizes, GrowUntilTheTargetOfTwentyThousandIsReached) {
    buildFrom(recipeWithParts(GetParam().parts, 20000));
    std::vector<int32_t> sizes = growToTheEnd();
    ASSERT_EQ(static_cast<int>(sizes.size()), GetParam().generations);
    int32_t expected = GetParam().parts;
    for (int32_t size : sizes) {
        EXPECT_EQ(size, expected);
        expected *= GetParam().parts;
    }
    EXPECT_EQ(sizes.back(), GetParam().last);
    EXPECT_EQ(selectBuffer(1).count, GetParam().last);
    EXPECT_EQ(screenModel.generationsDone, GetParam().generations - 1);
    EXPECT_EQ(screenModel.generationsStarted, screenModel.generationsDone);
}

INSTANTIATE_TEST_SUITE_P(Parts, AutomaticSizes,
                         testing::Values(SizeCase{2, 32768, 15}, SizeCase{3, 59049, 10}, SizeCase{4, 65536, 8},
                                         SizeCase{5, 78125, 7}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return "Parts" + std::to_string(info.param.parts);
                         });

// Growth up to the limit without filling the big generations: the decision to start depends
// only on the newest generation's size. Each generation expands its first parent, then jumps
// to its last parent (a copy of the first) and completes.
class LimitSizes : public Iteration, public testing::WithParamInterface<SizeCase> {};

TEST_P(LimitSizes, StopAtTheLastGenerationWithinTheLimit) {
    buildFrom(recipeWithParts(GetParam().parts, INT32_MAX));
    iterationBudgetMs = -1;  // one slice of parents per frame
    int32_t last = bufferCapacity(1);
    for (int frame = 0; frame < 40; ++frame) {
        int32_t started = screenModel.generationsStarted;
        runIteration();
        if (screenModel.generationsStarted == started) break;
        ASSERT_EQ(bufferCapacity(1), static_cast<int64_t>(last) * GetParam().parts);
        last = bufferCapacity(1);
        const int32_t parents = bufferCapacity(0);
        if (screenModel.generationsDone < screenModel.generationsStarted) {
            itemAt(0, parents - 1) = itemAt(0, 0);
            expandCursor = parents - 1;
            runIteration();
        }
        ASSERT_EQ(screenModel.generationsDone, screenModel.generationsStarted);
    }
    EXPECT_EQ(last, GetParam().last);
    EXPECT_EQ(screenModel.generationsStarted, GetParam().generations - 1);
    // Refused again in later frames, nothing changes; the growth counts as stopped.
    EXPECT_TRUE(growthStopped());
    Item* newest = selectBuffer(1).items;
    runIteration();
    EXPECT_EQ(selectBuffer(1).items, newest);
    EXPECT_EQ(screenModel.generationsStarted, GetParam().generations - 1);
}

INSTANTIATE_TEST_SUITE_P(Parts, LimitSizes,
                         testing::Values(SizeCase{2, 16777216, 24}, SizeCase{3, 14348907, 15},
                                         SizeCase{4, 16777216, 12}, SizeCase{5, 9765625, 10}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return "Parts" + std::to_string(info.param.parts);
                         });

// With the budget used up from the start, each frame expands one round of parents, then reads
// the stopwatch and stops. The tests that count slices run on one thread, so that a round is
// the same on every machine.
int32_t parentsPerSlice(int parts) {
    setWorkerThreads(1);
    return parentsPerRound(parts);
}

struct SliceCase {
    int parts;
    int32_t parents;  // generation of parents to expand, several slices long
};
void PrintTo(const SliceCase& c, std::ostream* out) { *out << c.parts << " parts, " << c.parents << " parents"; }

class BudgetSlices : public Iteration, public testing::WithParamInterface<SliceCase> {};

TEST_P(BudgetSlices, StopAfterTheReadingThatPassesTheBudget) {
    const SliceCase& c = GetParam();
    const int32_t perFrame = parentsPerSlice(c.parts);
    ASSERT_GT(c.parents, 2 * perFrame);
    buildFrom(recipeWithParts(c.parts, c.parents));
    growToTheEnd();
    ASSERT_EQ(bufferCapacity(1), c.parents);
    screenModel.itemTarget = INT32_MAX;
    iterationBudgetMs = -1;
    runIteration();
    EXPECT_EQ(screenModel.generationsStarted, screenModel.generationsDone + 1);
    EXPECT_EQ(drawCursor, 0);
    EXPECT_EQ(expandCursor, perFrame);
    EXPECT_EQ(selectBuffer(1).count, perFrame * c.parts);
    runIteration();
    EXPECT_EQ(expandCursor, 2 * perFrame);
    int frames = 2;
    while (screenModel.generationsDone < screenModel.generationsStarted) {
        runIteration();
        ++frames;
    }
    EXPECT_EQ(frames, (c.parents + perFrame - 1) / perFrame);
    EXPECT_EQ(selectBuffer(1).count, c.parents * c.parts);
    // The next generation starts only in the next frame.
    const int32_t started = screenModel.generationsStarted;
    runIteration();
    EXPECT_EQ(screenModel.generationsStarted, started + 1);
}

INSTANTIATE_TEST_SUITE_P(Parts, BudgetSlices,
                         testing::Values(SliceCase{2, 32768}, SliceCase{3, 19683}, SliceCase{4, 16384},
                                         SliceCase{5, 15625}),
                         [](const testing::TestParamInfo<SliceCase>& info) {
                             return "Parts" + std::to_string(info.param.parts);
                         });

TEST_F(Iteration, RestartedGenerationRunsOnAndDropsItsChildren) {
    const int32_t perFrame = parentsPerSlice(2);
    buildFrom(recipeWithParts(2, 32768));
    growToTheEnd();
    screenModel.itemTarget = 100000;
    iterationBudgetMs = -1;
    runIteration();  // generation of 65536 started, one slice of its 32768 parents expanded
    ASSERT_EQ(expandCursor, perFrame);
    ASSERT_EQ(bufferCapacity(1), 65536);
    // The iteration toggle places the first generation again without resetting the counters.
    buildScreen(0, false);
    std::vector<Item> first(selectBuffer(1).items, selectBuffer(1).items + 2);
    iterationBudgetMs = 1e12;
    runIteration();
    EXPECT_EQ(screenModel.generationsDone, screenModel.generationsStarted);
    EXPECT_EQ(expandCursor, 32768);
    EXPECT_EQ(selectBuffer(1).count, 2);
    EXPECT_EQ(bufferCapacity(1), 2);
    EXPECT_EQ(0, std::memcmp(first.data(), selectBuffer(1).items, 2 * sizeof(Item)));
    // And regrows from the first generation.
    runIteration();
    EXPECT_EQ(bufferCapacity(1), 4);
    EXPECT_EQ(selectBuffer(1).count, 4);
}

// The parent array, which nothing reads once its children are placed, is let go before the
// next array is asked for; when that is refused, the newest generation, the counters and the
// cursors stay exactly as they were, the status line says so once, and the growth waits for a
// new build instead of asking again every frame.
TEST_F(Iteration, GenerationWhoseMemoryCannotBeHadIsRefusedOnceAndChangesNothing) {
    buildFrom(recipeWithParts(5, 20000));
    iterationBudgetMs = 1e12;
    runIteration();
    runIteration();  // generations of 5, 25 and 125 items
    ASSERT_EQ(bufferCapacity(1), 125);
    EXPECT_FALSE(growthStopped());
    itemArrayLimitBytes = 125 * static_cast<int64_t>(sizeof(Item));
    drawCursor = 77;
    message.clear();
    const ItemBuffer newestBefore = selectBuffer(1);
    const int32_t started = screenModel.generationsStarted;
    const int32_t cursor = expandCursor;
    const int32_t active = activeBuffer;

    runIteration();
    EXPECT_EQ(0, std::memcmp(&newestBefore, &selectBuffer(1), sizeof(ItemBuffer)));
    EXPECT_EQ(selectBuffer(0).items, nullptr);  // the stale parent went first
    EXPECT_EQ(bufferCapacity(0), 0);
    EXPECT_EQ(screenModel.generationsStarted, started);
    EXPECT_EQ(screenModel.generationsDone, started);
    EXPECT_EQ(expandCursor, cursor);
    EXPECT_EQ(activeBuffer, active);
    EXPECT_EQ(drawCursor, 77);
    EXPECT_EQ(message, "Not enough memory for the next generation");
    EXPECT_TRUE(growthStopped());

    // Not asked for again, even with the memory back: no new message, nothing started.
    itemArrayLimitBytes = INT64_MAX;
    message.clear();
    for (int frame = 0; frame < 3; ++frame) runIteration();
    EXPECT_EQ(message, "");
    EXPECT_EQ(screenModel.generationsStarted, started);
    EXPECT_EQ(0, std::memcmp(&newestBefore, &selectBuffer(1), sizeof(ItemBuffer)));

    // A new build grows again.
    buildFrom(recipeWithParts(5, 20000));
    EXPECT_FALSE(growthStopped());
    EXPECT_EQ(growToTheEnd().back(), 78125);
}

// Without memory even for the first generation, the screen has no items and does not grow.
TEST_F(Iteration, FirstGenerationWithoutMemoryStopsTheGrowth) {
    itemArrayLimitBytes = 0;
    message.clear();
    buildFrom(recipeWithParts(3, 20000));
    EXPECT_EQ(selectBuffer(1).count, 0);
    EXPECT_TRUE(growthStopped());
    for (int frame = 0; frame < 3; ++frame) runIteration();
    EXPECT_EQ(screenModel.generationsStarted, 0);
    itemArrayLimitBytes = INT64_MAX;
}

struct FitCase {
    const char* name;
    float firstScale;      // scale of both first-generation items
    float partScaleFactor; // both parts' scale
    double savedPartScale;
    int autoFit;
    // expected partScale: 0 means 0.01 / maxScale, -1 means 0.01 / minScale, else the value
    double expected;
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class PartScaleFit : public Iteration, public testing::WithParamInterface<FitCase> {};

TEST_P(PartScaleFit, AtTheEndOfAGeneration) {
    const FitCase& c = GetParam();
    buildFrom(recipeWithParts(2, 4));
    SPRITE& m = screenModel;
    m.parts[0].scale = m.parts[1].scale = c.partScaleFactor;
    m.parts[1].scale = c.partScaleFactor * 0.5f;
    for (int i = 0; i < 2; ++i) itemAt(1, i).scale = c.firstScale;
    m.savedPartScale = c.savedPartScale;
    m.autoFit = c.autoFit;
    m.partScale = 7.0;
    iterationBudgetMs = 1e12;
    runIteration();
    ASSERT_EQ(m.generationsDone, 1);
    const ItemBuffer& b = selectBuffer(1);
    double expected = c.expected;
    if (expected == 0) expected = 0.01 / b.maxScale;
    if (expected == -1) expected = 0.01 / b.minScale;
    EXPECT_DOUBLE_EQ(m.partScale, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartScaleFit,
    testing::Values(FitCase{"all_tiny_largest_to_one_hundredth", 0.01f, 0.6f, 0, 1, 0},
                    FitCase{"all_large_smallest_to_one_hundredth", 2.0f, 0.6f, 0, 1, -1},
                    FitCase{"straddling_stays_one", 0.03f, 0.6f, 0, 1, 1.0},
                    FitCase{"saved_scale_wins", 0.01f, 0.6f, 0.3, 1, 0.3},
                    FitCase{"auto_fit_off_keeps_it", 0.01f, 0.6f, 0, 0, 7.0}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// TAB through the real headless engine.
class TabKey : public Iteration {
protected:
    void SetUp() override {
        Iteration::SetUp();
        startHeadlessEngine();
        platform::enableEvents(true);
    }
    void TearDown() override {
        platform::enableEvents(false);
        hgeHeadlessKey(KEY_TAB, false);
        Iteration::TearDown();
    }
    // One frame's iteration; returns the events it wrote.
    static std::string frame() {
        testing::internal::CaptureStdout();
        runIteration();
        hgeHeadlessEndFrame();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(TabKey, StartsAGenerationBeyondTheTargetTurningAutoFitOff) {
    ASSERT_NE(iterationEffect, 0u) << "the build's Sound.paq holds sound\\iter.mp3";
    buildFrom(recipeWithParts(3, 3));  // the first generation meets the target
    iterationBudgetMs = 1e12;
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(screenModel.generationsStarted, 0);

    orn::clock = 5;
    keyLockUntil = 4;
    screenModel.partScale = 3.0;
    hgeHeadlessKey(KEY_TAB, true);
    std::string events = frame();
    EXPECT_EQ(screenModel.generationsStarted, 1);
    EXPECT_EQ(screenModel.generationsDone, 1);
    EXPECT_EQ(bufferCapacity(1), 9);
    EXPECT_EQ(screenModel.autoFit, 0);
    EXPECT_EQ(keyLockUntil, 5 + keyDelay);
    EXPECT_NE(events.find("\"event\":\"sound\""), std::string::npos) << events;
    EXPECT_NE(events.find("\"volume\":50"), std::string::npos) << events;
    // Auto-fit off: the part-scale fit was skipped.
    EXPECT_EQ(screenModel.partScale, 3.0);

    // Still held, but the lock-out runs: nothing starts.
    frame();
    EXPECT_EQ(screenModel.generationsStarted, 1);
}

TEST_F(TabKey, DoesNothingWhileRunningLockedOutOrWithTheGalleryOpen) {
    const int32_t perFrame = parentsPerSlice(2);
    buildFrom(recipeWithParts(2, 32768));
    iterationBudgetMs = 1e12;
    growToTheEnd();
    orn::clock = 10;
    hgeHeadlessKey(KEY_TAB, true);

    galleryFirst = 0;
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(screenModel.generationsStarted, 14);
    galleryFirst = -1;

    keyLockUntil = 10;  // not strictly below the clock
    frame();
    EXPECT_EQ(screenModel.generationsStarted, 14);

    keyLockUntil = 0;
    iterationBudgetMs = -1;
    frame();  // starts the generation of 65536, one slice of its parents expanded
    EXPECT_EQ(screenModel.generationsStarted, 15);
    EXPECT_EQ(expandCursor, perFrame);
    keyLockUntil = 0;
    frame();  // TAB while it runs: the generation only goes on
    EXPECT_EQ(screenModel.generationsStarted, 15);
    EXPECT_EQ(expandCursor, 2 * perFrame);
    EXPECT_EQ(bufferCapacity(1), 65536);
}

TEST_F(TabKey, AtTheLimitStartsNothingAndPlaysNothing) {
    buildFrom(recipeWithParts(5, 5));
    // A newest generation of 9765625 items: five times as many would pass the limit.
    ASSERT_TRUE(allocateBuffer(1, 9765625));
    orn::clock = 100;
    screenModel.autoFit = 1;
    hgeHeadlessKey(KEY_TAB, true);
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(screenModel.generationsStarted, 0);
    EXPECT_EQ(screenModel.autoFit, 1);
    EXPECT_EQ(keyLockUntil, 0);
}

}  // namespace
