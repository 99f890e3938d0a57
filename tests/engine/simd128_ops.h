// Every operation of a vector operation set applied to two inputs, each result kept as bytes so
// that two sets can be compared op by op. Included once per set inside a namespace that uses
// it; no include guard.

inline void runOps(const uint8_t* first, const uint8_t* second, std::vector<OpResult>& out) {
    float fa[4], fb[4];
    std::memcpy(fa, first, 16);
    std::memcpy(fb, second, 16);
    const f32x4 a = loadu_ps(fa), b = loadu_ps(fb);
    const v128i i = loadu_si128(first), j = loadu_si128(second);
    auto keep = [&](const char* op, v128i v, bool arithmetic = false) {
        OpResult r{op, {}, arithmetic};
        storeu_si128(r.bytes, v);
        out.push_back(r);
    };
    auto keepF = [&](const char* op, f32x4 v) { keep(op, castps_si128(v)); };
    // Float arithmetic: which NaN a NaN operand gives is not the same on every processor.
    auto keepArithmetic = [&](const char* op, f32x4 v) { keep(op, castps_si128(v), true); };
    auto keepInt = [&](const char* op, int v) { keep(op, cvtsi32_si128(v)); };

    keepArithmetic("add_ps", add_ps(a, b));
    keepArithmetic("sub_ps", sub_ps(a, b));
    keepArithmetic("mul_ps", mul_ps(a, b));
    keepArithmetic("div_ps", div_ps(a, b));
    keepF("min_ps", min_ps(a, b));
    keepF("max_ps", max_ps(a, b));
    keepArithmetic("add_ss", add_ss(a, b));
    keepF("min_ss", min_ss(a, b));
    keepF("max_ss", max_ss(a, b));
    keepArithmetic("sqrt_ss", sqrt_ss(a));
    keepF("cmpgt_ps", cmpgt_ps(a, b));
    keepF("cmplt_ps", cmplt_ps(a, b));
    keepF("cmpge_ps", cmpge_ps(a, b));
    keepF("cmpneq_ps", cmpneq_ps(a, b));
    keepF("and_ps", and_ps(a, b));
    keepF("or_ps", or_ps(a, b));
    keepF("andnot_ps", andnot_ps(a, b));
    keepInt("movemask_ps", movemask_ps(a));
    keepF("unpacklo_ps", unpacklo_ps(a, b));
    keepF("unpackhi_ps", unpackhi_ps(a, b));
    keepF("movehl_ps", movehl_ps(a, b));
    keepF("movelh_ps", movelh_ps(a, b));
    keepF("shuffle_ps 0x4E", shuffle_ps<0x4E>(a, b));
    keepF("shuffle_ps order(0,3,2,1)", shuffle_ps<simd128::order(0, 3, 2, 1)>(a, b));
    keep("cvtps_epi32", cvtps_epi32(a));
    keep("cvttps_epi32", cvttps_epi32(a));
    keepF("cvtepi32_ps", cvtepi32_ps(i));
    keepF("set_ss", set_ss(fa[1]));
    keepF("load1_ps", load1_ps(fb + 2));
    keepF("setr_ps", setr_ps(fa[3], fb[2], fa[1], fb[0]));

    keep("add_epi16", add_epi16(i, j));
    keep("sub_epi16", sub_epi16(i, j));
    keep("mullo_epi16", mullo_epi16(i, j));
    keep("add_epi32", add_epi32(i, j));
    keep("sub_epi32", sub_epi32(i, j));
    keep("madd_epi16", madd_epi16(i, j));
    keep("cmpeq_epi32", cmpeq_epi32(i, j));
    keep("and_si128", and_si128(i, j));
    keep("or_si128", or_si128(i, j));
    keepInt("movemask_epi8", movemask_epi8(i));
    keep("srli_epi16 7", srli_epi16<7>(i));
    keep("srli_epi16 8", srli_epi16<8>(i));
    keep("slli_epi16 7", slli_epi16<7>(i));
    keep("srai_epi32 7", srai_epi32<7>(i));
    keep("srli_si128 4", srli_si128<4>(i));
    keep("srli_si128 8", srli_si128<8>(i));
    keep("packs_epi32", packs_epi32(i, j));
    keep("packus_epi16", packus_epi16(i, j));
    keep("unpacklo_epi8", unpacklo_epi8(i, j));
    keep("unpackhi_epi8", unpackhi_epi8(i, j));
    keep("unpacklo_epi16", unpacklo_epi16(i, j));
    keep("unpackhi_epi16", unpackhi_epi16(i, j));
    keep("unpacklo_epi64", unpacklo_epi64(i, j));
    keep("unpackhi_epi64", unpackhi_epi64(i, j));
    keep("shufflelo_epi16 0x1B", shufflelo_epi16<0x1B>(i));
    keep("shufflehi_epi16 0xFF", shufflehi_epi16<0xFF>(i));
    keep("shuffle_epi32 0x39", shuffle_epi32<0x39>(i));
    keep("loadl_epi64", loadl_epi64(second));
    keep("loadh_pd", castpd_si128(loadh_pd(castsi128_pd(i), second + 8)));
    keep("set1_epi16", set1_epi16(static_cast<short>(cvtsi128_si32(j))));
    keep("setr_epi16", setr_epi16(1, -2, 3, -32768, 32767, 0, 255, 256));
    keep("setr_epi32", setr_epi32(cvtsi128_si32(i), -1, INT32_MIN, INT32_MAX));
    keep("set1_epi32", set1_epi32(cvtsi128_si32(i)));
    float lane = 0;
    store_ss(&lane, b);
    keepF("store_ss", set1_ps(lane));
    uint8_t low[16] = {};
    storel_epi64(low, j);
    keep("storel_epi64", loadu_si128(low));
    float all[4];
    store_ps(all, a);
    keepF("store_ps", loadu_ps(all));
}
