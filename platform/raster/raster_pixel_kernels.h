// Pixel operations the quad paths share: bilinear sampling at fixed-point coordinates, tinting
// and blending of premultiplied pixels, one or two at a time, in 16-bit integer lanes. Included
// by raster_kernels.cpp once per vector operation set, inside a namespace that uses the set; no
// include guard.

// Premultiplied tint as factors 0..256 per channel, lanes R, G, B, A: R, G, B times the scale
// of its alpha, and 1 times the alpha factor.
inline f32x4 tintFactors(uint32_t argb) {
    const v128i zero = setzero_si128();
    v128i bytes = cvtsi32_si128(static_cast<int>((argb & 0xFFFFFFu) | 0x01000000u));
    f32x4 channels = cvtepi32_ps(unpacklo_epi16(unpacklo_epi8(bytes, zero), zero));  // B, G, R, 1
    channels = shuffle_ps<simd128::order(3, 0, 1, 2)>(channels, channels);
    return mul_ps(channels, load_ps(tintScales.lanes[argb >> 24]));
}

inline v128i factorsToInt(f32x4 f) {
    v128i i = cvtps_epi32(f);
    return packs_epi32(i, i);
}

// Bilinear sample at fixed-point texel-centre coordinates (U, V) >= 0; lanes 0..3 hold R, G, B,
// A as 0..255. A coordinate at the last texel has a zero fraction, so the read past it counts
// for nothing (the storage has slack for it).
inline v128i sampleBilinear(const Source& src, int u, int v) {
    const v128i zero = setzero_si128();
    const v128i half = set1_epi16(64);
    int x0 = u >> fracBits, y0 = v >> fracBits;
    const uint32_t* p = src.texels + static_cast<size_t>(y0) * static_cast<size_t>(src.stride) + x0;
    v128i r0 = unpacklo_epi8(loadl_epi64(p), zero);
    v128i r1 = unpacklo_epi8(loadl_epi64(p + src.stride), zero);
    v128i wy = set1_epi16(static_cast<short>(v & 127));
    v128i col = add_epi16(slli_epi16<7>(r0), mullo_epi16(sub_epi16(r1, r0), wy));
    col = srli_epi16<7>(add_epi16(col, half));
    v128i wx = set1_epi16(static_cast<short>(u & 127));
    v128i right = srli_si128<8>(col);
    v128i c = add_epi16(slli_epi16<7>(col), mullo_epi16(sub_epi16(right, col), wx));
    return srli_epi16<7>(add_epi16(c, half));
}

// Source colour times factors 0..256.
inline v128i modulate(v128i colour, v128i factors) {
    return srli_epi16<8>(add_epi16(mullo_epi16(colour, factors), set1_epi16(128)));
}

// dst = src + dst * (1 - srcA) on the lanes of the mask, dst + src on the others, saturated.
// Source-over masks all four channels; additive masks only alpha, which gathers coverage.
inline void blendPixel(uint32_t* dst, v128i src, v128i mask) {
    const v128i zero = setzero_si128();
    v128i sa = shufflelo_epi16<simd128::order(3, 3, 3, 3)>(src);
    sa = add_epi16(sa, srli_epi16<7>(sa));
    v128i keep = sub_epi16(set1_epi16(256), and_si128(sa, mask));
    v128i d = unpacklo_epi8(cvtsi32_si128(static_cast<int>(*dst)), zero);
    d = srli_epi16<8>(add_epi16(mullo_epi16(d, keep), set1_epi16(128)));
    *dst = static_cast<uint32_t>(cvtsi128_si32(packus_epi16(add_epi16(src, d), zero)));
}

// Two bilinear samples at once, pixel a in lanes 0..3 and pixel b in lanes 4..7, at the
// fixed-point coordinates uvi holds (U a, V a, U b, V b); rowsOf is (1, stride) repeated.
inline v128i samplePair(const Source& src, v128i uvi, v128i rowsOf) {
    const v128i zero = setzero_si128();
    const v128i roundHalf = set1_epi16(64);
    // Texel offsets (row * stride + column) of both pixels, and their weights.
    v128i cells = srai_epi32<fracBits>(uvi);
    v128i offsets = madd_epi16(packs_epi32(cells, cells), rowsOf);
    const uint32_t* pa = src.texels + cvtsi128_si32(offsets);
    const uint32_t* pb = src.texels + cvtsi128_si32(srli_si128<4>(offsets));
    v128i f = and_si128(uvi, set1_epi32(127));
    f = packs_epi32(f, f);  // fx a, fy a, fx b, fy b
    v128i wya = shuffle_epi32<0x00>(shufflelo_epi16<0x55>(f));
    v128i wyb = shuffle_epi32<0x00>(shufflelo_epi16<0xFF>(f));
    v128i wx = unpacklo_epi64(shufflelo_epi16<0x00>(f), shufflelo_epi16<0xAA>(f));
    v128i a0 = unpacklo_epi8(loadl_epi64(pa), zero);
    v128i a1 = unpacklo_epi8(loadl_epi64(pa + src.stride), zero);
    v128i b0 = unpacklo_epi8(loadl_epi64(pb), zero);
    v128i b1 = unpacklo_epi8(loadl_epi64(pb + src.stride), zero);
    v128i ca = add_epi16(slli_epi16<7>(a0), mullo_epi16(sub_epi16(a1, a0), wya));
    v128i cb = add_epi16(slli_epi16<7>(b0), mullo_epi16(sub_epi16(b1, b0), wyb));
    ca = srli_epi16<7>(add_epi16(ca, roundHalf));
    cb = srli_epi16<7>(add_epi16(cb, roundHalf));
    v128i left = unpacklo_epi64(ca, cb), right = unpackhi_epi64(ca, cb);
    v128i colour = add_epi16(slli_epi16<7>(left), mullo_epi16(sub_epi16(right, left), wx));
    return srli_epi16<7>(add_epi16(colour, roundHalf));
}

inline v128i strideRows(int stride) {
    short s = static_cast<short>(stride);
    return setr_epi16(1, s, 1, s, 1, s, 1, s);
}

// blendPixel for two neighbouring pixels, source in lanes 0..3 and 4..7.
inline void blendPair(uint32_t* dst, v128i src, v128i mask) {
    const v128i zero = setzero_si128();
    v128i sa = shufflehi_epi16<0xFF>(shufflelo_epi16<0xFF>(src));
    sa = add_epi16(sa, srli_epi16<7>(sa));
    v128i keep = sub_epi16(set1_epi16(256), and_si128(sa, mask));
    v128i d = unpacklo_epi8(loadl_epi64(dst), zero);
    d = srli_epi16<8>(add_epi16(mullo_epi16(d, keep), set1_epi16(128)));
    storel_epi64(dst, packus_epi16(add_epi16(src, d), zero));
}

// Tint factors of four pixels scaled by their coverage, as two pairs: pixels 0, 1 and 2, 3.
inline void pairFactors(f32x4 tint, f32x4 cover, v128i& first, v128i& second) {
    v128i f0 = cvtps_epi32(mul_ps(tint, shuffle_ps<0x00>(cover, cover)));
    v128i f1 = cvtps_epi32(mul_ps(tint, shuffle_ps<0x55>(cover, cover)));
    v128i f2 = cvtps_epi32(mul_ps(tint, shuffle_ps<0xAA>(cover, cover)));
    v128i f3 = cvtps_epi32(mul_ps(tint, shuffle_ps<0xFF>(cover, cover)));
    first = packs_epi32(f0, f1);
    second = packs_epi32(f2, f3);
}

inline v128i blendMask(int32_t blend) {
    // Blend value bit 2 is alpha blending; without it the colour is added.
    return (blend & 2) ? setr_epi16(-1, -1, -1, -1, -1, -1, -1, -1) : setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
}

// Sum, least and greatest of the four lanes.
inline float sumOf(f32x4 v) {
    v = add_ps(v, shuffle_ps<0x4E>(v, v));
    return cvtss_f32(add_ss(v, shuffle_ps<0xB1>(v, v)));
}

inline float minOf(f32x4 v) {
    v = min_ps(v, shuffle_ps<0x4E>(v, v));
    return cvtss_f32(min_ss(v, shuffle_ps<0xB1>(v, v)));
}

inline float maxOf(f32x4 v) {
    v = max_ps(v, shuffle_ps<0x4E>(v, v));
    return cvtss_f32(max_ss(v, shuffle_ps<0xB1>(v, v)));
}

// A quad checked and moved by the scene transform, for the general path.
struct QuadFront {
    Corners q;             // corners after the transform, texture coordinates and tints
    RasterTexture* tex;    // its texture (the white one for texture 0)
    v128i mask;            // blend mask
    float xmin, ymin;      // bounding box
    float xmax, ymax;
};

// Light targets: four floats a pixel, 255 a full channel and no upper bound, so light that
// would round away in 8 bits (a sprite lighting a thousandth of a pixel) is kept and additive
// piles count on past white. The source is the sample times unrounded factors (the tint
// factors 0..256 over 256, times coverage); every kernel set gives the same floats (one
// multiplication or addition at a time, in the same order).

// What the source's alpha takes from the destination, per lane: 1/255 of it on the lanes the
// blend mask covers (all four for source-over, alpha alone for additive), none on the others.
inline f32x4 lightMask(v128i mask) {
    return and_ps(castsi128_ps(unpacklo_epi16(mask, mask)), set1_ps(1.0f / 255.0f));
}

// Tint factors 0..256 as factors of a sample 0..255 (exact: a power of two).
inline f32x4 lightTint(f32x4 tint) { return mul_ps(tint, set1_ps(1.0f / 256.0f)); }

// dst = src + dst * (1 - srcA / 255) on the lanes of the mask, dst + src on the others, for
// the sample in lanes 0..3 of colour (0..255) times factors.
inline void lightPixel(float* dst, v128i colour, f32x4 factors, f32x4 mask) {
    const f32x4 src = mul_ps(cvtepi32_ps(unpacklo_epi16(colour, setzero_si128())), factors);
    const f32x4 keep = sub_ps(set1_ps(1.0f), mul_ps(shuffle_ps<0xFF>(src, src), mask));
    storeu_ps(dst, add_ps(src, mul_ps(loadu_ps(dst), keep)));
}

// Two neighbouring pixels, samples in lanes 0..3 and 4..7 of colours.
inline void lightPair(float* dst, v128i colours, f32x4 fa, f32x4 fb, f32x4 mask) {
    const v128i zero = setzero_si128();
    const f32x4 a = mul_ps(cvtepi32_ps(unpacklo_epi16(colours, zero)), fa);
    const f32x4 b = mul_ps(cvtepi32_ps(unpackhi_epi16(colours, zero)), fb);
    const f32x4 one = set1_ps(1.0f);
    const f32x4 keepA = sub_ps(one, mul_ps(shuffle_ps<0xFF>(a, a), mask));
    const f32x4 keepB = sub_ps(one, mul_ps(shuffle_ps<0xFF>(b, b), mask));
    storeu_ps(dst, add_ps(a, mul_ps(loadu_ps(dst), keepA)));
    storeu_ps(dst + 4, add_ps(b, mul_ps(loadu_ps(dst + 4), keepB)));
}
