// Quads painted in horizontal bands on the worker threads. While batching is on, drawn quads wait
// in painting order; a flush bins them once by the bands of rows they can reach, then each band
// paints its quads in that order with its rows as the only ones it may change. Every pixel lies
// in one band, so it gets the same blends in the same order as when the quads are painted one
// by one: the picture does not depend on the number of threads or on how they share the bands.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/raster.h"
#include "platform/engine/workers.h"

namespace {

// Quads waiting at most: a flush then paints them (about 6 MiB of records).
constexpr size_t batchLimit = 65536;
// Fewer quads than this are painted on the calling thread: handing out bands would cost more.
constexpr size_t smallBatch = 256;
// Bands are at least this many rows: a quad a few pixels tall then seldom reaches two of them.
constexpr int leastBandRows = 32;
// Bands per thread, so a thread that finishes early takes over bands of a busy one.
constexpr int bandsPerThread = 8;
// Quads a binning chunk takes at least.
constexpr size_t leastChunk = 8192;

// The rows [from, to) of the write range a quad can change: its corners moved by the scene
// transform as the kernels move them, widened by the reach of anti-aliasing (the margin also
// covers any rounding apart from the kernels'). Empty when the quad lies outside them or has a
// coordinate that is not finite.
inline void quadRows(const RasterScene& scene, const Quad& quad, int& from, int& to) {
    float y[4];
    if (!scene.transformed) {
        for (int i = 0; i < 4; ++i) y[i] = quad.v[i].y;
    } else if (!scene.rotated) {
        for (int i = 0; i < 4; ++i) y[i] = (quad.v[i].y - scene.originY) * scene.scaleY + scene.moveY;
    } else {
        for (int i = 0; i < 4; ++i) {
            float x = quad.v[i].x;
            y[i] = quad.v[i].y;
            rasterTransformPoint(scene, x, y[i]);
        }
    }
    const float ymin = std::min(std::min(y[0], y[1]), std::min(y[2], y[3]));
    const float ymax = std::max(std::max(y[0], y[1]), std::max(y[2], y[3]));
    // Both bounds within the rows (this also refuses NaN): the common case, one conversion each.
    if (ymin >= static_cast<float>(scene.writeY0) && ymax < static_cast<float>(scene.writeY1)) {
        from = std::max(scene.writeY0, static_cast<int>(ymin) - 2);
        to = std::min(scene.writeY1, static_cast<int>(ymax) + 3);
        return;
    }
    from = to = 0;
    if (!std::isfinite(ymin) || !std::isfinite(ymax)) return;
    const double lo = std::floor(static_cast<double>(ymin)) - 2.0;
    const double hi = std::floor(static_cast<double>(ymax)) + 3.0;
    from = static_cast<int>(std::clamp(lo, static_cast<double>(scene.writeY0), static_cast<double>(scene.writeY1)));
    to = static_cast<int>(std::clamp(hi, static_cast<double>(from), static_cast<double>(scene.writeY1)));
}

// Readies every texture the batch samples (tone map, mip chain) on this thread, so painting
// changes nothing but the surface. True when a quad samples the surface being drawn: those
// must be painted one by one, as each changes what the next one reads.
bool readySources(DrawState& draw) {
    bool samplesSurface = false;
    HTEXTURE last = 0;
    bool first = true;
    const QuadBatch& batch = draw.batch;
    for (size_t i = 0; i < batch.count; ++i) {
        const Quad& quad = batch.quads[i];
        if (!first && quad.texture == last) continue;
        first = false;
        last = quad.texture;
        RasterTexture* texture = rasterTexture(draw, quad.texture);
        if (!texture) continue;
        if (texture == draw.scene.surface) samplesSurface = true;
        if (texture->lightStale) rasterToneLight(*texture);
        rasterPrepareMips(draw, *texture);
    }
    return samplesSurface;
}

}  // namespace

void rasterBatchQuads(DrawState& draw, bool on) {
    if (!on) rasterFlushQuads(draw);
    draw.batch.on = on;
}

void rasterFlushQuads(DrawState& draw) {
    QuadBatch& batch = draw.batch;
    if (batch.count == 0) return;
    const RasterScene& scene = draw.scene;
    if (!scene.surface) {
        batch.count = 0;
        return;
    }
    if (scene.light) scene.surface->lightStale = true;
    const bool samplesSurface = readySources(draw);
    const int rows = scene.writeY1 - scene.writeY0;
    const int threads = orn::workerThreads();
    const size_t count = batch.count;
    const Quad* quads = batch.quads.get();
    if (threads <= 1 || samplesSurface || count < smallBatch || rows < 2 * leastBandRows) {
        for (size_t i = 0; i < count; ++i) rasterPaintQuad(draw, scene, quads[i]);
        batch.count = 0;
        return;
    }

    const int bandRows = std::max(leastBandRows, (rows + threads * bandsPerThread - 1) / (threads * bandsPerThread));
    const int bands = (rows + bandRows - 1) / bandRows;
    const size_t chunks = std::clamp<size_t>(count / leastChunk, 1, static_cast<size_t>(threads) * 2);
    const size_t chunkSize = (count + chunks - 1) / chunks;
    const size_t lists = chunks * static_cast<size_t>(bands);
    if (batch.bins.size() < lists) batch.bins.resize(lists);

    // Binning: each chunk of the batch lists, per band, its quads in order. The chunks are
    // fixed by the batch alone, and every band reads them in order.
    std::vector<uint32_t>* bins = batch.bins.data();
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t c = range.begin(); c != range.end(); ++c) {
                std::vector<uint32_t>* own = bins + c * static_cast<size_t>(bands);
                for (int b = 0; b < bands; ++b) own[b].clear();
                const size_t end = std::min(count, (c + 1) * chunkSize);
                for (size_t i = c * chunkSize; i < end; ++i) {
                    int from, to;
                    quadRows(scene, quads[i], from, to);
                    if (from >= to) continue;
                    const int last = (to - 1 - scene.writeY0) / bandRows;
                    for (int b = (from - scene.writeY0) / bandRows; b <= last; ++b) {
                        own[b].push_back(static_cast<uint32_t>(i));
                    }
                }
            }
        },
        tbb::simple_partitioner());

    // Painting: each band its quads, in painting order, changing its own rows only.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, bands, 1),
        [&](const tbb::blocked_range<int>& range) {
            for (int b = range.begin(); b != range.end(); ++b) {
                RasterScene band = scene;
                band.writeY0 = scene.writeY0 + b * bandRows;
                band.writeY1 = std::min(scene.writeY1, band.writeY0 + bandRows);
                for (size_t c = 0; c < chunks; ++c) {
                    for (uint32_t i : bins[c * static_cast<size_t>(bands) + b]) rasterPaintQuad(draw, band, quads[i]);
                }
            }
        },
        tbb::simple_partitioner());
    batch.count = 0;
}

Quad* rasterQueueQuads(DrawState& draw, size_t count) {
    QuadBatch& batch = draw.batch;
    if (count > batch.capacity - batch.count) {
        // Grown, never shrunk: later slices reuse it. new Quad[] leaves the records unset.
        const size_t capacity = std::max({batch.count + count, 2 * batch.capacity, size_t{1024}});
        std::unique_ptr<Quad[]> grown(new Quad[capacity]);
        if (batch.count != 0) std::memcpy(grown.get(), batch.quads.get(), batch.count * sizeof(Quad));
        batch.quads = std::move(grown);
        batch.capacity = capacity;
    }
    Quad* room = batch.quads.get() + batch.count;
    batch.count += count;
    return room;
}

void rasterDrawQuad(DrawState& draw, const Quad& quad) {
    if (!draw.scene.surface) return;
    QuadBatch& batch = draw.batch;
    if (batch.on) {
        *rasterQueueQuads(draw, 1) = quad;
        if (batch.count >= batchLimit) rasterFlushQuads(draw);
        return;
    }
    if (draw.scene.light) draw.scene.surface->lightStale = true;
    rasterPaintQuad(draw, draw.scene, quad);
}
