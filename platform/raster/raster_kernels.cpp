// The rasterizer's quad drawing, compiled once per vector operation set: the portable set on
// every processor and, on x86-64, SSE2 and AVX2, whose three-operand encoding spares most
// register copies and whose 256-bit registers take four pixels (or eight coverage columns) at
// once. All do the same arithmetic in the same order, lane for lane (no fused multiply-add),
// so the pixels do not depend on the processor; the best set the processor has draws.
#include <cmath>
#include <cstddef>

#include "platform/raster/raster_pixels.h"
#include "platform/raster/simd128.h"

namespace raster::portable {
using namespace simd128::portable;
#include "platform/raster/raster_pixel_kernels.h"
#include "platform/raster/raster_small_kernels.h"
#include "platform/raster/raster_quad_kernels.h"
}  // namespace raster::portable

#if ORN_SIMD128_X86
#include <immintrin.h>

#include "platform/raster/avx2_region.h"

namespace raster::sse2 {
using namespace simd128::x86;
#include "platform/raster/raster_pixel_kernels.h"
#include "platform/raster/raster_small_kernels.h"
#include "platform/raster/raster_quad_kernels.h"
}  // namespace raster::sse2

ORN_AVX2_REGION_BEGIN
namespace raster::avx2 {
using namespace simd128::x86;
#define RASTER_WIDE_KERNELS 1
#include "platform/raster/raster_pixel_kernels.h"
#include "platform/raster/raster_small_kernels.h"
#include "platform/raster/raster_quad_kernels.h"
#undef RASTER_WIDE_KERNELS
}  // namespace raster::avx2
ORN_AVX2_REGION_END
#endif

namespace {

// Whether this processor can run a set.
bool kernelsRun(RasterKernels kernels) {
    switch (kernels) {
        case RasterKernels::portable: return true;
#if ORN_SIMD128_X86
        case RasterKernels::sse2: return true;
        case RasterKernels::avx2: return __builtin_cpu_supports("avx2");
#else
        case RasterKernels::sse2:
        case RasterKernels::avx2: return false;
#endif
    }
    return false;
}

RasterKernels bestKernels() {
    for (RasterKernels kernels : {RasterKernels::avx2, RasterKernels::sse2}) {
        if (kernelsRun(kernels)) return kernels;
    }
    return RasterKernels::portable;
}

// The set quads are drawn with.
RasterKernels kernelsInUse = bestKernels();

}  // namespace

void rasterPaintQuad(DrawState& draw, const RasterScene& scene, const Quad& quad) {
    switch (kernelsInUse) {
#if ORN_SIMD128_X86
        case RasterKernels::avx2: return raster::avx2::drawQuad(draw, scene, quad);
        case RasterKernels::sse2: return raster::sse2::drawQuad(draw, scene, quad);
#else
        case RasterKernels::avx2:
        case RasterKernels::sse2:
#endif
        case RasterKernels::portable: return raster::portable::drawQuad(draw, scene, quad);
    }
}

bool rasterUseKernels(RasterKernels kernels) {
    if (!kernelsRun(kernels)) return false;
    kernelsInUse = kernels;
    return true;
}

RasterKernels rasterBestKernels() { return bestKernels(); }

const char* rasterKernelsName(RasterKernels kernels) {
    switch (kernels) {
        case RasterKernels::portable: return "portable";
        case RasterKernels::sse2: return "sse2";
        case RasterKernels::avx2: return "avx2";
    }
    return "?";
}
