// Picks the item quad kernel for the processor: the baseline build or, where present, AVX2.
// Both give the same bits as hgeSprite::transformedQuad.
#include "render/item_quads.h"

#include "model/screen.h"
#include "platform/raster/avx2_region.h"
#include "platform/trig.h"
#include "primitives/sprite.h"
#include "registry/registry.h"
#include "render/render.h"

#if defined(__x86_64__) || defined(__i386__)
#define ORN_ITEM_QUADS_AVX2 1
#endif

// The kernel passes eight-lane vectors between inlined functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

#if ORN_ITEM_QUADS_AVX2
ORN_AVX2_REGION_BEGIN
namespace orn::item_quads::avx2 {
#include "render/item_quads_kernel.h"
}  // namespace orn::item_quads::avx2
ORN_AVX2_REGION_END
#endif

namespace orn::item_quads::baseline {
#include "render/item_quads_kernel.h"
}  // namespace orn::item_quads::baseline

namespace orn {

#if ORN_ITEM_QUADS_AVX2
namespace {

bool avx2ItemQuads = __builtin_cpu_supports("avx2");

}  // namespace
#endif

void fillItemColours(ItemQuadStyle& style) {
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& p = screenModel.palette[i];
        const FloatColor colour{static_cast<float>(p.red) / 255.0f, static_cast<float>(p.green) / 255.0f,
                                static_cast<float>(p.blue) / 255.0f, 1.0f};
        style.colours[i] = toARGB(colour);
    }
}

void makeItemQuadsLanes(const Item* items, const int32_t* at, size_t n, const ItemQuadStyle& style, Quad* out) {
#if ORN_ITEM_QUADS_AVX2
    if (avx2ItemQuads) return item_quads::avx2::makeQuads(items, at, n, style, out);
#endif
    item_quads::baseline::makeQuads(items, at, n, style, out);
}

void useBaselineItemQuads(bool baseline) {
#if ORN_ITEM_QUADS_AVX2
    avx2ItemQuads = !baseline && __builtin_cpu_supports("avx2");
#else
    (void)baseline;
#endif
}

}  // namespace orn
