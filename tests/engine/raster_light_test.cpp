// Light targets on tiny targets: light too faint for 8 bits adds up, additive piles count past
// white and roll off in the tone map with their tint, the automatic exposure lifts faint pictures
// and leaves well-lit ones alone, the light setting acts without repainting, and every kernel
// set accumulates the same floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/workers.h"
#include "support/lcg.h"

namespace {

using testsupport::Lcg;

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
        {"well lit to the top", 0.5, 250.0f, 244, 250},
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

// The screen's luma of a toned pixel, and the luma the brightest thousandth of a toned picture
// reaches.
int lumaOf(uint32_t p) { return (299 * channel(p, 0) + 587 * channel(p, 1) + 114 * channel(p, 2) + 500) / 1000; }
int lumaP999(const std::vector<uint32_t>& picture) {
    std::vector<int> lumas;
    for (uint32_t p : picture) lumas.push_back(lumaOf(p));
    std::sort(lumas.begin(), lumas.end());
    return lumas[lumas.size() - std::max<size_t>(lumas.size() / 1000, 1)];
}
std::vector<uint32_t> toneAll(const std::vector<float>& light) {
    const size_t pixels = light.size() / 4;
    const ToneExposure tone = rasterToneExposure(light.data(), pixels, 0);
    std::vector<uint32_t> out(pixels);
    for (size_t i = 0; i < pixels; ++i) out[i] = rasterTonePixel(&light[4 * i], tone);
    return out;
}

// A picture the 8-bit painting already showed well (highlights up to 240, nothing clipped but a
// few piles just past white, or a dim body under a bright few) keeps its levels: its exposure
// stays, its piles show near the top as they did. Lowering the whole picture for a few piles,
// or raising it for its dim body, moved such pictures by dozens of levels.
TEST_F(RasterLight, WellLitPicturesKeepTheirLevels) {
    struct Case {
        const char* name;
        float colour[3];
        double pileShare;   // of the pixels, piles (past white, or the bright few)
        float pileLevel;    // their light, of the colour's greatest channel
        int bodyTop;        // the rest spreads from 20 to this level
    };
    const Case cases[] = {
        {"grey, nothing past white", {1, 1, 1}, 0.0, 0, 240},
        {"grey, a hundredth a little past white", {1, 1, 1}, 0.01, 300, 240},
        {"grey, a thousandth far past white", {1, 1, 1}, 0.001, 2000, 240},
        {"orange, a fiftieth a little past white", {1, 0.6f, 0.2f}, 0.02, 320, 240},
        {"cyan, a few piles", {0.3f, 0.9f, 1.0f}, 0.004, 600, 240},
        {"a dim body under a bright few", {1, 1, 1}, 0.004, 200, 60},
    };
    const size_t pixels = 200 * 200;
    for (const Case& c : cases) {
        std::vector<float> light(4 * pixels, 0.0f);
        const size_t pileEvery = c.pileShare > 0 ? static_cast<size_t>(1 / c.pileShare) : pixels + 1;
        for (size_t i = 0; i < pixels; ++i) {
            // Half the picture black, the rest a spread of levels from 20 to 240.
            const float level = i % 2            ? 0.0f
                                : i % pileEvery == 0 ? c.pileLevel
                                                     : 20.0f + static_cast<float>(i % (c.bodyTop - 19));
            for (int ch = 0; ch < 3; ++ch) light[4 * i + ch] = level * c.colour[ch];
            light[4 * i + 3] = level > 0 ? 255.0f : 0.0f;
        }
        const std::vector<uint32_t> shown = toneAll(light);
        int worst = 0, lowestPile = 255;
        for (size_t i = 0; i < pixels; ++i) {
            const bool pile = i % 2 == 0 && i % pileEvery == 0;
            for (int ch = 0; ch < 3; ++ch) {
                const float want = light[4 * i + ch];
                if (pile) {
                    if (want >= 255.0f) lowestPile = std::min(lowestPile, channel(shown[i], ch));
                } else {
                    worst = std::max(worst, static_cast<int>(std::fabs(channel(shown[i], ch) - want) + 0.5f));
                }
            }
        }
        EXPECT_LE(worst, 2) << c.name << ": levels under white moved";
        if (c.pileShare > 0) {
            EXPECT_GE(lowestPile, 240) << c.name << ": piles past white show near the top";
        }
    }
}

// A picture of one saturated hue cannot reach the screen's brightness by exposure alone (a
// deep blue at its full channel has a luma of 29): its densest highlights go towards white
// until its brightest thousandth reads (luma 150 at least), while its body keeps its hue. A
// picture that already reads is not whitened.
TEST_F(RasterLight, SaturatedHuesLightTheirDensestHighlightsTowardsWhite) {
    struct Case {
        const char* name;
        float colour[3];
        bool whitened;
    };
    const Case cases[] = {
        {"deep blue", {0.02f, 0.05f, 1.0f}, true},
        {"dark red", {1.0f, 0.03f, 0.08f}, true},
        {"purple", {0.55f, 0.05f, 1.0f}, true},
        {"pale yellow", {1.0f, 0.95f, 0.6f}, false},
    };
    const size_t pixels = 240 * 240;
    for (const Case& c : cases) {
        // A twentieth of the picture lit, densities spread over two decades.
        std::vector<float> light(4 * pixels, 0.0f);
        Lcg rng{5};
        for (size_t i = 0; i < pixels; i += 20) {
            const float density = 3.0f * std::pow(10.0f, -2.0f * rng.unit());
            for (int ch = 0; ch < 3; ++ch) light[4 * i + ch] = 255.0f * density * c.colour[ch];
            light[4 * i + 3] = 255.0f;
        }
        const ToneExposure tone = rasterToneExposure(light.data(), pixels, 0);
        const std::vector<uint32_t> shown = toneAll(light);
        EXPECT_EQ(tone.whiten > 0.0f, c.whitened) << c.name;
        EXPECT_GE(lumaP999(shown), 150) << c.name;
        if (c.whitened) {
            EXPECT_LE(lumaP999(shown), 200) << c.name << ": whitened no further than it needs";
        }
        // The body (lit pixels under a quarter of the densest) keeps the colour's dominant channel
        // and its weakest channel stays weak.
        const int strongest = c.colour[0] >= c.colour[2] ? 0 : 2;
        const int weakest = static_cast<int>(std::min_element(c.colour, c.colour + 3) - c.colour);
        for (size_t i = 0; i < pixels; i += 20) {
            if (light[4 * i + strongest] > 255.0f * 0.75f) continue;
            const int top = channel(shown[i], strongest), low = channel(shown[i], weakest);
            if (top < 20) continue;
            EXPECT_LE(low, top * c.colour[weakest] / c.colour[strongest] + 3) << c.name << " at " << i;
            if (low > top * c.colour[weakest] / c.colour[strongest] + 3) break;
        }
    }
}

// Dense piles (densities over two decades past white) are brought down until only a share of
// them sits in the shoulder: denser stays brighter, no pixel flat white, the body well under
// the top. Both for a pile covering a third of the picture and for a thin curve whose every
// pixel is a pile of thousands of whites (shown flat white at the exposure of a lit picture).
TEST_F(RasterLight, DensePilesRollOffWithoutFlatWhite) {
    struct Case {
        const char* name;
        size_t every;      // one pixel in `every` lit
        float densest;     // light of the densest pixels, in whites (the faintest a hundredth of it)
    };
    const Case cases[] = {
        {"a third of the picture", 3, 100.0f},
        {"a thin curve", 200, 10000.0f},
    };
    const size_t pixels = 200 * 200;
    const float tint[3] = {1.0f, 0.85f, 0.7f};
    for (const Case& c : cases) {
        std::vector<float> light(4 * pixels, 0.0f);
        std::vector<float> density(pixels, 0.0f);
        Lcg rng{11};
        for (size_t i = 0; i < pixels; i += c.every) {
            density[i] = c.densest * std::pow(10.0f, -2.0f * rng.unit());
            for (int ch = 0; ch < 3; ++ch) light[4 * i + ch] = 255.0f * density[i] * tint[ch];
            light[4 * i + 3] = 255.0f;
        }
        const std::vector<uint32_t> shown = toneAll(light);
        size_t white = 0, flat = 0;
        for (size_t i = 0; i < pixels; ++i) {
            white += lumaOf(shown[i]) >= 250;
            flat += (shown[i] & 0xFFFFFFu) == 0xFFFFFFu;
        }
        const size_t lit = (pixels + c.every - 1) / c.every;
        EXPECT_LT(white, lit / 3) << c.name;
        EXPECT_EQ(flat, 0u) << c.name;
        std::vector<size_t> order;
        for (size_t i = 0; i < pixels; i += c.every) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return density[a] < density[b]; });
        for (size_t k = 1; k < order.size(); ++k) {
            ASSERT_GE(lumaOf(shown[order[k]]), lumaOf(shown[order[k - 1]]))
                << c.name << ", densities " << density[order[k - 1]] << " and " << density[order[k]];
        }
        EXPECT_GT(lumaOf(shown[order.back()]), lumaOf(shown[order[order.size() / 2]]) + 20)
            << c.name << ": the body stays under the densest";
    }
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

// The exposure and the tone map work through the picture on several threads: the same light
// gives the same exposure and the same bytes on one thread as on many, and every pixel is what
// the one-pixel tone map gives it. The picture is larger than one block of work and mixes
// faint haze, piles past white and saturated hues.
TEST_F(RasterLight, ToneMapIsTheSameOnAnyNumberOfThreads) {
    const int width = 301, height = 257;
    HTARGET t = lightTarget(width, height);
    rasterEndScene(draw);
    RasterTexture* s = rasterSurface(draw, t);
    Lcg rng{99};
    for (size_t i = 0; i < s->light.size(); i += 4) {
        const uint32_t kind = rng.next() % 8;
        const float level = kind == 0 ? 0.0f : kind < 5 ? 3 * rng.unit() : kind < 7 ? 300 * rng.unit() : 5000 * rng.unit();
        for (int c = 0; c < 3; ++c) s->light[i + c] = level * (kind == 6 && c < 2 ? 0.05f : rng.unit());
        s->light[i + 3] = 255;
    }
    const int threadsBefore = orn::workerThreads();
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<ToneExposure> tones;
    for (int threads : {1, 2, 3}) {
        ASSERT_TRUE(orn::setWorkerThreads(threads));
        s->lightStale = true;
        pictures.push_back(toned(t));
        tones.push_back(rasterToneExposure(s->light.data(), s->light.size() / 4, 0));
    }
    orn::setWorkerThreads(threadsBefore);
    for (size_t k = 1; k < pictures.size(); ++k) {
        EXPECT_EQ(std::memcmp(&tones[k], &tones[0], sizeof(ToneExposure)), 0) << "exposure, run " << k;
        EXPECT_EQ(pictures[k], pictures[0]) << "picture, run " << k;
    }
    size_t differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        differing += pictures[0][i] != rasterTonePixel(&s->light[4 * i], tones[0]);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
