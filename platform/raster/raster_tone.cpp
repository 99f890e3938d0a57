// Light targets and their tone map: the accumulated light of a picture, unbounded, shown in 8
// bits through an automatic exposure taken from the picture's own brightest pixels and a curve
// whose highlights roll off into their tint. Plain float arithmetic in a fixed order (no maths
// library), so the same light gives the same bytes on every processor.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/raster/raster.h"
#include "platform/raster/simd128.h"

namespace {

// How bright a light pixel is for the exposure and the curve: its greatest channel, so a
// picture's saturated colours reach the top of the screen's range with their hue intact.
inline float brightnessOf(const float* p) { return std::max(std::max(p[0], p[1]), p[2]); }
// How bright it looks: the weights a screen's luma gives the three channels.
inline float lumaOf(const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

// Brightness histogram bins: the top twelve bits of a positive float, eight bins an octave.
constexpr int binShift = 20;
constexpr int binCount = 2048;

// How a faint picture is raised: its reference brightness (its brightest thousandth) lands at
// faintTarget from faintBelow down, and between faintBelow and litLow on a line down to litLow,
// where pictures count as lit and keep their exposure. Lit pictures are only lowered, and only
// when a large share of them lies past the knee (see shoulderDivisor).
constexpr float litLow = 170.0f;
constexpr float litHigh = 250.0f;     // the highest the reference lands for the density lift
constexpr float faintTarget = 215.0f;
constexpr float faintBelow = 120.0f;

float faintTargetFor(float reference) {
    if (reference <= faintBelow) return faintTarget;
    return faintTarget - (reference - faintBelow) * ((faintTarget - litLow) / (litLow - faintBelow));
}

// The curve on exposed brightness: straight up to the knee, then a rational shoulder that
// approaches 255 without reaching it: piles past white roll off, brighter ones still brighter.
constexpr float knee = 245.0f;

inline float curve(float x) {
    if (x <= knee) return x;
    const float room = 255.0f - knee;
    const float over = x - knee;
    return knee + over * room / (room + over);
}

// The most the darker parts are lifted towards the square root of their brightness (the flame
// renderers' density response, in the spirit of their gamma): deep and faint pictures show
// their structure, not only their brightest core.
constexpr float maxLift = 0.6f;

// A lit picture keeps its exposure while no more than one pixel in shoulderDivisor (or a third
// of a sparse picture's lit pixels) lies past the knee: a few piles past white show near the
// top as they did when 8 bits clipped them.
constexpr size_t shoulderDivisor = 20;
// Where that share lands when the exposure is lowered: in the shoulder, at about 250 levels.
constexpr float shoulderTop = 255.0f;

// The luma the brightest thousandth of a saturated picture is brought to by whitening.
constexpr float topLuma = 158.0f;
// How far over topLuma the histograms' guess of the brightest thousandth's luma may be for the
// picture still to be toned once to see it (the guess misses the shoulder's whitening).
constexpr float whitenMargin = 40.0f;

// Whitening starts at this share of the reference brightness and is full from the reference up.
constexpr float whitenFrom = 0.8f;

// The share of each channel's own curve in a pixel past the knee (the flame renderers'
// vibrancy, inverted): the rest scales the three channels alike and keeps the tint. Mostly its
// own curve, so a pile past white looks as it did when 8 bits clipped it, rolled off instead
// of flat and with a trace of its tint.
constexpr float ownCurveShare = 0.85f;

// The light is worked through in fixed blocks of pixels, each on whichever thread is free: the
// partition never depends on the thread count, and every figure gathered from the blocks is an
// integer sum, so the bytes are the same on one thread or many.
constexpr size_t blockPixels = 16384;

// Brightness histogram: pixels in each bin, and the sum of their significands (every value in a
// bin has the same exponent, so the integer sum is exact and its order does not matter).
struct Histogram {
    uint32_t counts[binCount];   // lit pixels in each bin
    uint64_t sums[binCount];     // the sum of their significands, 24 bits each
    uint32_t lumas[binCount];    // lit pixels by the bin of their luma
    uint64_t lit;                // all lit pixels
};

void addBlock(const float* light, size_t begin, size_t end, Histogram& total) {
    Histogram block{};
    for (size_t i = begin; i < end; ++i) {
        const float y = brightnessOf(light + 4 * i);
        if (!(y > 0.0f)) continue;
        const uint32_t bits = std::bit_cast<uint32_t>(y);
        const uint32_t bin = std::min<uint32_t>(bits >> binShift, binCount - 1);
        const uint32_t exponent = bits >> 23;
        block.counts[bin] += 1;
        block.sums[bin] += (bits & 0x7FFFFF) | (exponent != 0 ? 0x800000u : 0u);
        const float luma = lumaOf(light + 4 * i);
        block.lumas[std::min<uint32_t>(std::bit_cast<uint32_t>(luma) >> binShift, binCount - 1)] += 1;
        block.lit += 1;
    }
    for (int bin = 0; bin < binCount; ++bin) {
        if (block.counts[bin] == 0) continue;
        std::atomic_ref<uint32_t>(total.counts[bin]).fetch_add(block.counts[bin], std::memory_order_relaxed);
        std::atomic_ref<uint64_t>(total.sums[bin]).fetch_add(block.sums[bin], std::memory_order_relaxed);
    }
    for (int bin = 0; bin < binCount; ++bin) {
        if (block.lumas[bin] == 0) continue;
        std::atomic_ref<uint32_t>(total.lumas[bin]).fetch_add(block.lumas[bin], std::memory_order_relaxed);
    }
    std::atomic_ref<uint64_t>(total.lit).fetch_add(block.lit, std::memory_order_relaxed);
}

// The mean brightness of the pixels in a bin: their significand sum scaled by the bin's exponent.
float binMean(const Histogram& h, int bin) {
    const int exponent = std::max((bin << binShift) >> 23, 1);
    if (exponent >= 255) return std::numeric_limits<float>::infinity();
    const double mean = static_cast<double>(h.sums[bin]) / static_cast<double>(h.counts[bin]);
    return static_cast<float>(std::ldexp(mean, exponent - 150));
}

// Runs work(begin, end) over the pixels in fixed blocks, on as many threads as are allowed.
template <typename Work>
void forEachBlock(size_t pixels, const Work& work) {
    const size_t blocks = (pixels + blockPixels - 1) / blockPixels;
    if (blocks <= 1) {
        work(size_t{0}, pixels);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, blocks, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t b = range.begin(); b != range.end(); ++b)
                work(b * blockPixels, std::min(pixels, (b + 1) * blockPixels));
        },
        tbb::simple_partitioner());
}

// The level of the brightest pixels at a rank (counted from the top) in a histogram: the mean
// brightness of the bin where the rank falls, 0 for a picture with no light.
float levelAtRank(const Histogram& h, size_t rank) {
    size_t above = 0;
    for (int bin = binCount - 1; bin >= 0 && h.lit > 0; --bin) {
        above += h.counts[bin];
        if (above >= rank) return binMean(h, bin);
    }
    return 0.0f;
}

// The luma at a rank: the middle of the luma bin where it falls.
float lumaAtRank(const Histogram& h, size_t rank) {
    size_t above = 0;
    for (int bin = binCount - 1; bin >= 0 && h.lit > 0; --bin) {
        above += h.lumas[bin];
        if (above >= rank) return std::bit_cast<float>((static_cast<uint32_t>(bin) << binShift) | (1u << (binShift - 1)));
    }
    return 0.0f;
}

// Where the pixels at a rank from the top land on the screen under a tone: the luma and the
// greatest channel, in levels, of the toned pixels at that rank (8-bit histograms gathered from
// the blocks).
struct Shown {
    float luma = 0;  // luma at the rank
    float most = 0;  // greatest channel at the rank
};

// A pixel no item has lit (every channel +0, most of a sparse or growing picture) and what the
// curve makes of it: toned once per picture instead of once per pixel, the same bytes.
inline bool unlit(const float* rgba) {
    uint32_t bits[4];
    std::memcpy(bits, rgba, sizeof bits);
    return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
}

uint32_t toneOfNoLight(const ToneExposure& tone) {
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return rasterTonePixel(none, tone);
}

Shown shownAtRank(const float* light, size_t pixels, const ToneExposure& tone, size_t rank) {
    const uint32_t black = toneOfNoLight(tone);
    uint32_t lumas[256] = {};
    uint32_t mosts[256] = {};
    forEachBlock(pixels, [&](size_t begin, size_t end) {
        uint32_t blockLumas[256] = {};
        uint32_t blockMosts[256] = {};
        const auto count = [&](uint32_t p, uint32_t n) {
            const uint32_t r = p & 255u, g = (p >> 8) & 255u, b = (p >> 16) & 255u;
            blockLumas[(299 * r + 587 * g + 114 * b + 500) / 1000] += n;
            blockMosts[std::max(std::max(r, g), b)] += n;
        };
        // Unlit pixels, most of a sparse picture, are counted and binned once.
        uint32_t dark = 0;
        for (size_t i = begin; i < end; ++i) {
            if (unlit(light + 4 * i)) {
                ++dark;
                continue;
            }
            count(rasterTonePixel(light + 4 * i, tone), 1);
        }
        if (dark != 0) count(black, dark);
        for (int level = 0; level < 256; ++level) {
            if (blockLumas[level]) std::atomic_ref<uint32_t>(lumas[level]).fetch_add(blockLumas[level], std::memory_order_relaxed);
            if (blockMosts[level]) std::atomic_ref<uint32_t>(mosts[level]).fetch_add(blockMosts[level], std::memory_order_relaxed);
        }
    });
    Shown shown;
    size_t aboveLuma = 0, aboveMost = 0;
    bool lumaFound = false, mostFound = false;
    for (int level = 255; level >= 0 && !(lumaFound && mostFound); --level) {
        aboveLuma += lumas[level];
        aboveMost += mosts[level];
        if (!lumaFound && aboveLuma >= rank) {
            shown.luma = static_cast<float>(level);
            lumaFound = true;
        }
        if (!mostFound && aboveMost >= rank) {
            shown.most = static_cast<float>(level);
            mostFound = true;
        }
    }
    return shown;
}

}  // namespace

ToneExposure rasterToneExposure(const float* light, size_t pixels, int step) {
    ToneExposure tone;
    // Large enough not to belong on a thread's stack.
    auto histogram = std::make_unique<Histogram>();
    Histogram& h = *histogram;
    forEachBlock(pixels, [&](size_t begin, size_t end) { addBlock(light, begin, end, h); });
    const size_t lit = h.lit;
    // The brightest thousandth of the picture, or of a sparse picture (fewer than one pixel in
    // fifty lit) the brightest twentieth of its lit pixels, so a thin curve on black reads.
    const size_t rank = std::max<size_t>({pixels / 1000, lit / 20, 1});
    const float reference = levelAtRank(h, rank);
    tone.reference = reference;
    float exposure = 1.0f;
    // The brightest thousandth of all pixels: at or above the reference, higher when the
    // reference is taken from a twentieth of many lit pixels.
    const float brightest = levelAtRank(h, std::max<size_t>(pixels / 1000, 1));
    if (reference > 0.0f && reference < litLow) {
        // Faint: raised until the reference shows well, but a picture whose brightest
        // thousandth already shows well keeps its exposure (and one close to it is raised no
        // further than that thousandth needs).
        exposure = faintTargetFor(reference) / reference;
        exposure = std::min(exposure, brightest < litLow ? faintTargetFor(brightest) / brightest : 1.0f);
    } else if (reference > 0.0f) {
        // Lit: kept, unless more than a twentieth of the picture (a third of a sparse one's lit
        // pixels) lies past the knee; then lowered until that share lands in the shoulder at
        // about 250 levels. The piles past white above it roll off, as clipping showed them.
        const float shoulder = levelAtRank(h, std::max<size_t>(std::min(pixels / shoulderDivisor, lit / 3), 1));
        if (shoulder > shoulderTop) exposure = shoulderTop / shoulder;
    }
    tone.pivot = reference > 0.0f ? std::min(reference * exposure, litHigh) : 255.0f;
    // The lift grows with the stops the exposure moved (log2 from the float's exponent and
    // mantissa, a straight line between powers of two): none within half a stop, the most from
    // three.
    const uint32_t bits = std::bit_cast<uint32_t>(exposure);
    const float stopsMoved = std::fabs(static_cast<float>(static_cast<int>(bits >> 23) - 127) +
                                       static_cast<float>(bits & 0x7FFFFF) * (1.0f / 8388608.0f));
    tone.lift = std::clamp((stopsMoved - 0.5f) * (maxLift / 2.5f), 0.0f, maxLift);
    // A picture of saturated hues (a deep blue at full channel has a luma of 29) stays dim even
    // at the top of the range: its densest highlights go towards white, as far as its brightest
    // thousandth needs to reach topLuma. Where the histograms say that may be so, the picture is
    // toned once without it to see where its brightest thousandth lands.
    if (reference > 0.0f) {
        const float saturation = std::min(lumaAtRank(h, rank) / reference, 1.0f);
        const float top = std::min(curve(reference * exposure), 255.0f);
        if (saturation * top < topLuma + whitenMargin) {
            tone.exposure = exposure;
            const Shown shown = shownAtRank(light, pixels, tone, std::max<size_t>(pixels / 1000, 1));
            if (shown.luma < topLuma && shown.most > shown.luma)
                tone.whiten = std::min((topLuma - shown.luma) / (shown.most - shown.luma), 1.0f);
        }
    }
    // Half stops: whole stops are exact powers of two, an odd half stop one more sqrt(2).
    const int clamped = std::clamp(step, -8, 8);
    const int stops = clamped >= 0 ? clamped / 2 : -((-clamped + 1) / 2);
    exposure *= static_cast<float>(1 << (stops + 8)) * (1.0f / 256.0f);
    if (clamped - 2 * stops == 1) exposure *= 1.41421356f;
    tone.exposure = exposure;
    return tone;
}

// Exposed brightness through the density response: below the pivot, part of the way towards
// its square root (relative to the pivot); continuous at the pivot, unchanged above it.
inline float respond(float x, const ToneExposure& tone) {
    if (!(tone.lift > 0.0f) || !(x < tone.pivot) || !(x > 0.0f)) return x;
    const float y = x / tone.pivot;
    return tone.pivot * (y + (std::sqrt(y) - y) * tone.lift);
}

uint32_t rasterTonePixel(const float* p, const ToneExposure& tone) {
    using namespace simd128::native;
    const float exposure = tone.exposure;
    const f32x4 light = loadu_ps(p);
    const f32x4 exposed = mul_ps(light, setr_ps(exposure, exposure, exposure, 0.0f));
    const f32x4 most = max_ps(max_ps(exposed, shuffle_ps<0x55>(exposed, exposed)), shuffle_ps<0xAA>(exposed, exposed));
    const float brightest = cvtss_f32(most);
    f32x4 shown = exposed;
    if (!(brightest > 0.0f)) {
        shown = setzero_ps();
    } else {
        const float lifted = respond(brightest, tone);
        if (lifted > knee) {
            // The three channels scaled by one factor (the tint stays), mixed with a share of
            // each channel through the curve on its own.
            alignas(16) float c[4];
            store_ps(c, exposed);
            const float factor = curve(lifted) / brightest;
            for (int i = 0; i < 3; ++i) {
                const float shared = c[i] * factor;
                const float own = curve(respond(c[i], tone));
                c[i] = shared + (own - shared) * ownCurveShare;
            }
            c[3] = 0.0f;
            shown = load_ps(c);
        } else if (lifted != brightest) {
            // Below the knee the three channels take the brightness's lift alike.
            shown = mul_ps(exposed, set1_ps(lifted / brightest));
        }
    }
    const float density = std::max(std::max(p[0], p[1]), p[2]);
    if (tone.whiten > 0.0f && density > tone.reference * whitenFrom) {
        // The densest highlights of a saturated picture go towards white at their own level.
        alignas(16) float c[4];
        store_ps(c, shown);
        const float most = std::max(std::max(c[0], c[1]), c[2]);
        const float t = (density - tone.reference * whitenFrom) / (tone.reference * (1.0f - whitenFrom));
        const float w = tone.whiten * std::min(t, 1.0f);
        for (int i = 0; i < 3; ++i) c[i] += (most - c[i]) * w;
        shown = load_ps(c);
    }
    // Every pixel comes out opaque, as the picture is seen on black.
    shown = add_ps(min_ps(max_ps(shown, setzero_ps()), set1_ps(255.0f)), setr_ps(0.0f, 0.0f, 0.0f, 255.0f));
    const v128i words = cvtps_epi32(shown);
    const v128i bytes = packus_epi16(packs_epi32(words, words), setzero_si128());
    return static_cast<uint32_t>(cvtsi128_si32(bytes));
}

void rasterToneLight(RasterTexture& texture) {
    if (texture.light.empty() || !texture.lightStale) return;
    const size_t pixels = static_cast<size_t>(texture.width) * texture.height;
    const float* light = texture.light.data();
    if (!texture.toneFixed) texture.tone = rasterToneExposure(light, pixels, texture.lightStep);
    const ToneExposure tone = texture.tone;
    const uint32_t black = toneOfNoLight(tone);
    uint32_t* out = texture.level(0);
    forEachBlock(pixels, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) out[i] = unlit(light + 4 * i) ? black : rasterTonePixel(light + 4 * i, tone);
    });
    texture.lightStale = false;
    texture.mipsStale = true;
}

void rasterCopyTone(RasterTexture* from, RasterTexture& to) {
    if (from && !from->light.empty()) {
        rasterToneLight(*from);
        rasterFixTone(to, &from->tone);
    } else {
        rasterFixTone(to, nullptr);
    }
}

void rasterFixTone(RasterTexture& to, const ToneExposure* tone) {
    if (to.light.empty()) return;
    if (tone) to.tone = *tone;
    to.toneFixed = tone != nullptr;
    to.lightStale = true;
    to.version += 1;
}

bool rasterSetLight(DrawState& draw, HTARGET target, bool light) {
    RasterTexture* texture = target == 0 ? nullptr : rasterSurface(draw, target);
    if (!texture) return false;
    const size_t pixels = static_cast<size_t>(texture->width) * texture->height;
    if (light) {
        texture->light.assign(4 * pixels, 0.0f);
    } else {
        texture->light.clear();
        texture->light.shrink_to_fit();
    }
    std::fill_n(texture->level(0), pixels, 0u);
    if (draw.scene.surface == texture) draw.scene.light = light ? texture->light.data() : nullptr;
    texture->lightStale = light;
    texture->toneFixed = false;
    texture->mipsStale = true;
    texture->version += 1;
    return true;
}

void rasterSetLightStep(DrawState& draw, HTARGET target, int step) {
    RasterTexture* texture = target == 0 ? nullptr : rasterSurface(draw, target);
    if (!texture || texture->light.empty()) return;
    step = std::clamp(step, -8, 8);
    if (texture->lightStep == step) return;
    texture->lightStep = step;
    texture->lightStale = true;
    // Screen scenes that show it are drawn again.
    texture->version += 1;
}
