// A gallery cell shows its saved screen as the screen itself finishes it: the same line saved
// three times gives three equal thumbnails, whatever cell each lands in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/config.h"
#include "interaction/browse.h"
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

}  // namespace
