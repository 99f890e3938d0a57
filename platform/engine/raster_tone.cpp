// Light targets and their tone map: the accumulated light of a picture, unbounded, shown in 8
// bits through an automatic exposure taken from the picture's own brightest pixels and a curve
// whose highlights roll off into their tint. Plain float arithmetic in a fixed order (no maths
// library), so the same light gives the same bytes on every processor.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/engine/raster.h"

namespace {

// How bright a light pixel is for the exposure and the curve: its greatest channel, so a
// picture's saturated colours reach the top of the screen's range with their hue intact.
inline float brightnessOf(const float* p) { return std::max(std::max(p[0], p[1]), p[2]); }

// Brightness histogram bins: the top twelve bits of a positive float, eight bins an octave.
constexpr int binShift = 20;
constexpr int binCount = 2048;

inline float binFloor(int bin) { return std::bit_cast<float>(static_cast<uint32_t>(bin) << binShift); }

// Where the reference brightness lands before the curve: pictures already lit well (their
// brightest thousandth between litLow and litHigh levels) keep their exposure; fainter ones are
// raised to faintTarget, brighter ones lowered to litHigh.
constexpr float litLow = 170.0f;
constexpr float litHigh = 240.0f;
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
constexpr float knee = 230.0f;

inline float curve(float x) {
    if (x <= knee) return x;
    const float room = 255.0f - knee;
    const float over = x - knee;
    return knee + over * room / (room + over);
}

// The share of each channel's own curve in a pixel (the flame renderers' vibrancy, inverted):
// the rest scales the three channels alike and keeps the tint; this share lets the brightest
// piles lighten towards white as film does, without washing the picture out.
constexpr float ownCurveShare = 0.3f;

}  // namespace

ToneExposure rasterToneExposure(const float* light, size_t pixels, int step) {
    ToneExposure tone;
    uint32_t counts[binCount] = {};
    size_t lit = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const float y = brightnessOf(light + 4 * i);
        if (!(y > 0.0f)) continue;
        ++lit;
        counts[std::min<uint32_t>(std::bit_cast<uint32_t>(y) >> binShift, binCount - 1)] += 1;
    }
    // The brightest thousandth of the picture, or of a sparse picture (fewer than one pixel in
    // fifty lit) the brightest twentieth of its lit pixels, so a thin curve on black reads: the
    // mean brightness of the histogram bin where that rank falls.
    const size_t rank = std::max<size_t>({pixels / 1000, lit / 20, 1});
    float reference = 0.0f;
    if (lit > 0) {
        size_t above = 0;
        int found = 0;
        for (int bin = binCount - 1; bin >= 0; --bin) {
            above += counts[bin];
            if (above >= rank) {
                found = bin;
                break;
            }
        }
        double sum = 0;
        size_t count = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const float y = brightnessOf(light + 4 * i);
            if (!(y > 0.0f)) continue;
            if (static_cast<int>(std::min<uint32_t>(std::bit_cast<uint32_t>(y) >> binShift, binCount - 1)) != found)
                continue;
            sum += y;
            ++count;
        }
        reference = count ? static_cast<float>(sum / static_cast<double>(count)) : binFloor(found);
    }
    tone.reference = reference;
    float exposure = reference > 0.0f ? referenceTarget(reference) / reference : 1.0f;
    // Half stops: whole stops are exact powers of two, an odd half stop one more sqrt(2).
    const int clamped = std::clamp(step, -8, 8);
    const int stops = clamped >= 0 ? clamped / 2 : -((-clamped + 1) / 2);
    exposure *= static_cast<float>(1 << (stops + 8)) * (1.0f / 256.0f);
    if (clamped - 2 * stops == 1) exposure *= 1.41421356f;
    tone.exposure = exposure;
    return tone;
}

uint32_t rasterTonePixel(const float* p, float exposure) {
    const float most = brightnessOf(p);
    const float alpha = std::min(std::max(p[3], 0.0f), 255.0f);
    if (!(most > 0.0f)) return static_cast<uint32_t>(alpha + 0.5f) << 24;
    // The three channels scaled by one factor (the tint stays), mixed with a share of each
    // channel through the curve on its own.
    const float factor = curve(most * exposure) / most;
    uint32_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        const float shared = p[i] * factor;
        const float own = curve(p[i] * exposure);
        const float v = shared + (own - shared) * ownCurveShare;
        bytes[i] = static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
    }
    const uint32_t a = std::max({bytes[0], bytes[1], bytes[2], static_cast<uint32_t>(alpha + 0.5f)});
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (a << 24);
}

void rasterToneLight(RasterTexture& texture) {
    if (texture.light.empty() || !texture.lightStale) return;
    const size_t pixels = static_cast<size_t>(texture.width) * texture.height;
    const float* light = texture.light.data();
    const ToneExposure tone = rasterToneExposure(light, pixels, texture.lightStep);
    uint32_t* out = texture.level(0);
    for (size_t i = 0; i < pixels; ++i) out[i] = rasterTonePixel(light + 4 * i, tone.exposure);
    texture.lightStale = false;
    texture.mipsStale = true;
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
