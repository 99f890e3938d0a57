// Picks the expansion kernels for the processor: the baseline build (SSE2 on x86-64, or plain
// C++ wherever the vector types are lowered to scalars) or, where present, AVX2, whose
// 256-bit registers take four children's doubles at once. Both give the same bits.
#include "model/expansion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/raster/avx2_region.h"
#include "platform/trig.h"

#if defined(__x86_64__) || defined(__i386__)
#define ORN_EXPANSION_AVX2 1
#endif

// The kernels pass eight-lane vectors between inlined functions only; the ABI note about
// passing them by value does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

#if ORN_EXPANSION_AVX2
ORN_AVX2_REGION_BEGIN
namespace orn::expansion::avx2 {
#define ORN_KERNEL_AVX2 1
#include "model/expansion_kernels.h"
#undef ORN_KERNEL_AVX2
}  // namespace orn::expansion::avx2
ORN_AVX2_REGION_END
#endif

namespace orn::expansion::baseline {
#include "model/expansion_kernels.h"
}  // namespace orn::expansion::baseline

namespace orn {

#if ORN_EXPANSION_AVX2
namespace {

bool avx2Expansion = __builtin_cpu_supports("avx2");

}  // namespace
#endif

uint64_t placeEightParents(const Item* parents, const PartStep* steps, int parts, Item* out, ChildBounds& bounds) {
#if ORN_EXPANSION_AVX2
    if (avx2Expansion) return expansion::avx2::placeEightParents(parents, steps, parts, out, bounds);
#endif
    return expansion::baseline::placeEightParents(parents, steps, parts, out, bounds);
}

void useBaselineExpansion(bool baseline) {
#if ORN_EXPANSION_AVX2
    avx2Expansion = !baseline && __builtin_cpu_supports("avx2");
#else
    (void)baseline;
#endif
}

}  // namespace orn
