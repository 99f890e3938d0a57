// Screen scenes that repeat the one on the screen are left undrawn, and only those: the same
// calls over unchanged textures, with a clear among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine_internal.h"
#include "platform/engine/headless.h"
#include "platform/engine/hge.h"

namespace {

constexpr int side = 8;

Quad quadOf(HTEXTURE texture, uint32_t colour) {
    Quad q = {};
    const float xs[4] = {0, side, side, 0}, ys[4] = {0, 0, side, side};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) q.v[i] = {xs[i], ys[i], 0.5f, colour, us[i], vs[i]};
    q.texture = texture;
    q.blend = BLEND_ALPHA;
    return q;
}

struct Fixture {
    HGE* hge = nullptr;
    HTARGET sampled = 0, other = 0;
    uint32_t tint = 0xFFFFFFFF;
    bool clears = true;

    Fixture() {
        hgeUseHeadless(true);
        hge = hgeCreate(HGE_VERSION);
        hge->setNumber(HGE_SCREENWIDTH, side);
        hge->setNumber(HGE_SCREENHEIGHT, side);
        hge->setFlag(HGE_USESOUND, false);
        if (!hge->initiate()) return;
        sampled = hge->createTarget(side, side, false);
        other = hge->createTarget(side, side, false);
        paintTarget(sampled, 0xFF204080);
    }
    ~Fixture() {
        hge->shutdown();
        hge->release();
        hgeUseHeadless(false);
    }
    void paintTarget(HTARGET target, uint32_t colour) {
        hge->beginScene(target);
        hge->clear(colour);
        hge->endScene();
    }
    // The program's kind of screen scene: clear, clip, the target's picture, a tinted quad.
    void screenScene() {
        hge->beginScene(0);
        if (clears) hge->clear(0);
        hge->setClipping(0, 0, side, side);
        Quad picture = quadOf(hge->targetTexture(sampled), 0xFFFFFFFF);
        hge->drawQuad(&picture);
        Quad text = quadOf(0, tint & 0x80FFFFFF);
        hge->drawQuad(&text);
        hge->endScene();
    }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> change;  // between two identical frames
    bool composed;                         // the second frame is drawn
};

TEST(ScreenRecord, RepeatsAreSkippedAndChangesDrawn) {
    const std::vector<Case> cases = {
        {"nothing changed", [](Fixture&) {}, false},
        {"another tint", [](Fixture& f) { f.tint = 0xFF00FF00; }, true},
        {"sampled target drawn into", [](Fixture& f) { f.paintTarget(f.sampled, 0xFF804020); }, true},
        {"sampled target cleared to the same colour", [](Fixture& f) { f.paintTarget(f.sampled, 0xFF204080); }, true},
        {"other target drawn into", [](Fixture& f) { f.paintTarget(f.other, 0xFFFFFFFF); }, false},
        {"a target made", [](Fixture& f) { f.hge->createTarget(4, 4, false); }, true},
        {"no clear in the scene", [](Fixture& f) { f.clears = false; }, true},
        {"screen made anew", [](Fixture& f) { drawSetScreen(f.hge->impl->draw, side, side); }, true},
        {"composition changed (the light)", [](Fixture&) { hgeRecomposeScreen(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.screenScene();
        drawTakeScreenChanged(f.hge->impl->draw);
        const HgeScreenStats before = hgeScreenStats();
        c.change(f);
        f.screenScene();
        const HgeScreenStats after = hgeScreenStats();
        EXPECT_EQ(after.composed - before.composed, c.composed ? 1 : 0);
        EXPECT_EQ(after.skipped - before.skipped, c.composed ? 0 : 1);
        EXPECT_EQ(drawTakeScreenChanged(f.hge->impl->draw), c.composed);
    }
}

// A skipped frame leaves exactly the pixels the scene draws; a scene left open at the end of a
// frame is drawn by the loop.
TEST(ScreenRecord, SkippedFramesKeepThePicture) {
    Fixture f;
    hgeVerifyScreenSkips(true);
    for (int i = 0; i < 3; ++i) f.screenScene();
    EXPECT_EQ(hgeScreenStats().skipped, 2);
    EXPECT_EQ(hgeScreenStats().wrongSkips, 0);
    int w = 0, h = 0;
    const uint8_t* pixels = drawScreenPixels(f.hge->impl->draw, &w, &h);
    ASSERT_NE(pixels, nullptr);
    // The target's colour under a half-transparent white quad, within one step of rounding.
    EXPECT_NEAR(pixels[0], 0x20 / 2 + 0x80, 2);
    EXPECT_NEAR(pixels[2], 0x80 / 2 + 0x80, 2);

    f.hge->beginScene(0);
    f.hge->clear(0xFFFF0000);
    drawFinishFrame(f.hge->impl->draw);
    pixels = drawScreenPixels(f.hge->impl->draw, &w, &h);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
}

}  // namespace
