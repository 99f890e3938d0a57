// Arctangent, sine and cosine of our own, built from IEEE double add, subtract, multiply and
// divide only, so that every machine computes the same bits. The float forms are correctly
// rounded (sine and cosine for |x| <= 2^16; beyond that within one ulp).
#pragma once

#include <bit>
#include <cstdint>

namespace orn {

// Correctly rounded float arctangent, for every float.
float atanFloat(float x);
// Correctly rounded float sine and cosine of the same angle.
void sinCosFloat(float x, float& s, float& c);
float sinFloat(float x);
float cosFloat(float x);

// Double forms for the drawing code: deterministic and within about one ulp of a double.
double sinDouble(double x);
double cosDouble(double x);
// Both at once, for the cost of one: the same values as sinDouble and cosDouble.
void sinCosDouble(double x, double& s, double& c);

// The pieces of the float forms, for code that evaluates several angles at once and must give
// the same bits, and for the checking tool.
namespace trig {

// The bits of a float or double and back, for the reduction, the tables and their checks.
constexpr uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
constexpr float floatOf(uint32_t b) { return std::bit_cast<float>(b); }
constexpr double doubleOf(uint64_t b) { return std::bit_cast<double>(b); }

// Polynomials and constants shared by every evaluation of the same function.
constexpr double atanCoef[8] = {-0x1.5555555555555p-2, 0x1.99999999995c8p-3, -0x1.249249241368ap-3,
                                0x1.c71c70fe2d59cp-4,  -0x1.745cc8fe2a09bp-4, 0x1.3b0314dc67f46p-4,
                                -0x1.0f1a400f67ff1p-4, 0x1.a312039b9dfccp-5};
constexpr double sinCoef[7] = {-0x1.5555555555555p-3, 0x1.1111111111110p-7,  -0x1.a01a01a01990bp-13,
                               0x1.71de3a545b165p-19, -0x1.ae6454093f4c8p-26, 0x1.6121778432972p-33,
                               -0x1.ab1366cceba95p-41};
constexpr double cosCoef[6] = {0x1.5555555555555p-5,  -0x1.6c16c16c16955p-10, 0x1.a01a019f4a83dp-16,
                               -0x1.27e4fa1274437p-22, 0x1.1eeb634cf7698p-29, -0x1.90799b41a45ccp-37};

// pi/2 in three parts: the first two have 33 bits, so k times either is exact for k < 2^20.
constexpr double pio2Part1 = 0x1.921fb54400000p+0;
constexpr double pio2Part2 = 0x1.0b4611a600000p-34;
constexpr double pio2Part3 = 0x1.3198a2e037073p-69;
constexpr double pio2High = 0x1.921fb54442d18p+0;
constexpr double pio2Low = 0x1.1a62633145c07p-54;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr double roundingShift = 0x1.8p52;  // adding and subtracting it rounds to an integer

// The arctangent is taken about the nearest of the centres tan(j pi/8), j = 0..4, so that the
// polynomial's argument stays within tan(pi/16). The boundaries are tan((2j+1) pi/16).
constexpr double atanBound[4] = {0x1.975f5e0553158p-3, 0x1.561b82ab7f990p-1, 0x1.7f218e25a7461p+0,
                                 0x1.41bfee2424771p+2};
constexpr double atanCentre[4] = {0.0, 0x1.a827999fcef32p-2, 1.0, 0x1.3504f333f9de6p+1};
// atan of each centre (the last is infinity) as a sum of two doubles.
constexpr double atanOfCentreHigh[5] = {0.0, 0x1.921fb54442d18p-2, 0x1.921fb54442d18p-1, 0x1.2d97c7f3321d2p+0,
                                        0x1.921fb54442d18p+0};
constexpr double atanOfCentreLow[5] = {0.0, 0x1.c398861b78b55p-59, 0x1.1a62633145c07p-55, 0x1.fc774dbe287a0p-56,
                                       0x1.1a62633145c07p-54};

// Arguments up to this size are reduced by a three-part pi/2 (Cody-Waite); larger ones by the
// bits of 2/pi in integer arithmetic.
constexpr double shortReductionLimit = 0x1p19;

// The arctangent of |x| in double, before rounding to float.
double atanCore(double a);
// The sine and cosine of x in double, before rounding; x not negative.
void sinCosCore(double x, double& s, double& c);

// True when rounding v to float is too close to call from a double of this accuracy: v lies
// within a few hundred double ulps of the midpoint between two floats.
constexpr uint64_t midpointWindow = 256;
inline bool nearFloatMidpoint(uint64_t bits) {
    constexpr uint64_t window = midpointWindow;
    bits &= ~(uint64_t{1} << 63);
    // Results in the float subnormal range only come from tiny arguments, which return
    // themselves exactly.
    if (bits < (uint64_t{1023 - 126} << 52)) return false;
    const uint64_t low = bits & ((uint64_t{1} << 29) - 1);
    return low - ((uint64_t{1} << 28) - window) <= 2 * window;
}

// Which function a table of hard cases belongs to.
enum class Function { atan, sin, cos };

// v rounded to float, with the hard cases near a midpoint answered from a table keyed by the
// float argument's bits.
float roundChecked(double v, uint32_t argumentBits, Function f);

// The table's arguments, for the checking tool.
int hardCaseCount(Function f);
uint32_t hardCaseArgument(Function f, int i);

}  // namespace trig

}  // namespace orn
