// Light targets and their tone map: the accumulated light of a picture, unbounded, shown in 8
// bits through an automatic exposure taken from the picture's own brightest pixels and a curve
// whose highlights roll off into their tint. Plain float arithmetic in a fixed order (no maths
// library), so the same light gives the same bytes on every processor.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/engine/raster.h"
#include "platform/engine/simd128.h"

namespace {

// How bright a light pixel is for the exposure and the curve: its greatest channel, so a
// picture's saturated colours reach the top of the screen's range with their hue intact.
inline float brightnessOf(const float* p) { return std::max(std::max(p[0], p[1]), p[2]); }

// Brightness histogram bins: the top twelve bits of a positive float, eight bins an octave.
constexpr int binShift = 20;
constexpr int binCount = 2048;


// Where the reference brightness lands before the curve: pictures already lit well (their
// brightest thousandth between litLow and litHigh levels) keep their exposure; fainter ones are
// raised to faintTarget, brighter ones lowered to litHigh.
constexpr float litLow = 170.0f;
constexpr float litHigh = 250.0f;
constexpr float faintTarget = 215.0f;
constexpr float faintBelow = 120.0f;  // from here down the full raise to faintTarget

float referenceTarget(float reference) {
    if (reference >= litHigh) return litHigh;
    if (reference >= litLow) return reference;
    if (reference <= faintBelow) return faintTarget;
    // Between: from faintTarget down to litLow, continuous at both ends.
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

// The share of each channel's own curve in a pixel (the flame renderers' vibrancy, inverted):
// the rest scales the three channels alike and keeps the tint; this share lets the brightest
// piles lighten towards white as film does, without washing the picture out.
constexpr float ownCurveShare = 0.3f;

}  // namespace

ToneExposure rasterToneExposure(const float* light, size_t pixels, int step) {
    ToneExposure tone;
    uint32_t counts[binCount] = {};
    double sums[binCount] = {};
    size_t lit = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const float y = brightnessOf(light + 4 * i);
        if (!(y > 0.0f)) continue;
        ++lit;
        const uint32_t bin = std::min<uint32_t>(std::bit_cast<uint32_t>(y) >> binShift, binCount - 1);
        counts[bin] += 1;
        sums[bin] += y;
    }
    // The brightest thousandth of the picture, or of a sparse picture (fewer than one pixel in
    // fifty lit) the brightest twentieth of its lit pixels, so a thin curve on black reads: the
    // mean brightness of the histogram bin where that rank falls.
    const size_t rank = std::max<size_t>({pixels / 1000, lit / 20, 1});
    float reference = 0.0f;
    size_t above = 0;
    for (int bin = binCount - 1; bin >= 0 && lit > 0; --bin) {
        above += counts[bin];
        if (above >= rank) {
            reference = static_cast<float>(sums[bin] / static_cast<double>(counts[bin]));
            break;
        }
    }
    tone.reference = reference;
    tone.pivot = reference > 0.0f ? referenceTarget(reference) : 255.0f;
    float exposure = reference > 0.0f ? tone.pivot / reference : 1.0f;
    // The lift grows with the stops the exposure moved (log2 from the float's exponent and
    // mantissa, a straight line between powers of two): none within half a stop, the most from
    // three.
    const uint32_t bits = std::bit_cast<uint32_t>(exposure);
    const float stopsMoved = std::fabs(static_cast<float>(static_cast<int>(bits >> 23) - 127) +
                                       static_cast<float>(bits & 0x7FFFFF) * (1.0f / 8388608.0f));
    tone.lift = std::clamp((stopsMoved - 0.5f) * (maxLift / 2.5f), 0.0f, maxLift);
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
    uint32_t* out = texture.level(0);
    for (size_t i = 0; i < pixels; ++i) out[i] = rasterTonePixel(light + 4 * i, tone);
    texture.lightStale = false;
    texture.mipsStale = true;
}

void rasterCopyTone(RasterTexture* from, RasterTexture& to) {
    if (to.light.empty()) return;
    if (from && !from->light.empty()) {
        rasterToneLight(*from);
        to.tone = from->tone;
    }
    to.toneFixed = from && !from->light.empty();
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
