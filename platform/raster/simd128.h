// The 128-bit vector operations the rasterizer's pixel kernels are written in, named after the
// SSE2 instructions whose results they give bit for bit. Two sets of them: `x86`, those
// instructions themselves (x86-64 only), and `portable`, plain C++ vector arithmetic with the
// same result in every lane, for any edge case the kernels can meet (saturation, rounding of
// halves to even, out-of-range conversions, NaN in min and max), which the compiler lowers to
// NEON on aarch64. Kernels are compiled once per set inside a namespace that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
// Set when the compiler targets SSE2, which makes the x86 set exist and makes native point at it.
#define ORN_SIMD128_X86 1
#else
// Without SSE2 only the portable set is compiled, and native names it.
#define ORN_SIMD128_X86 0
#endif

namespace simd128 {

// A four-lane selector for the shuffles, highest result lane first, as SSE writes them.
constexpr int order(int d, int c, int b, int a) { return (d << 6) | (c << 4) | (b << 2) | a; }

#if ORN_SIMD128_X86
namespace x86 {

using f32x4 = __m128;
using v128i = __m128i;
using f64x2 = __m128d;

inline f32x4 set1_ps(float v) { return _mm_set1_ps(v); }
// The "r" forms take lanes lowest first, so a lands in lane 0; the plain _mm_set forms would take
// them highest first.
inline f32x4 setr_ps(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
inline f32x4 setzero_ps() { return _mm_setzero_ps(); }
// The value goes in lane 0 and lanes 1 to 3 are zeroed.
inline f32x4 set_ss(float v) { return _mm_set_ss(v); }
inline v128i setzero_si128() { return _mm_setzero_si128(); }
inline v128i set1_epi16(short v) { return _mm_set1_epi16(v); }
inline v128i set1_epi32(int v) { return _mm_set1_epi32(v); }
inline v128i setr_epi16(short a, short b, short c, short d, short e, short f, short g, short h) {
    return _mm_setr_epi16(a, b, c, d, e, f, g, h);
}
inline v128i setr_epi32(int a, int b, int c, int d) { return _mm_setr_epi32(a, b, c, d); }
// The int goes in the lowest 32-bit lane and the other three are zeroed; cvtsi128_si32 reads that
// same lane back.
inline v128i cvtsi32_si128(int v) { return _mm_cvtsi32_si128(v); }
inline int cvtsi128_si32(v128i v) { return _mm_cvtsi128_si32(v); }
inline float cvtss_f32(f32x4 v) { return _mm_cvtss_f32(v); }

// p must be 16-byte aligned, as the aligned load instruction requires; loadu_ps takes any address.
inline f32x4 load_ps(const float* p) { return _mm_load_ps(p); }
inline f32x4 loadu_ps(const float* p) { return _mm_loadu_ps(p); }
// One float read and copied to all four lanes.
inline f32x4 load1_ps(const float* p) { return _mm_load1_ps(p); }
// Reads 8 bytes into the low half and zeroes the high half.
inline v128i loadl_epi64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline v128i load_si128(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline v128i loadu_si128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
// Replaces the high double of a with the 8 bytes at p and keeps a's low double.
inline f64x2 loadh_pd(f64x2 a, const void* p) { return _mm_loadh_pd(a, static_cast<const double*>(p)); }
inline void store_ps(float* p, f32x4 v) { _mm_store_ps(p, v); }
inline void storeu_ps(float* p, f32x4 v) { _mm_storeu_ps(p, v); }
// Writes lane 0 only, 4 bytes.
inline void store_ss(float* p, f32x4 v) { _mm_store_ss(p, v); }
// Writes the low 8 bytes only.
inline void storel_epi64(void* p, v128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
inline void storeu_si128(void* p, v128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Reinterpret the 128 bits as another lane type; no value is converted.
inline v128i castps_si128(f32x4 v) { return _mm_castps_si128(v); }
inline f32x4 castsi128_ps(v128i v) { return _mm_castsi128_ps(v); }
inline f64x2 castsi128_pd(v128i v) { return _mm_castsi128_pd(v); }
inline v128i castpd_si128(f64x2 v) { return _mm_castpd_si128(v); }

inline f32x4 add_ps(f32x4 a, f32x4 b) { return _mm_add_ps(a, b); }
inline f32x4 sub_ps(f32x4 a, f32x4 b) { return _mm_sub_ps(a, b); }
inline f32x4 mul_ps(f32x4 a, f32x4 b) { return _mm_mul_ps(a, b); }
inline f32x4 div_ps(f32x4 a, f32x4 b) { return _mm_div_ps(a, b); }
inline f32x4 min_ps(f32x4 a, f32x4 b) { return _mm_min_ps(a, b); }
inline f32x4 max_ps(f32x4 a, f32x4 b) { return _mm_max_ps(a, b); }
// The _ss forms compute lane 0 only and pass lanes 1 to 3 of a through unchanged.
inline f32x4 add_ss(f32x4 a, f32x4 b) { return _mm_add_ss(a, b); }
inline f32x4 min_ss(f32x4 a, f32x4 b) { return _mm_min_ss(a, b); }
inline f32x4 max_ss(f32x4 a, f32x4 b) { return _mm_max_ss(a, b); }
inline f32x4 sqrt_ss(f32x4 a) { return _mm_sqrt_ss(a); }
// Each lane becomes all ones where the comparison holds and zero elsewhere, ready for and/andnot
// masking; with a NaN operand gt, lt and ge are false and neq is true.
inline f32x4 cmpgt_ps(f32x4 a, f32x4 b) { return _mm_cmpgt_ps(a, b); }
inline f32x4 cmplt_ps(f32x4 a, f32x4 b) { return _mm_cmplt_ps(a, b); }
inline f32x4 cmpge_ps(f32x4 a, f32x4 b) { return _mm_cmpge_ps(a, b); }
inline f32x4 cmpneq_ps(f32x4 a, f32x4 b) { return _mm_cmpneq_ps(a, b); }
inline f32x4 and_ps(f32x4 a, f32x4 b) { return _mm_and_ps(a, b); }
inline f32x4 or_ps(f32x4 a, f32x4 b) { return _mm_or_ps(a, b); }
// The first operand is the one inverted: the result is ~a & b.
inline f32x4 andnot_ps(f32x4 a, f32x4 b) { return _mm_andnot_ps(a, b); }
// Bit i of the result is the sign bit of lane i, so only bits 0 to 3 can be set.
inline int movemask_ps(f32x4 v) { return _mm_movemask_ps(v); }
inline f32x4 unpacklo_ps(f32x4 a, f32x4 b) { return _mm_unpacklo_ps(a, b); }
inline f32x4 unpackhi_ps(f32x4 a, f32x4 b) { return _mm_unpackhi_ps(a, b); }
// movehl gives b's high pair then a's high pair; movelh gives a's low pair then b's low pair.
inline f32x4 movehl_ps(f32x4 a, f32x4 b) { return _mm_movehl_ps(a, b); }
inline f32x4 movelh_ps(f32x4 a, f32x4 b) { return _mm_movelh_ps(a, b); }
// The two low result lanes come from a and the two high ones from b, each picked by a 2-bit field
// of imm, built with order.
template <int imm>
inline f32x4 shuffle_ps(f32x4 a, f32x4 b) { return _mm_shuffle_ps(a, b, imm); }

// Rounds by the processor's current rounding mode, halves to even by default; cvtt truncates, and
// both give INT32_MIN for lanes out of range or NaN.
inline v128i cvtps_epi32(f32x4 v) { return _mm_cvtps_epi32(v); }
inline v128i cvttps_epi32(f32x4 v) { return _mm_cvttps_epi32(v); }
inline f32x4 cvtepi32_ps(v128i v) { return _mm_cvtepi32_ps(v); }

// The 16- and 32-bit adds, subtracts and mullo wrap; mullo keeps only the low 16 bits of each
// product.
inline v128i add_epi16(v128i a, v128i b) { return _mm_add_epi16(a, b); }
inline v128i sub_epi16(v128i a, v128i b) { return _mm_sub_epi16(a, b); }
inline v128i mullo_epi16(v128i a, v128i b) { return _mm_mullo_epi16(a, b); }
inline v128i add_epi32(v128i a, v128i b) { return _mm_add_epi32(a, b); }
inline v128i sub_epi32(v128i a, v128i b) { return _mm_sub_epi32(a, b); }
// Multiplies signed 16-bit pairs and adds neighbouring products into 32-bit lanes.
inline v128i madd_epi16(v128i a, v128i b) { return _mm_madd_epi16(a, b); }
inline v128i cmpeq_epi32(v128i a, v128i b) { return _mm_cmpeq_epi32(a, b); }
inline v128i and_si128(v128i a, v128i b) { return _mm_and_si128(a, b); }
inline v128i or_si128(v128i a, v128i b) { return _mm_or_si128(a, b); }
// Bit i of the result is the top bit of byte i, 16 bits in all.
inline int movemask_epi8(v128i v) { return _mm_movemask_epi8(v); }
template <int n>
inline v128i srli_epi16(v128i a) { return _mm_srli_epi16(a, n); }
template <int n>
inline v128i slli_epi16(v128i a) { return _mm_slli_epi16(a, n); }
template <int n>
inline v128i srai_epi32(v128i a) { return _mm_srai_epi32(a, n); }
// Shifts the whole register down by n bytes, filling with zero bytes; this is a byte count, not a
// bit count.
template <int n>
inline v128i srli_si128(v128i a) { return _mm_srli_si128(a, n); }
// packs saturates signed 32-bit lanes to int16; packus saturates signed 16-bit lanes to 0..255.
inline v128i packs_epi32(v128i a, v128i b) { return _mm_packs_epi32(a, b); }
inline v128i packus_epi16(v128i a, v128i b) { return _mm_packus_epi16(a, b); }
inline v128i unpacklo_epi8(v128i a, v128i b) { return _mm_unpacklo_epi8(a, b); }
inline v128i unpackhi_epi8(v128i a, v128i b) { return _mm_unpackhi_epi8(a, b); }
inline v128i unpacklo_epi16(v128i a, v128i b) { return _mm_unpacklo_epi16(a, b); }
inline v128i unpackhi_epi16(v128i a, v128i b) { return _mm_unpackhi_epi16(a, b); }
inline v128i unpacklo_epi64(v128i a, v128i b) { return _mm_unpacklo_epi64(a, b); }
inline v128i unpackhi_epi64(v128i a, v128i b) { return _mm_unpackhi_epi64(a, b); }
// shufflelo permutes the four low 16-bit lanes and keeps the high four; shufflehi does the
// reverse.
template <int imm>
inline v128i shufflelo_epi16(v128i a) { return _mm_shufflelo_epi16(a, imm); }
template <int imm>
inline v128i shufflehi_epi16(v128i a) { return _mm_shufflehi_epi16(a, imm); }
template <int imm>
inline v128i shuffle_epi32(v128i a) { return _mm_shuffle_epi32(a, imm); }

}  // namespace x86
#endif

namespace portable {

// Compiler vector types: arithmetic acts per lane, and comparisons give same-width integer lanes
// of -1 for true and 0 for false.
typedef float f32x4 __attribute__((vector_size(16)));
// The integer register is held as two 64-bit lanes; other widths are reached by casting to the
// lanes views.
typedef long long v128i __attribute__((vector_size(16)));
typedef double f64x2 __attribute__((vector_size(16)));

// Views of the same 128 bits by lane type; casts between them keep the bits.
namespace lanes {
typedef int64_t i64 __attribute__((vector_size(16)));
typedef int32_t i32 __attribute__((vector_size(16)));
typedef uint32_t u32 __attribute__((vector_size(16)));
typedef int16_t i16 __attribute__((vector_size(16)));
typedef uint16_t u16 __attribute__((vector_size(16)));
typedef uint8_t u8 __attribute__((vector_size(16)));
typedef int16_t i16x4 __attribute__((vector_size(8)));

// Lanes of a where the mask is set, of b elsewhere.
inline i32 select(i32 mask, i32 a, i32 b) { return (mask & a) | (~mask & b); }
// The float form selects through the bits, so NaN payloads and signed zeros pass unchanged.
inline f32x4 select(i32 mask, f32x4 a, f32x4 b) { return (f32x4)select(mask, (i32)a, (i32)b); }
inline i32 splat(int32_t v) { return i32{v, v, v, v}; }

// Nearest integer of every lane, halves to even, as the processor's default rounding gives:
// adding and taking away 2^23 leaves a magnitude below 2^23 rounded to a whole number; larger
// ones (and infinities, NaN) already are, or stay as they are.
inline f32x4 roundHalfEven(f32x4 v) {
    // Only the sign bit is kept, to be put back after rounding the magnitude.
    const i32 sign = (i32)v & splat(INT32_MIN);
    const f32x4 magnitude = (f32x4)((i32)v & splat(INT32_MAX));
    // 2^23, where the spacing between neighbouring floats reaches 1.
    const f32x4 big = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    // Worked example: 2.5 + 8388608 lies halfway between 8388610 and 8388611 and rounds to the
    // even 8388610, leaving 2; 3.5 gives 8388612 and so 4.
    const f32x4 rounded = (magnitude + big) - big;
    // NaN fails magnitude < big and is passed on as it is; ORing the sign back gives -2.5 to -2
    // and -0.3 to -0.
    return (f32x4)(select(magnitude < big, (i32)rounded, (i32)magnitude) | sign);
}

// Whole-number lanes to integers; lanes outside the int32 range, and NaN, give INT32_MIN as
// the SSE conversions do.
inline v128i toInt32(f32x4 whole) {
    // -2^31 is exactly representable and in range; 2^31 is the exclusive upper bound, because the
    // float just below it (2147483520) still fits in an int32.
    const f32x4 low = {-2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f};
    const f32x4 high = {2147483648.0f, 2147483648.0f, 2147483648.0f, 2147483648.0f};
    // NaN fails both comparisons, so it counts as out of range.
    const i32 inRange = (whole >= low) & (whole < high);
    // Out-of-range lanes are zeroed before converting, because converting a float that does not
    // fit an int is undefined in C++.
    const i32 converted = __builtin_convertvector(select(inRange, whole, f32x4{}), i32);
    // For example 3e9 and -3e9 both give INT32_MIN, as the instructions give.
    return (v128i)select(inRange, converted, splat(INT32_MIN));
}

// Index i + n takes byte i + n of a while below 16 and a zero byte from the empty second vector
// above it; for n = 4, bytes 12 to 15 of the result are zero.
template <int n, size_t... i>
inline v128i shiftBytesDown(v128i a, std::index_sequence<i...>) {
    return (v128i)__builtin_shufflevector((u8)a, u8{}, (static_cast<int>(i) + n)...);
}

// Clamps each lane to [low, high]; for int16 bounds 40000 gives 32767 and -40000 gives -32768.
inline i32 saturate(i32 v, int32_t low, int32_t high) {
    v = select(v < splat(low), splat(low), v);
    return select(v > splat(high), splat(high), v);
}
// The v < zero mask is -1 on negative lanes, so ANDing with its inverse clears them; -5 gives 0,
// 300 gives 255 and 128 stays 128.
inline i16 saturateToByte(i16 v) {
    const i16 zero = {}, top = {255, 255, 255, 255, 255, 255, 255, 255};
    v &= ~(v < zero);
    const i16 over = v > top;
    return (over & top) | (~over & v);
}
}  // namespace lanes

inline f32x4 set1_ps(float v) { return f32x4{v, v, v, v}; }
inline f32x4 setr_ps(float a, float b, float c, float d) { return f32x4{a, b, c, d}; }
inline f32x4 setzero_ps() { return f32x4{}; }
inline f32x4 set_ss(float v) { return f32x4{v, 0.0f, 0.0f, 0.0f}; }
inline v128i setzero_si128() { return v128i{}; }
inline v128i set1_epi16(short v) { return (v128i)lanes::i16{v, v, v, v, v, v, v, v}; }
inline v128i set1_epi32(int v) { return (v128i)lanes::i32{v, v, v, v}; }
inline v128i setr_epi16(short a, short b, short c, short d, short e, short f, short g, short h) {
    return (v128i)lanes::i16{a, b, c, d, e, f, g, h};
}
inline v128i setr_epi32(int a, int b, int c, int d) { return (v128i)lanes::i32{a, b, c, d}; }
inline v128i cvtsi32_si128(int v) { return (v128i)lanes::i32{v, 0, 0, 0}; }
inline int cvtsi128_si32(v128i v) { return ((lanes::i32)v)[0]; }
inline float cvtss_f32(f32x4 v) { return v[0]; }

// memcpy puts no alignment requirement on p, so load_ps and loadu_ps behave the same here.
inline f32x4 load_ps(const float* p) {
    f32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline f32x4 loadu_ps(const float* p) { return load_ps(p); }
inline f32x4 load1_ps(const float* p) { return set1_ps(*p); }
// Lane 0 takes the 8 bytes and lane 1 is zero, as the instruction zeroes the high half.
inline v128i loadl_epi64(const void* p) {
    int64_t low;
    std::memcpy(&low, p, sizeof low);
    return v128i{low, 0};
}
inline v128i loadu_si128(const void* p) {
    v128i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline v128i load_si128(const void* p) { return loadu_si128(p); }
// Keeps a's low double and takes 8 bytes from p as the high one.
inline f64x2 loadh_pd(f64x2 a, const void* p) {
    double high;
    std::memcpy(&high, p, sizeof high);
    return f64x2{a[0], high};
}
inline void store_ps(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }
inline void storeu_ps(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }
// Writes lane 0 only, as the instruction does.
inline void store_ss(float* p, f32x4 v) { *p = v[0]; }
// Only the low 64-bit lane is written: 8 bytes.
inline void storel_epi64(void* p, v128i v) {
    const int64_t low = v[0];
    std::memcpy(p, &low, sizeof low);
}
inline void storeu_si128(void* p, v128i v) { std::memcpy(p, &v, sizeof v); }

// Casts between vector types of the same size keep the bits, matching the SSE casts.
inline v128i castps_si128(f32x4 v) { return (v128i)v; }
inline f32x4 castsi128_ps(v128i v) { return (f32x4)v; }
inline f64x2 castsi128_pd(v128i v) { return (f64x2)v; }
inline v128i castpd_si128(f64x2 v) { return (v128i)v; }

inline f32x4 add_ps(f32x4 a, f32x4 b) { return a + b; }
inline f32x4 sub_ps(f32x4 a, f32x4 b) { return a - b; }
inline f32x4 mul_ps(f32x4 a, f32x4 b) { return a * b; }
inline f32x4 div_ps(f32x4 a, f32x4 b) { return a / b; }
// Like the instructions: the second operand when either is NaN or both are zeros.
inline f32x4 min_ps(f32x4 a, f32x4 b) { return lanes::select(a < b, a, b); }
inline f32x4 max_ps(f32x4 a, f32x4 b) { return lanes::select(a > b, a, b); }
// Like the instructions, lanes 1 to 3 of a pass through unchanged.
inline f32x4 add_ss(f32x4 a, f32x4 b) {
    a[0] = a[0] + b[0];
    return a;
}
// The ternary gives b[0] when either value is NaN, the same rule as min_ps.
inline f32x4 min_ss(f32x4 a, f32x4 b) {
    a[0] = a[0] < b[0] ? a[0] : b[0];
    return a;
}
inline f32x4 max_ss(f32x4 a, f32x4 b) {
    a[0] = a[0] > b[0] ? a[0] : b[0];
    return a;
}
// A negative lane 0 gives NaN; lanes 1 to 3 of a are kept.
inline f32x4 sqrt_ss(f32x4 a) {
    a[0] = __builtin_sqrtf(a[0]);
    return a;
}
// The -1/0 integer lanes are cast to floats bit for bit, giving the all-ones masks the
// instructions give.
inline f32x4 cmpgt_ps(f32x4 a, f32x4 b) { return (f32x4)(a > b); }
inline f32x4 cmplt_ps(f32x4 a, f32x4 b) { return (f32x4)(a < b); }
inline f32x4 cmpge_ps(f32x4 a, f32x4 b) { return (f32x4)(a >= b); }
// Inverting == makes NaN lanes compare as not equal, as cmpneq_ps does.
inline f32x4 cmpneq_ps(f32x4 a, f32x4 b) { return (f32x4)~(a == b); }
inline f32x4 and_ps(f32x4 a, f32x4 b) { return (f32x4)((lanes::i32)a & (lanes::i32)b); }
inline f32x4 or_ps(f32x4 a, f32x4 b) { return (f32x4)((lanes::i32)a | (lanes::i32)b); }
inline f32x4 andnot_ps(f32x4 a, f32x4 b) { return (f32x4)(~(lanes::i32)a & (lanes::i32)b); }
// Shifting as unsigned leaves 0 or 1 per lane; lanes -1.0, 2.0, -0.0, 3.0 give bits 1, 0, 1, 0,
// which is 5.
inline int movemask_ps(f32x4 v) {
    const lanes::u32 sign = (lanes::u32)v >> 31;
    return static_cast<int>(sign[0] | sign[1] << 1 | sign[2] << 2 | sign[3] << 3);
}
// Shuffle indices 0 to 3 pick from a and 4 to 7 from b; unpacklo interleaves a0, b0, a1, b1.
inline f32x4 unpacklo_ps(f32x4 a, f32x4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline f32x4 unpackhi_ps(f32x4 a, f32x4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
// b's lanes 2 and 3 come first, then a's lanes 2 and 3, as movhlps places them.
inline f32x4 movehl_ps(f32x4 a, f32x4 b) { return __builtin_shufflevector(a, b, 6, 7, 2, 3); }
inline f32x4 movelh_ps(f32x4 a, f32x4 b) { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
template <int imm>
inline f32x4 shuffle_ps(f32x4 a, f32x4 b) {
    // For example order(3, 2, 1, 0), which is 0xE4, gives indices 0, 1, 6, 7: a0, a1, b2, b3.
    return __builtin_shufflevector(a, b, imm & 3, (imm >> 2) & 3, 4 + ((imm >> 4) & 3), 4 + ((imm >> 6) & 3));
}

inline v128i cvtps_epi32(f32x4 v) { return lanes::toInt32(lanes::roundHalfEven(v)); }
// Truncation: the in-range lanes convert as C does, toward zero.
inline v128i cvttps_epi32(f32x4 v) { return lanes::toInt32(v); }
// Integers too large for 24 bits of mantissa round to the nearest float.
inline f32x4 cvtepi32_ps(v128i v) { return __builtin_convertvector((lanes::i32)v, f32x4); }

// 16- and 32-bit lanes wrap as unsigned arithmetic does.
inline v128i add_epi16(v128i a, v128i b) { return (v128i)((lanes::u16)a + (lanes::u16)b); }
// For example 0x7FFF + 1 gives 0x8000, which is -32768.
inline v128i sub_epi16(v128i a, v128i b) { return (v128i)((lanes::u16)a - (lanes::u16)b); }
// Keeps the low 16 bits: 300 * 300 = 90000 gives 24464.
inline v128i mullo_epi16(v128i a, v128i b) { return (v128i)((lanes::u16)a * (lanes::u16)b); }
inline v128i add_epi32(v128i a, v128i b) { return (v128i)((lanes::u32)a + (lanes::u32)b); }
inline v128i sub_epi32(v128i a, v128i b) { return (v128i)((lanes::u32)a - (lanes::u32)b); }
// Products of neighbouring 16-bit lanes, each pair summed into 32 bits.
inline v128i madd_epi16(v128i a, v128i b) {
    // Widening to 32 bits before multiplying lets -32768 * -32768 = 2^30 fit; adding two of those
    // as unsigned wraps to INT32_MIN, as the instruction gives. Lanes 1, 2 times 3, 4 give 1*3 +
    // 2*4 = 11 in lane 0.
    const lanes::i16 x = (lanes::i16)a, y = (lanes::i16)b;
    const lanes::i32 evens = __builtin_convertvector(__builtin_shufflevector(x, x, 0, 2, 4, 6), lanes::i32) *
                             __builtin_convertvector(__builtin_shufflevector(y, y, 0, 2, 4, 6), lanes::i32);
    const lanes::i32 odds = __builtin_convertvector(__builtin_shufflevector(x, x, 1, 3, 5, 7), lanes::i32) *
                            __builtin_convertvector(__builtin_shufflevector(y, y, 1, 3, 5, 7), lanes::i32);
    return (v128i)((lanes::u32)evens + (lanes::u32)odds);
}
inline v128i cmpeq_epi32(v128i a, v128i b) { return (v128i)((lanes::i32)a == (lanes::i32)b); }
inline v128i and_si128(v128i a, v128i b) { return a & b; }
inline v128i or_si128(v128i a, v128i b) { return a | b; }
// Bit i of the result is the top bit of byte i.
inline int movemask_epi8(v128i v) {
    const lanes::u8 sign = (lanes::u8)v >> 7;
    int mask = 0;
    for (int i = 0; i < 16; ++i) mask |= sign[i] << i;
    return mask;
}
template <int n>
inline v128i srli_epi16(v128i a) {
    // Counts above 15 give zero, as the instruction does, instead of shifting past the lane width.
    if constexpr (n > 15) return v128i{};
    else return (v128i)((lanes::u16)a >> n);
}
template <int n>
inline v128i slli_epi16(v128i a) {
    if constexpr (n > 15) return v128i{};
    else return (v128i)((lanes::u16)a << n);
}
template <int n>
inline v128i srai_epi32(v128i a) { return (v128i)((lanes::i32)a >> (n > 31 ? 31 : n)); }
template <int n>
inline v128i srli_si128(v128i a) {
    if constexpr (n > 15) return v128i{};
    else return lanes::shiftBytesDown<n>(a, std::make_index_sequence<16>());
}
// Saturated to int16: the four lanes of a, then those of b (their low halves once in range).
inline v128i packs_epi32(v128i a, v128i b) {
    // The even 16-bit lanes of each saturated vector hold the low halves and are gathered in
    // order; 70000 gives 32767 and -70000 gives -32768.
    const lanes::i16 x = (lanes::i16)lanes::saturate((lanes::i32)a, INT16_MIN, INT16_MAX);
    const lanes::i16 y = (lanes::i16)lanes::saturate((lanes::i32)b, INT16_MIN, INT16_MAX);
    return (v128i)__builtin_shufflevector(x, y, 0, 2, 4, 6, 8, 10, 12, 14);
}
// Saturated to uint8: the eight lanes of a, then those of b.
inline v128i packus_epi16(v128i a, v128i b) {
    // The even bytes hold the low byte of each saturated 16-bit lane, now within 0..255.
    const lanes::i16 x = lanes::saturateToByte((lanes::i16)a), y = lanes::saturateToByte((lanes::i16)b);
    return (v128i)__builtin_shufflevector((lanes::u8)x, (lanes::u8)y, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24,
                                          26, 28, 30);
}
// Interleaves a0, b0, a1, b1 and so on; with a zero b this widens bytes to unsigned 16-bit lanes.
inline v128i unpacklo_epi8(v128i a, v128i b) {
    return (v128i)__builtin_shufflevector((lanes::u8)a, (lanes::u8)b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                          22, 7, 23);
}
inline v128i unpackhi_epi8(v128i a, v128i b) {
    return (v128i)__builtin_shufflevector((lanes::u8)a, (lanes::u8)b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                          14, 30, 15, 31);
}
// Interleaves 16-bit lanes a0, b0, a1, b1 up to a3, b3.
inline v128i unpacklo_epi16(v128i a, v128i b) {
    return (v128i)__builtin_shufflevector((lanes::u16)a, (lanes::u16)b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline v128i unpackhi_epi16(v128i a, v128i b) {
    return (v128i)__builtin_shufflevector((lanes::u16)a, (lanes::u16)b, 4, 12, 5, 13, 6, 14, 7, 15);
}
// a's low 64 bits then b's low 64 bits; unpackhi_epi64 takes the two high halves.
inline v128i unpacklo_epi64(v128i a, v128i b) { return __builtin_shufflevector(a, b, 0, 2); }
inline v128i unpackhi_epi64(v128i a, v128i b) { return __builtin_shufflevector(a, b, 1, 3); }
template <int imm>
inline v128i shufflelo_epi16(v128i a) {
    const lanes::u16 x = (lanes::u16)a;
    // Only the four low 16-bit lanes are permuted; lanes 4 to 7 stay where they are.
    return (v128i)__builtin_shufflevector(x, x, imm & 3, (imm >> 2) & 3, (imm >> 4) & 3, (imm >> 6) & 3, 4, 5, 6, 7);
}
template <int imm>
inline v128i shufflehi_epi16(v128i a) {
    const lanes::u16 x = (lanes::u16)a;
    return (v128i)__builtin_shufflevector(x, x, 0, 1, 2, 3, 4 + (imm & 3), 4 + ((imm >> 2) & 3),
                                          4 + ((imm >> 4) & 3), 4 + ((imm >> 6) & 3));
}
template <int imm>
inline v128i shuffle_epi32(v128i a) {
    const lanes::u32 x = (lanes::u32)a;
    // Each 2-bit field of imm picks a source lane; order(0, 0, 0, 0) copies lane 0 to all four.
    return (v128i)__builtin_shufflevector(x, x, imm & 3, (imm >> 2) & 3, (imm >> 4) & 3, (imm >> 6) & 3);
}

}  // namespace portable

// The set code compiled only once uses: the instructions where they exist.
#if ORN_SIMD128_X86
namespace native = x86;
#else
namespace native = portable;
#endif

}  // namespace simd128
