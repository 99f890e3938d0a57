// Quads painted in horizontal bands on the worker threads. While batching is on, drawn quads wait
// in painting order; a flush bins them once by the bands of rows they can reach, then each band
// paints its quads in that order with its rows as the only ones it may change. Every pixel lies
// in one band, so it gets the same blends in the same order as when the quads are painted one
// by one: the picture does not depend on the number of threads or on how they share the bands.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/raster/raster.h"
#include "platform/raster/raster_pixels.h"
#include "platform/workers.h"

namespace {

// Quads waiting at most: a flush then paints them (about 6 MiB of records).
constexpr size_t batchLimit = 65536;
// Fewer quads than this are painted on the calling thread: handing out bands would cost more.
constexpr size_t smallBatch = 256;
// Bands are at least this many rows: a quad a few pixels tall then seldom reaches two of them.
constexpr int leastBandRows = 12;
// Bands per thread, so a thread that finishes early takes over bands of a busy one.
constexpr int bandsPerThread = 8;
// How many rows past a band's full share its end may move to cross fewer quads.
constexpr int cutSearchRows = 16;
// Quads a binning chunk takes at least.
constexpr size_t leastChunk = 8192;
// How many quads ahead a band asks for the next quad's record.
constexpr size_t prefetchAhead = 8;

// Whether four corners make a rectangle, to within a degree: the anti-aliased spans of one
// stay within a pixel of its corners (a sharper corner's can reach far past it), as a small
// quad's do. Sprites turned and scaled alike on both axes are such rectangles.
bool nearlyRectangle(const float* x, const float* y) {
    double ex[4], ey[4];
    for (int i = 0; i < 4; ++i) {
        ex[i] = static_cast<double>(x[(i + 1) & 3]) - x[i];
        ey[i] = static_cast<double>(y[(i + 1) & 3]) - y[i];
    }
    const double a2 = ex[0] * ex[0] + ey[0] * ey[0], b2 = ex[1] * ex[1] + ey[1] * ey[1];
    if (!(a2 > 0.0) || !(b2 > 0.0)) return false;
    const double dot = ex[0] * ex[1] + ey[0] * ey[1];
    const double oppositeA = (ex[0] + ex[2]) * (ex[0] + ex[2]) + (ey[0] + ey[2]) * (ey[0] + ey[2]);
    const double oppositeB = (ex[1] + ex[3]) * (ex[1] + ex[3]) + (ey[1] + ey[3]) * (ey[1] + ey[3]);
    return dot * dot <= 1e-4 * a2 * b2 && oppositeA <= 1e-5 * a2 && oppositeB <= 1e-5 * b2;
}

// [floor(low) - before, floor(high) + after) within [limitFrom, limitTo), worked out in double
// precision, where coordinates far outside the limits keep their order.
inline void clampedSpan(float low, float high, int before, int after, int limitFrom, int limitTo, int32_t& from,
                        int32_t& to) {
    const double lo = std::floor(static_cast<double>(low)) - before;
    const double hi = std::floor(static_cast<double>(high)) + after;
    from = static_cast<int32_t>(std::clamp(lo, static_cast<double>(limitFrom), static_cast<double>(limitTo)));
    to = static_cast<int32_t>(std::clamp(hi, static_cast<double>(from), static_cast<double>(limitTo)));
}

// rasterQuadReach, inlined where the batches are binned; without Columns, the rows alone (the
// columns are then every column of the clip).
template <bool Columns>
inline QuadReach quadReach(const RasterScene& scene, const Quad& quad) {
    float x[4], y[4];
    if (!scene.transformed) {
        for (int i = 0; i < 4; ++i) x[i] = quad.v[i].x, y[i] = quad.v[i].y;
    } else if (!scene.rotated) {
        for (int i = 0; i < 4; ++i) {
            x[i] = (quad.v[i].x - scene.originX) * scene.scaleX + scene.moveX;
            y[i] = (quad.v[i].y - scene.originY) * scene.scaleY + scene.moveY;
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            x[i] = quad.v[i].x;
            y[i] = quad.v[i].y;
            rasterTransformPoint(scene, x[i], y[i]);
        }
    }
    QuadReach reach{0, 0, scene.clipX0, scene.clipX1};
    const float ymin = std::min(std::min(y[0], y[1]), std::min(y[2], y[3]));
    const float ymax = std::max(std::max(y[0], y[1]), std::max(y[2], y[3]));
    // Both bounds within the rows (this also refuses NaN): the common case, one conversion each.
    if (ymin >= static_cast<float>(scene.writeY0) && ymax < static_cast<float>(scene.writeY1)) {
        reach.rowFrom = std::max(scene.writeY0, static_cast<int>(ymin) - 2);
        reach.rowTo = std::min(scene.writeY1, static_cast<int>(ymax) + 3);
    } else {
        if (!std::isfinite(ymin) || !std::isfinite(ymax)) return reach;
        clampedSpan(ymin, ymax, 2, 3, scene.writeY0, scene.writeY1, reach.rowFrom, reach.rowTo);
    }
    if constexpr (!Columns) return reach;
    const float xmin = std::min(std::min(x[0], x[1]), std::min(x[2], x[3]));
    const float xmax = std::max(std::max(x[0], x[1]), std::max(x[2], x[3]));
    const uint32_t tint = quad.v[0].colour;
    const bool oneTint = quad.v[1].colour == tint && quad.v[2].colour == tint && quad.v[3].colour == tint;
    // A quarter pixel short of the kernels' bound, so rounding apart from theirs cannot matter.
    constexpr float small = raster::smallMaxExtent - 0.25f;
    // The differences also refuse coordinates that are not finite.
    if (!oneTint || !(xmax - xmin < 1e9f) || !(ymax - ymin < 1e9f)) return reach;
    if ((xmax - xmin > small || ymax - ymin > small) && !nearlyRectangle(x, y)) return reach;
    // Four pixels before the corners and five past them: the common case, one conversion each.
    if (xmin >= static_cast<float>(scene.clipX0 + 4) && xmax < static_cast<float>(scene.clipX1 - 6)) {
        reach.colFrom = static_cast<int>(xmin) - 4;
        reach.colTo = static_cast<int>(xmax) + 6;
    } else {
        clampedSpan(xmin, xmax, 4, 6, scene.clipX0, scene.clipX1, reach.colFrom, reach.colTo);
    }
    return reach;
}

}  // namespace

QuadReach rasterQuadReach(const RasterScene& scene, const Quad& quad) { return quadReach<true>(scene, quad); }

namespace {

// Readies every texture the batch samples (tone map, mip chain) on this thread, so painting
// changes nothing but the surface. True when a quad samples the surface being drawn: those
// must be painted one by one, as each changes what the next one reads.
bool readySources(DrawState& draw, const QuadBatch& batch) {
    bool samplesSurface = false;
    HTEXTURE last = 0;
    bool first = true;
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

// Cuts the scene's write range into bands for a batch's quads and lists each band's quads, in
// order. No bands when the batch is better painted on one thread. It reads the scene and
// changes the batch only, so it can run beside the painting of another batch.
void binBatch(const RasterScene& scene, QuadBatch& batch) {
    const int rows = scene.writeY1 - scene.writeY0;
    const int threads = orn::workerThreads();
    const size_t count = batch.count;
    const Quad* quads = batch.quads.get();
    batch.bands = 0;
    if (threads <= 1 || count < smallBatch || rows < 2 * leastBandRows) return;

    // Reach: each quad's rows, and per chunk how many quads reach each row (kept as
    // differences). The chunks are fixed by the batch alone.
    const size_t chunks = std::clamp<size_t>(count / leastChunk, 1, static_cast<size_t>(threads) * 2);
    const size_t chunkSize = (count + chunks - 1) / chunks;
    const size_t loadRows = static_cast<size_t>(rows) + 1;
    if (batch.reach.size() < 2 * count) batch.reach.resize(2 * count);
    if (batch.rowLoad.size() < chunks * loadRows) batch.rowLoad.resize(chunks * loadRows);
    int32_t* reach = batch.reach.data();
    int32_t* rowLoad = batch.rowLoad.data();
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t c = range.begin(); c != range.end(); ++c) {
                int32_t* load = rowLoad + c * loadRows;
                std::fill(load, load + loadRows, 0);
                const size_t end = std::min(count, (c + 1) * chunkSize);
                for (size_t i = c * chunkSize; i < end; ++i) {
                    const QuadReach at = quadReach<false>(scene, quads[i]);
                    reach[2 * i] = at.rowFrom;
                    reach[2 * i + 1] = at.rowTo;
                    const int from = at.rowFrom, to = at.rowTo;
                    if (from >= to) continue;
                    ++load[from - scene.writeY0];
                    --load[to - scene.writeY0];
                }
            }
        },
        tbb::simple_partitioner());

    // Bands of about equal load, not of equal height: a picture's items crowd into a few rows
    // as often as not, and a band that holds most of them would leave the other threads idle.
    // A band ends at the row the fewest quads reach within a few rows of where its share is
    // full: a quad reaching two bands is painted by both, so cuts through a crowd cost twice.
    const int wanted = threads * bandsPerThread;
    int64_t total = 0;
    {
        int64_t level = 0;
        for (int r = 0; r < rows; ++r) {
            for (size_t c = 0; c < chunks; ++c) level += rowLoad[c * loadRows + static_cast<size_t>(r)];
            rowLoad[static_cast<size_t>(r)] = static_cast<int32_t>(std::min<int64_t>(level, INT32_MAX));
            total += level;
        }
    }
    if (batch.bandOfRow.size() < static_cast<size_t>(rows)) batch.bandOfRow.resize(static_cast<size_t>(rows));
    int32_t* bandOfRow = batch.bandOfRow.data();
    std::vector<int>& bandStart = batch.bandStart;
    bandStart.clear();
    {
        // Each band's share is what is left over the bands still to come.
        int64_t left = total;
        int64_t load = 0;
        int first = 0;
        bandStart.push_back(0);
        for (int r = 0; r < rows; ++r) {
            bandOfRow[r] = static_cast<int32_t>(bandStart.size() - 1);
            load += rowLoad[static_cast<size_t>(r)];
            const int64_t bandsLeft = std::max<int64_t>(1, wanted - static_cast<int64_t>(bandStart.size()) + 1);
            const int64_t share = std::max<int64_t>(1, (left + bandsLeft - 1) / bandsLeft);
            if (load < share || r + 1 - first < leastBandRows || rows - (r + 1) < leastBandRows) continue;
            int cut = r + 1;
            const int last = std::min(rows - leastBandRows, r + 1 + cutSearchRows);
            for (int k = r + 2; k <= last; ++k) {
                if (rowLoad[static_cast<size_t>(k)] < rowLoad[static_cast<size_t>(cut)]) cut = k;
            }
            for (int k = r + 1; k < cut; ++k) {
                bandOfRow[k] = static_cast<int32_t>(bandStart.size() - 1);
                load += rowLoad[static_cast<size_t>(k)];
            }
            left -= load;
            r = cut - 1;
            first = cut;
            bandStart.push_back(first);
            load = 0;
        }
    }
    const int bands = static_cast<int>(bandStart.size());
    bandStart.push_back(rows);
    const size_t lists = chunks * static_cast<size_t>(bands);
    if (batch.bins.size() < lists) batch.bins.resize(lists);
    batch.chunks = chunks;
    batch.bands = bands;

    // A band holding more than a thread's share of the work would keep the slice from painting
    // on all threads: the slices before and after may paint beside it where their columns keep
    // apart, so the bands' columns are found. A slice whose work is spread paints on all
    // threads as it is, and its bands count as reaching every column.
    int64_t most = 0;
    for (int b = 0; b < bands; ++b) {
        int64_t load = 0;
        for (int r = bandStart[static_cast<size_t>(b)]; r < bandStart[static_cast<size_t>(b) + 1]; ++r) {
            load += rowLoad[static_cast<size_t>(r)];
        }
        most = std::max(most, load);
    }
    const bool crowded = most * threads > total;

    // Binning: each chunk lists, per band, its quads in order; every band reads them in order.
    // In a crowded slice each chunk also notes, per band, the columns its quads there reach.
    std::vector<uint32_t>* bins = batch.bins.data();
    if (batch.bandColumns.size() < 2 * (lists + static_cast<size_t>(bands))) {
        batch.bandColumns.resize(2 * (lists + static_cast<size_t>(bands)));
    }
    int32_t* columns = batch.bandColumns.data() + 2 * bands;
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t c = range.begin(); c != range.end(); ++c) {
                std::vector<uint32_t>* own = bins + c * static_cast<size_t>(bands);
                int32_t* ownColumns = columns + 2 * c * static_cast<size_t>(bands);
                for (int b = 0; b < bands; ++b) {
                    own[b].clear();
                    ownColumns[2 * b] = INT32_MAX;
                    ownColumns[2 * b + 1] = INT32_MIN;
                }
                const size_t end = std::min(count, (c + 1) * chunkSize);
                for (size_t i = c * chunkSize; i < end; ++i) {
                    const int from = reach[2 * i], to = reach[2 * i + 1];
                    if (from >= to) continue;
                    const int first = bandOfRow[from - scene.writeY0];
                    const int last = bandOfRow[to - 1 - scene.writeY0];
                    for (int b = first; b <= last; ++b) own[b].push_back(static_cast<uint32_t>(i));
                    if (!crowded) continue;
                    const QuadReach at = quadReach<true>(scene, quads[i]);
                    for (int b = first; b <= last; ++b) {
                        ownColumns[2 * b] = std::min(ownColumns[2 * b], at.colFrom);
                        ownColumns[2 * b + 1] = std::max(ownColumns[2 * b + 1], at.colTo);
                    }
                }
            }
        },
        tbb::simple_partitioner());
    // Each band's columns: those of its quads in every chunk (the first 2 * bands entries).
    int32_t* bandColumns = batch.bandColumns.data();
    if (!crowded) {
        for (int b = 0; b < bands; ++b) {
            bandColumns[2 * b] = scene.clipX0;
            bandColumns[2 * b + 1] = scene.clipX1;
        }
        return;
    }
    for (int b = 0; b < bands; ++b) {
        int32_t from = INT32_MAX, to = INT32_MIN;
        for (size_t c = 0; c < chunks; ++c) {
            from = std::min(from, columns[2 * (c * static_cast<size_t>(bands) + static_cast<size_t>(b))]);
            to = std::max(to, columns[2 * (c * static_cast<size_t>(bands) + static_cast<size_t>(b)) + 1]);
        }
        bandColumns[2 * b] = from;
        bandColumns[2 * b + 1] = std::max(from, to);
    }
}

// Band b of a binned batch painted into the open scene: its quads in painting order, changing
// its own rows only. A batch without bands is one band, its quads painted one by one.
void paintBand(DrawState& draw, const QuadBatch& batch, int b) {
    const RasterScene& scene = draw.scene;
    const Quad* quads = batch.quads.get();
    // A quad can cover the whole surface: a stop is looked for before each one, so that it ends
    // the painting within about one quad's time.
    const std::atomic<bool>* stop = draw.stop;
    if (batch.bands == 0) {
        for (size_t i = 0; i < batch.count; ++i) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            rasterPaintQuad(draw, scene, quads[i]);
        }
        return;
    }
    const auto bands = static_cast<size_t>(batch.bands);
    RasterScene band = scene;
    band.writeY0 = scene.writeY0 + batch.bandStart[static_cast<size_t>(b)];
    band.writeY1 = scene.writeY0 + batch.bandStart[static_cast<size_t>(b) + 1];
    for (size_t c = 0; c < batch.chunks; ++c) {
        const std::vector<uint32_t>& list = batch.bins[c * bands + static_cast<size_t>(b)];
        const size_t n = list.size();
        const uint32_t* at = list.data();
        // A band's quads lie scattered over the batch, where the processor cannot guess the
        // next one: ask for it a few quads ahead (all its cache lines).
        for (size_t k = 0; k < n; ++k) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            if (k + prefetchAhead < n) {
                const char* next = reinterpret_cast<const char*>(quads + at[k + prefetchAhead]);
                __builtin_prefetch(next);
                __builtin_prefetch(next + 64);
                __builtin_prefetch(next + sizeof(Quad) - 1);
            }
            rasterPaintQuad(draw, band, quads[at[k]]);
        }
    }
}

// Paints a batch's quads into the open scene (its sources readied), in its bands when it has
// them, and empties it. It changes the surface and the batch only, so the next slice can be
// made beside it.
void paintBatch(DrawState& draw, QuadBatch& batch, bool samplesSurface) {
    if (batch.bands == 0 || samplesSurface) {
        const int bands = batch.bands;
        batch.bands = 0;
        paintBand(draw, batch, 0);
        batch.bands = bands;
    } else {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, batch.bands, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int b = range.begin(); b != range.end(); ++b) paintBand(draw, batch, b);
            },
            tbb::simple_partitioner());
    }
    batch.count = 0;
}

// Room for count more quads in a batch.
Quad* queueIn(QuadBatch& batch, size_t count) {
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

// Quads a slice of a run of count takes: a short run (as the window paints in a frame) is cut into
// a few slices per thread, so making, binning and painting overlap in it too.
size_t waveSlice(size_t count) {
    const size_t parts = static_cast<size_t>(orn::workerThreads()) * 8;
    return std::clamp((count + parts - 1) / parts, std::min<size_t>(4096, batchLimit), batchLimit);
}

// Whether a quad of the batch samples the given texture.
bool batchSamples(DrawState& draw, const QuadBatch& batch, const RasterTexture* texture) {
    HTEXTURE last = 0;
    for (size_t i = 0; i < batch.count; ++i) {
        const HTEXTURE handle = batch.quads[i].texture;
        if (i != 0 && handle == last) continue;
        last = handle;
        if (rasterTexture(draw, handle) == texture) return true;
    }
    return false;
}

// The rows [from, to) of the write range that band b of a binned batch changes.
inline void bandRows(const QuadBatch& batch, int b, int rows, int& from, int& to) {
    from = batch.bands == 0 ? 0 : batch.bandStart[static_cast<size_t>(b)];
    to = batch.bands == 0 ? rows : batch.bandStart[static_cast<size_t>(b) + 1];
}

// The bands a binned batch paints in: a batch without bands is one.
inline int bandsOf(const QuadBatch& batch) { return batch.bands == 0 ? 1 : batch.bands; }

// The columns [from, to) that band b of a binned batch can change: every column of the clip
// when the batch has no bands.
inline void bandColumns(const QuadBatch& batch, int b, const RasterScene& scene, int& from, int& to) {
    from = batch.bands == 0 ? scene.clipX0 : batch.bandColumns[2 * static_cast<size_t>(b)];
    to = batch.bands == 0 ? scene.clipX1 : batch.bandColumns[2 * static_cast<size_t>(b) + 1];
}

// A long run of made quads painted as a wavefront. A slice's band starts as soon as the bands of
// the two slices before that may change a pixel it may change are painted: slices that crowd
// into different parts of the picture paint at once, while every pixel still gets its blends in
// painting order. A band may change its rows within the columns its quads reach. Three batches
// take turns: one being made while two paint, so a slice is made only once the one three before
// it is painted whole, and the two before are all it can meet. Slices are made in order, one at
// a time, beside the painting; a slice whose quads sample the surface ends the wave before it,
// for the caller to paint on in turns.
class Wavefront {
public:
    Wavefront(DrawState& draw, size_t count, QuadMaker maker)
        : draw(draw), count(count), maker(maker), rows(draw.scene.writeY1 - draw.scene.writeY0),
          slice(waveSlice(count)), slices((count + slice - 1) / slice) {
        slots[0].batch = &draw.batch;
        slots[1].batch = &draw.spares[0];
        slots[2].batch = &draw.spares[1];
    }

    // Paints the run; returns how many quads were painted, all of them unless the maker refused
    // a slice or a slice samples the surface (then surfaceAt is its first quad).
    size_t run() {
        group.run([this] { make(0); });
        group.wait();
        for (Slot& slot : slots) slot.batch->count = 0;
        return made;
    }

    size_t surfaceAt = SIZE_MAX;  // first quad of the slice that samples the surface, if one does

private:
    struct Slot {
        QuadBatch* batch = nullptr;
        size_t slice = SIZE_MAX;   // which slice of the run it holds, SIZE_MAX none yet
        std::vector<int> waiting;  // per band: bands of the slice before, sharing rows, unpainted
        std::vector<char> painted; // per band: painted
        int left = 0;              // bands not yet painted; 0 when the batch can be made again
    };

    Slot& slotOf(size_t k) { return slots[k % 3]; }

    // Whether band a of one batch and band b of another may change a pixel in common.
    bool share(const QuadBatch& one, int a, const QuadBatch& other, int b) const {
        int from1, to1, from2, to2;
        bandRows(one, a, rows, from1, to1);
        bandRows(other, b, rows, from2, to2);
        if (!(from1 < to2 && from2 < to1)) return false;
        bandColumns(one, a, draw.scene, from1, to1);
        bandColumns(other, b, draw.scene, from2, to2);
        return from1 < to2 && from2 < to1;
    }

    // Counts, for each band of slice k, the unpainted bands of slice j it must wait for.
    void countWaits(Slot& slot, size_t j) {
        const Slot& before = slotOf(j);
        if (before.slice != j || before.left == 0) return;
        const int bands = bandsOf(*slot.batch);
        const int beforeBands = bandsOf(*before.batch);
        for (int b = 0; b < bands; ++b) {
            for (int a = 0; a < beforeBands; ++a) {
                if (!before.painted[static_cast<size_t>(a)] && share(*before.batch, a, *slot.batch, b)) {
                    ++slot.waiting[static_cast<size_t>(b)];
                }
            }
        }
    }

    // Band b of slice k is painted: the bands of slice j (a later one, when made) that waited
    // for it and wait for nothing more are added to ready.
    void release(size_t k, int b, size_t j, std::vector<std::pair<size_t, int>>& ready) {
        Slot& after = slotOf(j);
        if (after.slice != j || after.left == 0) return;
        const Slot& slot = slotOf(k);
        const int afterBands = bandsOf(*after.batch);
        for (int c = 0; c < afterBands; ++c) {
            if (share(*slot.batch, b, *after.batch, c) && --after.waiting[static_cast<size_t>(c)] == 0) {
                ready.emplace_back(j, c);
            }
        }
    }

    void make(size_t k) {
        Slot& slot = slotOf(k);
        QuadBatch& batch = *slot.batch;
        const size_t first = k * slice;
        const size_t n = std::min(slice, count - first);
        batch.count = 0;
        Quad* room = queueIn(batch, n);
        const bool ok = maker.make(maker.context, first, n, room);
        const bool surface = ok && batchSamples(draw, batch, draw.scene.surface);
        if (ok && !surface) {
            readySources(draw, batch);
            binBatch(draw.scene, batch);
        }
        std::vector<int> ready;
        bool next = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!ok || surface) {
                if (surface) surfaceAt = first;
                batch.count = 0;
                return;
            }
            const int bands = bandsOf(batch);
            slot.slice = k;
            slot.left = bands;
            slot.painted.assign(static_cast<size_t>(bands), 0);
            slot.waiting.assign(static_cast<size_t>(bands), 0);
            made += n;
            if (k > 0) countWaits(slot, k - 1);
            if (k > 1) countWaits(slot, k - 2);
            for (int b = 0; b < bands; ++b) {
                if (slot.waiting[static_cast<size_t>(b)] == 0) ready.push_back(b);
            }
            if (k + 1 < slices) {
                if (slotOf(k + 1).left == 0) {
                    next = true;
                } else {
                    makeDue = k + 1;
                }
            }
        }
        for (int b : ready) group.run([this, k, b] { paint(k, b); });
        if (next) group.run([this, k] { make(k + 1); });
    }

    void paint(size_t k, int b) {
        Slot& slot = slotOf(k);
        paintBand(draw, *slot.batch, b);
        std::vector<std::pair<size_t, int>> ready;
        size_t makeNow = SIZE_MAX;
        {
            std::lock_guard<std::mutex> hold(lock);
            slot.painted[static_cast<size_t>(b)] = 1;
            slot.left -= 1;
            release(k, b, k + 1, ready);
            release(k, b, k + 2, ready);
            // The batch is free again: the slice that waited for it is made now.
            if (slot.left == 0 && makeDue == k + 3) {
                makeNow = makeDue;
                makeDue = SIZE_MAX;
            }
        }
        for (const auto& [j, c] : ready) group.run([this, j = j, c = c] { paint(j, c); });
        if (makeNow != SIZE_MAX) group.run([this, makeNow] { make(makeNow); });
    }

    DrawState& draw;
    const size_t count;
    const QuadMaker maker;
    const int rows;
    const size_t slice;        // quads a slice takes, the last one fewer
    const size_t slices;
    Slot slots[3];
    std::mutex lock;           // guards the slots' bookkeeping, made and makeDue
    tbb::task_group group;     // the making and the bands
    size_t made = 0;           // quads of the slices taken into the wave
    size_t makeDue = SIZE_MAX; // a slice whose making waits for its batch to be painted
};

}  // namespace

void rasterBatchQuads(DrawState& draw, bool on) {
    if (!on) rasterFlushQuads(draw);
    draw.batch.on = on;
}

void rasterFlushQuads(DrawState& draw) {
    QuadBatch& batch = draw.batch;
    if (batch.count == 0) return;
    if (!draw.scene.surface) {
        batch.count = 0;
        return;
    }
    if (draw.scene.light) draw.scene.surface->lightStale = true;
    const bool samplesSurface = readySources(draw, batch);
    binBatch(draw.scene, batch);
    paintBatch(draw, batch, samplesSurface);
}

Quad* rasterQueueQuads(DrawState& draw, size_t count) { return queueIn(draw.batch, count); }

namespace {

// Quads from..count-1 of a run painted in turns: the batch made last is painted while the other
// is made. Returns how many were painted, from `from` on.
size_t paintMadeInTurns(DrawState& draw, size_t from, size_t count, QuadMaker maker) {
    QuadBatch* now = &draw.batch;
    QuadBatch* next = &draw.spares[0];
    const auto make = [&](QuadBatch& batch, size_t first) {
        const size_t n = std::min(batchLimit, count - first);
        batch.count = 0;
        Quad* room = queueIn(batch, n);
        if (!maker.make(maker.context, first, n, room)) {
            batch.count = 0;
            return false;
        }
        binBatch(draw.scene, batch);
        return true;
    };
    if (!make(*now, from)) return 0;
    size_t painted = from;
    bool more = true;
    while (more) {
        const size_t first = painted + now->count;
        const bool samplesSurface = readySources(draw, *now);
        more = first < count;
        if (!more) {
            paintBatch(draw, *now, samplesSurface);
        } else if (orn::workerThreads() <= 1) {
            paintBatch(draw, *now, samplesSurface);
            more = make(*next, first);
        } else {
            tbb::parallel_invoke([&] { paintBatch(draw, *now, samplesSurface); },
                                 [&] { more = make(*next, first); });
        }
        painted = first;
        std::swap(now, next);
    }
    draw.batch.count = draw.spares[0].count = 0;
    return painted - from;
}

}  // namespace

size_t rasterPaintMadeQuads(DrawState& draw, size_t count, QuadMaker maker) {
    rasterFlushPending(draw);
    if (!draw.scene.surface || count == 0) return 0;
    if (draw.scene.light) draw.scene.surface->lightStale = true;
    if (orn::workerThreads() <= 1) return paintMadeInTurns(draw, 0, count, maker);
    Wavefront wave(draw, count, maker);
    const size_t painted = wave.run();
    if (wave.surfaceAt != painted) return painted;
    return painted + paintMadeInTurns(draw, painted, count, maker);
}

namespace {

// Whether painting a quad that samples texture can run beside the painting of other bands: it
// reads a texture that nothing changes meanwhile.
bool steadySource(const RasterScene& scene, const RasterTexture* texture) {
    if (!texture || !texture->target) return true;
    return texture != scene.surface && !texture->mipsStale && !texture->lightStale;
}

// One band of a run: the pieces that reach its rows made and their quads painted in order
// within them. False when the maker refused a piece or a quad samples what may change.
bool paintRunBand(DrawState& draw, const QuadRun& run, int rowFrom, int rowTo, Quad* room) {
    RasterScene scene = draw.scene;
    scene.writeY0 = std::max(scene.writeY0, rowFrom);
    scene.writeY1 = std::min(scene.writeY1, rowTo);
    if (scene.writeY0 >= scene.writeY1) return true;
    for (size_t first = 0, p = 0; first < run.count; first += run.piece, ++p) {
        if (run.pieceRows && (run.pieceRows[2 * p + 1] <= scene.writeY0 || run.pieceRows[2 * p] >= scene.writeY1)) {
            continue;
        }
        const size_t n = std::min(run.piece, run.count - first);
        if (!run.maker.make(run.maker.context, first, n, room)) return false;
        HTEXTURE last = 0;
        for (size_t i = 0; i < n; ++i) {
            const Quad& quad = room[i];
            if (i == 0 || quad.texture != last) {
                last = quad.texture;
                if (!steadySource(scene, rasterTexture(draw, quad.texture))) return false;
            }
            if (draw.stop && draw.stop->load(std::memory_order_relaxed)) return false;
            // Most of a piece lies in other bands: those quads are passed over before set-up.
            const QuadReach at = quadReach<false>(scene, quad);
            if (at.rowFrom < at.rowTo) rasterPaintQuad(draw, scene, quad);
        }
    }
    return true;
}

}  // namespace

bool rasterPaintRunInBands(DrawState& draw, const QuadRun& run, const int* bandStart, size_t bands) {
    rasterFlushPending(draw);
    if (!draw.scene.surface || run.piece == 0) return false;
    if (draw.scene.light) draw.scene.surface->lightStale = true;
    std::atomic<bool> whole{true};
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, bands, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            std::unique_ptr<Quad[]> room(new Quad[run.piece]);
            for (size_t b = range.begin(); b != range.end(); ++b) {
                if (!paintRunBand(draw, run, bandStart[b], bandStart[b + 1], room.get())) whole.store(false);
            }
        },
        tbb::simple_partitioner());
    return whole.load();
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
