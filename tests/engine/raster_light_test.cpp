// Light targets on tiny targets: light too faint for 8 bits adds up, additive piles count past
// white and roll off in the tone map with their tint, the automatic exposure lifts faint pictures
// and leaves well-lit ones alone, the light setting acts without repainting, and every kernel
// set accumulates the same floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine/raster.h"

namespace {

struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

// Channel c (0 red, 1 green, 2 blue) of a premultiplied RGBA word, and of an ARGB tint.
int channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255u); }
int tintChannel(uint32_t argb, int c) { return static_cast<int>((argb >> (16 - 8 * c)) & 255u); }

class RasterLight : public ::testing::Test {
protected:
    DrawState draw;

    void SetUp() override { rasterInit(draw); }

    // A light target of w x h, cleared, with its scene open.
    HTARGET lightTarget(int w, int h) {
        HTARGET t = rasterCreateTarget(draw, w, h);
        EXPECT_TRUE(rasterSetLight(draw, t, true));
        EXPECT_TRUE(rasterBeginScene(draw, t));
        rasterClear(draw, 0);
        return t;
    }

    const float* lightOf(HTARGET t) { return rasterSurface(draw, t)->light.data(); }

    // The tone-mapped 8-bit picture.
    std::vector<uint32_t> toned(HTARGET t) {
        RasterTexture* s = rasterSurface(draw, t);
        rasterToneLight(*s);
        return std::vector<uint32_t>(s->level(0), s->level(0) + static_cast<size_t>(s->width) * s->height);
    }

    static Quad square(float cx, float cy, float side, float angle, HTEXTURE tex, uint32_t tint, int blend) {
        Quad q{};
        float c = std::cos(angle), s = std::sin(angle), h = side * 0.5f;
        float ax[4] = {-h, h, h, -h}, ay[4] = {-h, -h, h, h};
        float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
            q.v[i] = QuadVertex{cx + ax[i] * c - ay[i] * s, cy + ax[i] * s + ay[i] * c, 0.5f, tint, us[i], vs[i]};
        q.texture = tex;
        q.blend = blend;
        return q;
    }
};

// A thousand sprites each lighting a thousandth of a pixel light a whole pixel between them, in
// every channel of their tint, whichever path draws them (splats, and at a scale of the scene
// the small-quad and general paths); in 8 bits each rounded to nothing.
TEST_F(RasterLight, SubPixelSpritesAddUpToWhatTheyCover) {
    struct Case {
        const char* name;
        float side;       // pixels
        int count;        // sprites, together covering one pixel
        uint32_t tint;
    };
    const Case cases[] = {
        {"splats, white", 0.0316228f, 1000, 0xFFFFFFFF},
        {"splats, tinted", 0.0316228f, 1000, 0xFF804020},
        {"a hundredth of a pixel", 0.1f, 100, 0xFFFFFFFF},
        {"quarter-pixel sprites", 0.5f, 4, 0xFFC0A080},
    };
    for (const Case& c : cases) {
        HTARGET t = lightTarget(16, 16);
        Lcg rng{7};
        const float area = c.side * c.side;
        for (int i = 0; i < c.count; ++i) {
            rasterDrawQuad(draw, square(6 + 4 * rng.unit(), 6 + 4 * rng.unit(), c.side, 6.28f * rng.unit(), 0, c.tint,
                                        BLEND_ADD));
        }
        rasterEndScene(draw);
        const float* light = lightOf(t);
        for (int ch = 0; ch < 3; ++ch) {
            double sum = 0;
            for (int i = 0; i < 16 * 16; ++i) sum += light[4 * i + ch];
            const double want = tintChannel(c.tint, ch) * area * c.count;
            EXPECT_NEAR(sum, want, want * 0.01 + 0.01) << c.name << ", channel " << ch;
        }
        // The 8-bit target the program painted into before loses them all.
        if (c.side < 0.05f) {
            HTARGET bits = rasterCreateTarget(draw, 16, 16);
            rasterBeginScene(draw, bits);
            rasterClear(draw, 0);
            rasterDrawQuad(draw, square(8, 8, c.side, 0.3f, 0, c.tint, BLEND_ADD));
            rasterEndScene(draw);
            RasterTexture* s = rasterSurface(draw, bits);
            EXPECT_TRUE(std::all_of(s->level(0), s->level(0) + 256, [](uint32_t p) { return (p & 0xFFFFFFu) == 0; }))
                << c.name;
        }
    }
}

// Additive piles keep counting past white: ten full white quads on one pixel are ten whites.
// The tone map then rolls them off below the top, brighter piles brighter, none flat.
TEST_F(RasterLight, AdditivePilesCountPastWhiteAndRollOff) {
    HTARGET t = lightTarget(8, 1);
    const int piles[] = {1, 2, 4, 8};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < piles[k]; ++i) rasterDrawQuad(draw, square(k + 0.5f, 0.5f, 1.0f, 0, 0, 0xFFFFFFFF, BLEND_ADD));
    }
    rasterEndScene(draw);
    const float* light = lightOf(t);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(light[4 * k], 255.0f * piles[k]) << piles[k] << " whites";
    // At the exposure of a well-lit picture (1): straight below the knee, a shoulder above it.
    const float levels[] = {100, 200, 255, 300, 400, 600, 2000};
    int previous = -1;
    for (float level : levels) {
        const float rgba[4] = {level, level, level, 255};
        const int shown = channel(rasterTonePixel(rgba, ToneExposure{}), 0);
        if (level <= 200) {
            EXPECT_EQ(shown, static_cast<int>(level)) << level;
        }
        EXPECT_LE(shown, 255) << level;
        if (level < 600) {
            EXPECT_GT(shown, previous) << "a brighter pile shows brighter: " << level;
        }
        EXPECT_GE(shown, previous) << level;
        previous = shown;
    }
    const float white[4] = {255, 255, 255, 255};
    EXPECT_GE(channel(rasterTonePixel(white, ToneExposure{}), 0), 240) << "white keeps close to white";
}

// Highlights keep their tint: a tinted pile past white shows its hue (the three channels scaled
// alike, then moved towards grey only as far as the top needs), not flat white; below the knee
// the channels keep their ratios.
TEST_F(RasterLight, ToneMapKeepsTheHue) {
    const float tint[3] = {192, 128, 64};
    for (float depth : {0.5f, 1.0f, 3.0f, 30.0f, 3000.0f}) {
        const float rgba[4] = {tint[0] * depth, tint[1] * depth, tint[2] * depth, 255};
        const uint32_t p = rasterTonePixel(rgba, ToneExposure{});
        const int r = channel(p, 0), g = channel(p, 1), b = channel(p, 2);
        EXPECT_GT(r, g) << depth;
        EXPECT_GT(g, b) << depth;
        EXPECT_LT(b, r * 0.9) << "not flat white at " << depth;
        if (depth <= 1.0f) {
            EXPECT_NEAR(r, tint[0] * depth, 1) << depth;
            EXPECT_NEAR(g, tint[1] * depth, 1) << depth;
            EXPECT_NEAR(b, tint[2] * depth, 1) << depth;
        }
    }
}

// Fill a light target's pixels with a luminance pattern: the share `lit` of them at `level`
// times the colour, the rest black.
void fillLight(std::vector<float>& light, size_t pixels, double lit, float level, const float colour[3]) {
    light.assign(4 * pixels, 0.0f);
    const size_t count = static_cast<size_t>(pixels * lit);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (i * 7919) % pixels;
        for (int c = 0; c < 3; ++c) light[4 * at + c] = level * colour[c];
        light[4 * at + 3] = 255;
    }
}

// Automatic exposure from the picture's brightest pixels: faint and deep pictures are lifted
// into view, dense ones brought down below the top, well-lit ones left as they are; the light
// setting moves it in half stops.
TEST_F(RasterLight, AutomaticExposureFromTheBrightestPixels) {
    const size_t pixels = 100 * 100;
    const float grey[3] = {1, 1, 1};
    struct Case {
        const char* name;
        double lit;
        float level;
        int lowest, highest;  // the lit pixels' toned level
    };
    const Case cases[] = {
        {"faint haze", 0.5, 3.0f, 205, 225},
        {"deep, a millionth of white", 0.5, 0.000255f, 205, 225},
        {"a thin curve on black", 0.004, 20.0f, 205, 225},
        {"well lit", 0.5, 200.0f, 199, 201},
        {"well lit to the top", 0.5, 250.0f, 247, 250},
        {"dense pile", 0.3, 20000.0f, 240, 252},
    };
    std::vector<float> light;
    for (const Case& c : cases) {
        fillLight(light, pixels, c.lit, c.level, grey);
        const ToneExposure tone = rasterToneExposure(light.data(), pixels, 0);
        EXPECT_NEAR(tone.reference, c.level, c.level * 0.1) << c.name;
        const int shown = channel(rasterTonePixel(&light[4 * 0], tone), 0);
        EXPECT_GE(shown, c.lowest) << c.name;
        EXPECT_LE(shown, c.highest) << c.name;
    }
    // The darker parts of a picture whose exposure moved far are lifted towards the square
    // root of their brightness; those of a well-lit picture keep a tenth a tenth.
    for (float level : {3.0f, 200.0f}) {
        fillLight(light, pixels, 0.5, level, grey);
        const ToneExposure tone = rasterToneExposure(light.data(), pixels, 0);
        const float tenth[4] = {level * 0.1f, level * 0.1f, level * 0.1f, 255};
        const int shown = channel(rasterTonePixel(tenth, tone), 0);
        if (level == 200.0f) {
            EXPECT_EQ(tone.lift, 0.0f);
            EXPECT_EQ(shown, 20);
        } else {
            EXPECT_GT(tone.lift, 0.5f);
            EXPECT_GT(shown, 215 * 0.2) << "lifted, where a tenth would be 21";
            EXPECT_LT(shown, 215 * 0.316) << "short of the square root";
        }
    }
    // Half stops: +2 is twice the light, -2 half of it, odd steps sqrt(2) between.
    fillLight(light, pixels, 0.5, 3.0f, grey);
    const float automatic = rasterToneExposure(light.data(), pixels, 0).exposure;
    EXPECT_FLOAT_EQ(rasterToneExposure(light.data(), pixels, 2).exposure, automatic * 2);
    EXPECT_FLOAT_EQ(rasterToneExposure(light.data(), pixels, -2).exposure, automatic * 0.5f);
    EXPECT_NEAR(rasterToneExposure(light.data(), pixels, 1).exposure, automatic * std::sqrt(2.0f), automatic * 1e-6);
    EXPECT_NEAR(rasterToneExposure(light.data(), pixels, -1).exposure, automatic / std::sqrt(2.0f), automatic * 1e-6);
    EXPECT_FLOAT_EQ(rasterToneExposure(light.data(), pixels, 8).exposure, automatic * 16);
    EXPECT_FLOAT_EQ(rasterToneExposure(light.data(), pixels, 99).exposure, automatic * 16) << "clamped to 8";
}

// The light setting changes the picture at its next use without anything drawn again, and the
// target counts as changed for the screen; back at 0 the bytes are the automatic ones again.
TEST_F(RasterLight, LightStepActsWithoutRepainting) {
    HTARGET t = lightTarget(8, 8);
    for (int i = 0; i < 8; ++i) rasterDrawQuad(draw, square(i + 0.5f, 3.5f, 1.0f, 0, 0, 0xFF202020, BLEND_ADD));
    rasterEndScene(draw);
    const std::vector<uint32_t> automatic = toned(t);
    const uint64_t version = rasterSurface(draw, t)->version;
    rasterSetLightStep(draw, t, -4);
    EXPECT_GT(rasterSurface(draw, t)->version, version);
    const std::vector<uint32_t> darker = toned(t);
    // Two stops darker: at most half as bright (the density response softens the quarter).
    EXPECT_LE(channel(darker[3 * 8], 0), channel(automatic[3 * 8], 0) / 2);
    EXPECT_GT(channel(darker[3 * 8], 0), channel(automatic[3 * 8], 0) / 4);
    rasterSetLightStep(draw, t, 0);
    EXPECT_EQ(toned(t), automatic);
}

// A picture painted at another size is seen with the tone the first one is shown with, its
// light step included: its texels are its own light through that tone, not through an exposure
// of its own; a null source gives it its automatic exposure back.
TEST_F(RasterLight, CopiedToneLightsAnotherTargetAsTheFirstIsShown) {
    const struct {
        const char* name;
        int step;        // the first picture's light step
        uint32_t tint;   // its squares' light; the second picture's are brighter
    } cases[] = {
        {"automatic faint", 0, 0xFF101010},
        {"brighter well lit", 3, 0xFF909090},
        {"darker", -2, 0xFF404040},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HTARGET first = lightTarget(8, 8);
        for (int i = 0; i < 8; ++i) rasterDrawQuad(draw, square(i + 0.5f, 3.5f, 1.0f, 0, 0, c.tint, BLEND_ADD));
        rasterEndScene(draw);
        rasterSetLightStep(draw, first, c.step);
        const HTARGET second = lightTarget(16, 16);
        for (int i = 0; i < 16; ++i) {
            rasterDrawQuad(draw, square(i + 0.5f, 7.5f, 1.0f, 0, 0, c.tint, BLEND_ADD));
            rasterDrawQuad(draw, square(i + 0.5f, 7.5f, 1.0f, 0, 0, 0xFF202020, BLEND_ADD));
        }
        rasterEndScene(draw);
        const std::vector<uint32_t> own = toned(second);

        RasterTexture* to = rasterSurface(draw, second);
        rasterCopyTone(rasterSurface(draw, first), *to);
        const ToneExposure shown = rasterSurface(draw, first)->tone;
        const std::vector<uint32_t> copied = toned(second);
        for (size_t i = 0; i < copied.size(); ++i) {
            ASSERT_EQ(copied[i], rasterTonePixel(lightOf(second) + 4 * i, shown)) << "pixel " << i;
        }
        EXPECT_NE(copied, own) << "the second picture's own exposure is another";
        // Its own light step no longer moves it: the copied tone has the first one's.
        rasterSetLightStep(draw, second, 5);
        EXPECT_EQ(toned(second), copied);
        rasterSetLightStep(draw, second, 0);

        rasterCopyTone(nullptr, *to);
        EXPECT_EQ(toned(second), own);
    }
}

// Every kernel set adds the same floats into a light target, and the same picture comes out of
// the tone map; the picture mixes splats, small and large quads, both blends, corner tints.
TEST_F(RasterLight, KernelsForEveryProcessorAccumulateTheSameLight) {
    std::vector<uint8_t> rgba;
    Lcg texels{12345};
    for (int i = 0; i < 64 * 64; ++i) {
        for (int c = 0; c < 3; ++c) rgba.push_back(static_cast<uint8_t>(texels.next()));
        rgba.push_back(static_cast<uint8_t>(texels.next() | 0x20));
    }
    const HTEXTURE grain = rasterTextureFromRgba(draw, 64, 64, rgba.data(), true);
    std::vector<Quad> picture;
    Lcg rng{31};
    for (int i = 0; i < 3000; ++i) {
        uint32_t tint = (rng.next() & 0xFF000000u) | (rng.next() & 0xFFFFFFu);
        float side = i % 10 == 0 ? 8 + 32 * rng.unit() : 0.02f + 7 * rng.unit();
        Quad q = square(-4 + 72 * rng.unit(), -4 + 72 * rng.unit(), side, 6.3f * rng.unit(), i % 3 ? grain : 0, tint,
                        i % 2 ? BLEND_ADD : BLEND_ALPHA);
        if (i % 7 == 0) q.v[2].colour = 0xFF00FF00;
        picture.push_back(q);
    }
    const RasterKernels sets[] = {RasterKernels::portable, RasterKernels::sse2, RasterKernels::avx2};
    std::vector<float> reference;
    std::vector<uint32_t> referenceToned;
    for (RasterKernels kernels : sets) {
        if (!rasterUseKernels(kernels)) continue;
        HTARGET t = lightTarget(64, 64);
        rasterSetClipping(draw, 3, 5, 57, 50);
        for (size_t i = 0; i < picture.size(); ++i) {
            if (i == picture.size() / 2) rasterSetTransform(draw, 32, 32, 1.5f, -0.75f, 0.3f, 0.9f, 1.1f);
            rasterDrawQuad(draw, picture[i]);
        }
        rasterSetTransform(draw, 0, 0, 0, 0, 0, 1, 1);
        rasterDrawLine(draw, 0, 0, 63, 40, 0xC0FFFFFF);
        rasterEndScene(draw);
        const float* light = lightOf(t);
        std::vector<float> got(light, light + 64 * 64 * 4);
        if (reference.empty()) {
            reference = got;
            referenceToned = toned(t);
            size_t lit = 0;
            for (size_t i = 0; i < got.size(); i += 4) lit += got[i] + got[i + 1] + got[i + 2] > 0;
            EXPECT_GT(lit, got.size() / 8) << "of " << got.size() / 4;
        } else {
            EXPECT_EQ(std::memcmp(got.data(), reference.data(), got.size() * sizeof(float)), 0)
                << rasterKernelsName(kernels) << " accumulates other light than the portable kernels";
            EXPECT_EQ(toned(t), referenceToned) << rasterKernelsName(kernels);
        }
    }
    rasterUseKernels(rasterBestKernels());
}

}  // namespace
