// Children of eight parents at once: the same single-precision geometry as placeChild, evaluated
// lane by lane in vector registers with the same operations in the same order, so the items are
// bit for bit those of the one-at-a-time path.
#pragma once

#include <cstdint>

#include "model/items.h"

namespace orn {

// The transformation of one part, copied out of the model for the expansion loop.
struct PartStep {
    float offsetX, offsetY, twist, scale;
    int32_t sprite;
    int32_t colourStep;  // 2 × the part index
};

// Smallest and largest position and scale among a batch of children. Plain when no child holds
// a zero or not a number there: then, equal values having equal bits, widening a buffer's
// bounds by these gives what widening it child by child gives.
struct ChildBounds {
    float minX, maxX, minY, maxY, minScale, maxScale;
    bool plain;
};

// Writes the children of parents[0..7], all `parts` (2..5) of each, parent by parent, to
// out[0 .. 8*parts-1]. Returns a bit per child (bit g*parts + i) that the caller must place one
// at a time: those whose arctangent, sine or cosine needs the hard-case table or the long
// reduction. They are rare (about one in a hundred thousand).
// `bounds` covers the children the kernel placed itself (not those it returns).
uint64_t placeEightParents(const Item* parents, const PartStep* steps, int parts, Item* out, ChildBounds& bounds);

// Tests and benchmarks: true runs the baseline kernels even where AVX2 is present.
void useBaselineExpansion(bool baseline);

}  // namespace orn
