// Arctangent, sine and cosine from IEEE double operations only: argument reduction, near-minimax
// polynomials, and a table of the few float arguments whose true value lies so close to a
// rounding midpoint that the double result cannot decide it (found by tools/check_trig).
#include "platform/trig.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace orn {

namespace {

using namespace trig;

// 2^n for the exponents the reduction needs.
double power2(int n) { return doubleOf(static_cast<uint64_t>(1023 + n) << 52); }


// The bits of 2/pi after the binary point, 32 at a time: enough for any double argument.
constexpr uint32_t twoOverPiWords[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d};

// Splits a into two halves of 26 bits, whose products with another such half are exact.
void split(double a, double& high, double& low) {
    const double t = 134217729.0 * a;
    high = t - (t - a);
    low = a - high;
}

// The exact product a*b as high + low (Dekker), without a fused multiply-add.
void exactProduct(double a, double b, double& high, double& low) {
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    high = a * b;
    low = ((ah * bh - high) + ah * bl + al * bh) + al * bl;
}

// x = q pi/2 + (rh + rl) with |rh + rl| about pi/4 at most, for finite x > 2^19: the product of
// x's 53-bit significand with the bits of 2/pi, kept modulo 4 with 126 bits after the point.
void reduceLong(double x, int& q, double& rh, double& rl) {
    using u128 = unsigned __int128;
    const uint64_t bits = bitsOf(x);
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int exponent = static_cast<int>(bits >> 52) - 1075;  // x = significand * 2^exponent
    u128 z = 0;
    for (int i = 0; i < 40; ++i) {
        // Word i has weight 2^(-32(i+1)); in z one unit is 2^-126.
        const int shift = exponent + 94 - 32 * i;
        if (shift >= 128) continue;  // a multiple of 4: nothing modulo 4
        if (shift <= -86) break;     // below the last bit kept
        const u128 product = static_cast<u128>(significand) * twoOverPiWords[i];
        z += shift >= 0 ? product << shift : product >> -shift;
    }
    // Round to the nearest quarter turn; the rest is a signed fraction of one.
    const u128 half = u128{1} << 125;
    z += half;
    q = static_cast<int>(z >> 126) & 3;
    const u128 rest = z & ((u128{1} << 126) - 1);
    const bool negative = rest < half;
    u128 a = negative ? half - rest : rest - half;
    if (a == 0) {
        rh = rl = 0.0;
        return;
    }
    int lead = 0;
    while ((a >> 127) == 0) {
        a <<= 1;
        ++lead;
    }
    const double high = static_cast<double>(static_cast<uint64_t>(a >> 75)) * power2(-51 - lead);
    const double low = static_cast<double>(static_cast<uint64_t>(a >> 11)) * power2(-115 - lead);
    // (high + low) * pi/2, to about 100 bits.
    double ph, pl;
    exactProduct(high, pio2High, ph, pl);
    pl = pl + (high * pio2Low + low * pio2High);
    rh = ph + pl;
    rl = (ph - rh) + pl;
    if (negative) {
        rh = -rh;
        rl = -rl;
    }
}

// The hard cases: float argument bits and the correctly rounded result bits, sorted by argument.
struct HardCase {
    uint32_t argument, result;
};
// Each table ends with an argument no call looks up (a NaN with the sign bit set).
constexpr HardCase atanHardCases[] = {
    {0x3d8d6b23, 0x3d8d31c3},  // 0.0690520033
    {0xffffffff, 0},
};
constexpr HardCase sinHardCases[] = {
    {0x46199998, 0xbeb1fa5d},  // 9830.39844
    {0xffffffff, 0},
};
constexpr HardCase cosHardCases[] = {
    {0xffffffff, 0},
};

}  // namespace

namespace trig {

double atanCore(double a) {
    // NaN fails every comparison and stays in the first interval, where it passes through.
    const int j = (a >= atanBound[0]) + (a >= atanBound[1]) + (a >= atanBound[2]) + (a >= atanBound[3]);
    double num, den;
    if (j == 4) {
        num = -1.0;
        den = a;
    } else {
        num = a - atanCentre[j];
        den = 1.0 + a * atanCentre[j];
    }
    const double t = num / den;
    const double w = t * t;
    const double* k = atanCoef;
    const double p = k[0] + w * (k[1] + w * (k[2] + w * (k[3] + w * (k[4] + w * (k[5] + w * (k[6] + w * k[7]))))));
    return atanOfCentreHigh[j] + (atanOfCentreLow[j] + (t + (t * w) * p));
}

void sinCosCore(double x, double& s, double& c) {
    int q;
    double rh, rl;
    if (x <= shortReductionLimit) {
        const double k = (x * twoOverPi + roundingShift) - roundingShift;
        q = static_cast<int>(k);
        // x - k*part1 is exact (the two are within a factor of two, or k is 0); the next part
        // is taken off with its rounding error kept, the last one rounded.
        const double y = x - k * pio2Part1;
        const double p = k * pio2Part2;
        const double h = y - p;
        const double hb = h - y;
        double l = (y - (h - hb)) + (-p - hb);
        l = l - k * pio2Part3;
        rh = h + l;
        rl = (h - rh) + l;
    } else if (x - x == 0.0) {
        reduceLong(x, q, rh, rl);
    } else {  // infinity or NaN
        s = c = x - x;
        return;
    }
    const double z = rh * rh;
    const double* ks = sinCoef;
    const double ps = ks[1] + z * (ks[2] + z * (ks[3] + z * (ks[4] + z * (ks[5] + z * ks[6]))));
    const double sr = rh + (rh * z) * (ks[0] + z * ps);
    const double* kc = cosCoef;
    const double pc = kc[0] + z * (kc[1] + z * (kc[2] + z * (kc[3] + z * (kc[4] + z * kc[5]))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double cr = w + (((1.0 - w) - hz) + (z * z) * pc);
    // The low part of the reduced argument turns the pair by a tiny angle.
    const double sv = sr + rl * cr;
    const double cv = cr - rl * sr;
    const bool odd = (q & 1) != 0;
    const double s1 = odd ? cv : sv;
    const double c1 = odd ? -sv : cv;
    const bool opposite = (q & 2) != 0;
    s = opposite ? -s1 : s1;
    c = opposite ? -c1 : c1;
}

namespace {

// A function's table, without the end marker.
const HardCase* tableOf(Function f, size_t& n) {
    if (f == Function::atan) {
        n = std::size(atanHardCases) - 1;
        return atanHardCases;
    }
    if (f == Function::sin) {
        n = std::size(sinHardCases) - 1;
        return sinHardCases;
    }
    n = std::size(cosHardCases) - 1;
    return cosHardCases;
}

}  // namespace

float roundChecked(double v, uint32_t argumentBits, Function f) {
    if (!nearFloatMidpoint(bitsOf(v))) return static_cast<float>(v);
    size_t n;
    const HardCase* begin = tableOf(f, n);
    const HardCase* end = begin + n;
    const HardCase* it = std::lower_bound(begin, end, argumentBits,
                                          [](const HardCase& h, uint32_t a) { return h.argument < a; });
    if (it != end && it->argument == argumentBits) return floatOf(it->result);
    return static_cast<float>(v);
}

int hardCaseCount(Function f) {
    size_t n;
    tableOf(f, n);
    return static_cast<int>(n);
}

uint32_t hardCaseArgument(Function f, int i) {
    size_t n;
    return tableOf(f, n)[i].argument;
}

}  // namespace trig

namespace {

double absolute(double x) { return doubleOf(bitsOf(x) & ~(uint64_t{1} << 63)); }
bool signOf(double x) { return (bitsOf(x) >> 63) != 0; }
double negateIf(bool negate, double v) { return doubleOf(bitsOf(v) ^ (static_cast<uint64_t>(negate) << 63)); }

// The float forms work on |x| (the tables hold positive arguments) and give the sine and the
// arctangent their sign afterwards.
float withSignOf(float x, float v) { return std::signbit(x) ? -v : v; }

}  // namespace


float atanFloat(float x) {
    const float a = std::fabs(x);
    const float v = trig::roundChecked(trig::atanCore(a), bitsOf(a), trig::Function::atan);
    return withSignOf(x, v);
}

void sinCosFloat(float x, float& s, float& c) {
    const float a = std::fabs(x);
    double sv, cv;
    trig::sinCosCore(a, sv, cv);
    s = withSignOf(x, trig::roundChecked(sv, bitsOf(a), trig::Function::sin));
    c = trig::roundChecked(cv, bitsOf(a), trig::Function::cos);
}

float sinFloat(float x) {
    float s, c;
    sinCosFloat(x, s, c);
    return s;
}

float cosFloat(float x) {
    float s, c;
    sinCosFloat(x, s, c);
    return c;
}

double sinDouble(double x) {
    double s, c;
    trig::sinCosCore(absolute(x), s, c);
    return negateIf(signOf(x), s);
}

double cosDouble(double x) {
    double s, c;
    trig::sinCosCore(absolute(x), s, c);
    return c;
}

void sinCosDouble(double x, double& s, double& c) {
    trig::sinCosCore(absolute(x), s, c);
    s = negateIf(signOf(x), s);
}

}  // namespace orn
