// The portable vector operations against the SSE2 instructions they stand for, op by op, on
// the values where they could part: halves and out-of-range numbers in conversions, NaN and
// signed zeros in min and max, saturation in the packs, carries in 16-bit products.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/raster/simd128.h"

namespace {

struct OpResult {
    const char* op;
    uint8_t bytes[16];
    bool arithmetic;  // float arithmetic: any NaN stands for any other
};

// The result with every NaN lane made one NaN.
void sameNaNs(OpResult& r) {
    for (int k = 0; k < 16; k += 4) {
        uint32_t bits;
        std::memcpy(&bits, r.bytes + k, 4);
        if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0) bits = 0x7FC00000u;
        std::memcpy(r.bytes + k, &bits, 4);
    }
}

}  // namespace

namespace portable_ops {
using namespace simd128::portable;
#include "tests/engine/simd128_ops.h"
}  // namespace portable_ops

#if ORN_SIMD128_X86
namespace x86_ops {
using namespace simd128::x86;
#include "tests/engine/simd128_ops.h"
}  // namespace x86_ops
#endif

namespace {

// 32-bit lanes worth trying: floats at every edge the kernels can meet, and integer patterns.
std::vector<uint32_t> edgeLanes() {
    const float inf = std::numeric_limits<float>::infinity();
    const float floats[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, 1.0f, -1.0f,
                            4194304.5f, 8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, 2147483520.0f,
                            2147483648.0f, -2147483648.0f, -2147483904.0f, 3e9f, -3e9f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 255.5f,
                            256.0f, 127.0f / 128.0f, 1e-30f};
    std::vector<uint32_t> lanes;
    for (float f : floats) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        lanes.push_back(bits);
    }
    for (uint32_t v : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00007FFFu, 0x00008000u, 0xFFFF8000u,
                       0x000000FFu, 0x00000100u, 0x01000100u, 0x80008000u, 0x7FFF7FFFu, 0xFF00FF00u, 0x00FF00FFu,
                       0x0000FFFFu, 0xFFFF0000u, 65536u, 32767u * 65536u + 1u}) {
        lanes.push_back(v);
    }
    return lanes;
}

TEST(Simd128, PortableOperationsGiveTheBitsOfTheInstructions) {
#if !ORN_SIMD128_X86
    GTEST_SKIP() << "no SSE2 on this processor to compare with";
#else
    const std::vector<uint32_t> edges = edgeLanes();
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    // Each lane an edge value or, one time in four, random bits.
    auto lane = [&] { return next() % 4 == 0 ? next() : edges[(next() >> 8) % edges.size()]; };
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        uint32_t a[4], b[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = lane();
            b[k] = lane();
        }
        uint8_t first[16], second[16];
        std::memcpy(first, a, 16);
        std::memcpy(second, b, 16);
        std::vector<OpResult> want, got;
        x86_ops::runOps(first, second, want);
        portable_ops::runOps(first, second, got);
        ASSERT_EQ(want.size(), got.size());
        for (size_t k = 0; k < want.size(); ++k) {
            ++compared;
            if (want[k].arithmetic) {
                sameNaNs(want[k]);
                sameNaNs(got[k]);
            }
            if (std::memcmp(want[k].bytes, got[k].bytes, 16) != 0) {
                char text[160];
                std::snprintf(text, sizeof text, "%08x %08x %08x %08x | %08x %08x %08x %08x", a[0], a[1], a[2], a[3],
                              b[0], b[1], b[2], b[3]);
                FAIL() << want[k].op << " differs on " << text;
            }
        }
    }
    EXPECT_GT(compared, 0);
#endif
}

}  // namespace
