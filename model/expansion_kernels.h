// The eight-parent expansion kernel, included once per instruction set by model/expansion.cpp.
// Lane g of every vector is parent g's child of the same part. Each operation is the one the
// one-at-a-time path performs (platform/trig.cpp, model/iteration.cpp), in the same order and
// precision, so the lanes round exactly as the scalars do. No header guard: included twice.

namespace {

#include "platform/trig_lanes.h"

// Lanes whose value nearFloatMidpoint flags: the low 29 bits and the exponent compared in
// 32-bit lanes.
inline VI nearMidpoint(VD v) {
    const VU bits = reinterpret_cast<VU>(v) & static_cast<uint64_t>(INT64_MAX);
    const VI low = __builtin_convertvector(bits & ((uint64_t{1} << 29) - 1), VI);
    const VI high = __builtin_convertvector(bits >> 32, VI);
    const int32_t from = (1 << 28) - static_cast<int32_t>(trig::midpointWindow);
    const VI offset = low - splat(from);
    const int32_t width = 2 * static_cast<int32_t>(trig::midpointWindow);
    const int32_t normal = (1023 - 126) << 20;
    return (offset >= 0) & (offset <= splat(width)) & (high >= splat(normal));
}

// The smallest float not below v: for a float a, a >= v exactly when a >= floatAbove(v).
constexpr float floatAbove(double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) >= v ? f : std::bit_cast<float>(std::bit_cast<uint32_t>(f) + 1);  // v > 0
}

// The arctangent of |z| (a float, given also widened) in double (trig::atanCore).
inline VD atanCoreLanes(VF af, VD a) {
    using namespace trig;
    constexpr float b0 = floatAbove(atanBound[0]), b1 = floatAbove(atanBound[1]);
    constexpr float b2 = floatAbove(atanBound[2]), b3 = floatAbove(atanBound[3]);
    const VL m0 = wide(af >= b0), m1 = wide(af >= b1), m2 = wide(af >= b2), m3 = wide(af >= b3);
    VD centre = select(m0, splat(atanCentre[1]), splat(atanCentre[0]));
    centre = select(m1, splat(atanCentre[2]), centre);
    centre = select(m2, splat(atanCentre[3]), centre);
    VD high = select(m0, splat(atanOfCentreHigh[1]), splat(atanOfCentreHigh[0]));
    high = select(m1, splat(atanOfCentreHigh[2]), high);
    high = select(m2, splat(atanOfCentreHigh[3]), high);
    high = select(m3, splat(atanOfCentreHigh[4]), high);
    VD low = select(m0, splat(atanOfCentreLow[1]), splat(atanOfCentreLow[0]));
    low = select(m1, splat(atanOfCentreLow[2]), low);
    low = select(m2, splat(atanOfCentreLow[3]), low);
    low = select(m3, splat(atanOfCentreLow[4]), low);
    const VD num = select(m3, splat(-1.0), a - centre);
    const VD den = select(m3, a, splat(1.0) + a * centre);
    const VD t = num / den;
    const VD w = t * t;
    const double* k = atanCoef;
    const VD p = k[0] + w * (k[1] + w * (k[2] + w * (k[3] + w * (k[4] + w * (k[5] + w * (k[6] + w * k[7]))))));
    return high + (low + (t + (t * w) * p));
}

// IEEE square roots, lane by lane: the instructions where the kernel is built for them.
inline VF squareRoot(VF v) {
#if defined(ORN_KERNEL_AVX2)
    return __builtin_ia32_sqrtps256(v);
#elif defined(__SSE__)
    using Half = float __attribute__((vector_size(16)));
    const Half low = __builtin_ia32_sqrtps(Half{v[0], v[1], v[2], v[3]});
    const Half high = __builtin_ia32_sqrtps(Half{v[4], v[5], v[6], v[7]});
    return VF{low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
#else
    VF r;
    for (int g = 0; g < lanes; ++g) r[g] = std::sqrt(v[g]);
    return r;
#endif
}

inline uint32_t laneBits(VI mask) {
    uint32_t bits = 0;
    for (int g = 0; g < lanes; ++g) bits |= static_cast<uint32_t>(mask[g] & 1) << g;
    return bits;
}

// The children of eight parents by one part: positions, angles and scales of lane g = parent g.
// Returns the lanes that must be placed one at a time.
__attribute__((always_inline)) inline uint32_t placePart(VF px, VF py, VF pangle, VF pscale, const PartStep& part,
                                                         VF& outX, VF& outY, VF& outAngle, VF& outScale) {
    const VF angle = pangle + part.twist;
    const VF scale = pscale * part.scale;
    const VF x = part.offsetX * scale + px;
    const VF y = part.offsetY * scale + py;
    // rotateAbout(x, y, angle, px, py)
    const VF dx = px - x;
    const VF dy = py - y;
    const VF square = absolute(dx * dx + dy * dy);
    const VF r = squareRoot(square);
    // atan2Raw(dy, dx): the arctangent of dy/dx, or of dy * 1e38 when dx is 0.
    const VI dxZero = dx == 0.0f;
    const VF ratio = select(dxZero, dy * 1e38f, dy / dx);
    const VF ratioSize = absolute(ratio);
    const VD atanValue = atanCoreLanes(ratioSize, toDouble(ratioSize));
    VI redo = nearMidpoint(atanValue);
    const VF t = reinterpret_cast<VF>(reinterpret_cast<VI>(toFloat(atanValue)) ^ signOf(ratio));
    const VI right = dx >= 0.0f, left = dx < 0.0f, up = dy >= 0.0f, down = dy < 0.0f;
    const double pi = 3.14159265358979323846;
    const VI firstQuadrant = right & up, secondQuadrant = left & up, thirdQuadrant = left & down;
    const VL first = wide(firstQuadrant), second = wide(secondQuadrant), third = wide(thirdQuadrant);
    const VD turn = select(first, splat(-0.0), select(second, splat(pi), select(third, splat(-pi), splat(2 * pi))));
    const VF theta = toFloat(toDouble(t) + turn) + angle;
    // Sine and cosine of theta; arguments past the short reduction (or not numbers) go back.
    const VF thetaSize = absolute(theta);
    redo |= ~(thetaSize <= static_cast<float>(trig::shortReductionLimit));
    const VD reduced = select(wide(redo), splat(0.0), toDouble(thetaSize));
    VD sv, cv;
    sinCosCoreLanes(reduced, sv, cv);
    redo |= nearMidpoint(sv) | nearMidpoint(cv);
    const VF s = reinterpret_cast<VF>(reinterpret_cast<VI>(toFloat(sv)) ^ signOf(theta));
    const VF c = toFloat(cv);
    outX = px - r * c;
    outY = py - r * s;
    outAngle = angle;
    outScale = scale;
    return laneBits(redo);
}

// Running bounds of the children's positions and scales, lane by lane, and the lanes that
// held a zero or not a number (whose order among equal values would matter).
struct LaneBounds {
    VF minX, maxX, minY, maxY, minScale, maxScale;
    VI unusual;
};

inline void widenLanes(LaneBounds& b, VF x, VF y, VF scale, bool first) {
    const VI special = (x == 0.0f) | (x != x) | (y == 0.0f) | (y != y) | (scale == 0.0f) | (scale != scale);
    if (first) {
        b = LaneBounds{x, x, y, y, scale, scale, special};
        return;
    }
    b.unusual |= special;
    b.minX = select(x < b.minX, x, b.minX);
    b.maxX = select(x > b.maxX, x, b.maxX);
    b.minY = select(y < b.minY, y, b.minY);
    b.maxY = select(y > b.maxY, y, b.maxY);
    b.minScale = select(scale < b.minScale, scale, b.minScale);
    b.maxScale = select(scale > b.maxScale, scale, b.maxScale);
}

template <int Parts>
uint64_t placeEight(const Item* parents, const PartStep* steps, Item* out, ChildBounds& bounds) {
    VF px, py, pangle, pscale;
    for (int g = 0; g < lanes; ++g) {
        px[g] = parents[g].x;
        py[g] = parents[g].y;
        pangle[g] = parents[g].angle;
        pscale[g] = parents[g].scale;
    }
    uint64_t redo = 0;
    LaneBounds b;
    for (int i = 0; i < Parts; ++i) {
        VF x, y, angle, scale;
        const uint32_t lanesToRedo = placePart(px, py, pangle, pscale, steps[i], x, y, angle, scale);
        widenLanes(b, x, y, scale, i == 0);
        for (int g = 0; g < lanes; ++g) {
            Item& child = out[g * Parts + i];
            child.sprite = steps[i].sprite;
            child.x = x[g];
            child.y = y[g];
            child.angle = angle[g];
            child.scale = scale[g];
            child.colour = (steps[i].colourStep + parents[g].colour) % 256;
        }
        for (int g = 0; lanesToRedo != 0 && g < lanes; ++g)
            redo |= static_cast<uint64_t>((lanesToRedo >> g) & 1u) << (g * Parts + i);
    }
    // Without zeros and non-numbers, equal floats have equal bits, so the order in which the
    // lanes are folded cannot change the bounds.
    bounds = ChildBounds{b.minX[0], b.maxX[0], b.minY[0], b.maxY[0], b.minScale[0], b.maxScale[0], b.unusual[0] == 0};
    for (int g = 1; g < lanes; ++g) {
        bounds.minX = b.minX[g] < bounds.minX ? b.minX[g] : bounds.minX;
        bounds.maxX = b.maxX[g] > bounds.maxX ? b.maxX[g] : bounds.maxX;
        bounds.minY = b.minY[g] < bounds.minY ? b.minY[g] : bounds.minY;
        bounds.maxY = b.maxY[g] > bounds.maxY ? b.maxY[g] : bounds.maxY;
        bounds.minScale = b.minScale[g] < bounds.minScale ? b.minScale[g] : bounds.minScale;
        bounds.maxScale = b.maxScale[g] > bounds.maxScale ? b.maxScale[g] : bounds.maxScale;
        bounds.plain = bounds.plain && b.unusual[g] == 0;
    }
    return redo;
}

}  // namespace

uint64_t placeEightParents(const Item* parents, const PartStep* steps, int parts, Item* out, ChildBounds& bounds) {
    switch (parts) {
        case 2: return placeEight<2>(parents, steps, out, bounds);
        case 3: return placeEight<3>(parents, steps, out, bounds);
        case 4: return placeEight<4>(parents, steps, out, bounds);
        case 5: return placeEight<5>(parents, steps, out, bounds);
        default: bounds.plain = false; return 0;
    }
}
