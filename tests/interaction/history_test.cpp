// The history's own bookkeeping, without the program around it: the last 256 screens kept, and
// the line and view a screen is kept with, by how far it has grown.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "interaction/history.h"
#include "model/items.h"
#include "model/screen.h"

namespace orn {
namespace {

TEST(HistoryRing, KeepsTheLast256Screens) {
    screenRecipe = ScreenRecipe{0, 7, 11, 13, 200, 1.0f};
    for (int seed = 0; seed < 300; ++seed) {
        screenRecipe.shapeSeed = seed;
        historyKeepShown();
    }
    ASSERT_EQ(history.count, historyLength);
    EXPECT_EQ(history.position, historyLength - 1);
    for (int i : {0, 1, 128, 255}) {
        const std::string& line = historyEntry(i).line;
        EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(300 - historyLength + i)) << i;
    }
}

struct KeptCase {
    const char* name;
    int32_t generationsStarted;  // one generation of 4 items is done
    int32_t autoFit;
    const char* line;  // item target and part scale as the line keeps them
    int32_t viewKept;
};
void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptScreen : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptScreen, LineAndViewByHowFarItGrew) {
    const KeptCase& c = GetParam();
    screenRecipe = ScreenRecipe{1, 2, 3, 4, 0, 0.0f};
    ASSERT_TRUE(allocateBuffer(1, 4));
    SPRITE& m = screenModel;
    m.partCount = 2;
    m.itemTarget = c.generationsStarted > 1 ? 20000 : 4;
    m.generationsDone = 1;
    m.generationsStarted = c.generationsStarted;
    m.partScale = 0.8125;
    m.savedPartScale = 0;
    m.autoFit = c.autoFit;
    m.viewZoom = 0.75;
    m.panX = -3;
    m.panY = 5;
    const HistoryEntry e = historyEntryOfShown();
    EXPECT_EQ(e.line, std::string("1,2,3,4,") + c.line);
    EXPECT_EQ(e.viewKept, c.viewKept);
    EXPECT_EQ(e.zoom, 0.75);
    EXPECT_EQ(e.panX, -3);
    EXPECT_EQ(e.panY, 5);
    EXPECT_EQ(e.partScale, 0.8125);
    EXPECT_EQ(e.autoFit, c.autoFit);
    releaseBuffer(1);
}

// A screen still growing with auto-fit on has not settled its part scale: the line keeps the
// built one (0: fit it as then) and the view is fitted anew; grown, or with auto-fit off, both
// are what is shown. The item target is where it will have grown to.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptScreen,
    ::testing::Values(KeptCase{"grown", 1, 1, "4,0.812500", 1},
                      KeptCase{"growing_fitting", 2, 1, "20000,0.000000", 0},
                      KeptCase{"growing_not_fitting", 2, 0, "20000,0.812500", 1}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// The line keeps the light the screen is shown in, as S writes it: a seventh field only when it
// is not automatic.
TEST(HistoryLight, TheLineKeepsTheLightShown) {
    const std::pair<int32_t, const char*> cases[] = {{0, "1,2,3,4,4,0.812500"},
                                                     {3, "1,2,3,4,4,0.812500,3"},
                                                     {-8, "1,2,3,4,4,0.812500,-8"}};
    screenRecipe = ScreenRecipe{1, 2, 3, 4, 0, 0.0f};
    ASSERT_TRUE(allocateBuffer(1, 4));
    SPRITE& m = screenModel;
    m.partCount = 2;
    m.itemTarget = 4;
    m.generationsDone = 1;
    m.generationsStarted = 1;
    m.partScale = 0.8125;
    m.autoFit = 1;
    for (const auto& [light, line] : cases) {
        m.lightStep = light;
        EXPECT_EQ(historyEntryOfShown().line, line);
    }
    releaseBuffer(1);
}

// A screen stepped back to regrows as its entry and is not written down again, but the light
// changed meanwhile is the person's and goes into the entry; its view stays as kept.
TEST(HistoryLight, ALightChangedWhileRegrowingIsKept) {
    history.count = 1;
    history.position = 0;
    history.shownRecorded = 1;
    history.regrowing = 1;
    history.entries[0].line = "1,2,3,4,20000,0.812500";
    history.entries[0].zoom = 0.5;
    history.entries[0].viewKept = 1;
    for (const auto& [light, line] : {std::pair<int32_t, const char*>{-2, "1,2,3,4,20000,0.812500,-2"},
                                      std::pair<int32_t, const char*>{0, "1,2,3,4,20000,0.812500"}}) {
        screenModel.lightStep = light;
        historyKeepShown();
        EXPECT_EQ(historyEntry(0).line, line);
        EXPECT_EQ(historyEntry(0).zoom, 0.5);
        EXPECT_EQ(history.count, 1);
        history.shownRecorded = 1;
        history.regrowing = 1;
    }
}

}  // namespace
}  // namespace orn
