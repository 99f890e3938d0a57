// Frames that repeat the screen are left undrawn, and no frame that changes it is: the engine
// checks every skipped frame by drawing it anyway, and each case below also sees its change
// come and go on the screen (a message expiring, the info text, a drag, gallery cells).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/headless.h"
#include "saved_support.h"

namespace {

using namespace orn;

class StillFramesTest : public savedtest::SavedScreensTest {
protected:
    // FNV-1a of the screen surface.
    static uint64_t screenHash() {
        int width = 0, height = 0;
        const uint8_t* pixels = drawScreenPixels(engine->impl->draw, &width, &height);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; pixels && i < static_cast<size_t>(width) * height * 4; ++i) {
            hash = (hash ^ pixels[i]) * 1099511628211ull;
        }
        return hash;
    }

    // Runs frames until no timed text shows and twenty in a row were left undrawn; the screen's
    // hash then.
    uint64_t settle() {
        int still = 0;
        for (int i = 0; i < 4000 && still < 20; ++i) {
            const long before = hgeScreenStats().skipped;
            frame();
            const bool textsOver = messageUntil <= orn::clock && infoUntil <= orn::clock;
            still = textsOver && hgeScreenStats().skipped > before ? still + 1 : 0;
        }
        EXPECT_EQ(still, 20) << "the picture never went still";
        return screenHash();
    }

    void startStill() {
        start(savedtest::recipeLines(5));
        hgeVerifyScreenSkips(true);
    }

    void TearDown() override {
        EXPECT_EQ(hgeScreenStats().wrongSkips, 0) << "a frame that changed the screen was skipped";
        SavedScreensTest::TearDown();
    }
};

TEST_F(StillFramesTest, StillPictureIsNeitherComposedNorShown) {
    startStill();
    const uint64_t still = settle();
    const HgeScreenStats before = hgeScreenStats();
    drawTakeScreenChanged(engine->impl->draw);
    frames(100);
    const HgeScreenStats after = hgeScreenStats();
    EXPECT_EQ(after.composed, before.composed);
    EXPECT_EQ(after.skipped, before.skipped + 100);
    EXPECT_FALSE(drawTakeScreenChanged(engine->impl->draw)) << "a still frame would be shown again";
    EXPECT_EQ(screenHash(), still);
}

// A text that appears for a while: it shows in the next frame and is gone again, leaving the
// still picture, in the frame after it runs out.
TEST_F(StillFramesTest, TimedTextsShowAndRunOut) {
    struct Case {
        const char* name;
        void (*show)(StillFramesTest&);
        double* until;
    };
    const Case cases[] = {
        {"message", [](StillFramesTest&) { showMessage("A message that runs out"); }, &messageUntil},
        {"info text", [](StillFramesTest& t) { t.press(KEY_I); }, &infoUntil},
    };
    startStill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t still = settle();
        c.show(*this);
        if (screenHash() == still) frame();
        EXPECT_NE(screenHash(), still) << "the text never showed";
        int guard = 0;
        while (*c.until > orn::clock && guard++ < 1000) frame();
        frame();
        EXPECT_EQ(screenHash(), still) << "the text stayed after running out";
    }
}

// While the right button drags the picture, every frame whose pointer moved shows it moved.
TEST_F(StillFramesTest, DragMovesThePictureEveryFrame) {
    startStill();
    settle();
    hgeHeadlessMouse(400, 400);
    frame();
    hgeHeadlessKey(KEY_RBUTTON, true);
    frame();
    uint64_t previous = screenHash();
    for (int step = 1; step <= 10; ++step) {
        hgeHeadlessMouse(400.0f + 7.0f * step, 400.0f + 3.0f * step);
        frame();
        const uint64_t now = screenHash();
        EXPECT_NE(now, previous) << "step " << step << " did not move the picture";
        previous = now;
    }
    frames(3);
    EXPECT_EQ(screenHash(), previous) << "a held, unmoved drag changed the screen";
    hgeHeadlessKey(KEY_RBUTTON, false);
    settle();
}

// Opening the gallery fills its cells one by one, each showing as it arrives.
TEST_F(StillFramesTest, GalleryCellsShowAsTheyArrive) {
    startStill();
    const uint64_t still = settle();
    press(KEY_PGDN);
    std::set<uint64_t> seen = {screenHash()};
    for (int i = 0; i < 6000 && galleryLoaded < galleryCells; ++i) {
        frame();
        seen.insert(screenHash());
    }
    ASSERT_EQ(galleryLoaded, galleryCells);
    // Five saved screens: five cells, each a new picture on the page.
    EXPECT_GE(seen.size(), 5u);
    const uint64_t page = settle();
    EXPECT_NE(page, still);
}

}  // namespace
