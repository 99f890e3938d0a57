// Items listed by the bands of rows their sprites can reach, so that bands of a picture can be
// painted apart (posters a band at a time, a whole picture's bands at once on the workers), each
// from its own list in item order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/large_memory.h"

namespace orn {

// Where the newest generation's items land in rows: row = (world y + originY) * zoom, as the
// render pass paints them with the scene scaled by zoom.
struct ItemRows {
    double zoom;        // pixels per world unit
    float originY;      // added to every item's world y
    double partScale;   // the screen's part scale, times every item's own scale
};

// The items that reach each band, in item order: band b's are items[starts[b]] ..
// items[starts[b + 1] - 1], indices into the newest generation.
struct ItemBins {
    std::vector<int32_t> starts;  // bands + 1 offsets into items
    LargeVector<int32_t> items;   // as many as the items, or more: huge pages cost no first touch
};

// The items of a run: the newest generation's indices[0..count-1], or first..first+count-1
// without a list.
struct ItemList {
    const int32_t* indices;
    int32_t first;
    int32_t count;
    int32_t at(int32_t k) const { return indices ? indices[k] : first + k; }
};

// Lists the run's items by the bands of rows bandStart[b] .. bandStart[b + 1] - 1 (bandStart
// rising, its last entry the end of the last band) that each can reach. An item that paints
// nothing (no graphic, a position or size that is not finite) goes in no list, one whose reach
// is beyond measure in every one. Runs on the worker threads in fixed chunks of items; the lists
// come out the same whatever the number of threads. False when the lists would pass 2^31 items.
bool binItemsByRows(const ItemRows& rows, ItemList run, const std::vector<int>& bandStart, ItemBins& bins);

// For every piece of `piece` items of the run (the last may be shorter), the first and last+1
// row within [rowFrom, rowTo) that its items can change: two entries a piece, equal for a piece
// that changes none of those rows. On the worker threads; a small array.
std::vector<int32_t> pieceRowsOf(const ItemRows& rows, ItemList run, int32_t piece, int rowFrom, int rowTo);

// Bands over rows [rowFrom, rowTo) of about equal load, each piece's items taken as spread evenly
// over its rows: about `wanted` bands of at least leastRows rows each, as bandStart (rising, its
// last entry rowTo); a single band when the rows are too few to cut.
std::vector<int> bandsOfEqualLoad(const std::vector<int32_t>& pieceRows, ItemList run, int32_t piece, int rowFrom,
                                  int rowTo, int wanted, int leastRows);

// What painting the run costs against the target: the area its items' sprites cover in target
// pixels (unclipped, at the zoom and part scale of rows), summed over the run, over the target's
// area of width by height; that is, how many times over the sprites would paint the whole target.
// Items that paint nothing count as none; a sprite beyond measure gives infinity. On the worker
// threads in fixed chunks, summed in their order: the same figure on any number of threads.
double spriteCover(const ItemRows& rows, ItemList run, int width, int height);

// A screen whose sprites would paint its picture over more times than this is refused by the
// export tools and E: it would take hours (a few thousand items as large as the picture, or
// millions each covering a few percent of it). Screens as they grow and fit stay below ten, deep
// ones too, as the view zooms out with their part scale.
constexpr double mostSpriteCover = 1000.0;

}  // namespace orn
