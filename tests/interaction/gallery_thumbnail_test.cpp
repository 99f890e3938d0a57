// A gallery cell shows its saved screen as the screen itself finishes it: the same line saved
// three times gives three equal thumbnails, whatever cell each lands in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/variations.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "render/render.h"
#include "platform/engine/engine_internal.h"
#include "saved_support.h"

namespace {

using namespace orn;

class GalleryThumbnailTest : public savedtest::SavedScreensTest {};

// The pixels of cell c of the page on the screen, less a square in the middle where the cell's
// own number is drawn.
std::vector<uint8_t> cellPixels(int c) {
    int width = 0, height = 0;
    const uint8_t* pixels = drawScreenPixels(engine->impl->draw, &width, &height);
    const int side = width / 4, x0 = side * (c % 4), y0 = side * (c / 4);
    std::vector<uint8_t> cell;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool middle = x > side / 3 && x < 2 * side / 3 && y > side / 3 && y < 2 * side / 3;
            if (middle) continue;
            const uint8_t* p = pixels + (static_cast<size_t>(y0 + y) * width + (x0 + x)) * 4;
            cell.insert(cell.end(), p, p + 3);
        }
    }
    return cell;
}

TEST_F(GalleryThumbnailTest, TheSameLineGivesTheSameThumbnailInEveryCell) {
    // A screen that grows through several generations and paints large sprites early on.
    const std::string line = "665214984,163835205,153527124,124267521,32768,4.038970";
    start(std::vector<std::string>{line, line, line});
    press(KEY_PGDN);
    buildPage();
    frame();
    const std::vector<uint8_t> first = cellPixels(0);
    size_t lit = 0;
    for (uint8_t v : first) lit += v > 8;
    EXPECT_GT(lit, 100u) << "the first thumbnail is empty";
    for (int c = 1; c < 3; ++c) {
        const std::vector<uint8_t> other = cellPixels(c);
        ASSERT_EQ(other.size(), first.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i) differing += first[i] != other[i];
        EXPECT_EQ(differing, 0u) << "cell " << c << " differs from cell 0";
    }
}

// Pixels of a rectangle of the screen (fractions of a cell of cell c) that match a test.
template <class Test>
size_t countIn(int c, float fx0, float fy0, float fx1, float fy1, Test test) {
    int width = 0, height = 0;
    const uint8_t* pixels = drawScreenPixels(engine->impl->draw, &width, &height);
    const int side = width / 4, x0 = side * (c % 4), y0 = side * (c / 4);
    size_t n = 0;
    for (int y = y0 + static_cast<int>(fy0 * side); y < y0 + static_cast<int>(fy1 * side); ++y) {
        for (int x = x0 + static_cast<int>(fx0 * side); x < x0 + static_cast<int>(fx1 * side); ++x) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            n += test(p[0], p[1], p[2]);
        }
    }
    return n;
}

// The number's colour (orange), and the grey of a progress bar's track.
bool numberColour(int r, int g, int b) { return r > 200 && g > 100 && b < 80; }
bool trackColour(int r, int g, int b) { return r == 0x40 && g == 0x40 && b == 0x40; }

TEST_F(GalleryThumbnailTest, EveryNumberAtOnceAndAProgressMarkWhileACellGrows) {
    // Screens of a million items: each cell takes many frames to grow and paint.
    const std::string deep = "158623343,196111643,809958156,557763891,1000000,0.640000";
    start(std::vector<std::string>{deep, deep, deep});
    press(KEY_PGDN);
    // Straight away, before any cell is complete: the three numbers, nothing in the fourth cell.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GT(countIn(c, 0.3f, 0.3f, 0.7f, 0.7f, numberColour), 10u);
    }
    EXPECT_EQ(countIn(3, 0.0f, 0.0f, 1.0f, 1.0f, numberColour), 0u);
    // While the first cell's screen grows: its progress bar, filling up.
    int frameCount = 0;
    while (frameCount < 2000 && !(galleryLoaded == 0 && drawCursor > 0 && drawCursor < screenModel.itemTarget)) {
        frame();
        ++frameCount;
    }
    ASSERT_EQ(galleryLoaded, 0);
    frame();
    const size_t trackBefore = countIn(0, 0.0f, 0.9f, 1.0f, 1.0f, trackColour);
    EXPECT_GT(trackBefore, 20u);
    EXPECT_GT(countIn(1, 0.3f, 0.3f, 0.7f, 0.7f, numberColour), 10u);
    while (frameCount < 4000 && galleryLoaded == 0) {
        frame();
        ++frameCount;
    }
    // The first cell complete: its picture and number, no bar; the second one's bar under way.
    EXPECT_EQ(countIn(0, 0.0f, 0.9f, 1.0f, 1.0f, trackColour), 0u);
    EXPECT_GT(countIn(0, 0.3f, 0.3f, 0.7f, 0.7f, numberColour), 10u);
}

// V on screens grown past the cells' cap: the cap falls inside a generation (a two-part screen
// grows 262144, then 524288 items), and each cell must still grow that generation whole and
// show it before the next one starts: no black cell, no bar left standing.
TEST_F(GalleryThumbnailTest, EveryVariationCellFinishesOnAScreenGrownPastTheCap) {
    const struct {
        const char* name;
        const char* line;
    } screens[] = {
        {"two parts, 524288 items", "511170004,428600007,154380003,11610005,524288,0.000000"},
        {"five parts, 1048576 items", "158623343,196111643,809958156,557763891,1048576,0.640000"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        start(std::vector<std::string>{screen.line});
        press(KEY_UP);
        const auto grown = [] {
            return selectBuffer(1).count >= screenModel.itemTarget && drawCursor >= selectBuffer(1).count;
        };
        for (int i = 0; i < 6000 && !grown(); ++i) frame();
        ASSERT_GT(bufferCapacity(1), variationItemCap);
        press(KEY_V);
        ASSERT_TRUE(variationsShown());
        int frameCount = 0;
        while (frameCount < 20000 && galleryLoaded < galleryCells) {
            // The cell on display as this frame ends: every item of its last generation there
            // and painted.
            const int32_t cell = galleryLoaded;
            const ItemBuffer& newest = selectBuffer(1);
            const bool whole = newest.count == newest.capacity && newest.capacity >= screenModel.itemTarget &&
                               drawCursor >= newest.count;
            frame();
            ++frameCount;
            if (cell >= 0 && galleryLoaded != cell) EXPECT_TRUE(whole) << "cell " << cell << " left unfinished";
        }
        ASSERT_EQ(galleryLoaded, galleryCells);
        frame();
        for (int c = 0; c < galleryCells; ++c) {
            SCOPED_TRACE(c);
            EXPECT_GT(countIn(c, 0.0f, 0.0f, 1.0f, 1.0f, [](int r, int g, int b) { return r + g + b > 60; }), 1000u);
            EXPECT_EQ(countIn(c, 0.0f, 0.9f, 1.0f, 1.0f, trackColour), 0u);
        }
        press(KEY_ESCAPE);
    }
}

}  // namespace
