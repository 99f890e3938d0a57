// Our arctangent, sine and cosine: correctly rounded values at chosen arguments (reduction
// boundaries, long reductions, tiny and huge arguments), signs and special values, and agreement
// with the C library's double functions over sweeps. The exhaustive proof is tools/check_trig.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/trig.h"

namespace {

using namespace orn;

using trig::bitsOf;
using trig::floatOf;

// The expected values were rounded to float from 300-bit values.
TEST(Trig, ArctangentIsCorrectlyRounded) {
    struct Case {
        float x;
        double expected;
    };
    const Case cases[] = {
        {1.0f, 0x1.921fb6p-1},
        {0.5f, 0x1.dac67p-2},
        {2.0f, 0x1.1b6e1ap+0},
        {0.0010000000474974513f, 0x1.0624d8p-10},
        {0.1989123672246933f, 0x1.921fb6p-3},   // near tan(pi/16), between two centres
        {0.6681786179542542f, 0x1.2d97c8p-1},   // near tan(3pi/16)
        {1.4966057538986206f, 0x1.f6a7a2p-1},   // near tan(5pi/16)
        {5.027339458465576f, 0x1.5fdbbep+0},    // near tan(7pi/16)
        {30000000.0f, 0x1.921fb4p+0},
        {16777216.0f, 0x1.921fb4p+0},
        {3.4028234663852886e+38f, 0x1.921fb6p+0},
        {1.401298464324817e-45f, 0x1p-149},
        {0.000244140625f, 0x1p-12},
        {64.28571319580078f, 0x1.8e2458p+0},    // 450/7
        {-0.00668151443824172f, -0x1.b5df8ap-8},  // -3/449
        {-1.0f, -0x1.921fb6p-1},
        {std::numeric_limits<float>::infinity(), 0x1.921fb6p+0},
        {-std::numeric_limits<float>::infinity(), -0x1.921fb6p+0},
    };
    for (const Case& c : cases) EXPECT_EQ(atanFloat(c.x), static_cast<float>(c.expected)) << c.x;
}

TEST(Trig, SineAndCosineAreCorrectlyRounded) {
    struct Case {
        float x;
        double sine, cosine;
    };
    const Case cases[] = {
        {1.0f, 0x1.aed548p-1, 0x1.14a28p-1},
        {0.5f, 0x1.eaee88p-2, 0x1.c1528p-1},
        {3.1415927410125732f, -0x1.777a5cp-24, -1.0},
        {17.27899932861328f, -1.0, 0x1.f6c224p-13},
        {116.23999786376953f, -0x1.18691p-10, -0x1.ffffecp-1},
        {10000.0f, -0x1.38f2fap-2, -0x1.e780e8p-1},
        {65536.0f, 0x1.625668p-1, -0x1.719454p-1},
        {1000000.0f, -0x1.6664b2p-2, 0x1.df9dfap-1},         // reduced with the bits of 2/pi
        {3.0000000054977558e+38f, 0x1.bff388p-1, -0x1.efeaf8p-2},
        {-2.5f, -0x1.326afp-1, -0x1.9a2f7ep-1},
        {1.5707963705062866f, 1.0, -0x1.777a5cp-25},
        {4.71238899230957f, -1.0, 0x1.99bc5cp-27},
        {9.999999747378752e-06f, 0x1.4f8b58p-17, 1.0},
    };
    for (const Case& c : cases) {
        float s, k;
        sinCosFloat(c.x, s, k);
        EXPECT_EQ(s, static_cast<float>(c.sine)) << c.x;
        EXPECT_EQ(k, static_cast<float>(c.cosine)) << c.x;
        EXPECT_EQ(sinFloat(c.x), s);
        EXPECT_EQ(cosFloat(c.x), k);
    }
}

TEST(Trig, SignsZerosAndNonNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bitsOf(atanFloat(-0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(atanFloat(0.0f)), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(sinFloat(-0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(cosFloat(-0.0f), 1.0f);
    EXPECT_EQ(bitsOf(sinFloat(-1e-40f)), bitsOf(-1e-40f));  // a subnormal returns itself
    EXPECT_TRUE(std::isnan(atanFloat(nan)));
    for (float x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(sinFloat(x))) << x;
        EXPECT_TRUE(std::isnan(cosFloat(x))) << x;
        EXPECT_TRUE(std::isnan(sinDouble(x))) << x;
    }
    // Odd and even, for arguments of every size.
    for (uint32_t b = 0; b < 0x7f800000u; b += 0x1234567u) {
        const float x = floatOf(b);
        EXPECT_EQ(atanFloat(-x), -atanFloat(x)) << x;
        EXPECT_EQ(sinFloat(-x), -sinFloat(x)) << x;
        EXPECT_EQ(cosFloat(-x), cosFloat(x)) << x;
        EXPECT_EQ(sinDouble(-static_cast<double>(x)), -sinDouble(x)) << x;
        // The pair at once is the two alone, to the bit, on both sides of zero.
        for (double a : {static_cast<double>(x), -static_cast<double>(x)}) {
            double s, c;
            sinCosDouble(a, s, c);
            EXPECT_EQ(bitsOf(s), bitsOf(sinDouble(a))) << a;
            EXPECT_EQ(bitsOf(c), bitsOf(cosDouble(a))) << a;
        }
    }
}

// Distance in float ulps between ours and the C library's double value.
double floatUlps(float ours, double reference) {
    const double f = static_cast<float>(reference);
    const double ulp = std::nextafter(static_cast<float>(std::fabs(f)), INFINITY) - std::fabs(f);
    return std::fabs(ours - reference) / ulp;
}

// glibc's double functions are within one double ulp: rounded to float they give the correctly
// rounded value except within a hair of a midpoint, so ours may differ from them there only.
// A wrong quadrant, reduction or polynomial would show at many of these arguments.
TEST(Trig, AgreesWithDoubleLibraryOverSweeps) {
    int disagreements = 0;
    for (uint32_t b = 0; b < 0x47800000u; b += 997) {  // 0 to 65536
        const float x = floatOf(b);
        float s, c;
        sinCosFloat(x, s, c);
        const double rs = std::sin(static_cast<double>(x)), rc = std::cos(static_cast<double>(x));
        const double ra = std::atan(static_cast<double>(x));
        disagreements += s != static_cast<float>(rs);
        disagreements += c != static_cast<float>(rc);
        disagreements += atanFloat(x) != static_cast<float>(ra);
        ASSERT_LT(floatUlps(s, rs), 0.5001) << x;
        ASSERT_LT(floatUlps(c, rc), 0.5001) << x;
        ASSERT_LT(floatUlps(atanFloat(x), ra), 0.5001) << x;
    }
    EXPECT_LE(disagreements, 2);
    // Beyond 2^16 within one ulp, long reductions included.
    for (uint32_t b = 0x47800000u; b < 0x7f800000u; b += 4099) {
        const float x = floatOf(b);
        ASSERT_LT(floatUlps(sinFloat(x), std::sin(static_cast<double>(x))), 1.0) << x;
        ASSERT_LT(floatUlps(cosFloat(x), std::cos(static_cast<double>(x))), 1.0) << x;
    }
    // The double forms, within about one double ulp, at double arguments up to 2^40.
    for (int i = 0; i < 200000; ++i) {
        const double x = std::ldexp(1.0 + i * 0.000123456789, i % 40) * (i % 2 ? -1 : 1);
        const double rs = std::sin(x), rc = std::cos(x);
        const double us = std::nextafter(std::fabs(rs), INFINITY) - std::fabs(rs);
        const double uc = std::nextafter(std::fabs(rc), INFINITY) - std::fabs(rc);
        ASSERT_LE(std::fabs(sinDouble(x) - rs), 2 * us) << x;
        ASSERT_LE(std::fabs(cosDouble(x) - rc), 2 * uc) << x;
    }
}

// The table of hard cases is searched by halving: it must be sorted, its arguments positive.
TEST(Trig, HardCaseTablesAreSortedAndPositive) {
    for (trig::Function f : {trig::Function::atan, trig::Function::sin, trig::Function::cos}) {
        for (int i = 0; i < trig::hardCaseCount(f); ++i) {
            EXPECT_LT(trig::hardCaseArgument(f, i), 0x80000000u);
            if (i > 0) {
                EXPECT_LT(trig::hardCaseArgument(f, i - 1), trig::hardCaseArgument(f, i));
            }
        }
    }
}

}  // namespace
