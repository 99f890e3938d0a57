// The quads of items as sprites: eight items at a time in vector lanes, each quad the one
// hgeSprite::transformedQuad makes for the item, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/items.h"
#include "platform/engine/hge.h"

namespace orn {

// What the quads of a run of items share.
struct ItemQuadStyle {
    float originX, originY;  // where the picture's origin lies on the target
    float partScale;         // every item's scale is multiplied by it
    uint32_t colours[256];   // ARGB of each palette entry
};

// The palette's colours as the quads carry them.
void fillItemColours(ItemQuadStyle& style);

// out[k] becomes the quad of items[at[k]], or of items[k] without a list, for k < n. An item
// whose graphic does not exist gets a zero quad, which paints nothing.
void makeItemQuadsLanes(const Item* items, const int32_t* at, size_t n, const ItemQuadStyle& style, Quad* out);

// Tests and benchmarks: true runs the baseline kernel even where AVX2 is present.
void useBaselineItemQuads(bool baseline);

}  // namespace orn
