// The software rasterizer on one core:
// - TinyQuads: quads 0.5 to 4 pixels across, turned, tinted, half of them additive, from 16
//   soft textures of 128x128 with mip chains, into a 960x960 target; quads per second.
// - TinyQuadsKernels: the same with each kernel set this processor runs (portable, SSE2, AVX2).
// - TinyQuadsLight, TinyQuadsLightKernels: the same into a light target (floats, as the
//   program's picture accumulates).
// - TinyQuadsReference: the same quads through a plain reference kernel of this file (scalar,
//   bilinear from the mip level that fits, splats under 1.5 px, hard edges, no exact-area
//   coverage, integer blending, edges and coordinates stepped along rows) in the same run, to
//   compare our kernel's rate with.
// - TinyQuadsBands: TinyQuads and TinyQuadsLight batched and painted in bands on 1 and 2
//   threads (wall time): how painting scales with the cores.
// - ToneMap: a 960x960 light target's tone map, as each composed frame of a growing picture,
//   on 1 and 2 threads; ToneMapSaturated the same for a deep blue picture, which is toned once
//   more to place its whitening.
// - LightQuadsBand: quads 0.5 to 20 pixels across into a light target, by size (splats,
//   anti-aliased and hard-edged ones), in the order of their places as a picture's items come;
//   quads and pixels (of quad area) per second.
// - Quads64: the same at 64 pixels across; pixels (of quad area) per second.
// - TargetToScreen: a 960x960 target drawn onto the screen one to one, as every frame does.
// - TargetQuarter: the same target drawn at a quarter after it changed (its mips rebuilt), as
//   the gallery does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/workers.h"

namespace {

struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

// Sixteen soft shapes: white blobs and rings with alpha falling off toward the edge.
std::vector<HTEXTURE> softTextures(DrawState& draw) {
    std::vector<HTEXTURE> textures;
    const int side = 128;
    std::vector<uint8_t> rgba(side * side * 4);
    for (int k = 0; k < 16; ++k) {
        float ring = static_cast<float>(k % 4) * 0.2f;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
                float r = std::sqrt(dx * dx + dy * dy);
                float a = std::fmax(0.0f, 1.0f - std::fabs(r - ring) * (1.5f + k * 0.1f));
                uint8_t* p = &rgba[(y * side + x) * 4];
                p[0] = p[1] = p[2] = static_cast<uint8_t>(255 - k * 4);
                p[3] = static_cast<uint8_t>(a * 255);
            }
        }
        textures.push_back(rasterTextureFromRgba(draw, side, side, rgba.data(), true));
    }
    return textures;
}

// Turned, tinted squares of sides in [minSide, maxSide] over a 960x960 target.
std::vector<Quad> scatter(const std::vector<HTEXTURE>& textures, int count, float minSide, float maxSide) {
    std::vector<Quad> quads(count);
    Lcg rng{2024};
    for (Quad& q : quads) {
        float side = minSide + (maxSide - minSide) * rng.unit();
        float angle = 6.2831853f * rng.unit();
        float cx = 960 * rng.unit(), cy = 960 * rng.unit();
        float c = std::cos(angle) * side * 0.5f, s = std::sin(angle) * side * 0.5f;
        uint32_t tint = 0xFF000000u | (rng.next() & 0xFFFFFFu);
        const float ax[4] = {-1, 1, 1, -1}, ay[4] = {-1, -1, 1, 1}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
            q.v[i] = QuadVertex{cx + ax[i] * c - ay[i] * s, cy + ax[i] * s + ay[i] * c, 0.5f, tint, us[i], vs[i]};
        q.texture = textures[rng.next() % textures.size()];
        q.blend = (rng.next() & 1) ? BLEND_ALPHA : BLEND_ADD;
    }
    return quads;
}

// Interleaves the bits of x and y (each under 2^16): neighbours in the plane stay near in order.
uint32_t mortonOf(uint32_t x, uint32_t y) {
    auto spread = [](uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        return (v | (v << 1)) & 0x55555555u;
    };
    return spread(x) | (spread(y) << 1);
}

// The quads in the order of their places, cell by cell of 8 pixels, as a picture's items come
// (a tree's children lie together): the target's rows are mostly in the cache, as when a
// picture is painted, so what is timed is the kernel rather than the memory.
void keepNeighboursTogether(std::vector<Quad>& quads) {
    std::vector<std::pair<uint32_t, size_t>> order(quads.size());
    for (size_t i = 0; i < quads.size(); ++i) {
        const float cx = (quads[i].v[0].x + quads[i].v[2].x) * 0.5f, cy = (quads[i].v[0].y + quads[i].v[2].y) * 0.5f;
        order[i] = {mortonOf(static_cast<uint32_t>(std::clamp(cx, 0.0f, 959.0f)) / 8,
                             static_cast<uint32_t>(std::clamp(cy, 0.0f, 959.0f)) / 8),
                    i};
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Quad> sorted;
    sorted.reserve(quads.size());
    for (const auto& entry : order) sorted.push_back(quads[entry.second]);
    quads.swap(sorted);
}

void drawQuads(benchmark::State& state, float minSide, float maxSide, int count, bool countPixels,
               bool light = false, bool bands = false, bool together = false) {
    DrawState draw;
    rasterInit(draw);
    std::vector<HTEXTURE> textures = softTextures(draw);
    std::vector<Quad> quads = scatter(textures, count, minSide, maxSide);
    if (together) keepNeighboursTogether(quads);
    HTARGET target = rasterCreateTarget(draw, 960, 960);
    if (light) rasterSetLight(draw, target, true);
    rasterBeginScene(draw, target);
    rasterClear(draw, 0);
    rasterBatchQuads(draw, bands);
    for (auto _ : state) {
        for (const Quad& q : quads) rasterDrawQuad(draw, q);
        rasterFlushQuads(draw);
        benchmark::ClobberMemory();
    }
    rasterBatchQuads(draw, false);
    rasterEndScene(draw);
    double area = 0;
    for (const Quad& q : quads) {
        double dx = q.v[1].x - q.v[0].x, dy = q.v[1].y - q.v[0].y;
        area += dx * dx + dy * dy;
    }
    auto iterations = static_cast<double>(state.iterations());
    state.counters["quads/s"] = benchmark::Counter(count * iterations, benchmark::Counter::kIsRate);
    if (countPixels)
        state.counters["Mpixel/s"] = benchmark::Counter(area * iterations / 1e6, benchmark::Counter::kIsRate);
}

void TinyQuads(benchmark::State& state) { drawQuads(state, 0.5f, 4.0f, 100000, false); }
BENCHMARK(TinyQuads)->Unit(benchmark::kMillisecond);

// The plain kernel: one quad into an 8-bit target, scalar and written for speed as a careful
// hand would, but with none of our kernel's refinements: bilinear from the mip level that fits,
// a splat under 1.5 px, hard edges (pixel centres inside), no exact-area coverage, integer
// blending, no clip but the target's.
struct Reference {
    // Tint and alpha factors in 8.8 fixed point: a channel times its factor, shifted by 8.
    struct Factors {
        uint32_t r, g, b, a;
    };

    static Factors factorsOf(uint32_t tint, float weight) {
        const float ta = static_cast<float>(tint >> 24) / 255.0f * weight * 256.0f;
        return {static_cast<uint32_t>(static_cast<float>((tint >> 16) & 255u) / 255.0f * ta + 0.5f),
                static_cast<uint32_t>(static_cast<float>((tint >> 8) & 255u) / 255.0f * ta + 0.5f),
                static_cast<uint32_t>(static_cast<float>(tint & 255u) / 255.0f * ta + 0.5f),
                static_cast<uint32_t>(ta + 0.5f)};
    }

    // Bilinear sample at 8-bit fractions, red and blue in one word and green and alpha in another.
    static uint32_t bilinear(const uint32_t* texels, int width, int x0, int y0, int x1, int y1, uint32_t fx, uint32_t fy) {
        const uint32_t p00 = texels[y0 * width + x0], p10 = texels[y0 * width + x1];
        const uint32_t p01 = texels[y1 * width + x0], p11 = texels[y1 * width + x1];
        auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
            const uint32_t rb = (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
            const uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f)) & 0xFF00FF00u;
            return rb | ga;
        };
        return lerp(lerp(p00, p10, fx), lerp(p01, p11, fx), fy);
    }

    static void blend(uint32_t& pixel, uint32_t colour, const Factors& f, bool additive) {
        const uint32_t sr = ((colour & 255u) * f.r) >> 8, sg = (((colour >> 8) & 255u) * f.g) >> 8;
        const uint32_t sb = (((colour >> 16) & 255u) * f.b) >> 8, sa = ((colour >> 24) * f.a) >> 8;
        const uint32_t d = pixel;
        uint32_t dr = d & 255u, dg = (d >> 8) & 255u, db = (d >> 16) & 255u, da = d >> 24;
        if (additive) {
            dr += sr, dg += sg, db += sb, da += sa;
        } else {
            const uint32_t keep = 256 - std::min(sa + (sa >> 7), 256u);
            dr = sr + ((dr * keep) >> 8), dg = sg + ((dg * keep) >> 8), db = sb + ((db * keep) >> 8), da = sa + ((da * keep) >> 8);
        }
        pixel = std::min(dr, 255u) | std::min(dg, 255u) << 8 | std::min(db, 255u) << 16 | std::min(da, 255u) << 24;
    }

    static void draw(RasterTexture& target, const RasterTexture& tex, const Quad& q) {
        float xmin = q.v[0].x, xmax = xmin, ymin = q.v[0].y, ymax = ymin, edge2 = 0;
        for (int i = 0; i < 4; ++i) {
            xmin = std::min(xmin, q.v[i].x), xmax = std::max(xmax, q.v[i].x);
            ymin = std::min(ymin, q.v[i].y), ymax = std::max(ymax, q.v[i].y);
            const QuadVertex &a = q.v[i], &b = q.v[(i + 1) & 3];
            edge2 = std::max(edge2, (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        }
        const uint32_t tint = q.v[0].colour;
        const bool additive = q.blend == BLEND_ADD;
        uint32_t* pixels = target.pixels.data();
        const int w = target.width, h = target.height;
        if (edge2 < 1.5f * 1.5f) {
            // Splat: the mean colour (the one-texel level) over the pixels a pixel-sized square
            // at the centre overlaps, weighted by the quad's area.
            const uint32_t colour = tex.pixels[tex.levels[tex.levelCount - 1].offset];
            const float cx = (q.v[0].x + q.v[1].x + q.v[2].x + q.v[3].x) * 0.25f - 0.5f;
            const float cy = (q.v[0].y + q.v[1].y + q.v[2].y + q.v[3].y) * 0.25f - 0.5f;
            const float area = std::fabs((q.v[2].x - q.v[0].x) * (q.v[3].y - q.v[1].y) -
                                         (q.v[3].x - q.v[1].x) * (q.v[2].y - q.v[0].y)) * 0.5f;
            const int ix = static_cast<int>(std::floor(cx)), iy = static_cast<int>(std::floor(cy));
            const float fx = cx - ix, fy = cy - iy;
            const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            for (int k = 0; k < 4; ++k) {
                const int x = ix + (k & 1), y = iy + (k >> 1);
                if (x >= 0 && y >= 0 && x < w && y < h) blend(pixels[y * w + x], colour, factorsOf(tint, weights[k] * area), additive);
            }
            return;
        }
        // Texels per pixel picks the level.
        const float rho = static_cast<float>(tex.width) / std::sqrt(edge2);
        const int level = std::clamp(static_cast<int>(std::log2(std::max(rho, 1.0f)) + 0.5f), 0, tex.levelCount - 1);
        const RasterLevel& lv = tex.levels[level];
        const uint32_t* texels = tex.pixels.data() + lv.offset;
        const Factors factors = factorsOf(tint, 1.0f);
        // Hard edges: every pixel centre inside all four edges, edge values and texture
        // coordinates stepped along the row; the coordinates from the plane through corners
        // 0, 1 and 3.
        const float e1x = q.v[1].x - q.v[0].x, e1y = q.v[1].y - q.v[0].y, e2x = q.v[3].x - q.v[0].x, e2y = q.v[3].y - q.v[0].y;
        const float det = e1x * e2y - e1y * e2x;
        if (std::fabs(det) < 1e-12f) return;
        const float sign = det > 0 ? 1.0f : -1.0f, inv = 1.0f / det;
        float stepEdge[4], startEdge[4], downEdge[4];
        const int x0 = std::max(0, static_cast<int>(xmin)), x1 = std::min(w - 1, static_cast<int>(xmax));
        const int y0 = std::max(0, static_cast<int>(ymin)), y1 = std::min(h - 1, static_cast<int>(ymax));
        for (int i = 0; i < 4; ++i) {
            const QuadVertex &a = q.v[i], &b = q.v[(i + 1) & 3];
            stepEdge[i] = -sign * (b.y - a.y);
            downEdge[i] = sign * (b.x - a.x);
            startEdge[i] = sign * ((b.x - a.x) * (y0 + 0.5f - a.y) - (b.y - a.y) * (x0 + 0.5f - a.x));
        }
        const float uScale = static_cast<float>(lv.width) * 256.0f, vScale = static_cast<float>(lv.height) * 256.0f;
        const float du = e2y * inv * uScale, dv = -e1y * inv * vScale;
        const float dx0 = x0 + 0.5f - q.v[0].x, dy0 = y0 + 0.5f - q.v[0].y;
        float rowU = (dx0 * e2y - dy0 * e2x) * inv * uScale - 128.0f, rowV = (e1x * dy0 - e1y * dx0) * inv * vScale - 128.0f;
        const float downU = -e2x * inv * uScale, downV = e1x * inv * vScale;
        const float uMax = (lv.width - 1) * 256.0f, vMax = (lv.height - 1) * 256.0f;
        for (int y = y0; y <= y1; ++y) {
            float e[4] = {startEdge[0], startEdge[1], startEdge[2], startEdge[3]};
            float u = rowU, v = rowV;
            uint32_t* row = pixels + y * w;
            for (int x = x0; x <= x1; ++x) {
                if (e[0] >= 0 && e[1] >= 0 && e[2] >= 0 && e[3] >= 0) {
                    const int ui = static_cast<int>(std::clamp(u, 0.0f, uMax)), vi = static_cast<int>(std::clamp(v, 0.0f, vMax));
                    const int tx = ui >> 8, ty = vi >> 8;
                    const uint32_t colour = bilinear(texels, lv.width, tx, ty, std::min(tx + 1, lv.width - 1),
                                                     std::min(ty + 1, lv.height - 1), ui & 255, vi & 255);
                    blend(row[x], colour, factors, additive);
                }
                for (int i = 0; i < 4; ++i) e[i] += stepEdge[i];
                u += du, v += dv;
            }
            for (int i = 0; i < 4; ++i) startEdge[i] += downEdge[i];
            rowU += downU, rowV += downV;
        }
    }
};

void TinyQuadsReference(benchmark::State& state) {
    DrawState draw;
    rasterInit(draw);
    std::vector<HTEXTURE> textures = softTextures(draw);
    std::vector<Quad> quads = scatter(textures, 100000, 0.5f, 4.0f);
    RasterTexture* target = rasterSurface(draw, rasterCreateTarget(draw, 960, 960));
    for (auto _ : state) {
        for (const Quad& q : quads) Reference::draw(*target, *rasterTexture(draw, q.texture), q);
        benchmark::ClobberMemory();
    }
    state.counters["quads/s"] =
        benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TinyQuadsReference)->Unit(benchmark::kMillisecond);

// Arguments: threads, light (1) or 8-bit (0).
void TinyQuadsBands(benchmark::State& state) {
    orn::setWorkerThreads(static_cast<int>(state.range(0)));
    drawQuads(state, 0.5f, 4.0f, 100000, false, state.range(1) != 0, true);
}
BENCHMARK(TinyQuadsBands)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"threads", "light"})->UseRealTime()->Unit(benchmark::kMillisecond);

// The tiny quads with each kernel set: 0 portable, 1 SSE2, 2 AVX2 (skipped where it cannot run).
void TinyQuadsKernels(benchmark::State& state) {
    const auto kernels = static_cast<RasterKernels>(state.range(0));
    if (!rasterUseKernels(kernels)) {
        state.SkipWithError("not on this processor");
        return;
    }
    state.SetLabel(rasterKernelsName(kernels));
    drawQuads(state, 0.5f, 4.0f, 100000, false);
    rasterUseKernels(rasterBestKernels());
}
BENCHMARK(TinyQuadsKernels)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void TinyQuadsLight(benchmark::State& state) { drawQuads(state, 0.5f, 4.0f, 100000, false, true); }
BENCHMARK(TinyQuadsLight)->Unit(benchmark::kMillisecond);

void TinyQuadsLightKernels(benchmark::State& state) {
    const auto kernels = static_cast<RasterKernels>(state.range(0));
    if (!rasterUseKernels(kernels)) {
        state.SkipWithError("not on this processor");
        return;
    }
    state.SetLabel(rasterKernelsName(kernels));
    drawQuads(state, 0.5f, 4.0f, 100000, false, true);
    rasterUseKernels(rasterBestKernels());
}
BENCHMARK(TinyQuadsLightKernels)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The tiny quads by size band (tenths of a pixel), to see which path costs what: splats under
// 1.5, anti-aliased under 2.5, hard-edged above.
void TinyQuadsBand(benchmark::State& state) {
    drawQuads(state, static_cast<float>(state.range(0)) / 10.0f, static_cast<float>(state.range(1)) / 10.0f, 100000, false);
}
BENCHMARK(TinyQuadsBand)->Args({5, 15})->Args({15, 25})->Args({25, 40})->Unit(benchmark::kMillisecond);

// Quads into a light target by size band (tenths of a pixel), neighbours together, as pictures
// and posters paint their items: what a quad costs by its path, and what a pixel costs.
void LightQuadsBand(benchmark::State& state) {
    drawQuads(state, static_cast<float>(state.range(0)) / 10.0f, static_cast<float>(state.range(1)) / 10.0f, 100000,
              true, true, false, true);
}
BENCHMARK(LightQuadsBand)
    ->Args({5, 15})
    ->Args({15, 25})
    ->Args({25, 40})
    ->Args({40, 60})
    ->Args({60, 90})
    ->Args({90, 200})
    ->Unit(benchmark::kMillisecond);

// The tone map of a 960x960 light target (exposure histogram and the 8-bit view), as every
// composed frame of a growing picture pays it: tiny quads first, so most pixels hold light.
// The argument caps the threads.
void toneMap(benchmark::State& state, uint32_t tint) {
    DrawState draw;
    rasterInit(draw);
    std::vector<HTEXTURE> textures = softTextures(draw);
    std::vector<Quad> quads = scatter(textures, 400000, 0.5f, 4.0f);
    HTARGET target = rasterCreateTarget(draw, 960, 960);
    rasterSetLight(draw, target, true);
    rasterBeginScene(draw, target);
    rasterClear(draw, 0);
    for (Quad& q : quads) {
        if (tint != 0)
            for (QuadVertex& v : q.v) v.colour = tint;
        rasterDrawQuad(draw, q);
    }
    rasterEndScene(draw);
    RasterTexture& surface = *rasterSurface(draw, target);
    const int threadsBefore = orn::workerThreads();
    orn::setWorkerThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        surface.lightStale = true;
        rasterToneLight(surface);
        benchmark::ClobberMemory();
    }
    orn::setWorkerThreads(threadsBefore);
}
void ToneMap(benchmark::State& state) { toneMap(state, 0); }
BENCHMARK(ToneMap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
void ToneMapSaturated(benchmark::State& state) { toneMap(state, 0xFF0818FF); }
BENCHMARK(ToneMapSaturated)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void Quads64(benchmark::State& state) { drawQuads(state, 64.0f, 64.0f, 500, true); }
BENCHMARK(Quads64)->Unit(benchmark::kMillisecond);

// A picture of a few thousand sprites in a 960x960 target, and the screen it is shown on.
struct Picture {
    DrawState draw;
    HTARGET target = 0;
    Quad view{};
    Picture() {
        rasterInit(draw);
        rasterSetScreen(draw, 960, 960);
        std::vector<HTEXTURE> textures = softTextures(draw);
        target = rasterCreateTarget(draw, 960, 960);
        rasterBeginScene(draw, target);
        rasterClear(draw, 0);
        for (const Quad& q : scatter(textures, 5000, 2, 40)) rasterDrawQuad(draw, q);
        rasterEndScene(draw);
        const float xs[4] = {0, 960, 960, 0}, ys[4] = {0, 0, 960, 960}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) view.v[i] = QuadVertex{xs[i], ys[i], 0.5f, 0xFFFFFFFF, us[i], vs[i]};
        view.texture = rasterTargetTexture(draw, target);
        view.blend = BLEND_ALPHA;
    }
};

void TargetToScreen(benchmark::State& state) {
    Picture picture;
    for (auto _ : state) {
        rasterBeginScene(picture.draw, 0);
        rasterClear(picture.draw, 0);
        rasterDrawQuad(picture.draw, picture.view);
        rasterEndScene(picture.draw);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TargetToScreen)->Unit(benchmark::kMillisecond);

void TargetQuarter(benchmark::State& state) {
    Picture picture;
    Quad thumb = picture.view;
    for (int i = 0; i < 4; ++i) {
        thumb.v[i].x *= 0.25f;
        thumb.v[i].y *= 0.25f;
    }
    for (auto _ : state) {
        // The picture changed since it was last drawn small: its mips are rebuilt.
        rasterBeginScene(picture.draw, picture.target);
        rasterEndScene(picture.draw);
        rasterBeginScene(picture.draw, 0);
        rasterDrawQuad(picture.draw, thumb);
        rasterEndScene(picture.draw);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TargetQuarter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
