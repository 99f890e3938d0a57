// Painting in bands: a mixed picture (splats, small and large quads, turned, clipped, gradient
// tints, one-to-one copies, both blends, a scene transform, clip changes and lines) gives the
// same bytes painted one quad at a time, batched on 1, 2, 3 and 8 threads, a row at a time, and
// into band targets, for every kernel set and for 8-bit and light targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/workers.h"
#include "support/lcg.h"

namespace {

using testsupport::Lcg;

// One call of a recipe.
struct Op {
    enum Kind { DrawQuad, Clip, Transform, Line } kind;
    Quad quad;
    int clip[4];
    float values[7];
    uint32_t colour;
};

class RasterBands : public ::testing::Test {
protected:
    DrawState draw;
    HTEXTURE disc = 0;  // soft disc, 64 x 64, with mips
    HTEXTURE odd = 0;   // 37 x 23 with mips: its levels are reduced by area weights
    HTEXTURE flat = 0;  // 16 x 16 without mips, for one-to-one copies

    void SetUp() override {
        rasterInit(draw);
        disc = texture(64, 64, true, 1);
        odd = texture(37, 23, true, 2);
        flat = texture(16, 16, false, 3);
    }

    void TearDown() override {
        rasterUseKernels(rasterBestKernels());
        orn::setWorkerThreads(1);
    }

    HTEXTURE texture(int w, int h, bool mips, uint32_t seed) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        Lcg lcg{seed};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
                const float fall = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
                uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(lcg.next());
                p[1] = static_cast<uint8_t>(128 + (lcg.next() & 127));
                p[2] = 255;
                p[3] = static_cast<uint8_t>(255.0f * fall);
            }
        }
        return rasterTextureFromRgba(draw, w, h, rgba.data(), mips);
    }

    static Quad square(float cx, float cy, float w, float h, float angle, HTEXTURE tex, const uint32_t tint[4],
                       int blend) {
        Quad q{};
        const float c = std::cos(angle), s = std::sin(angle);
        const float ax[4] = {-w / 2, w / 2, w / 2, -w / 2}, ay[4] = {-h / 2, -h / 2, h / 2, h / 2};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
            q.v[i] = QuadVertex{cx + ax[i] * c - ay[i] * s, cy + ax[i] * s + ay[i] * c, 0.5f, tint[i], us[i], vs[i]};
        q.texture = tex;
        q.blend = blend;
        return q;
    }

    // A picture of width x height: a crowd of splats (enough for several binning chunks) and
    // quads of every size class, then a transformed and clipped part, lines among them.
    std::vector<Op> recipe(int width, int height, int splats) {
        std::vector<Op> ops;
        Lcg lcg{12345};
        auto quadOp = [&](const Quad& q) {
            Op op{};
            op.kind = Op::DrawQuad;
            op.quad = q;
            ops.push_back(op);
        };
        const HTEXTURE textures[3] = {disc, odd, 0};
        for (int i = 0; i < splats; ++i) {
            const uint32_t tint = 0xFF000000u | (lcg.next() & 0xFFFFFF);
            const uint32_t tints[4] = {tint, tint, tint, tint};
            quadOp(square(lcg.range(-2, width + 2), lcg.range(-2, height + 2), lcg.range(0.2f, 1.4f),
                          lcg.range(0.2f, 1.4f), lcg.range(0, 6.3f), textures[i % 3], tints, i % 2 ? BLEND_ALPHA : 0));
        }
        auto mixed = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const int kind = static_cast<int>(lcg.next() % 6);
                // Sizes: small grid quads, narrow smooth ones, large ones, thin slivers, huge.
                const float sizes[6][2] = {{1.5f, 9.0f}, {1.6f, 2.4f}, {12.0f, 90.0f}, {0.6f, 40.0f}, {150.0f, 400.0f},
                                           {2.0f, 6.0f}};
                const float w = lcg.range(sizes[kind][0], sizes[kind][1]);
                const float h = kind == 3 ? lcg.range(30.0f, 160.0f) : lcg.range(sizes[kind][0], sizes[kind][1]);
                uint32_t tints[4];
                const uint32_t alpha = (64 + (lcg.next() & 191)) << 24;
                for (uint32_t& t : tints) t = alpha | (lcg.next() & 0xFFFFFF);
                const bool gradient = lcg.next() % 4 == 0;
                if (!gradient) tints[1] = tints[2] = tints[3] = tints[0];
                const float angle = lcg.next() % 3 == 0 ? 0.0f : lcg.range(0, 6.3f);
                quadOp(square(lcg.range(-20, width + 20), lcg.range(-20, height + 20), w, h, angle,
                              textures[lcg.next() % 3], tints, lcg.next() % 2 ? BLEND_ALPHA : 0));
            }
            // Texels copied one to one: whole pixels at scale 1, one across a band's edge.
            const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            for (int i = 0; i < 6; ++i) {
                quadOp(square(static_cast<float>(8 + 16 * i), static_cast<float>(30 + 33 * i), 16, 16, 0, flat, white,
                              BLEND_ALPHA));
            }
        };
        mixed(900);
        Op line{};
        line.kind = Op::Line;
        line.colour = 0xC0FF8040;
        const float ends[3][4] = {{0, 0, static_cast<float>(width), static_cast<float>(height)},
                                  {3, static_cast<float>(height) - 5, static_cast<float>(width) - 2, 7},
                                  {10, 2, 30, static_cast<float>(height) - 1}};
        for (const auto& e : ends) {
            std::memcpy(line.values, e, sizeof e);
            ops.push_back(line);
        }
        Op clip{};
        clip.kind = Op::Clip;
        const int rect[4] = {5, height / 5, width - 17, height / 2};
        std::memcpy(clip.clip, rect, sizeof rect);
        ops.push_back(clip);
        Op turn{};
        turn.kind = Op::Transform;
        const float t[7] = {static_cast<float>(width) / 2, static_cast<float>(height) / 2, 3.5f, -7.25f, 0.3f, 1.25f, 0.8f};
        std::memcpy(turn.values, t, sizeof t);
        ops.push_back(turn);
        mixed(600);
        return ops;
    }

    void replay(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            switch (op.kind) {
                case Op::DrawQuad: rasterDrawQuad(draw, op.quad); break;
                case Op::Clip: rasterSetClipping(draw, op.clip[0], op.clip[1], op.clip[2], op.clip[3]); break;
                case Op::Transform: {
                    const float* v = op.values;
                    rasterSetTransform(draw, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
                    break;
                }
                case Op::Line: rasterDrawLine(draw, op.values[0], op.values[1], op.values[2], op.values[3], op.colour); break;
            }
        }
    }

    // The surface's bytes: its light (as bits) for a light target, else its pixels.
    static std::vector<uint32_t> bytesOf(RasterTexture& s) {
        if (!s.light.empty()) {
            std::vector<uint32_t> bits(s.light.size());
            std::memcpy(bits.data(), s.light.data(), bits.size() * sizeof(float));
            return bits;
        }
        return std::vector<uint32_t>(s.level(0), s.level(0) + static_cast<size_t>(s.width) * s.height);
    }

    // One scene on target t: cleared, then the recipe, one quad at a time (threads 0) or batched
    // on that many threads.
    void scene(HTARGET t, const std::vector<Op>& ops, int threads) {
        EXPECT_TRUE(rasterBeginScene(draw, t));
        rasterClear(draw, 0xFF102030);
        if (threads > 0) {
            orn::setWorkerThreads(threads);
            rasterBatchQuads(draw, true);
        }
        replay(ops);
        rasterBatchQuads(draw, false);
        rasterEndScene(draw);
    }

    // Paints the recipe into a fresh target: threads 0 one quad at a time, else batched on that
    // many threads.
    std::vector<uint32_t> paint(const std::vector<Op>& ops, int width, int height, bool light, int threads) {
        HTARGET t = rasterCreateTarget(draw, width, height);
        if (light) EXPECT_TRUE(rasterSetLight(draw, t, true));
        scene(t, ops, threads);
        std::vector<uint32_t> bytes = bytesOf(*rasterSurface(draw, t));
        rasterFreeTarget(draw, t);
        return bytes;
    }

    static size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

// 1, 2, 3 and 8 threads cut a tall target into different bands (and the splats into several
// binning chunks); each gives the bytes of painting one quad at a time.
TEST_F(RasterBands, ThreadCountsGiveTheSerialBytes) {
    constexpr int width = 128, height = 1100;
    const std::vector<Op> ops = recipe(width, height, 20000);
    for (RasterKernels kernels : {RasterKernels::portable, RasterKernels::sse2, RasterKernels::avx2}) {
        if (!rasterUseKernels(kernels)) {
            std::printf("kernels %s: not on this processor\n", rasterKernelsName(kernels));
            continue;
        }
        for (bool light : {false, true}) {
            const std::vector<uint32_t> serial = paint(ops, width, height, light, 0);
            for (int threads : {1, 2, 3, 8}) {
                EXPECT_EQ(differing(paint(ops, width, height, light, threads), serial), 0u)
                    << rasterKernelsName(kernels) << (light ? " light" : " 8-bit") << ", " << threads << " threads";
            }
        }
    }
}

// The strictest cut: every row painted on its own, so no kernel may carry anything from where
// the rows it may change begin.
TEST_F(RasterBands, EveryRowAloneGivesTheSameBytes) {
    constexpr int width = 96, height = 96;
    const std::vector<Op> ops = recipe(width, height, 300);
    for (RasterKernels kernels : {RasterKernels::portable, RasterKernels::sse2, RasterKernels::avx2}) {
        if (!rasterUseKernels(kernels)) continue;
        for (bool light : {false, true}) {
            const std::vector<uint32_t> whole = paint(ops, width, height, light, 0);
            HTARGET t = rasterCreateTarget(draw, width, height);
            if (light) ASSERT_TRUE(rasterSetLight(draw, t, true));
            ASSERT_TRUE(rasterBeginScene(draw, t));
            rasterClear(draw, 0xFF102030);
            for (const Op& op : ops) {
                if (op.kind != Op::DrawQuad) {
                    replay({op});
                    continue;
                }
                const RasterScene scene = draw.scene;
                for (int row = scene.writeY0; row < scene.writeY1; ++row) {
                    RasterScene one = scene;
                    one.writeY0 = row;
                    one.writeY1 = row + 1;
                    rasterPaintQuad(draw, one, op.quad);
                }
            }
            rasterEndScene(draw);
            EXPECT_EQ(differing(bytesOf(*rasterSurface(draw, t)), whole), 0u)
                << rasterKernelsName(kernels) << (light ? " light" : " 8-bit");
            rasterFreeTarget(draw, t);
        }
    }
}

// Band targets stacked give the whole picture, row for row, batched or not.
TEST_F(RasterBands, BandTargetsStackToTheWholePicture) {
    constexpr int width = 120, height = 300, band = 70;
    const std::vector<Op> ops = recipe(width, height, 3000);
    for (bool light : {false, true}) {
        const std::vector<uint32_t> whole = paint(ops, width, height, light, 0);
        const size_t rowWords = static_cast<size_t>(width) * (light ? 4 : 1);
        for (int threads : {0, 2}) {
            size_t wrong = 0;
            for (int first = 0; first < height; first += band) {
                const int rows = std::min(band, height - first);
                HTARGET t = rasterCreateTarget(draw, width, rows);
                if (light) ASSERT_TRUE(rasterSetLight(draw, t, true));
                ASSERT_TRUE(rasterSetTargetRows(draw, t, first, height));
                scene(t, ops, threads);
                const std::vector<uint32_t> got = bytesOf(*rasterSurface(draw, t));
                const std::vector<uint32_t> want(whole.begin() + static_cast<ptrdiff_t>(first * rowWords),
                                                 whole.begin() + static_cast<ptrdiff_t>((first + rows) * rowWords));
                wrong += differing(got, want);
                rasterFreeTarget(draw, t);
            }
            EXPECT_EQ(wrong, 0u) << (light ? "light" : "8-bit") << ", threads " << threads;
        }
    }
}

// Rows that do not lie within the picture are refused and change nothing.
TEST_F(RasterBands, BandRowsOutsideThePictureAreRefused) {
    HTARGET t = rasterCreateTarget(draw, 32, 10);
    ASSERT_TRUE(rasterSetTargetRows(draw, t, 20, 100));
    struct Case {
        int firstRow, pictureHeight;
    };
    for (Case c : {Case{-1, 100}, Case{91, 100}, Case{0, 5}, Case{5, 0}, Case{0, rasterMaxPictureSide + 1},
                   Case{2147483640, 2147483647}}) {
        EXPECT_FALSE(rasterSetTargetRows(draw, t, c.firstRow, c.pictureHeight)) << c.firstRow << " " << c.pictureHeight;
        EXPECT_EQ(rasterSurface(draw, t)->firstRow, 20);
        EXPECT_EQ(rasterSurface(draw, t)->pictureHeight, 100);
    }
    EXPECT_FALSE(rasterSetTargetRows(draw, 99, 0, 100)) << "no such target";
    EXPECT_TRUE(rasterSetTargetRows(draw, t, 90, 100));
    EXPECT_TRUE(rasterSetTargetRows(draw, t, 0, 0));
    EXPECT_EQ(rasterSurface(draw, t)->firstRow, 0);
}

}  // namespace

// Every pixel a quad changes lies within the reach the bands and the wavefront go by: quads of
// every size class, turned, at sub-pixel positions, some across the target's edges, some with a
// sharp corner and some with tints that vary, in the light and in 8 bits, on a turned scene.
TEST_F(RasterBands, QuadsChangeOnlyPixelsWithinTheirReach) {
    constexpr int width = 64, height = 48;
    Lcg lcg{4242};
    const HTEXTURE textures[3] = {0, disc, odd};
    for (bool light : {false, true}) {
        HTARGET t = rasterCreateTarget(draw, width, height);
        if (light) ASSERT_TRUE(rasterSetLight(draw, t, true));
        RasterTexture& surface = *rasterSurface(draw, t);
        int narrow = 0;
        for (int i = 0; i < 1500; ++i) {
            const uint32_t tint = 0xFF000000u | (lcg.next() & 0xFFFFFF);
            uint32_t tints[4] = {tint, tint, tint, tint};
            if (i % 6 == 0) tints[1] = 0xC0FFFFFFu;
            const float size = i % 4 == 0 ? lcg.range(6.0f, 14.0f) : lcg.range(0.2f, 6.0f);
            Quad quad = square(lcg.range(-4, width + 4), lcg.range(-4, height + 4), size, size * lcg.range(0.3f, 1.0f),
                                     lcg.range(0, 6.3f), textures[i % 3], tints, i % 2 ? BLEND_ALPHA : 0);
            // Some are not rectangles: a corner pulled out makes a sharp one.
            if (i % 5 == 0) quad.v[2].x += size * 1.5f;
            ASSERT_TRUE(rasterBeginScene(draw, t));
            rasterClear(draw, 0x80402010);
            rasterSetTransform(draw, 32, 24, 32.3f, 23.6f, 0.4f, 1.0f, 1.0f);
            const QuadReach reach = rasterQuadReach(draw.scene, quad);
            const std::vector<uint32_t> texels(surface.level(0), surface.level(0) + width * height);
            const std::vector<float> before(surface.light.begin(), surface.light.end());
            rasterDrawQuad(draw, quad);
            rasterEndScene(draw);
            if (reach.colTo - reach.colFrom < width) ++narrow;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const size_t at = static_cast<size_t>(y) * width + x;
                    const bool changed = light ? std::memcmp(&before[4 * at], surface.light.data() + 4 * at, 16) != 0
                                               : texels[at] != surface.level(0)[at];
                    if (!changed) continue;
                    EXPECT_TRUE(y >= reach.rowFrom && y < reach.rowTo && x >= reach.colFrom && x < reach.colTo)
                        << "quad " << i << (light ? " in the light" : " in 8 bits") << " changed (" << x << ", " << y
                        << "), reach rows " << reach.rowFrom << ".." << reach.rowTo << ", columns " << reach.colFrom
                        << ".." << reach.colTo;
                }
            }
        }
        EXPECT_GT(narrow, 500) << "most quads reach a few columns only";
        rasterFreeTarget(draw, t);
    }
}

// A long run of made quads paints its slices as a wavefront: a slice paints beside the two
// before it where they change no pixel in common, after them where they may. On 1, 2, 3 and 8
// threads it gives the bytes of one quad at a time, also when a slice samples the surface being
// painted (the run goes on in turns from there) and when the maker refuses a slice (the run stops
// there, having painted the slices before it). A run this short is cut into the least slices, so
// each slice below is one of the wave's.
TEST_F(RasterBands, MadeRunsGiveTheSerialBytes) {
    constexpr int width = 320, height = 240;
    constexpr size_t slice = 4096, slices = 15;
    struct Run {
        std::vector<Quad> quads;
        size_t refuseAt = SIZE_MAX;  // the maker refuses slices from this quad on
        static bool make(const void* context, size_t first, size_t n, Quad* room) {
            const Run& run = *static_cast<const Run*>(context);
            if (first >= run.refuseAt) return false;
            std::memcpy(static_cast<void*>(room), run.quads.data() + first, n * sizeof(Quad));
            return true;
        }
    };
    // Where each slice crowds (a 40 by 40 square's corner): beside the slice before on the same
    // rows, on the pixels of the slice two before (one of larger quads, slow to paint) but not
    // of the one before, on those of the one before, far away, and across the whole width (a
    // slice of large quads and tints that vary).
    enum Kind { tiny, heavy, wide };
    struct Crowd {
        float x, y;
        Kind kind;
    };
    const Crowd crowds[slices] = {{10, 20, heavy},  {200, 20, tiny}, {15, 25, tiny},   {210, 40, heavy},
                                  {100, 150, tiny}, {215, 45, tiny}, {0, 100, wide},   {30, 110, heavy},
                                  {250, 100, tiny}, {40, 115, tiny}, {140, 180, heavy}, {145, 60, tiny},
                                  {150, 175, tiny}, {0, 0, wide},    {260, 190, tiny}};
    Lcg lcg{77};
    Run run;
    const HTEXTURE textures[2] = {disc, odd};
    for (size_t s = 0; s < slices; ++s) {
        const Crowd crowd = crowds[s];
        const size_t n = s + 1 == slices ? 3000 : slice;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t tint = 0xFF000000u | (lcg.next() & 0xFFFFFF);
            uint32_t tints[4] = {tint, tint, tint, tint};
            if (crowd.kind == wide && i % 5 == 0) tints[2] = 0x80FFFFFFu;
            const float size = crowd.kind == wide    ? lcg.range(3.0f, 30.0f)
                               : crowd.kind == heavy ? lcg.range(4.0f, 6.0f)
                               : i % 7 == 0          ? lcg.range(2.0f, 6.0f)
                                                     : lcg.range(0.3f, 1.8f);
            const float x = crowd.kind == wide ? lcg.range(0, width) : crowd.x + lcg.range(0, 40);
            run.quads.push_back(square(x, crowd.y + lcg.range(0, 40), size, size, lcg.range(0, 6.3f), textures[i % 2],
                                       tints, i % 3 ? BLEND_ALPHA : 0));
        }
    }
    // The scene turned a little: the wave must see the columns the kernels see.
    const auto begin = [&](HTARGET t) {
        EXPECT_TRUE(rasterBeginScene(draw, t));
        rasterClear(draw, 0xFF000000);
        rasterSetTransform(draw, 160, 120, 163, 118, 0.03f, 1.0f, 1.0f);
    };
    const auto serial = [&](HTARGET t, size_t count) {
        begin(t);
        for (size_t i = 0; i < count; ++i) rasterDrawQuad(draw, run.quads[i]);
        rasterEndScene(draw);
        return bytesOf(*rasterSurface(draw, t));
    };
    const auto made = [&](HTARGET t, int threads, size_t& painted) {
        orn::setWorkerThreads(threads);
        begin(t);
        painted = rasterPaintMadeQuads(draw, run.quads.size(), QuadMaker{&run, Run::make});
        rasterEndScene(draw);
        return bytesOf(*rasterSurface(draw, t));
    };
    for (bool light : {false, true}) {
        HTARGET t = rasterCreateTarget(draw, width, height);
        if (light) ASSERT_TRUE(rasterSetLight(draw, t, true));
        // A quad in the eleventh slice samples the target itself.
        const Quad plain = run.quads[10 * slice + 5];
        Quad sampling = plain;
        sampling.texture = rasterTargetTexture(draw, t);
        for (bool samples : {false, true}) {
            run.quads[10 * slice + 5] = samples ? sampling : plain;
            for (size_t refuseAt : {SIZE_MAX, 8 * slice}) {
                run.refuseAt = refuseAt;
                for (int threads : {1, 2, 3, 8}) {
                    size_t painted = 0;
                    const std::vector<uint32_t> got = made(t, threads, painted);
                    // Refused: the slices before the refused one are painted, and nothing after.
                    if (refuseAt == SIZE_MAX) {
                        EXPECT_EQ(painted, run.quads.size()) << threads << " threads";
                    } else {
                        EXPECT_GE(painted, refuseAt) << threads << " threads";
                        EXPECT_LT(painted, refuseAt + 65536) << threads << " threads";
                    }
                    const std::vector<uint32_t> want = serial(t, painted);
                    EXPECT_EQ(differing(got, want), 0u) << (light ? "light" : "8-bit") << (samples ? ", sampling" : "")
                                                        << ", refused at " << refuseAt << ", " << threads << " threads";
                }
            }
        }
        run.quads[10 * slice + 5] = plain;
        rasterFreeTarget(draw, t);
    }
}
