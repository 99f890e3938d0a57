// Quads a few pixels across, the bulk of what a picture is painted with, in single precision:
// under about a pixel a splat of the mean colour, otherwise anti-aliased coverage on a small
// pixel grid whose total is scaled to the quad's exact area (so its brightness does not flicker
// with its sub-pixel position and turn), then bilinear samples blended two pixels at a time,
// or four where the processor has AVX2. Included by raster_kernels.cpp once per vector
// operation set; no include guard. RASTER_WIDE_KERNELS is 1 in the AVX2 inclusion: rows then
// take four pixels per pass.

namespace {

// The pixel grid: up to 12x12 pixels (smallMaxExtent + 2), three vectors of four a row.
constexpr int gridSide = 12;
// Coverage below this is none: its tint factor rounds to zero.
constexpr float leastCover = 1.0f / 1024.0f;

// Masks that keep the first n pixels of four (64 bits a pixel) and clear the others, read
// from memory rather than built on the stack for every quad.
alignas(32) constexpr int64_t firstPixels[5][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

// The first n of two pixels, n = 1 or 2.
inline v128i keepFirstOfTwo(int n) { return load_si128(firstPixels[n]); }

#if RASTER_WIDE_KERNELS
inline __m256i keepFirstOfFour(int n) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(firstPixels[n])); }
#endif

// Floor and ceiling of coordinates near the target (well within +-2^20), without branches:
// shifted to positive in double precision, where truncation is the floor.
inline int floorInt(float v) { return static_cast<int>(static_cast<double>(v) + 1048576.0) - 1048576; }

inline int ceilInt(float v) { return -floorInt(-v); }

// Where a row of pixels samples its texture: fixed-point texel-centre coordinates as a plane
// over the grid, clamped to the quad's texture rectangle; two pixels at a time.
struct Sampler {
    Source src;
    f32x4 step;      // to the next pixel: dU, dV, dU, dV
    f32x4 low, high; // clamp, lanes U, V, U, V
    v128i rowsOf;    // 1, stride, ... for the texel offsets
    f32x4 origin;    // U, V at the centre of grid pixel (0, 0), twice
    f32x4 down;      // to the next row: dU, dV, dU, dV
    f32x4 second;    // 0, 0, dU, dV: from the first pixel of a pair to the second

    // U, V of grid pixels 0 and 1 of grid row r, in one pass for both. Adding zero to the first
    // pixel's lanes may turn a -0 into +0, which the clamp to the texture makes the same.
    f32x4 rowStart(int r) const {
        return add_ps(add_ps(origin, mul_ps(down, set1_ps(static_cast<float>(r)))), second);
    }
    v128i at(f32x4 rowUV, int k) const {
        f32x4 uv = add_ps(rowUV, mul_ps(step, set1_ps(static_cast<float>(k))));
        return cvtps_epi32(min_ps(max_ps(uv, low), high));
    }
    // Bilinear samples of the two pixels whose coordinates uvi holds (U a, V a, U b, V b).
    v128i pair(v128i uvi) const { return samplePair(src, uvi, rowsOf); }
    v128i single(v128i uvi) const {
        return sampleBilinear(src, cvtsi128_si32(uvi), cvtsi128_si32(srli_si128<4>(uvi)));
    }
};

#if RASTER_WIDE_KERNELS
// Four neighbouring pixels of a row at once, in 256-bit registers: the arithmetic of
// samplePair, modulate and blendPair lane for lane, so the pixels equal those of two pairs.
struct Wide {
    __m256 step, low, high;  // the sampler's, in both halves
    __m256i rowsOf;
    __m256i mask;            // blend mask of four pixels
    const uint32_t* texels;
    int stride;

    Wide(const Sampler& s, v128i blend)
        : step(_mm256_set_m128(s.step, s.step)), low(_mm256_set_m128(s.low, s.low)), high(_mm256_set_m128(s.high, s.high)),
          rowsOf(_mm256_set_m128i(s.rowsOf, s.rowsOf)), mask(_mm256_set_m128i(blend, blend)), texels(s.src.texels),
          stride(s.src.stride) {}

    // Fixed-point U, V of pixels k to k + 3 of the row whose first pair's rowStart is rowUV:
    // pixels k, k + 1 as Sampler::at(k), pixels k + 2, k + 3 as Sampler::at(k + 2).
    __m256i at(__m256 rowUV, int k) const {
        __m256 ks = _mm256_set_m128(set1_ps(static_cast<float>(k + 2)), set1_ps(static_cast<float>(k)));
        __m256 uv = _mm256_add_ps(rowUV, _mm256_mul_ps(step, ks));
        return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(uv, low), high));
    }

    // Two texels from a and two from b, widened to 16 bits: a in the low half, b in the high.
    static __m256i texelPairs(const uint32_t* a, const uint32_t* b) {
        v128i x = loadl_epi64(a);
        x = castpd_si128(loadh_pd(castsi128_pd(x), b));
        return _mm256_cvtepu8_epi16(x);
    }

    // Bilinear samples of the four pixels; lanes hold pixels 0, 1 | 2, 3 as samplePair does.
    __m256i sample(__m256i uvi) const {
        const __m256i roundHalf = _mm256_set1_epi16(64);
        __m256i cells = _mm256_srai_epi32(uvi, fracBits);
        __m256i offsets = _mm256_madd_epi16(_mm256_packs_epi32(cells, cells), rowsOf);
        v128i lo = _mm256_castsi256_si128(offsets), hi = _mm256_extracti128_si256(offsets, 1);
        const uint32_t* p0 = texels + cvtsi128_si32(lo);
        const uint32_t* p1 = texels + cvtsi128_si32(srli_si128<4>(lo));
        const uint32_t* p2 = texels + cvtsi128_si32(hi);
        const uint32_t* p3 = texels + cvtsi128_si32(srli_si128<4>(hi));
        __m256i f = _mm256_and_si256(uvi, _mm256_set1_epi32(127));
        f = _mm256_packs_epi32(f, f);  // per half: fx a, fy a, fx b, fy b
        __m256i wyA = _mm256_shuffle_epi32(_mm256_shufflelo_epi16(f, 0x55), 0x00);
        __m256i wyB = _mm256_shuffle_epi32(_mm256_shufflelo_epi16(f, 0xFF), 0x00);
        __m256i wx = _mm256_unpacklo_epi64(_mm256_shufflelo_epi16(f, 0x00), _mm256_shufflelo_epi16(f, 0xAA));
        // Pixels 0 and 2 (the first of each pair), then 1 and 3.
        __m256i a0 = texelPairs(p0, p2), a1 = texelPairs(p0 + stride, p2 + stride);
        __m256i b0 = texelPairs(p1, p3), b1 = texelPairs(p1 + stride, p3 + stride);
        __m256i ca = _mm256_add_epi16(_mm256_slli_epi16(a0, 7), _mm256_mullo_epi16(_mm256_sub_epi16(a1, a0), wyA));
        __m256i cb = _mm256_add_epi16(_mm256_slli_epi16(b0, 7), _mm256_mullo_epi16(_mm256_sub_epi16(b1, b0), wyB));
        ca = _mm256_srli_epi16(_mm256_add_epi16(ca, roundHalf), 7);
        cb = _mm256_srli_epi16(_mm256_add_epi16(cb, roundHalf), 7);
        __m256i left = _mm256_unpacklo_epi64(ca, cb), right = _mm256_unpackhi_epi64(ca, cb);
        __m256i colour = _mm256_add_epi16(_mm256_slli_epi16(left, 7), _mm256_mullo_epi16(_mm256_sub_epi16(right, left), wx));
        return _mm256_srli_epi16(_mm256_add_epi16(colour, roundHalf), 7);
    }

    // modulate, then blendPair, of four pixels.
    void blend(uint32_t* dst, __m256i colour, __m256i factors) const {
        __m256i src = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(colour, factors), _mm256_set1_epi16(128)), 8);
        __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
        sa = _mm256_add_epi16(sa, _mm256_srli_epi16(sa, 7));
        __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_and_si256(sa, mask));
        __m256i d = _mm256_cvtepu8_epi16(loadu_si128(dst));
        d = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, keep), _mm256_set1_epi16(128)), 8);
        __m256i sum = _mm256_add_epi16(src, d);
        storeu_si128(dst, packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
    }
};

// Four neighbouring pixels of light at once: lightPair of pixels 0, 1 and of 2, 3, lane for
// lane; samples as Wide::sample gives them, factors of pixels 0, 1 and of 2, 3.
inline void lightFour(float* dst, __m256i colours, __m256 f01, __m256 f23, __m256 mask) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(colours))), f01);
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(colours, 1))), f23);
    const __m256 keepA = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_permute_ps(a, 0xFF), mask));
    const __m256 keepB = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_permute_ps(b, 0xFF), mask));
    _mm256_storeu_ps(dst, _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(dst), keepA)));
    _mm256_storeu_ps(dst + 8, _mm256_add_ps(b, _mm256_mul_ps(_mm256_loadu_ps(dst + 8), keepB)));
}
#endif

// The grid's columns inside the clip, one bit each, for a grid whose first column is gx.
inline int clipColumns(const RasterScene& scene, int gx) {
    const int lo = std::clamp(scene.clipX0 - gx, 0, gridSide), hi = std::clamp(scene.clipX1 - gx, 0, gridSide);
    return ((1 << hi) - 1) & ~((1 << lo) - 1);
}

// The first and last of a grid row's columns to draw (bits: covered and inside the clip), false
// when there are none or the row (picture row py) is not one the drawing may change.
inline bool gridRowSpan(const RasterScene& scene, int bits, int py, int& first, int& last) {
    if (!bits || py < scene.writeY0 || py >= scene.writeY1) return false;
    first = __builtin_ctz(static_cast<unsigned>(bits));
    last = 31 - __builtin_clz(static_cast<unsigned>(bits));
    return true;
}

// The light of a grid quad: each covered pixel of each row, at its coverage scaled to the
// quad's area, unrounded; pairs of pixels share their texel reads.
void smoothLightRows(const RasterScene& scene, const Sampler& sampler, const float* grid, const int* rowBits, int gx,
                     int gy, int gh, int columns, f32x4 norm, f32x4 tint, v128i mask) {
    const f32x4 lmask = lightMask(mask);
    const f32x4 ltint = lightTint(tint);
#if RASTER_WIDE_KERNELS
    const Wide wide(sampler, mask);
    const __m256 lmask8 = _mm256_set_m128(lmask, lmask);
#endif
    const size_t stride = static_cast<size_t>(scene.surface->width);
    const int clipBits = clipColumns(scene, gx);
    for (int r = 0; r < gh; ++r) {
        const int py = gy + r;
        int first, last;
        if (!gridRowSpan(scene, rowBits[r] & clipBits, py, first, last)) continue;
        float* out = scene.light + (rasterRowAt(scene, py, stride) + gx) * 4;
        const float* cov = grid + r * gridSide;
        f32x4 rowUV = sampler.rowStart(r);
        int k = first;
#if RASTER_WIDE_KERNELS
        const __m256 rowUV2 = _mm256_set_m128(rowUV, rowUV);
        for (; k + 3 <= last; k += 4) {
            const f32x4 c4 = min_ps(mul_ps(loadu_ps(cov + k), norm), set1_ps(1.0f));
            const __m256 f01 = _mm256_set_m128(mul_ps(ltint, shuffle_ps<0x55>(c4, c4)), mul_ps(ltint, shuffle_ps<0x00>(c4, c4)));
            const __m256 f23 = _mm256_set_m128(mul_ps(ltint, shuffle_ps<0xFF>(c4, c4)), mul_ps(ltint, shuffle_ps<0xAA>(c4, c4)));
            lightFour(out + 4 * k, wide.sample(wide.at(rowUV2, k)), f01, f23, lmask8);
        }
#endif
        for (; k <= last; k += 2) {
            v128i uvi = sampler.at(rowUV, k);
            f32x4 ca = set1_ps(std::min(cov[k] * cvtss_f32(norm), 1.0f));
            if (k + 1 <= last && k + 1 < columns && ((clipBits >> (k + 1)) & 1)) {
                f32x4 cb = set1_ps(std::min(cov[k + 1] * cvtss_f32(norm), 1.0f));
                lightPair(out + 4 * k, sampler.pair(uvi), mul_ps(ltint, ca), mul_ps(ltint, cb), lmask);
            } else {
                lightPixel(out + 4 * k, sampler.single(uvi), mul_ps(ltint, ca), lmask);
            }
        }
    }
}

// The light of a hard-edged quad's row span [k, end) of grid columns, at its tint.
inline void hardLightSpan(const RasterScene& scene, const Sampler& sampler, int row, int gx, int gy, int k, int end,
                          f32x4 tint, f32x4 lmask) {
    float* out = scene.light + (rasterRowAt(scene, row, static_cast<size_t>(scene.surface->width)) + gx) * 4;
    f32x4 rowUV = sampler.rowStart(row - gy);
    for (; k + 1 < end; k += 2) lightPair(out + 4 * k, sampler.pair(sampler.at(rowUV, k)), tint, tint, lmask);
    if (k < end) lightPixel(out + 4 * k, sampler.single(sampler.at(rowUV, k)), tint, lmask);
}

// A quad at least smoothMaxWidth wide: every pixel whose centre it covers, at full weight.
// Edges are bounds on each row's span computed alike from the two vertices that make them,
// so quads sharing an edge neither leave a crack nor overlap along it.
void hardRows(const RasterScene& scene, const Corners& q, const Sampler& sampler, int gx, int gy, f32x4 tint,
              v128i mask) {
    // Lane i is the edge from corner i to corner i + 1, measured from its upper end.
    const f32x4 x = loadu_ps(q.x), y = loadu_ps(q.y);
    const f32x4 xn = shuffle_ps<simd128::order(0, 3, 2, 1)>(x, x), yn = shuffle_ps<simd128::order(0, 3, 2, 1)>(y, y);
    const f32x4 down = cmpgt_ps(yn, y);
    const f32x4 vax = or_ps(and_ps(down, x), andnot_ps(down, xn));
    const f32x4 vay = or_ps(and_ps(down, y), andnot_ps(down, yn));
    const f32x4 vbx = or_ps(and_ps(down, xn), andnot_ps(down, x));
    const f32x4 vby = or_ps(and_ps(down, yn), andnot_ps(down, y));
    const f32x4 sloped = cmpneq_ps(vby, vay);  // horizontal edges bound no row
    const f32x4 vslope = and_ps(sloped, div_ps(sub_ps(vbx, vax), sub_ps(vby, vay)));
    const f32x4 quarter = set1_ps(0.25f);
    const f32x4 cx = set1_ps(sumOf(x)), cy = set1_ps(sumOf(y));
    const f32x4 centreSide = add_ps(vax, mul_ps(sub_ps(mul_ps(cy, quarter), vay), vslope));
    const f32x4 isLeft = and_ps(sloped, cmpgt_ps(mul_ps(cx, quarter), centreSide));
    const f32x4 isRight = andnot_ps(isLeft, sloped);
    float ymin = minOf(y), ymax = maxOf(y);
    int rowFrom = std::max(scene.writeY0, ceilInt(ymin - 0.5f)), rowTo = std::min(scene.writeY1, ceilInt(ymax - 0.5f));
    // Lanes that are not left (right) edges bound nothing: the clip stands in for them.
    const f32x4 clipLo = set1_ps(static_cast<float>(scene.clipX0) - 0.5f);
    const f32x4 clipHi = set1_ps(static_cast<float>(scene.clipX1) - 0.5f);
    const f32x4 ax = sub_ps(vax, set1_ps(0.5f));
    const v128i factors = factorsToInt(tint);
    const v128i factors2 = unpacklo_epi64(factors, factors);
#if RASTER_WIDE_KERNELS
    const Wide wide(sampler, mask);
    const __m256i factors4 = _mm256_set_m128i(factors2, factors2);
#endif
    RasterTexture& surface = *scene.surface;
    const size_t stride = static_cast<size_t>(surface.width);
    const f32x4 lmask = lightMask(mask);
    const f32x4 ltint = lightTint(tint);
#if RASTER_WIDE_KERNELS
    const __m256 lmask8 = _mm256_set_m128(lmask, lmask), ltint8 = _mm256_set_m128(ltint, ltint);
#endif
    // The pixels of one row from grid column k up to (not including) end.
    auto drawSpan = [&](int row, int k, int end) __attribute__((always_inline)) {
        if (k >= end) return;
        if (scene.light) {
#if RASTER_WIDE_KERNELS
            float* lit = scene.light + (rasterRowAt(scene, row, stride) + gx) * 4;
            const __m256 rowUV2 = _mm256_set_m128(sampler.rowStart(row - gy), sampler.rowStart(row - gy));
            for (; k + 4 <= end; k += 4) lightFour(lit + 4 * k, wide.sample(wide.at(rowUV2, k)), ltint8, ltint8, lmask8);
#endif
            return hardLightSpan(scene, sampler, row, gx, gy, k, end, ltint, lmask);
        }
        uint32_t* out = surface.level(0) + rasterRowAt(scene, row, stride) + gx;
        f32x4 rowUV = sampler.rowStart(row - gy);
#if RASTER_WIDE_KERNELS
        // The first four pixels in one pass whatever the row's length (those past its end at
        // zero weight, left as they are), so most rows take no branch that depends on their
        // length. Then three or four at a time while the fourth lies inside the clip.
        if (gx + k + 3 < scene.clipX1) {
            const __m256i f = _mm256_and_si256(factors4, keepFirstOfFour(std::min(end - k, 4)));
            wide.blend(out + k, wide.sample(wide.at(_mm256_set_m128(rowUV, rowUV), k)), f);
            k += 4;
            if (k >= end) return;
        }
        if (k + 2 < end) {
            const __m256 rowUV2 = _mm256_set_m128(rowUV, rowUV);
            for (; k + 2 < end && gx + k + 3 < scene.clipX1; k += 4) {
                const __m256i f = _mm256_and_si256(factors4, keepFirstOfFour(end - k >= 4 ? 4 : 3));
                wide.blend(out + k, wide.sample(wide.at(rowUV2, k)), f);
            }
        }
#endif
        // Pairs of pixels; an odd last pixel is paired with its neighbour at zero weight (the
        // neighbour is left as it is) unless that one lies outside the clip. One loop for both,
        // so a row costs one unpredictable branch, not three.
        const bool lastAlone = ((end - k) & 1) && gx + end >= scene.clipX1;
        const int pairsEnd = end - static_cast<int>(lastAlone);
        for (; k < pairsEnd; k += 2) {
            const v128i f = and_si128(factors2, keepFirstOfTwo(k + 1 < pairsEnd ? 2 : 1));
            blendPair(out + k, modulate(sampler.pair(sampler.at(rowUV, k)), f), mask);
        }
        if (lastAlone) blendPixel(out + k, modulate(sampler.single(sampler.at(rowUV, k)), factors), mask);
    };
#if RASTER_WIDE_KERNELS
    // Two rows' bounds at a time, the same arithmetic lane for lane.
    const __m256 ax2 = _mm256_set_m128(ax, ax), vay2 = _mm256_set_m128(vay, vay), vslope2 = _mm256_set_m128(vslope, vslope);
    const __m256 isLeft2 = _mm256_set_m128(isLeft, isLeft), isRight2 = _mm256_set_m128(isRight, isRight);
    const __m256 clipLo2 = _mm256_set_m128(clipLo, clipLo), clipHi2 = _mm256_set_m128(clipHi, clipHi);
    for (int row = rowFrom; row < rowTo; row += 2) {
        __m256 centres = _mm256_set_m128(set1_ps(static_cast<float>(row + 1) + 0.5f), set1_ps(static_cast<float>(row) + 0.5f));
        __m256 at = _mm256_add_ps(ax2, _mm256_mul_ps(_mm256_sub_ps(centres, vay2), vslope2));
        __m256 xl = _mm256_or_ps(_mm256_and_ps(isLeft2, at), _mm256_andnot_ps(isLeft2, clipLo2));
        __m256 xr = _mm256_or_ps(_mm256_and_ps(isRight2, at), _mm256_andnot_ps(isRight2, clipHi2));
        xl = _mm256_max_ps(xl, _mm256_permute_ps(xl, 0x4E));
        xr = _mm256_min_ps(xr, _mm256_permute_ps(xr, 0x4E));
        xl = _mm256_max_ps(_mm256_max_ps(xl, _mm256_permute_ps(xl, 0xB1)), clipLo2);
        xr = _mm256_min_ps(_mm256_min_ps(xr, _mm256_permute_ps(xr, 0xB1)), clipHi2);
        __m256 bounds = _mm256_unpacklo_ps(xl, xr);
        __m256i cells = _mm256_cvttps_epi32(bounds);
        cells = _mm256_sub_epi32(cells, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(cells), bounds, _CMP_LT_OS)));
        v128i first = _mm256_castsi256_si128(cells), second = _mm256_extracti128_si256(cells, 1);
        drawSpan(row, cvtsi128_si32(first) - gx, cvtsi128_si32(srli_si128<4>(first)) - gx);
        if (row + 1 < rowTo) drawSpan(row + 1, cvtsi128_si32(second) - gx, cvtsi128_si32(srli_si128<4>(second)) - gx);
    }
#else
    for (int row = rowFrom; row < rowTo; ++row) {
        // Each edge at the row's centre, less half a pixel; the left bound is the greatest of
        // the left edges, the right bound the least of the right edges.
        f32x4 at = add_ps(ax, mul_ps(sub_ps(set1_ps(static_cast<float>(row) + 0.5f), vay), vslope));
        f32x4 xl = or_ps(and_ps(isLeft, at), andnot_ps(isLeft, clipLo));
        f32x4 xr = or_ps(and_ps(isRight, at), andnot_ps(isRight, clipHi));
        xl = max_ps(xl, shuffle_ps<0x4E>(xl, xl));
        xr = min_ps(xr, shuffle_ps<0x4E>(xr, xr));
        xl = max_ps(max_ps(xl, shuffle_ps<0xB1>(xl, xl)), clipLo);
        xr = min_ps(min_ps(xr, shuffle_ps<0xB1>(xr, xr)), clipHi);
        // Ceilings of both: the first pixel centre at or right of the left bound, and the
        // first past the right bound.
        f32x4 bounds = unpacklo_ps(xl, xr);
        v128i cells = cvttps_epi32(bounds);
        cells = sub_epi32(cells, castps_si128(cmplt_ps(cvtepi32_ps(cells), bounds)));
        drawSpan(row, cvtsi128_si32(cells) - gx, cvtsi128_si32(srli_si128<4>(cells)) - gx);
    }
#endif
}

inline void prepare(DrawState& draw, RasterTexture& tex, int level) {
    if (level > 0 && tex.mipsStale) rasterPrepareMips(draw, tex);
}

// A quad under about a pixel: the mean colour of its texture rectangle (its sample at the
// level where the rectangle is about one texel) spread with area coverage over the pixels that
// a square of its area, centred on it, overlaps: at least a pixel wide, so up to 4 pixels, or 9
// when the square is wider than a pixel.
void splat(DrawState& draw, const RasterScene& scene, const Corners& q, RasterTexture& tex, f32x4 rx, f32x4 ry, int gx,
           int gy, float area, v128i mask) {
    f32x4 tint = tintFactors(q.tint[0]);
    if (!q.constantTint) {
        tint = add_ps(add_ps(tint, tintFactors(q.tint[1])), add_ps(tintFactors(q.tint[2]), tintFactors(q.tint[3])));
        tint = mul_ps(tint, set1_ps(0.25f));
    }
    // Least, greatest and sum of U and of V at once (lanes 0 and 1), reduced in the order of
    // minOf, maxOf and sumOf.
    const f32x4 u = loadu_ps(q.u), v = loadu_ps(q.v);
    const f32x4 uvLo = unpacklo_ps(u, v), uvHi = unpackhi_ps(u, v);
    f32x4 least = min_ps(uvLo, uvHi), most = max_ps(uvLo, uvHi), sums = add_ps(uvLo, uvHi);
    least = min_ps(least, movehl_ps(least, least));
    most = max_ps(most, movehl_ps(most, most));
    sums = add_ps(sums, movehl_ps(sums, sums));
    const v128i texSize = loadl_epi64(&tex.width);
    static_assert(offsetof(RasterTexture, height) == offsetof(RasterTexture, width) + 4, "size read as a vector");
    const f32x4 spans = mul_ps(sub_ps(most, least), cvtepi32_ps(texSize));
    float extent = std::max(cvtss_f32(spans), cvtss_f32(shuffle_ps<0x55>(spans, spans)));
    int level = 0;
    if (extent > 1.0f) {
        level = floorLog2(std::min(extent, 1e30f));
        if (static_cast<float>(1 << std::min(level, 30)) < extent) ++level;
        level = std::min(level, tex.levelCount - 1);
    }
    prepare(draw, tex, level);
    const RasterLevel& lv = tex.levels[level];
    // Lanes 2 and 3 are not used.
    f32x4 centre = mul_ps(sums, set1_ps(0.25f));
    static_assert(offsetof(RasterLevel, height) == offsetof(RasterLevel, width) + 4, "size read as a vector");
    f32x4 size = cvtepi32_ps(loadl_epi64(&lv.width));
    f32x4 at = mul_ps(sub_ps(mul_ps(centre, size), set1_ps(0.5f)), set1_ps(fracOne));
    f32x4 high = mul_ps(sub_ps(size, set1_ps(1.0f)), set1_ps(fracOne));
    v128i uvi = cvtps_epi32(min_ps(max_ps(at, setzero_ps()), high));
    v128i colour = sampleBilinear(Source{tex.level(level), lv.width}, cvtsi128_si32(uvi),
                                    cvtsi128_si32(srli_si128<4>(uvi)));

    float side = area > 1.0f ? cvtss_f32(sqrt_ss(set_ss(area))) : 1.0f;
    float weight = area / (side * side);
    f32x4 corners = add_ps(unpacklo_ps(rx, ry), unpackhi_ps(rx, ry));
    corners = mul_ps(add_ps(corners, movehl_ps(corners, corners)), set1_ps(0.25f));
    float cx = cvtss_f32(corners), cy = cvtss_f32(shuffle_ps<0x55>(corners, corners));
    float bx0 = cx - side * 0.5f, bx1 = cx + side * 0.5f, by0 = cy - side * 0.5f, by1 = cy + side * 0.5f;
    int ix = floorInt(bx0), iy = floorInt(by0);
    uint32_t* pixels = scene.surface->level(0);
    size_t stride = static_cast<size_t>(scene.surface->width);
    int px0 = gx + ix, py0 = gy + iy;
    // Overlap of the square with up to three columns and rows (a fourth column at zero keeps
    // the columns in pairs).
    alignas(16) float wx[4], wy[4];
    {
        const f32x4 steps = setr_ps(0.0f, 1.0f, 2.0f, 0.0f), one = set1_ps(1.0f), zero = setzero_ps();
        const f32x4 px = add_ps(set1_ps(static_cast<float>(ix)), steps);
        const f32x4 py = add_ps(set1_ps(static_cast<float>(iy)), steps);
        f32x4 ox = max_ps(sub_ps(min_ps(set1_ps(bx1), add_ps(px, one)), max_ps(set1_ps(bx0), px)), zero);
        f32x4 oy = max_ps(sub_ps(min_ps(set1_ps(by1), add_ps(py, one)), max_ps(set1_ps(by0), py)), zero);
        store_ps(wx, and_ps(ox, castsi128_ps(setr_epi32(-1, -1, -1, 0))));
        store_ps(wy, mul_ps(oy, set1_ps(weight)));
    }
    int columns = wx[2] > 0.0f ? 4 : 2;
    int rows = wy[2] > 0.0f ? 3 : 2;
    const f32x4 across = loadu_ps(wx);
    if (scene.light) {
        // Light: every overlapped pixel inside the clip gets its share, unrounded.
        const f32x4 lmask = lightMask(mask);
        const f32x4 ltint = lightTint(tint);
        for (int j = 0; j < rows; ++j) {
            int py = py0 + j;
            if (py < scene.writeY0 || py >= scene.writeY1) continue;
            const f32x4 cover = mul_ps(across, set1_ps(wy[j]));
            alignas(16) float shares[4];
            store_ps(shares, cover);
            float* row = scene.light + (rasterRowAt(scene, py, stride) + px0) * 4;
            for (int k = 0; k < 3; ++k) {
                int px = px0 + k;
                if (wx[k] <= 0.0f || px < scene.clipX0 || px >= scene.clipX1) continue;
                lightPixel(row + 4 * k, colour, mul_ps(ltint, set1_ps(shares[k])), lmask);
            }
        }
        return;
    }
    v128i colours = unpacklo_epi64(colour, colour);
    if (px0 >= scene.clipX0 && px0 + columns <= scene.clipX1 && py0 >= scene.writeY0 && py0 + rows <= scene.writeY1) {
        uint32_t* p = pixels + rasterRowAt(scene, py0, stride) + px0;
        for (int j = 0; j < rows; ++j, p += stride) {
            v128i left, right;
            pairFactors(tint, mul_ps(across, set1_ps(wy[j])), left, right);
            blendPair(p, modulate(colours, left), mask);
            if (columns == 4) blendPair(p + 2, modulate(colours, right), mask);
        }
        return;
    }
    // At the clip's border, pixel by pixel.
    for (int j = 0; j < rows; ++j) {
        int py = py0 + j;
        if (py < scene.writeY0 || py >= scene.writeY1) continue;
        for (int k = 0; k < 3; ++k) {
            int px = px0 + k;
            if (wx[k] <= 0.0f || px < scene.clipX0 || px >= scene.clipX1) continue;
            v128i factors = factorsToInt(mul_ps(tint, set1_ps(wx[k] * wy[j])));
            blendPixel(pixels + rasterRowAt(scene, py, stride) + px, modulate(colour, factors), mask);
        }
    }
}

}  // namespace

bool drawSmallQuad(DrawState& draw, const RasterScene& scene, const Corners& q, RasterTexture& tex, v128i mask,
                   float xmin, float ymin, float xmax, float ymax) {
    RasterTexture& surface = *scene.surface;
    // The grid: every pixel whose centre lies within half a pixel of the bounding box.
    const int gx = floorInt(xmin - 0.5f), gy = floorInt(ymin - 0.5f);
    const int gw = floorInt(xmax + 0.5f) - gx + 1, gh = floorInt(ymax + 0.5f) - gy + 1;
    uint32_t* pixels = surface.level(0);
    const size_t stride = static_cast<size_t>(surface.width);
    if (scene.light) {
        // A light target is four times the memory of an 8-bit one and its rows are seldom in
        // the cache: they are asked for now, read while the coverage is worked out.
        const int x0 = std::clamp(gx, scene.clipX0, scene.clipX1 - 1);
        const int x1 = std::clamp(gx + gw - 1, scene.clipX0, scene.clipX1 - 1);
        const int y0 = std::max(gy, scene.writeY0), y1 = std::min(gy + gh, scene.writeY1);
        for (int y = y0; y < y1; ++y) {
            const float* row = scene.light + rasterRowAt(scene, y, stride) * 4;
            __builtin_prefetch(row + 4 * static_cast<size_t>(x0), 1);
            __builtin_prefetch(row + 4 * static_cast<size_t>(x1) + 3, 1);
        }
    }
    // Corners relative to the grid, and the edges from each corner to the next.
    const f32x4 rx = sub_ps(loadu_ps(q.x), set1_ps(static_cast<float>(gx)));
    const f32x4 ry = sub_ps(loadu_ps(q.y), set1_ps(static_cast<float>(gy)));
    const f32x4 nx = shuffle_ps<simd128::order(0, 3, 2, 1)>(rx, rx);
    const f32x4 ny = shuffle_ps<simd128::order(0, 3, 2, 1)>(ry, ry);
    const f32x4 ex = sub_ps(nx, rx), ey = sub_ps(ny, ry);
    float area2 = sumOf(sub_ps(mul_ps(rx, ny), mul_ps(nx, ry)));
    float maxEdge2 = maxOf(add_ps(mul_ps(ex, ex), mul_ps(ey, ey)));
    if (!(std::fabs(area2) > 0.0f)) return true;
    float area = std::fabs(area2) * 0.5f;
    if (maxEdge2 < splatMaxEdge2) {
        splat(draw, scene, q, tex, rx, ry, gx, gy, area, mask);
        return true;
    }
    if (!q.constantTint) return false;

    // Texture coordinates as planes, solved on the better-conditioned of corners 0 and 2, both
    // at once: lanes hold corner 0 and corner 2, for U and then for V.
    const f32x4 u = loadu_ps(q.u), v = loadu_ps(q.v);
    const f32x4 ax = shuffle_ps<simd128::order(2, 0, 2, 0)>(rx, rx), ay = shuffle_ps<simd128::order(2, 0, 2, 0)>(ry, ry);
    const f32x4 e1x = sub_ps(shuffle_ps<simd128::order(3, 1, 3, 1)>(rx, rx), ax);
    const f32x4 e1y = sub_ps(shuffle_ps<simd128::order(3, 1, 3, 1)>(ry, ry), ay);
    const f32x4 e2x = sub_ps(shuffle_ps<simd128::order(1, 3, 1, 3)>(rx, rx), ax);
    const f32x4 e2y = sub_ps(shuffle_ps<simd128::order(1, 3, 1, 3)>(ry, ry), ay);
    const f32x4 det = sub_ps(mul_ps(e1x, e2y), mul_ps(e1y, e2x));
    const f32x4 aA = shuffle_ps<simd128::order(2, 0, 2, 0)>(u, v);
    const f32x4 d1 = sub_ps(shuffle_ps<simd128::order(3, 1, 3, 1)>(u, v), aA);
    const f32x4 d2 = sub_ps(shuffle_ps<simd128::order(1, 3, 1, 3)>(u, v), aA);
    const f32x4 inv = div_ps(set1_ps(1.0f), det);
    const f32x4 gradX = mul_ps(sub_ps(mul_ps(d1, e2y), mul_ps(d2, e1y)), inv);
    const f32x4 gradY = mul_ps(sub_ps(mul_ps(d2, e1x), mul_ps(d1, e2x)), inv);
    // The chosen corner's lanes picked as vectors, not through memory: lanes hold that corner's
    // U then V, twice.
    const f32x4 absMask = castsi128_ps(set1_epi32(0x7FFFFFFF));
    const f32x4 absDet = and_ps(det, absMask);
    const f32x4 cornerTest = cmpge_ps(absDet, shuffle_ps<0x55>(absDet, absDet));
    const f32x4 firstCorner = shuffle_ps<0x00>(cornerTest, cornerTest);
    auto pick = [&](f32x4 lanes) __attribute__((always_inline)) {
        return or_ps(and_ps(firstCorner, shuffle_ps<simd128::order(2, 0, 2, 0)>(lanes, lanes)),
                         andnot_ps(firstCorner, shuffle_ps<simd128::order(3, 1, 3, 1)>(lanes, lanes)));
    };
    if (!(cvtss_f32(pick(absDet)) > 0.0f)) return true;
    // dU/dx, dV/dx, dU/dy, dV/dy, and the texture's size as U, V lanes.
    const f32x4 grads = movelh_ps(pick(gradX), pick(gradY));
    const v128i texSize = loadl_epi64(&tex.width);
    static_assert(offsetof(RasterTexture, height) == offsetof(RasterTexture, width) + 4, "size read as a vector");
    const f32x4 tsize = cvtepi32_ps(unpacklo_epi64(texSize, texSize));
    f32x4 spread = mul_ps(mul_ps(mul_ps(grads, grads), tsize), tsize);
    spread = add_ps(spread, shuffle_ps<simd128::order(2, 3, 0, 1)>(spread, spread));
    float rho2 = std::max(cvtss_f32(spread), cvtss_f32(movehl_ps(spread, spread)));
    // Wide enough (area over longest edge): hard edges. Such a quad takes the finer of the two
    // nearest levels, whose texels are no larger than its pixels: its own soft edges survive
    // and a pixel more or less of hard edge does not swing its brightness.
    const bool hard = area * area >= smoothMaxWidth * smoothMaxWidth * maxEdge2;
    int level = !hard ? levelForRho2(rho2, tex.levelCount)
                      : rho2 >= 1.0f ? std::min(floorLog2(rho2) >> 1, tex.levelCount - 1) : 0;
    prepare(draw, tex, level);
    const RasterLevel& lv = tex.levels[level];
    static_assert(offsetof(RasterLevel, height) == offsetof(RasterLevel, width) + 4, "size read as a vector");
    const v128i levelSize = loadl_epi64(&lv.width);
    const f32x4 lsize = cvtepi32_ps(unpacklo_epi64(levelSize, levelSize));
    const f32x4 scaled = mul_ps(mul_ps(grads, lsize), set1_ps(fracOne));
    const f32x4 stepX = movelh_ps(scaled, scaled), stepY = movehl_ps(scaled, scaled);
    // Fixed-point texel-centre coordinates at the centre of grid pixel (0, 0).
    const f32x4 half = set1_ps(0.5f);
    const f32x4 cx0 = sub_ps(half, pick(ax)), cy0 = sub_ps(half, pick(ay));
    const f32x4 uv00 = add_ps(
        add_ps(mul_ps(sub_ps(mul_ps(pick(aA), lsize), half), set1_ps(fracOne)), mul_ps(stepX, cx0)),
        mul_ps(stepY, cy0));
    // Samples stay within the quad's texture rectangle, so nothing bleeds in from beside it.
    f32x4 least = min_ps(unpacklo_ps(u, v), unpackhi_ps(u, v));
    f32x4 most = max_ps(unpacklo_ps(u, v), unpackhi_ps(u, v));
    least = min_ps(least, movehl_ps(least, least));
    most = max_ps(most, movehl_ps(most, most));
    const f32x4 rect = mul_ps(movelh_ps(least, most), lsize);  // U, V least, then greatest
    const f32x4 one = set1_ps(1.0f);
    f32x4 low = max_ps(rect, setzero_ps());
    f32x4 high = min_ps(sub_ps(movehl_ps(rect, rect), one), sub_ps(lsize, one));
    if (movemask_ps(cmpgt_ps(low, high)) & 3) {
        alignas(16) float lows[4], highs[4], rects[4], sizes[4];
        store_ps(lows, low);
        store_ps(highs, high);
        store_ps(rects, rect);
        store_ps(sizes, lsize);
        for (int i = 0; i < 2; ++i) {
            if (lows[i] > highs[i])
                lows[i] = highs[i] = std::clamp((rects[i] + rects[i + 2]) * 0.5f - 0.5f, 0.0f, sizes[i] - 1.0f);
        }
        low = load_ps(lows);
        high = load_ps(highs);
    }
    low = mul_ps(movelh_ps(low, low), set1_ps(fracOne));
    high = mul_ps(movelh_ps(high, high), set1_ps(fracOne));

    const Sampler sampler{Source{tex.level(level), lv.width},
                          stepX,
                          low,
                          high,
                          strideRows(lv.width),
                          uv00,
                          stepY,
                          movelh_ps(setzero_ps(), stepX)};
    const f32x4 tint = tintFactors(q.tint[0]);
    if (hard) {
        hardRows(scene, q, sampler, gx, gy, tint, mask);
        return true;
    }

    // Distances to the edges at grid pixel centres, positive inside, measured in the pixel's
    // own width across each edge (|cos| + |sin| of its angle): a pixel centred on an edge is
    // half covered, one half that width inside fully. The half pixel is folded in.
    const f32x4 zero = setzero_ps();
    f32x4 l1 = add_ps(and_ps(ex, absMask), and_ps(ey, absMask));
    f32x4 scale = and_ps(div_ps(set1_ps(area2 > 0.0f ? 1.0f : -1.0f), l1), cmpgt_ps(l1, zero));
    const f32x4 ea = mul_ps(sub_ps(zero, ey), scale), eb = mul_ps(ex, scale);
    const f32x4 ec = add_ps(sub_ps(mul_ps(add_ps(ea, eb), half), add_ps(mul_ps(ea, rx), mul_ps(eb, ry))), half);

    // Coverage of every grid pixel: the overlap along each pair of opposite edges, multiplied.
    const int vectors = (gw + 3) / 4;
    const int columns = vectors * 4;
    alignas(16) float grid[gridSide * gridSide];
    alignas(16) float across[3][4][4];  // edge distance step of each column of each vector
    for (int vi = 0; vi < vectors; ++vi) {
        f32x4 col = setr_ps(static_cast<float>(4 * vi), static_cast<float>(4 * vi + 1),
                                 static_cast<float>(4 * vi + 2), static_cast<float>(4 * vi + 3));
        store_ps(across[vi][0], mul_ps(shuffle_ps<0x00>(ea, ea), col));
        store_ps(across[vi][1], mul_ps(shuffle_ps<0x55>(ea, ea), col));
        store_ps(across[vi][2], mul_ps(shuffle_ps<0xAA>(ea, ea), col));
        store_ps(across[vi][3], mul_ps(shuffle_ps<0xFF>(ea, ea), col));
    }
    const f32x4 leastCovered = set1_ps(leastCover);
    int rowBits[gridSide];
    f32x4 sum = zero;
    int r = 0;
#if RASTER_WIDE_KERNELS
    // Grids of eight columns (the common case) a row in one 256-bit pass; the sum is gathered
    // in the same order as by the loop below.
    if (vectors == 2) {
        const __m256 one8 = _mm256_set1_ps(1.0f), zero8 = _mm256_setzero_ps(), least8 = _mm256_set1_ps(leastCover);
        const __m256 a0 = _mm256_set_m128(load_ps(across[1][0]), load_ps(across[0][0]));
        const __m256 a1 = _mm256_set_m128(load_ps(across[1][1]), load_ps(across[0][1]));
        const __m256 a2 = _mm256_set_m128(load_ps(across[1][2]), load_ps(across[0][2]));
        const __m256 a3 = _mm256_set_m128(load_ps(across[1][3]), load_ps(across[0][3]));
        for (; r < gh; ++r) {
            f32x4 base = add_ps(mul_ps(eb, set1_ps(static_cast<float>(r))), ec);
            __m256 base2 = _mm256_set_m128(base, base);
            __m256 d0 = _mm256_min_ps(_mm256_add_ps(a0, _mm256_permute_ps(base2, 0x00)), one8);
            __m256 d1 = _mm256_min_ps(_mm256_add_ps(a1, _mm256_permute_ps(base2, 0x55)), one8);
            __m256 d2 = _mm256_min_ps(_mm256_add_ps(a2, _mm256_permute_ps(base2, 0xAA)), one8);
            __m256 d3 = _mm256_min_ps(_mm256_add_ps(a3, _mm256_permute_ps(base2, 0xFF)), one8);
            __m256 cover = _mm256_mul_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_add_ps(d0, d2), one8), zero8),
                                         _mm256_max_ps(_mm256_sub_ps(_mm256_add_ps(d1, d3), one8), zero8));
            _mm256_storeu_ps(grid + r * gridSide, cover);
            sum = add_ps(add_ps(sum, _mm256_castps256_ps128(cover)), _mm256_extractf128_ps(cover, 1));
            rowBits[r] = _mm256_movemask_ps(_mm256_cmp_ps(cover, least8, _CMP_GT_OQ));
        }
    }
#endif
    for (; r < gh; ++r) {
        f32x4 base = add_ps(mul_ps(eb, set1_ps(static_cast<float>(r))), ec);
        f32x4 b0 = shuffle_ps<0x00>(base, base), b1 = shuffle_ps<0x55>(base, base);
        f32x4 b2 = shuffle_ps<0xAA>(base, base), b3 = shuffle_ps<0xFF>(base, base);
        int bits = 0;
        for (int vi = 0; vi < vectors; ++vi) {
            f32x4 d0 = min_ps(add_ps(load_ps(across[vi][0]), b0), one);
            f32x4 d1 = min_ps(add_ps(load_ps(across[vi][1]), b1), one);
            f32x4 d2 = min_ps(add_ps(load_ps(across[vi][2]), b2), one);
            f32x4 d3 = min_ps(add_ps(load_ps(across[vi][3]), b3), one);
            f32x4 cover = mul_ps(max_ps(sub_ps(add_ps(d0, d2), one), zero),
                                      max_ps(sub_ps(add_ps(d1, d3), one), zero));
            store_ps(grid + r * gridSide + 4 * vi, cover);
            sum = add_ps(sum, cover);
            bits |= movemask_ps(cmpgt_ps(cover, leastCovered)) << (4 * vi);
        }
        rowBits[r] = bits;
    }
    float total = sumOf(sum);
    if (!(total > 0.0f)) return true;
    const f32x4 norm = set1_ps(area / total);
    if (scene.light) {
        smoothLightRows(scene, sampler, grid, rowBits, gx, gy, gh, columns, norm, tint, mask);
        return true;
    }

    // Blend the covered pixels of each row, two at a time.
#if RASTER_WIDE_KERNELS
    const Wide wide(sampler, mask);
#endif
    const int clipBits = clipColumns(scene, gx);
    for (int r = 0; r < gh; ++r) {
        const int py = gy + r;
        int first, last;
        if (!gridRowSpan(scene, rowBits[r] & clipBits, py, first, last)) continue;
        uint32_t* out = pixels + rasterRowAt(scene, py, stride) + gx;
        const float* cov = grid + r * gridSide;
        f32x4 rowUV = sampler.rowStart(r);
        int k = first;
#if RASTER_WIDE_KERNELS
        // The first two pairs in one pass, the second at zero weight when the row ends with the
        // first, so most rows take no branch that depends on their length. Then four pixels at
        // a time where the two pairs would both be drawn inside the clip.
        if (k + 3 < columns && ((clipBits >> (k + 1)) & 7) == 7) {
            f32x4 c4 = min_ps(mul_ps(loadu_ps(cov + k), norm), one);
            v128i f01, f23;
            pairFactors(tint, c4, f01, f23);
            const __m256i f = _mm256_and_si256(_mm256_set_m128i(f23, f01), keepFirstOfFour(last - k >= 2 ? 4 : 2));
            wide.blend(out + k, wide.sample(wide.at(_mm256_set_m128(rowUV, rowUV), k)), f);
            k += 4;
            if (k > last) continue;
        }
        if (k + 2 <= last) {
            const __m256 rowUV2 = _mm256_set_m128(rowUV, rowUV);
            for (; k + 2 <= last && k + 3 < columns && ((clipBits >> (k + 1)) & 7) == 7; k += 4) {
                f32x4 c4 = min_ps(mul_ps(loadu_ps(cov + k), norm), one);
                v128i f01, f23;
                pairFactors(tint, c4, f01, f23);
                wide.blend(out + k, wide.sample(wide.at(rowUV2, k)), _mm256_set_m128i(f23, f01));
            }
        }
#endif
        for (; k <= last; k += 2) {
            v128i uvi = sampler.at(rowUV, k);
            if (k + 1 < columns && ((clipBits >> (k + 1)) & 1)) {
                f32x4 c2 = castsi128_ps(loadl_epi64(cov + k));
                c2 = min_ps(mul_ps(c2, norm), one);
                v128i fa = cvtps_epi32(mul_ps(tint, shuffle_ps<0x00>(c2, c2)));
                v128i fb = cvtps_epi32(mul_ps(tint, shuffle_ps<0x55>(c2, c2)));
                blendPair(out + k, modulate(sampler.pair(uvi), packs_epi32(fa, fb)), mask);
            } else {
                float cover = std::min(cov[k] * cvtss_f32(norm), 1.0f);
                blendPixel(out + k, modulate(sampler.single(uvi), factorsToInt(mul_ps(tint, set1_ps(cover)))), mask);
            }
        }
    }
    return true;
}

bool quadFront(DrawState& draw, const RasterScene& scene, const Quad& quad, QuadFront& front) {
    RasterTexture* tex = quad.texture ? rasterTexture(draw, quad.texture) : &draw.white;
    if (!tex) return false;
    // A light target is sampled through its tone map.
    if (tex->lightStale) rasterToneLight(*tex);

    // The corners as vectors, one lane a vertex: the vertex records read four fields at a time
    // (x, y, z, colour and colour, tx, ty, next x; the last read ends at the record's texture
    // field) and turned into columns.
    const QuadVertex* v = quad.v;
    static_assert(offsetof(QuadVertex, colour) == 12 && offsetof(Quad, texture) == 96, "vertex fields read as vectors");
    const float* f = &v[0].x;
    f32x4 a0 = loadu_ps(f), a1 = loadu_ps(f + 6), a2 = loadu_ps(f + 12), a3 = loadu_ps(f + 18);
    f32x4 lo01 = unpacklo_ps(a0, a1), lo23 = unpacklo_ps(a2, a3);  // x0 x1 y0 y1, x2 x3 y2 y3
    f32x4 hi01 = unpackhi_ps(a0, a1), hi23 = unpackhi_ps(a2, a3);  // z0 z1 c0 c1, z2 z3 c2 c3
    f32x4 xs = movelh_ps(lo01, lo23), ys = movehl_ps(lo23, lo01);
    const v128i colours = castps_si128(movehl_ps(hi23, hi01));
    f32x4 us = set1_ps(0.5f), vs = us;
    if (quad.texture) {
        f32x4 b0 = loadu_ps(f + 3), b1 = loadu_ps(f + 9), b2 = loadu_ps(f + 15), b3 = loadu_ps(f + 21);
        f32x4 t01 = unpacklo_ps(b0, b1), t23 = unpacklo_ps(b2, b3);  // c c tx tx
        f32x4 w01 = unpackhi_ps(b0, b1), w23 = unpackhi_ps(b2, b3);  // ty ty next next
        us = movehl_ps(t23, t01);
        vs = movelh_ps(w01, w23);
    }
    if (scene.transformed) {
        f32x4 ax = mul_ps(sub_ps(xs, set1_ps(scene.originX)), set1_ps(scene.scaleX));
        f32x4 ay = mul_ps(sub_ps(ys, set1_ps(scene.originY)), set1_ps(scene.scaleY));
        if (scene.rotated) {
            f32x4 c = set1_ps(scene.cosR), sn = set1_ps(scene.sinR);
            f32x4 rx = sub_ps(mul_ps(ax, c), mul_ps(ay, sn));
            f32x4 ry = add_ps(mul_ps(ax, sn), mul_ps(ay, c));
            ax = rx;
            ay = ry;
        }
        xs = add_ps(ax, set1_ps(scene.moveX));
        ys = add_ps(ay, set1_ps(scene.moveY));
    }
    // Infinities and NaNs have all exponent bits set.
    const v128i exponent = set1_epi32(0x7f800000);
    v128i bad = or_si128(
        or_si128(cmpeq_epi32(and_si128(castps_si128(xs), exponent), exponent),
                     cmpeq_epi32(and_si128(castps_si128(ys), exponent), exponent)),
        or_si128(cmpeq_epi32(and_si128(castps_si128(us), exponent), exponent),
                     cmpeq_epi32(and_si128(castps_si128(vs), exponent), exponent)));
    if (movemask_epi8(bad)) return false;
    Corners& q = front.q;
    storeu_si128(q.tint, colours);
    q.constantTint = movemask_epi8(cmpeq_epi32(colours, shuffle_epi32<0>(colours))) == 0xFFFF;
    // A fully transparent tint leaves the target as it is in both blend modes.
    if (q.constantTint && (q.tint[0] >> 24) == 0) return false;

    // Bounding box, X and Y at once (lanes 0 and 1) in the order of minOf and maxOf, tested
    // against the clip widened by a pixel.
    const f32x4 xyLo = unpacklo_ps(xs, ys), xyHi = unpackhi_ps(xs, ys);
    f32x4 least = min_ps(xyLo, xyHi), most = max_ps(xyLo, xyHi);
    least = min_ps(least, movehl_ps(least, least));
    most = max_ps(most, movehl_ps(most, most));
    static_assert(offsetof(RasterScene, clipY1) == offsetof(RasterScene, clipX0) + 12, "clip read as a vector");
    const v128i clip = loadu_si128(&scene.clipX0);
    const f32x4 reach = cvtepi32_ps(add_epi32(clip, setr_epi32(-1, -1, 1, 1)));
    const f32x4 outside = or_ps(cmplt_ps(most, reach), cmpgt_ps(least, movehl_ps(reach, reach)));
    if (movemask_ps(outside) & 3) return false;
    float fxmin = cvtss_f32(least), fymin = cvtss_f32(shuffle_ps<0x55>(least, least));
    float fxmax = cvtss_f32(most), fymax = cvtss_f32(shuffle_ps<0x55>(most, most));
    storeu_ps(q.x, xs);
    storeu_ps(q.y, ys);
    storeu_ps(q.u, us);
    storeu_ps(q.v, vs);

    v128i mask = blendMask(quad.blend);
    if (fxmax - fxmin <= smallMaxExtent && fymax - fymin <= smallMaxExtent) {
        if (drawSmallQuad(draw, scene, q, *tex, mask, fxmin, fymin, fxmax, fymax)) return false;
    }
    front.tex = tex;
    front.mask = mask;
    front.xmin = fxmin;
    front.ymin = fymin;
    front.xmax = fxmax;
    front.ymax = fymax;
    return true;
}
