// Drawing one quad. Small quads are done by the kernels of raster_small_kernels.h; here the
// rest: a straight row composite when a quad copies texels one to one (a target shown at scale
// 1), otherwise a scan of its rows in double precision with bilinear sampling from the mip level
// that matches its size, anti-aliased when it is narrow, with corner tints interpolated.
// Included by raster_kernels.cpp once per vector operation set; no include guard.

namespace {

constexpr double smoothMaxWidth2 = static_cast<double>(smoothMaxWidth) * smoothMaxWidth;

// A vertex attribute as a plane over the target: value = base + dx * (x - px) + dy * (y - py).
struct Plane {
    double base = 0, dx = 0, dy = 0;
    double at(double x, double y, double px, double py) const { return base + dx * (x - px) + dy * (y - py); }
};

// One edge as a bound on the span of each row: x = ax + (y - ay) * slope, shifted outward by
// pad (half a pixel measured across the edge when anti-aliasing, else 0).
struct EdgeBound {
    double ax, ay, slope, pad;
    bool left;  // the quad lies right of it
};

// Everything the row scan of one quad needs.
struct RasterJob {
    uint32_t* dst;
    size_t dstStride;
    int clipX0, clipX1;
    int firstRow;                    // picture row of the target's first row
    int rowFrom, rowTo;              // rows the quad covers within the clip
    int bandFrom, bandTo;            // of them, the rows this drawing may change
    double rowLow, rowHigh;          // anti-aliased: row centres strictly between these
    EdgeBound edges[4];
    int edgeCount;
    bool smooth;
    double px, py;                   // corner the planes are measured from
    Plane u, v;                      // fixed-point texel-centre coordinates of the level
    f32x4 uvLow, uvHigh;             // clamp for them, lanes U, V
    Plane tint[4];                   // factor planes (gradient tints)
    f32x4 tintConst;                 // constant tint factors
    float distA[4], distB[4];        // anti-aliasing: signed distance = a x + b y + c, inward
    double distC[4];
    Source src;
    v128i mask;
    float* light;                    // the target's light, null for an 8-bit target
};

// The span [from, to) of a row: pixel centres inside every edge bound, within the clip.
inline bool rowSpan(const RasterJob& job, double yc, int& from, int& to) {
    if (job.smooth && !(yc > job.rowLow && yc < job.rowHigh)) return false;
    double xl = job.clipX0 - 1.0, xr = job.clipX1 + 1.0;
    for (int i = 0; i < job.edgeCount; ++i) {
        const EdgeBound& e = job.edges[i];
        double x = e.ax + (yc - e.ay) * e.slope;
        if (e.left) {
            x -= e.pad;
            if (x > xl) xl = x;
        } else {
            x += e.pad;
            if (x < xr) xr = x;
        }
    }
    if (!(xl < xr)) return false;
    from = std::max(job.clipX0, static_cast<int>(std::ceil(xl - 0.5)));
    to = std::min(job.clipX1, static_cast<int>(std::ceil(xr - 0.5)));
    return from < to;
}

// How a scan weighs its pixels: hard edges (each covered centre counts fully), coverage from
// the distances to the edges, or coverage gathered beforehand and scaled to the quad's area.
enum class Edges { hard, smooth, gathered };

// Distances to the four edges at a row's first pixel centre, plus half a pixel.
inline f32x4 rowDistances(const RasterJob& job, double xc, double yc) {
    alignas(16) float d[4];
    for (int i = 0; i < 4; ++i) d[i] = static_cast<float>(job.distA[i] * xc + job.distB[i] * yc + job.distC[i] + 0.5);
    return load_ps(d);
}

// Coverage of a pixel (in all four lanes): the overlap along each pair of opposite edges, from
// the distances to them, multiplied.
inline f32x4 coverage(f32x4 dRow, f32x4 dStep, f32x4 step) {
    const f32x4 one = set1_ps(1.0f);
    f32x4 c = min_ps(add_ps(dRow, mul_ps(dStep, step)), one);
    f32x4 pair = max_ps(sub_ps(add_ps(c, shuffle_ps<0x4E>(c, c)), one), setzero_ps());
    return mul_ps(pair, shuffle_ps<0xB1>(pair, pair));
}

// Coverage of every pixel of the scan, in scan order; the sum, or -1 when they do not fit.
float gatherCoverage(const RasterJob& job, float* cover, int capacity) {
    int count = 0;
    f32x4 sum = setzero_ps();
    const f32x4 dStep = loadu_ps(job.distA);
    for (int row = job.rowFrom; row < job.rowTo; ++row) {
        double yc = row + 0.5;
        int from, to;
        if (!rowSpan(job, yc, from, to)) continue;
        if (to - from > capacity - count) return -1.0f;
        f32x4 dRow = rowDistances(job, from + 0.5, yc);
        float fi = 0.0f;
        for (int x = from; x < to; ++x, fi += 1.0f) {
            f32x4 c = coverage(dRow, dStep, set1_ps(fi));
            store_ss(cover + count++, c);
            sum = add_ss(sum, c);
        }
    }
    return cvtss_f32(sum);
}

template <Edges Mode, bool Gradient>
void scanQuad(const RasterJob& job, const float* cover = nullptr, float norm = 1.0f) {
    const f32x4 zero = setzero_ps();
    const f32x4 one = set1_ps(1.0f);
    const f32x4 full = set1_ps(256.0f);
    const f32x4 scale = set1_ps(norm);
    const v128i constFactors = factorsToInt(job.tintConst);
    const f32x4 dStep = loadu_ps(job.distA);
    const f32x4 uvStep = setr_ps(static_cast<float>(job.u.dx), static_cast<float>(job.v.dx), 0.0f, 0.0f);
    f32x4 tStep = zero;
    if constexpr (Gradient) {
        tStep = setr_ps(static_cast<float>(job.tint[0].dx), static_cast<float>(job.tint[1].dx),
                            static_cast<float>(job.tint[2].dx), static_cast<float>(job.tint[3].dx));
    }
    int k = 0;
    // Gathered coverage is stored for every row of the quad: rows outside the band only skip
    // theirs, so each pixel gets the same coverage whichever band draws it.
    const int rowFrom = Mode == Edges::gathered ? job.rowFrom : std::max(job.rowFrom, job.bandFrom);
    const int rowTo = Mode == Edges::gathered ? job.rowTo : std::min(job.rowTo, job.bandTo);
    for (int row = rowFrom; row < rowTo; ++row) {
        double yc = row + 0.5;
        int from, to;
        if (!rowSpan(job, yc, from, to)) continue;
        if constexpr (Mode == Edges::gathered) {
            if (row < job.bandFrom || row >= job.bandTo) {
                k += to - from;
                continue;
            }
        }
        double xc = from + 0.5;
        f32x4 uvRow = setr_ps(static_cast<float>(job.u.at(xc, yc, job.px, job.py)),
                                   static_cast<float>(job.v.at(xc, yc, job.px, job.py)), 0.0f, 0.0f);
        f32x4 dRow = zero;
        if constexpr (Mode == Edges::smooth) dRow = rowDistances(job, xc, yc);
        f32x4 tRow = job.tintConst;
        if constexpr (Gradient) {
            tRow = setr_ps(static_cast<float>(job.tint[0].at(xc, yc, job.px, job.py)),
                               static_cast<float>(job.tint[1].at(xc, yc, job.px, job.py)),
                               static_cast<float>(job.tint[2].at(xc, yc, job.px, job.py)),
                               static_cast<float>(job.tint[3].at(xc, yc, job.px, job.py)));
        }
        uint32_t* out = job.dst + static_cast<size_t>(row - job.firstRow) * job.dstStride;
        int x = from;
        float fi = 0.0f;
        if (job.light) {
            // Light: each pixel's factors unrounded.
            float* lit = job.light + static_cast<size_t>(row - job.firstRow) * job.dstStride * 4;
            const f32x4 lmask = lightMask(job.mask);
            for (; x < to; ++x, fi += 1.0f) {
                f32x4 step = set1_ps(fi);
                f32x4 uv = min_ps(max_ps(add_ps(uvRow, mul_ps(uvStep, step)), job.uvLow), job.uvHigh);
                v128i uvi = cvtps_epi32(uv);
                v128i colour = sampleBilinear(job.src, cvtsi128_si32(uvi), cvtsi128_si32(srli_si128<4>(uvi)));
                f32x4 f = tRow;
                if constexpr (Gradient) f = min_ps(max_ps(add_ps(tRow, mul_ps(tStep, step)), zero), full);
                if constexpr (Mode == Edges::smooth) f = mul_ps(f, coverage(dRow, dStep, step));
                if constexpr (Mode == Edges::gathered) f = mul_ps(f, min_ps(mul_ps(load1_ps(cover + k++), scale), one));
                lightPixel(lit + 4 * static_cast<size_t>(x), colour, lightTint(f), lmask);
            }
            continue;
        }
        if constexpr (Mode == Edges::hard && !Gradient) {
            // Whole pixels at one tint: two at a time.
            const f32x4 uvRow2 = shuffle_ps<simd128::order(1, 0, 1, 0)>(uvRow, add_ps(uvRow, uvStep));
            const f32x4 uvStep2 = shuffle_ps<simd128::order(1, 0, 1, 0)>(uvStep, uvStep);
            const f32x4 low2 = shuffle_ps<simd128::order(1, 0, 1, 0)>(job.uvLow, job.uvLow);
            const f32x4 high2 = shuffle_ps<simd128::order(1, 0, 1, 0)>(job.uvHigh, job.uvHigh);
            const v128i factors2 = unpacklo_epi64(constFactors, constFactors);
            const v128i rowsOf = strideRows(job.src.stride);
            for (; x + 1 < to; x += 2, fi += 2.0f) {
                f32x4 uv = add_ps(uvRow2, mul_ps(uvStep2, set1_ps(fi)));
                v128i uvi = cvtps_epi32(min_ps(max_ps(uv, low2), high2));
                blendPair(out + x, modulate(samplePair(job.src, uvi, rowsOf), factors2), job.mask);
            }
        }
        for (; x < to; ++x, fi += 1.0f) {
            f32x4 step = set1_ps(fi);
            f32x4 uv = add_ps(uvRow, mul_ps(uvStep, step));
            uv = min_ps(max_ps(uv, job.uvLow), job.uvHigh);
            v128i uvi = cvtps_epi32(uv);
            int u = cvtsi128_si32(uvi);
            int v = cvtsi128_si32(srli_si128<4>(uvi));
            v128i colour = sampleBilinear(job.src, u, v);
            v128i factors = constFactors;
            if constexpr (Mode != Edges::hard || Gradient) {
                f32x4 f = tRow;
                if constexpr (Gradient) f = min_ps(max_ps(add_ps(tRow, mul_ps(tStep, step)), zero), full);
                if constexpr (Mode == Edges::smooth) f = mul_ps(f, coverage(dRow, dStep, step));
                if constexpr (Mode == Edges::gathered) f = mul_ps(f, min_ps(mul_ps(load1_ps(cover + k++), scale), one));
                factors = factorsToInt(f);
            }
            blendPixel(out + x, modulate(colour, factors), job.mask);
        }
    }
}

// Texels copied one to one at an integer offset: each row is a straight composite.
void compositeRows(uint32_t* dst, size_t dstStride, int firstRow, const Source& src, int x0, int y0, int x1, int y1,
                   int ox, int oy, v128i factors4, bool white, v128i mask4) {
    const v128i zero = setzero_si128();
    const v128i round = set1_epi16(128);
    const v128i full = set1_epi16(256);
    v128i factors = unpacklo_epi64(factors4, factors4);
    v128i mask = unpacklo_epi64(mask4, mask4);
    for (int y = y0; y < y1; ++y) {
        uint32_t* out = dst + static_cast<size_t>(y - firstRow) * dstStride;
        const uint32_t* in = src.texels + static_cast<size_t>(y + oy) * static_cast<size_t>(src.stride) + ox;
        int x = x0;
        for (; x + 2 <= x1; x += 2) {
            v128i s = unpacklo_epi8(loadl_epi64(in + x), zero);
            if (!white) s = srli_epi16<8>(add_epi16(mullo_epi16(s, factors), round));
            v128i sa = shufflehi_epi16<0xFF>(shufflelo_epi16<0xFF>(s));
            sa = add_epi16(sa, srli_epi16<7>(sa));
            v128i keep = sub_epi16(full, and_si128(sa, mask));
            v128i d = unpacklo_epi8(loadl_epi64(out + x), zero);
            d = srli_epi16<8>(add_epi16(mullo_epi16(d, keep), round));
            storel_epi64(out + x, packus_epi16(add_epi16(s, d), zero));
        }
        for (; x < x1; ++x) {
            v128i s = unpacklo_epi8(cvtsi32_si128(static_cast<int>(in[x])), zero);
            blendPixel(out + x, modulate(s, factors4), mask4);
        }
    }
}

// Tries the one-to-one copy: an axis-aligned quad on whole pixels whose texels land exactly
// on pixel centres, inside the texture. False when the general scan is needed.
bool tryComposite(const RasterScene& scene, const Corners& q, RasterTexture& tex, const RasterJob& job, v128i factors,
                  bool white) {
    float xmin = std::min({q.x[0], q.x[1], q.x[2], q.x[3]}), xmax = std::max({q.x[0], q.x[1], q.x[2], q.x[3]});
    float ymin = std::min({q.y[0], q.y[1], q.y[2], q.y[3]}), ymax = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
    for (int i = 0; i < 4; ++i) {
        if ((q.x[i] != xmin && q.x[i] != xmax) || (q.y[i] != ymin && q.y[i] != ymax)) return false;
    }
    if (xmin != std::floor(xmin) || ymin != std::floor(ymin) || xmax != std::floor(xmax) || ymax != std::floor(ymax))
        return false;
    if (std::fabs(job.u.dx - fracOne) > 1e-3 || std::fabs(job.v.dy - fracOne) > 1e-3 || std::fabs(job.u.dy) > 1e-3 ||
        std::fabs(job.v.dx) > 1e-3)
        return false;
    double u0 = job.u.at(xmin + 0.5, ymin + 0.5, job.px, job.py) / fracOne;
    double v0 = job.v.at(xmin + 0.5, ymin + 0.5, job.px, job.py) / fracOne;
    double ru = std::nearbyint(u0), rv = std::nearbyint(v0);
    if (std::fabs(u0 - ru) > 1e-3 || std::fabs(v0 - rv) > 1e-3) return false;
    double w = xmax - xmin, h = ymax - ymin;
    // Every texel read must lie inside the clamp the general scan would apply.
    float lowU = cvtss_f32(job.uvLow) / fracOne, highU = cvtss_f32(job.uvHigh) / fracOne;
    float lowV = cvtss_f32(shuffle_ps<1>(job.uvLow, job.uvLow)) / fracOne;
    float highV = cvtss_f32(shuffle_ps<1>(job.uvHigh, job.uvHigh)) / fracOne;
    if (ru < lowU || ru + w - 1 > highU || rv < lowV || rv + h - 1 > highV) return false;
    if (ru < 0 || rv < 0 || ru + w > tex.width || rv + h > tex.height) return false;
    int x0 = std::max(scene.clipX0, static_cast<int>(std::max<double>(xmin, scene.clipX0 - 1.0)));
    int x1 = std::min(scene.clipX1, static_cast<int>(std::min<double>(xmax, scene.clipX1 + 1.0)));
    int y0 = std::max(scene.writeY0, static_cast<int>(std::max<double>(ymin, scene.clipY0 - 1.0)));
    int y1 = std::min(scene.writeY1, static_cast<int>(std::min<double>(ymax, scene.clipY1 + 1.0)));
    if (x0 >= x1 || y0 >= y1) return true;
    int ox = static_cast<int>(ru - xmin), oy = static_cast<int>(rv - ymin);
    compositeRows(job.dst, job.dstStride, job.firstRow, Source{tex.level(0), tex.width}, x0, y0, x1, y1, ox, oy, factors, white,
                  job.mask);
    return true;
}

Plane planeFrom(const double* values, int c, int n1, int n2, double e1x, double e1y, double e2x, double e2y,
                double det) {
    double d1 = values[n1] - values[c], d2 = values[n2] - values[c];
    Plane p;
    p.base = values[c];
    p.dx = (d1 * e2y - d2 * e1y) / det;
    p.dy = (d2 * e1x - d1 * e2x) / det;
    return p;
}

// The whole of a quad: checked, moved by the scene transform and drawn by its path.
void drawQuad(DrawState& draw, const RasterScene& scene, const Quad& quad) {
    RasterTexture* surface = scene.surface;
    if (!surface || scene.clipX0 >= scene.clipX1 || scene.writeY0 >= scene.writeY1) return;
    QuadFront front;
    if (!quadFront(draw, scene, quad, front)) return;
    const Corners& q = front.q;
    RasterTexture* tex = front.tex;
    v128i mask = front.mask;
    double xmin = front.xmin, xmax = front.xmax, ymin = front.ymin, ymax = front.ymax;

    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = q.x[i];
        y[i] = q.y[i];
    }
    double area2 = 0, maxEdge2 = 0;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) & 3;
        area2 += x[i] * y[j] - x[j] * y[i];
        maxEdge2 = std::max(maxEdge2, (x[j] - x[i]) * (x[j] - x[i]) + (y[j] - y[i]) * (y[j] - y[i]));
    }
    if (!(std::fabs(area2) > 0.0)) return;

    // Texture coordinates and tints as planes, solved on the better-conditioned corner.
    double cross0 = (x[1] - x[0]) * (y[3] - y[0]) - (y[1] - y[0]) * (x[3] - x[0]);
    double cross2 = (x[3] - x[2]) * (y[1] - y[2]) - (y[3] - y[2]) * (x[1] - x[2]);
    int c = std::fabs(cross0) >= std::fabs(cross2) ? 0 : 2;
    int n1 = c == 0 ? 1 : 3, n2 = c == 0 ? 3 : 1;
    double e1x = x[n1] - x[c], e1y = y[n1] - y[c], e2x = x[n2] - x[c], e2y = y[n2] - y[c];
    double det = e1x * e2y - e1y * e2x;
    if (!(std::fabs(det) > 0.0)) return;

    double uf[4], vf[4];
    for (int i = 0; i < 4; ++i) {
        uf[i] = q.u[i];
        vf[i] = q.v[i];
    }
    Plane ufrac = planeFrom(uf, c, n1, n2, e1x, e1y, e2x, e2y, det);
    Plane vfrac = planeFrom(vf, c, n1, n2, e1x, e1y, e2x, e2y, det);
    double tw = tex->width, th = tex->height;
    double rho2 = std::max(ufrac.dx * ufrac.dx * tw * tw + vfrac.dx * vfrac.dx * th * th,
                           ufrac.dy * ufrac.dy * tw * tw + vfrac.dy * vfrac.dy * th * th);
    int level = levelForRho2(rho2, tex->levelCount);
    if (level > 0) rasterPrepareMips(draw, *tex);
    const RasterLevel& lv = tex->levels[level];
    double lw = lv.width, lh = lv.height;

    RasterJob job;
    job.dst = surface->level(0);
    job.dstStride = static_cast<size_t>(surface->width);
    job.clipX0 = scene.clipX0;
    job.clipX1 = scene.clipX1;
    job.firstRow = scene.firstRow;
    job.bandFrom = scene.writeY0;
    job.bandTo = scene.writeY1;
    job.px = x[c];
    job.py = y[c];
    // Fixed-point coordinates measured from texel centres of the level.
    job.u = Plane{(ufrac.base * lw - 0.5) * fracOne, ufrac.dx * lw * fracOne, ufrac.dy * lw * fracOne};
    job.v = Plane{(vfrac.base * lh - 0.5) * fracOne, vfrac.dx * lh * fracOne, vfrac.dy * lh * fracOne};
    // Samples stay within the quad's texture rectangle, so nothing bleeds in from beside it.
    double umin = std::min({uf[0], uf[1], uf[2], uf[3]}) * lw, umax = std::max({uf[0], uf[1], uf[2], uf[3]}) * lw;
    double vmin = std::min({vf[0], vf[1], vf[2], vf[3]}) * lh, vmax = std::max({vf[0], vf[1], vf[2], vf[3]}) * lh;
    double lowU = std::max(0.0, umin), highU = std::min(lw - 1.0, umax - 1.0);
    double lowV = std::max(0.0, vmin), highV = std::min(lh - 1.0, vmax - 1.0);
    if (lowU > highU) lowU = highU = std::clamp((umin + umax) * 0.5 - 0.5, 0.0, lw - 1.0);
    if (lowV > highV) lowV = highV = std::clamp((vmin + vmax) * 0.5 - 0.5, 0.0, lh - 1.0);
    job.uvLow = setr_ps(static_cast<float>(lowU * fracOne), static_cast<float>(lowV * fracOne), 0.0f, 0.0f);
    job.uvHigh = setr_ps(static_cast<float>(highU * fracOne), static_cast<float>(highV * fracOne), 0.0f, 0.0f);
    job.src = Source{tex->level(level), lv.width};
    job.mask = mask;
    job.light = scene.light;

    job.tintConst = tintFactors(q.tint[0]);
    if (!q.constantTint) {
        double f[4][4];
        for (int i = 0; i < 4; ++i) {
            alignas(16) float t[4];
            store_ps(t, tintFactors(q.tint[i]));
            for (int ch = 0; ch < 4; ++ch) f[ch][i] = t[ch];
        }
        for (int ch = 0; ch < 4; ++ch) job.tint[ch] = planeFrom(f[ch], c, n1, n2, e1x, e1y, e2x, e2y, det);
    }

    // Narrow quads are anti-aliased: width = area / longest edge.
    job.smooth = area2 * area2 * 0.25 < smoothMaxWidth2 * maxEdge2;
    if (!job.smooth && q.constantTint && level == 0 && !job.light) {
        v128i factors = factorsToInt(job.tintConst);
        bool white = q.tint[0] == 0xFFFFFFFFu;
        if (tryComposite(scene, q, *tex, job, factors, white)) return;
    }

    double cx = (x[0] + x[1] + x[2] + x[3]) * 0.25, cy = (y[0] + y[1] + y[2] + y[3]) * 0.25;
    job.edgeCount = 0;
    job.rowLow = ymin - 0.5;
    job.rowHigh = ymax + 0.5;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) & 3;
        double dx = x[j] - x[i], dy = y[j] - y[i];
        if (job.smooth) {
            // Distance to the edge's line, positive inside, measured in the pixel's own width
            // across the edge (|cos| + |sin| of the edge's angle): a pixel is half covered on
            // the line and fully covered half that width inside.
            double l1 = std::fabs(dx) + std::fabs(dy);
            double a = l1 > 0 ? -dy / l1 : 0.0, b = l1 > 0 ? dx / l1 : 0.0;
            double cc = -(a * x[i] + b * y[i]);
            if (a * cx + b * cy + cc < 0) {
                a = -a;
                b = -b;
                cc = -cc;
            }
            job.distA[i] = static_cast<float>(a);
            job.distB[i] = static_cast<float>(b);
            job.distC[i] = cc;
        }
        if (dy == 0.0) continue;
        // The same two vertices give the same bound in both quads that share them.
        bool down = dy > 0;
        double ax = down ? x[i] : x[j], ay = down ? y[i] : y[j];
        double slope = down ? dx / dy : -dx / -dy;
        EdgeBound& e = job.edges[job.edgeCount++];
        e.ax = ax;
        e.ay = ay;
        e.slope = slope;
        e.pad = job.smooth ? 0.5 * (std::fabs(dx) + std::fabs(dy)) / std::fabs(dy) : 0.0;
        e.left = cx > ax + (cy - ay) * slope;
    }
    if (job.smooth) {
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) & 3;
            if (y[i] != y[j]) continue;
            // A horizontal edge bounds the rows half a pixel beyond it.
            if (cy > y[i]) job.rowLow = std::max(job.rowLow, y[i] - 0.5);
            else job.rowHigh = std::min(job.rowHigh, y[i] + 0.5);
        }
        job.rowFrom = static_cast<int>(std::floor(std::max(ymin - 1.0, scene.clipY0 - 1.0)));
        job.rowTo = static_cast<int>(std::ceil(std::min(ymax + 1.0, scene.clipY1 + 1.0)));
    } else {
        job.rowFrom = static_cast<int>(std::ceil(std::max(ymin, scene.clipY0 - 1.0) - 0.5));
        job.rowTo = static_cast<int>(std::ceil(std::min(ymax, scene.clipY1 + 1.0) - 0.5));
    }
    job.rowFrom = std::max(job.rowFrom, scene.clipY0);
    job.rowTo = std::min(job.rowTo, scene.clipY1);

    if (!job.smooth) {
        if (q.constantTint) scanQuad<Edges::hard, false>(job);
        else scanQuad<Edges::hard, true>(job);
        return;
    }
    // A small quad wholly inside the clip gets its coverage scaled to its exact area, so its
    // brightness does not flicker with its sub-pixel position and turn.
    constexpr int gatherCapacity = 1024;
    bool inside = xmin - 2 >= scene.clipX0 && xmax + 2 <= scene.clipX1 && ymin - 2 >= scene.clipY0 &&
                  ymax + 2 <= scene.clipY1;
    if (inside && (xmax - xmin + 3) * (ymax - ymin + 3) <= gatherCapacity) {
        alignas(16) float cover[gatherCapacity];
        float sum = gatherCoverage(job, cover, gatherCapacity);
        if (sum > 0.0f) {
            float norm = static_cast<float>(std::fabs(area2) * 0.5 / sum);
            if (q.constantTint) scanQuad<Edges::gathered, false>(job, cover, norm);
            else scanQuad<Edges::gathered, true>(job, cover, norm);
            return;
        }
    }
    if (q.constantTint) scanQuad<Edges::smooth, false>(job);
    else scanQuad<Edges::smooth, true>(job);
}

}  // namespace
