// Eight-lane vectors and the lane-by-lane sine and cosine of platform/trig.cpp, for kernels
// compiled once per instruction set: the lanes round exactly as the scalar code does.
// No header guard: included inside each instruction set's namespace.

// Eight lanes: the two (or, in the baseline, four) register-wide halves of every operation are
// independent, so their long chains of dependent operations overlap.
constexpr int lanes = 8;  // VF, VI: eight floats or ints; VD, VL, VU: eight doubles or 64-bit ints
using VF = float __attribute__((vector_size(32)));
using VI = int32_t __attribute__((vector_size(32)));
using VD = double __attribute__((vector_size(64)));
using VL = int64_t __attribute__((vector_size(64)));
using VU = uint64_t __attribute__((vector_size(64)));

inline VD toDouble(VF v) { return __builtin_convertvector(v, VD); }
inline VF toFloat(VD v) { return __builtin_convertvector(v, VF); }

// mask ? a : b, lane by lane, for masks of all ones or all zeros, in bit operations (the
// compiler turns a vector ?: of this width into branches).
inline VD select(VL mask, VD a, VD b) {
    const VL bb = reinterpret_cast<VL>(b);
    return reinterpret_cast<VD>(bb ^ ((reinterpret_cast<VL>(a) ^ bb) & mask));
}
inline VF select(VI mask, VF a, VF b) {
    const VI bb = reinterpret_cast<VI>(b);
    return reinterpret_cast<VF>(bb ^ ((reinterpret_cast<VI>(a) ^ bb) & mask));
}

inline VD splat(double v) { return VD{v, v, v, v, v, v, v, v}; }
inline VF splat(float v) { return VF{v, v, v, v, v, v, v, v}; }
inline VI splat(int32_t v) { return VI{v, v, v, v, v, v, v, v}; }
inline VL splat(int64_t v) { return VL{v, v, v, v, v, v, v, v}; }

inline VF absolute(VF v) { return reinterpret_cast<VF>(reinterpret_cast<VI>(v) & splat(int32_t{0x7fffffff})); }
inline VI signOf(VF v) {
    const int32_t s = static_cast<int32_t>(0x80000000u);
    return reinterpret_cast<VI>(v) & splat(s);
}

// Masks from 32-bit comparisons widened to the 64-bit lanes of the doubles. Comparisons are made
// in 32-bit lanes, which every vector unit has (64-bit ones would fall back to scalars).
inline VL wide(VI mask) { return __builtin_convertvector(mask, VL); }

// Sine and cosine of x (not negative, at most the short-reduction limit) in double
// (trig::sinCosCore), lane by lane.
inline void sinCosCoreLanes(VD x, VD& s, VD& c) {
    using namespace trig;
    const VD shifted = x * twoOverPi + roundingShift;
    const VD k = shifted - roundingShift;
    // The quadrant is the integer in the low bits of the shifted value.
    const VU q = reinterpret_cast<VU>(shifted);
    const VD y = x - k * pio2Part1;
    const VD p = k * pio2Part2;
    const VD h = y - p;
    const VD hb = h - y;
    VD l = (y - (h - hb)) + (-p - hb);
    l = l - k * pio2Part3;
    const VD rh = h + l;
    const VD rl = (h - rh) + l;
    const VD z = rh * rh;
    const double* ks = sinCoef;
    const VD ps = ks[1] + z * (ks[2] + z * (ks[3] + z * (ks[4] + z * (ks[5] + z * ks[6]))));
    const VD sr = rh + (rh * z) * (ks[0] + z * ps);
    const double* kc = cosCoef;
    const VD pc = kc[0] + z * (kc[1] + z * (kc[2] + z * (kc[3] + z * (kc[4] + z * kc[5]))));
    const VD hz = 0.5 * z;
    const VD w = 1.0 - hz;
    const VD cr = w + (((1.0 - w) - hz) + (z * z) * pc);
    const VD sv = sr + rl * cr;
    const VD cv = cr - rl * sr;
    const VL odd = -reinterpret_cast<VL>(q & 1);
    const VD s1 = select(odd, cv, sv);
    const VD c1 = select(odd, -sv, cv);
    const VL opposite = -reinterpret_cast<VL>((q >> 1) & 1);
    s = select(opposite, -s1, s1);
    c = select(opposite, -c1, c1);
}
