// Binning items by the rows their sprites can reach: one walk over the items finds each one's
// band range, a second fills the lists in item order; both in fixed chunks on the workers.
#include "render/item_bins.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "model/items.h"
#include "registry/registry.h"

namespace orn {

namespace {

// Pixels a sprite's quad may reach past the extent of its corners: the rasterizer's splat of a
// tiny quad and bilinear sampling's half texel, with room to spare.
constexpr float bandMarginPixels = 2.0f;
constexpr int32_t chunkItems = 1 << 18;

// For every graphic, the farthest a corner of its sprite lies from the anchor at scale 1, in
// any rotation: the radius an item's quad can reach; -1 for a graphic that paints nothing.
std::vector<float> spriteReaches() {
    std::vector<float> reach(static_cast<size_t>(std::max(registry->graphicCount(), 0)), -1.0f);
    for (int32_t g = 0; g < registry->graphicCount(); ++g) {
        const VOXA_GRAPHICS* graphic = registry->graphicAt(g);
        if (!graphic || !graphic->sprite) continue;
        const hgeSprite& s = *graphic->sprite;
        const double dx = std::max(std::fabs(s.anchorX), std::fabs(s.sourceWidth - s.anchorX));
        const double dy = std::max(std::fabs(s.anchorY), std::fabs(s.sourceHeight - s.anchorY));
        reach[static_cast<size_t>(g)] = static_cast<float>(std::sqrt(dx * dx + dy * dy) * 1.001);
    }
    return reach;
}

// Where an item stands on the rows and how far its sprite reaches, in target pixels, as the
// render pass places it (the position in float, then the scene's zoom); false when it paints
// nothing. A reach beyond measure comes out infinite. Without a branch, so that a piece's items
// are measured in a straight run.
inline bool itemExtent(const Item& item, const ItemRows& rows, const std::vector<float>& reach, double& y, double& r) {
    const float radius = static_cast<uint32_t>(item.sprite) < reach.size() ? reach[static_cast<size_t>(item.sprite)] : -1.0f;
    y = static_cast<double>(item.y + rows.originY) * rows.zoom;
    r = std::fabs(static_cast<double>(item.scale) * rows.partScale) * radius * rows.zoom + bandMarginPixels;
    r = r == r ? r : HUGE_VAL;
    return radius >= 0.0f && std::isfinite(y);
}

// The rows an item can change, as top and bottom (inclusive, not clamped); false when it
// paints nothing. A reach beyond measure gives every row.
bool itemRows(const Item& item, const ItemRows& rows, const std::vector<float>& reach, double& top, double& bottom) {
    double y = 0, r = 0;
    if (!itemExtent(item, rows, reach, y, r)) return false;
    top = std::floor(y - r);
    bottom = std::ceil(y + r);
    return true;
}

size_t chunksOf(int32_t count, int32_t size) {
    return static_cast<size_t>((static_cast<int64_t>(count) + size - 1) / size);
}

// Calls each(c, from, to) for every chunk c of `size` of the run's positions [0, count), the
// chunks on the worker threads.
template <typename Each>
void forEachChunk(int32_t count, int32_t size, Each each) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunksOf(count, size)), [&](const tbb::blocked_range<size_t>& part) {
        for (size_t c = part.begin(); c != part.end(); ++c) {
            const auto from = static_cast<int32_t>(static_cast<int64_t>(c) * size);
            each(c, from, static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(from) + size)));
        }
    });
}

}  // namespace

bool binItemsByRows(const ItemRows& rows, ItemList run, const std::vector<int>& bandStart, ItemBins& bins) {
    const int bandCount = static_cast<int>(bandStart.size()) - 1;
    bins.starts.assign(static_cast<size_t>(std::max(bandCount, 0)) + 1, 0);
    bins.items.clear();
    if (bandCount < 1 || run.count <= 0) return true;
    if (bandCount > 0xFFFF) return false;
    const int rowFrom = bandStart.front(), rowTo = bandStart.back();
    std::vector<int32_t> bandOfRow(static_cast<size_t>(rowTo - rowFrom));
    for (int b = 0; b < bandCount; ++b) {
        std::fill(bandOfRow.begin() + (bandStart[b] - rowFrom), bandOfRow.begin() + (bandStart[b + 1] - rowFrom), b);
    }
    const std::vector<float> reach = spriteReaches();
    const Item* const items = selectBuffer(1).items;
    // Each item's first and last band, as two 16-bit numbers when there are few bands.
    LargeVector<uint32_t> ranges(static_cast<size_t>(run.count));
    constexpr uint32_t none = 0xFFFFFFFFu;
    const size_t bandsPlus = static_cast<size_t>(bandCount) + 1;
    const size_t chunks = chunksOf(run.count, chunkItems);
    // Per chunk and band: its items in the band, then where the first of them goes.
    std::vector<int64_t> counts(chunks * bandsPlus, 0);
    forEachChunk(run.count, chunkItems, [&](size_t c, int32_t from, int32_t to) {
        int64_t* count = counts.data() + c * bandsPlus;
        for (int32_t k = from; k < to; ++k) {
            uint32_t range = none;
            double top = 0, bottom = 0;
            if (itemRows(items[run.at(k)], rows, reach, top, bottom) && bottom >= rowFrom && top < rowTo) {
                const int first = bandOfRow[static_cast<size_t>(std::max(top, static_cast<double>(rowFrom)) - rowFrom)];
                const int last = bandOfRow[static_cast<size_t>(std::min(bottom, static_cast<double>(rowTo - 1)) - rowFrom)];
                range = static_cast<uint32_t>(first) << 16 | static_cast<uint32_t>(last);
                for (int b = first; b <= last; ++b) ++count[b];
            }
            ranges[static_cast<size_t>(k)] = range;
        }
    });
    int64_t total = 0;
    for (int b = 0; b < bandCount; ++b) {
        bins.starts[static_cast<size_t>(b)] = static_cast<int32_t>(total);
        for (size_t c = 0; c < chunks; ++c) {
            int64_t& count = counts[c * bandsPlus + static_cast<size_t>(b)];
            const int64_t items = count;
            count = total;
            total += items;
        }
        // The lists are indexed in 32 bits: a screen whose items all reach hundreds of bands
        // is painted with taller bands instead.
        if (total > INT32_MAX) return false;
    }
    bins.starts[static_cast<size_t>(bandCount)] = static_cast<int32_t>(total);
    bins.items.resize(static_cast<size_t>(total));
    forEachChunk(run.count, chunkItems, [&](size_t c, int32_t from, int32_t to) {
        int64_t* next = counts.data() + c * bandsPlus;
        for (int32_t k = from; k < to; ++k) {
            const uint32_t range = ranges[static_cast<size_t>(k)];
            if (range == none) continue;
            const int first = static_cast<int>(range >> 16);
            const int last = static_cast<int>(range & 0xFFFF);
            for (int b = first; b <= last; ++b) bins.items[static_cast<size_t>(next[b]++)] = run.at(k);
        }
    });
    return true;
}

std::vector<int32_t> pieceRowsOf(const ItemRows& rows, ItemList run, int32_t piece, int rowFrom, int rowTo) {
    std::vector<int32_t> pieceRows(2 * chunksOf(run.count, piece), rowFrom);
    const std::vector<float> reach = spriteReaches();
    const Item* const items = selectBuffer(1).items;
    // A piece's rows are the floor of its least top and the ceiling of its greatest bottom,
    // which is what flooring and ceiling each item's gives (itemRows), without a call an item.
    const auto spanOf = [&](auto itemOf, int32_t from, int32_t to, double& low, double& high) {
        for (int32_t k = from; k < to; ++k) {
            double y = 0, r = 0;
            const bool paints = itemExtent(items[itemOf(k)], rows, reach, y, r);
            low = paints ? std::min(low, y - r) : low;
            high = paints ? std::max(high, y + r) : high;
        }
    };
    forEachChunk(run.count, piece, [&](size_t p, int32_t from, int32_t to) {
        double low = HUGE_VAL, high = -HUGE_VAL;
        if (run.indices) {
            spanOf([&](int32_t k) { return run.indices[k]; }, from, to, low, high);
        } else {
            spanOf([&](int32_t k) { return run.first + k; }, from, to, low, high);
        }
        low = std::floor(low);
        high = std::ceil(high);
        // Rows [from, to) of the range asked for; none when the items miss it.
        if (low > high || high < rowFrom || low >= rowTo) return;
        pieceRows[2 * p] = static_cast<int32_t>(std::max(low, static_cast<double>(rowFrom)));
        pieceRows[2 * p + 1] = static_cast<int32_t>(std::min(high + 1, static_cast<double>(rowTo)));
    });
    return pieceRows;
}

std::vector<int> bandsOfEqualLoad(const std::vector<int32_t>& pieceRows, ItemList run, int32_t piece, int rowFrom,
                                  int rowTo, int wanted, int leastRows) {
    const int height = rowTo - rowFrom;
    if (wanted < 2 || height < 2 * leastRows || run.count <= 0) return {rowFrom, rowTo};
    // Each piece's items spread over its rows, summed as differences.
    std::vector<double> load(static_cast<size_t>(height) + 1, 0.0);
    for (size_t p = 0; 2 * p < pieceRows.size(); ++p) {
        const int from = pieceRows[2 * p] - rowFrom, to = pieceRows[2 * p + 1] - rowFrom;
        if (from >= to) continue;
        const int64_t first = static_cast<int64_t>(p) * piece;
        const double n = static_cast<double>(std::min<int64_t>(piece, run.count - first));
        load[static_cast<size_t>(from)] += n / (to - from);
        load[static_cast<size_t>(to)] -= n / (to - from);
    }
    double total = 0, level = 0;
    for (int r = 0; r < height; ++r) {
        level += load[static_cast<size_t>(r)];
        load[static_cast<size_t>(r)] = level;
        total += level;
    }
    // A band ends once it holds its share of what is left, keeping leastRows for each band.
    std::vector<int> bandStart{rowFrom};
    double left = total, inBand = 0;
    int first = 0;
    for (int r = 0; r < height; ++r) {
        inBand += load[static_cast<size_t>(r)];
        const int bandsLeft = std::max(1, wanted - static_cast<int>(bandStart.size()) + 1);
        if (inBand < left / bandsLeft || r + 1 - first < leastRows || height - (r + 1) < leastRows) continue;
        left -= inBand;
        inBand = 0;
        first = r + 1;
        bandStart.push_back(rowFrom + first);
        if (static_cast<int>(bandStart.size()) == wanted) break;
    }
    bandStart.push_back(rowTo);
    return bandStart;
}

double spriteCover(const ItemRows& rows, ItemList run, int width, int height) {
    if (run.count <= 0 || width < 1 || height < 1) return 0.0;
    // Each graphic's sprite area at scale 1; -1 for one that paints nothing.
    std::vector<double> areas(static_cast<size_t>(std::max(registry->graphicCount(), 0)), -1.0);
    for (int32_t g = 0; g < registry->graphicCount(); ++g) {
        const VOXA_GRAPHICS* graphic = registry->graphicAt(g);
        if (graphic && graphic->sprite) {
            areas[static_cast<size_t>(g)] =
                static_cast<double>(graphic->sprite->sourceWidth) * graphic->sprite->sourceHeight;
        }
    }
    // Painted as the render pass paints it: the part scale in single precision.
    const double partScale = static_cast<float>(rows.partScale);
    const double pixels = rows.zoom * rows.zoom;
    std::vector<double> sums(chunksOf(run.count, chunkItems), 0.0);
    const Item* items = selectBuffer(1).items;
    forEachChunk(run.count, chunkItems, [&](size_t c, int32_t from, int32_t to) {
        double sum = 0;
        for (int32_t k = from; k < to; ++k) {
            const Item& item = items[run.at(k)];
            const double area =
                static_cast<uint32_t>(item.sprite) < areas.size() ? areas[static_cast<size_t>(item.sprite)] : -1.0;
            const double side = static_cast<double>(item.scale) * partScale;
            if (area < 0.0 || !std::isfinite(item.x) || !std::isfinite(item.y)) continue;
            const double covered = area * side * side * pixels;
            sum += covered == covered ? covered : HUGE_VAL;
        }
        sums[c] = sum;
    });
    double total = 0;
    for (const double sum : sums) total += sum;
    return total / (static_cast<double>(width) * height);
}

}  // namespace orn
