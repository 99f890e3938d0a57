// Textures, mip chains, render targets and scenes of the software rasterizer, with clearing,
// clipping, the scene transform, lines and PNG decoding and writing. Quads: raster_kernels.cpp.
#include "platform/raster/raster.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/raster/png_text.h"
#include "platform/raster/simd128.h"
#include "platform/trig.h"

namespace {

// Rounded division by 255 of a product of two bytes.
inline uint32_t div255(uint32_t x) {
    // Adding x >> 8 before the last shift corrects the plain shift so it rounds like division by
    // 255; for 255 * 255 = 65025 it gives 65153, plus 254, shifted to 255, and for 128 * 255 =
    // 32640 it gives 128.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Red goes in the low byte and alpha in the top byte, the order the PNG writer reads back as R, G,
// B.
inline uint32_t packRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Both sides must be positive and at most rasterMaxSide; targets, screens and decoded textures all
// pass through this.
bool validSize(int width, int height) {
    return width > 0 && height > 0 && width <= rasterMaxSide && height <= rasterMaxSide;
}

// Lays out the levels of a texture and sizes its storage. Bilinear reads may touch one row and
// one texel past a level (with zero weight), so the storage ends with a row of slack.
void layoutLevels(RasterTexture& texture, int width, int height, bool mipmaps) {
    // Levels sit one after another in one pixel vector. For 5x3 with mipmaps: 5x3 at offset 0, 2x1
    // at 15, 1x1 at 17, so three levels and 18 + 5 + 2 = 25 texels of storage.
    texture.width = width;
    texture.height = height;
    size_t offset = 0;
    int count = 0;
    int w = width, h = height;
    for (;;) {
        texture.levels[count] = RasterLevel{w, h, offset};
        offset += static_cast<size_t>(w) * static_cast<size_t>(h);
        ++count;
        // Without mipmaps only level 0 is laid out; otherwise halving goes on until both sides
        // reach 1, a side already at 1 staying 1.
        if (!mipmaps || (w == 1 && h == 1)) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    texture.levelCount = count;
    texture.pixels.assign(offset + static_cast<size_t>(width) + 2, 0u);
}

// Halves a level exactly: each texel is the rounded mean of a 2x2 block.
void reduceBox(const uint32_t* src, int sw, uint32_t* dst, int dw, int dh) {
    using namespace simd128::native;
    // Used only when the source is exactly twice the destination each way, so every 2x2 block lies
    // inside the source level.
    const v128i zero = setzero_si128();
    const v128i two = set1_epi16(2);
    for (int y = 0; y < dh; ++y) {
        const uint32_t* r0 = src + static_cast<size_t>(2 * y) * sw;
        const uint32_t* r1 = r0 + sw;
        uint32_t* out = dst + static_cast<size_t>(y) * dw;
        int x = 0;
        // Two destination texels per step: four source texels per row are widened to 16-bit lanes
        // and the two rows added; the 64-bit unpacks then pair texels 0+1 and 2+3, so each lane
        // holds a 2x2 sum of at most 4 * 255 + 2, well inside 16 bits.
        for (; x + 2 <= dw; x += 2) {
            v128i a = loadu_si128(r0 + 2 * x);
            v128i b = loadu_si128(r1 + 2 * x);
            v128i lo = add_epi16(unpacklo_epi8(a, zero), unpacklo_epi8(b, zero));
            v128i hi = add_epi16(unpackhi_epi8(a, zero), unpackhi_epi8(b, zero));
            v128i sum = add_epi16(unpacklo_epi64(lo, hi), unpackhi_epi64(lo, hi));
            sum = srli_epi16<2>(add_epi16(sum, two));
            storel_epi64(out + x, packus_epi16(sum, zero));
        }
        // An odd last column takes the scalar path with the same +2 then >>2 rounding, one channel
        // at a time.
        for (; x < dw; ++x) {
            uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t s = 2;
                for (uint32_t v : p) s += (v >> shift) & 255u;
                result |= (s >> 2) << shift;
            }
            out[x] = result;
        }
    }
}

// Source texels and weights of one destination texel along an axis, for any size ratio.
struct Taps {
    int first = 0;
    int count = 0;
    float weight[4] = {};
};

// Covers destination texel i with the source span [i * ratio, (i + 1) * ratio) and weights each
// source texel by its overlap over ratio. For 5 to 2: texel 0 takes texels 0, 1, 2 at 0.4, 0.4,
// 0.2 and texel 1 takes 2, 3, 4 at 0.2, 0.4, 0.4.
Taps tapsFor(int i, int sourceSize, int destSize) {
    Taps taps;
    float ratio = static_cast<float>(sourceSize) / static_cast<float>(destSize);
    float lo = static_cast<float>(i) * ratio;
    float hi = static_cast<float>(i + 1) * ratio;
    int first = static_cast<int>(lo);
    int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(hi)) - 1);
    taps.first = first;
    // At most four taps are kept; a chain built by layoutLevels shrinks a side from w to max(1, w
    // / 2), at most 3 to 1, so a span covers no more than that.
    for (int j = first; j <= last && taps.count < 4; ++j) {
        float a = std::max(lo, static_cast<float>(j));
        float b = std::min(hi, static_cast<float>(j + 1));
        taps.weight[taps.count++] = std::max(0.0f, b - a) / ratio;
    }
    return taps;
}

// Reduces a level of odd or unequal proportions by area weights, one axis after the other.
void reduceArea(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, std::vector<float>& scratch) {
    // The first pass reduces only the width, keeping every source row as four floats per texel, so
    // the second pass can weight whole rows.
    scratch.assign(static_cast<size_t>(dw) * sh * 4, 0.0f);
    for (int x = 0; x < dw; ++x) {
        Taps t = tapsFor(x, sw, dw);
        for (int y = 0; y < sh; ++y) {
            float* acc = &scratch[(static_cast<size_t>(y) * dw + x) * 4];
            for (int k = 0; k < t.count; ++k) {
                uint32_t p = src[static_cast<size_t>(y) * sw + t.first + k];
                for (int c = 0; c < 4; ++c) acc[c] += t.weight[k] * static_cast<float>((p >> (8 * c)) & 255u);
            }
        }
    }
    // The second pass reduces the height, then rounds by +0.5 and clamps each channel to 0..255
    // before packing.
    for (int y = 0; y < dh; ++y) {
        Taps t = tapsFor(y, sh, dh);
        for (int x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < t.count; ++k) {
                const float* s = &scratch[(static_cast<size_t>(t.first + k) * dw + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weight[k] * s[c];
            }
            uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                float v = std::min(255.0f, std::max(0.0f, acc[c] + 0.5f));
                result |= static_cast<uint32_t>(v) << (8 * c);
            }
            dst[static_cast<size_t>(y) * dw + x] = result;
        }
    }
}

// Each level is made from the one above, so levels are built in order; a 6x4 to 3x2 step takes the
// box filter, a 3x2 to 1x1 step the area filter.
void buildMips(RasterTexture& texture, std::vector<float>& scratch) {
    for (int k = 1; k < texture.levelCount; ++k) {
        const RasterLevel& s = texture.levels[k - 1];
        const RasterLevel& d = texture.levels[k];
        if (s.width == 2 * d.width && s.height == 2 * d.height) {
            reduceBox(texture.level(k - 1), s.width, texture.level(k), d.width, d.height);
        } else {
            reduceArea(texture.level(k - 1), s.width, s.height, texture.level(k), d.width, d.height, scratch);
        }
    }
    texture.mipsStale = false;
}

// A handle is the 1-based position in draw.textures, so 0 can mean no texture; freed slots are
// reset, not erased, so handles stay valid for the other textures.
HTEXTURE addTexture(DrawState& draw, std::unique_ptr<RasterTexture> texture) {
    draw.textures.push_back(std::move(texture));
    return static_cast<HTEXTURE>(draw.textures.size());
}

bool finite(float v) { return std::isfinite(v); }

// Blends a premultiplied colour over one pixel.
inline void blendOver(uint32_t& pixel, uint32_t colour) {
    // keep maps alpha 0..255 onto 256..0: sa 255 gives 0, sa 0 gives 256, sa 128 gives 127; the
    // destination is scaled by keep / 256 with rounding and the sum clamped per channel.
    uint32_t sa = colour >> 24;
    uint32_t keep = 256 - (sa + (sa >> 7));
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = (colour >> shift) & 255u;
        uint32_t d = (pixel >> shift) & 255u;
        uint32_t v = s + ((d * keep + 128) >> 8);
        result |= std::min(v, 255u) << shift;
    }
    pixel = result;
}

// The same over one pixel of light, unclamped.
inline void blendOverLight(float* pixel, uint32_t colour) {
    // Channels stay as floats on the 0..255 scale and may exceed 255.
    const float keep = 1.0f - static_cast<float>(colour >> 24) * (1.0f / 255.0f);
    for (int c = 0; c < 4; ++c) pixel[c] = static_cast<float>((colour >> (8 * c)) & 255u) + pixel[c] * keep;
}

}  // namespace

// Takes ARGB with red in bits 16..23 and returns the packed order with red in the low byte;
// 0x80FF0000 becomes alpha 128 and red div255(255 * 128) = 128, that is 0x80000080.
uint32_t rasterPremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    uint32_t r = div255(((argb >> 16) & 255u) * a);
    uint32_t g = div255(((argb >> 8) & 255u) * a);
    uint32_t b = div255((argb & 255u) * a);
    return packRgba(r, g, b, a);
}

// A 1x1 texture whose single texel is opaque white.
void rasterInit(DrawState& draw) {
    layoutLevels(draw.white, 1, 1, false);
    draw.white.pixels[0] = 0xFFFFFFFFu;
}

// Only textures that are not targets are borrowed; targets and freed slots stay null.
void rasterInitPainter(DrawState& painter, DrawState& from) {
    rasterInit(painter);
    // Never empty, so the painter never looks in its own (empty) list of textures.
    painter.borrowed.assign(from.textures.size() + 1, nullptr);
    for (size_t k = 0; k < from.textures.size(); ++k) {
        RasterTexture* texture = from.textures[k].get();
        if (texture && !texture->target) painter.borrowed[k] = texture;
    }
}

bool rasterSetScreen(DrawState& draw, int width, int height) {
    // Flushes before the old screen storage is replaced, since layoutLevels reallocates it.
    rasterFlushPending(draw);
    // An invalid size leaves the current screen as it was.
    if (!validSize(width, height)) return false;
    // The scene stops pointing at the screen, whose pixels are about to be reallocated.
    if (draw.scene.surface == &draw.screen) draw.scene.surface = nullptr;
    layoutLevels(draw.screen, width, height, false);
    // The new screen starts opaque black.
    std::fill_n(draw.screen.level(0), static_cast<size_t>(width) * height, packRgba(0, 0, 0, 255));
    return true;
}

HTEXTURE rasterTextureFromRgba(DrawState& draw, int width, int height, const uint8_t* rgba, bool mipmaps) {
    // Input is straight RGBA; each texel is premultiplied on the way in and the whole mip chain is
    // built at once.
    if (!validSize(width, height) || !rgba) return 0;
    auto texture = std::make_unique<RasterTexture>();
    layoutLevels(*texture, width, height, mipmaps);
    uint32_t* out = texture->level(0);
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + 4 * i;
        uint32_t a = p[3];
        out[i] = packRgba(div255(p[0] * a), div255(p[1] * a), div255(p[2] * a), a);
    }
    buildMips(*texture, draw.scratch);
    return addTexture(draw, std::move(texture));
}

namespace {

// True when every chunk of the PNG bytes fits in them. libpng only warns about a chunk longer
// than its limit and then allocates and clears what the chunk claims; its simplified reader
// takes no limits, so a chunk claiming more than the bytes hold is refused here first.
bool chunksFit(const uint8_t* bytes, size_t size) {
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, hence the 12 bytes
    // on top of length.
    size_t at = 8;  // after the signature
    while (at + 12 <= size) {
        const size_t length = (size_t{bytes[at]} << 24) | (size_t{bytes[at + 1]} << 16) |
                              (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        // Written as a subtraction so a length near 2^32 cannot wrap the sum; at + 12 <= size
        // holds here.
        if (length > size - at - 12) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += length + 12;
    }
    // A tail shorter than one chunk header is left for libpng to judge.
    return true;
}

}  // namespace

HTEXTURE rasterTextureFromPng(DrawState& draw, const void* data, size_t size, bool mipmaps) {
    if (!data || size == 0) return 0;
    if (!chunksFit(static_cast<const uint8_t*>(data), size)) return 0;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure here nothing has been decoded and 0 means no texture.
    if (!png_image_begin_read_from_memory(&image, data, size)) return 0;
    // Only the header has been read: an image larger than any sprite or font bitmap is refused
    // before its pixels take any memory (a few hundred bytes can claim a gigabyte).
    if (image.width == 0 || image.height == 0 || image.width > rasterMaxImageSide ||
        image.height > rasterMaxImageSide) {
        png_image_free(&image);
        return 0;
    }
    // Asking for straight RGBA matches what rasterTextureFromRgba expects before it premultiplies.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return 0;
    }
    return rasterTextureFromRgba(draw, static_cast<int>(image.width), static_cast<int>(image.height), rgba.data(),
                                 mipmaps);
}

// Handle 0, an unknown or already freed handle and a target's texture are all ignored.
void rasterFreeTexture(DrawState& draw, HTEXTURE texture) {
    rasterFlushPending(draw);
    RasterTexture* t = rasterTexture(draw, texture);
    // A target's surface goes with its target.
    if (!t || t->target) return;
    draw.textures[texture - 1].reset();
}

// Targets always get a mip chain, marked stale because drawing changes level 0; rasterPrepareMips
// rebuilds it before use.
HTARGET rasterCreateTarget(DrawState& draw, int width, int height) {
    if (!validSize(width, height)) return 0;
    auto texture = std::make_unique<RasterTexture>();
    layoutLevels(*texture, width, height, true);
    texture->target = true;
    texture->mipsStale = true;
    return rasterAdoptTarget(draw, std::move(texture));
}

// The light layer holds four floats per texel and is not registered with any DrawState.
std::unique_ptr<RasterTexture> rasterMakeLightSurface(int width, int height) {
    if (!validSize(width, height)) return nullptr;
    auto texture = std::make_unique<RasterTexture>();
    layoutLevels(*texture, width, height, true);
    texture->target = true;
    texture->mipsStale = true;
    texture->light.assign(4 * static_cast<size_t>(width) * height, 0.0f);
    texture->lightStale = true;
    return texture;
}

// A target handle indexes draw.targets (1-based), whose entry is the texture handle; the surface
// must already be flagged as a target.
HTARGET rasterAdoptTarget(DrawState& draw, std::unique_ptr<RasterTexture> surface) {
    if (!surface || !surface->target) return 0;
    HTEXTURE handle = addTexture(draw, std::move(surface));
    draw.targets.push_back(handle);
    return static_cast<HTARGET>(draw.targets.size());
}

HTEXTURE rasterTargetTexture(DrawState& draw, HTARGET target) {
    // A freed target left 0 in its slot, so looking it up also gives 0.
    if (target == 0 || target > draw.targets.size()) return 0;
    return draw.targets[target - 1];
}

RasterTexture* rasterSurface(DrawState& draw, HTARGET target) {
    // Target 0 is the screen, which is null until rasterSetScreen has sized it.
    if (target == 0) return draw.screen.pixels.empty() ? nullptr : &draw.screen;
    return rasterTexture(draw, rasterTargetTexture(draw, target));
}

void rasterFreeTarget(DrawState& draw, HTARGET target) {
    rasterFlushPending(draw);
    HTEXTURE texture = rasterTargetTexture(draw, target);
    if (texture == 0) return;
    // A scene still drawing on this surface is detached before the surface is destroyed.
    if (draw.scene.surface == rasterTexture(draw, texture)) draw.scene.surface = nullptr;
    draw.textures[texture - 1].reset();
    draw.targets[target - 1] = 0;
}

void rasterPrepareMips(DrawState& draw, RasterTexture& texture) {
    if (texture.mipsStale) buildMips(texture, draw.scratch);
}

bool rasterBeginScene(DrawState& draw, HTARGET target) {
    rasterFlushPending(draw);
    return rasterBeginSurface(draw, rasterSurface(draw, target));
}

bool rasterBeginSurface(DrawState& draw, RasterTexture* surface) {
    rasterFlushPending(draw);
    // The scene is reset first, so a null surface leaves no scene at all and the call returns
    // false.
    draw.scene = RasterScene{};
    if (!surface) return false;
    draw.scene.surface = surface;
    draw.scene.light = surface->light.empty() ? nullptr : surface->light.data();
    draw.scene.clipX1 = surface->width;
    // Clipping spans the whole picture, which for a band target is taller than the rows stored;
    // writeY0..writeY1 are the picture rows this surface holds.
    draw.scene.clipY1 = surface->pictureHeight > 0 ? surface->pictureHeight : surface->height;
    draw.scene.firstRow = surface->firstRow;
    draw.scene.writeY0 = surface->firstRow;
    draw.scene.writeY1 = surface->firstRow + surface->height;
    // Drawing will change level 0, so the mips are marked stale on entry.
    surface->mipsStale = true;
    return true;
}

bool rasterSetTargetRows(DrawState& draw, HTARGET target, int firstRow, int pictureHeight) {
    rasterFlushPending(draw);
    // The screen cannot be a band; only real targets qualify.
    RasterTexture* surface = target == 0 ? nullptr : rasterSurface(draw, target);
    if (!surface) return false;
    // Zero for both returns the surface to holding the whole picture.
    if (pictureHeight == 0 && firstRow == 0) {
        surface->firstRow = 0;
        surface->pictureHeight = 0;
        return true;
    }
    // The band must lie inside the picture: for a surface 256 rows high and a picture of 1000,
    // firstRow may run from 0 to 744.
    if (firstRow < 0 || pictureHeight > rasterMaxPictureSide || firstRow > pictureHeight - surface->height) return false;
    surface->firstRow = firstRow;
    surface->pictureHeight = pictureHeight;
    return true;
}

void rasterEndScene(DrawState& draw) {
    rasterFlushPending(draw);
    if (draw.scene.surface) draw.scene.surface->mipsStale = true;
    draw.scene.surface = nullptr;
}

// The whole surface is cleared, whatever the clipping, with the colour premultiplied first.
void rasterClear(DrawState& draw, uint32_t argb) {
    rasterFlushPending(draw);
    RasterTexture* surface = draw.scene.surface;
    if (!surface) return;
    uint32_t value = rasterPremultiply(argb);
    if (draw.scene.light) {
        // A light surface is filled in float channels on the 0..255 scale.
        const float rgba[4] = {static_cast<float>(value & 255u), static_cast<float>((value >> 8) & 255u),
                               static_cast<float>((value >> 16) & 255u), static_cast<float>(value >> 24)};
        float* light = draw.scene.light;
        const size_t count = static_cast<size_t>(surface->width) * surface->height;
        // Black, the usual clear, is all zero bits: one memset, which the window does every
        // frame its picture is framed anew.
        if (value == 0) {
            std::memset(light, 0, count * sizeof rgba);
        } else {
            for (size_t i = 0; i < count; ++i) std::memcpy(light + 4 * i, rgba, sizeof rgba);
        }
        surface->lightStale = true;
        return;
    }
    std::fill_n(surface->level(0), static_cast<size_t>(surface->width) * surface->height, value);
}

void rasterSetClipping(DrawState& draw, int x, int y, int width, int height) {
    rasterFlushPending(draw);
    RasterScene& scene = draw.scene;
    if (!scene.surface) return;
    const RasterTexture& surface = *scene.surface;
    // 64-bit so that x + width cannot overflow when it is clamped.
    int64_t w = surface.width, h = surface.pictureHeight > 0 ? surface.pictureHeight : surface.height;
    // All zeros restore clipping to the whole picture and writing to every stored row.
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        scene.clipX0 = scene.clipY0 = 0;
        scene.clipX1 = static_cast<int>(w);
        scene.clipY1 = static_cast<int>(h);
        scene.writeY0 = surface.firstRow;
        scene.writeY1 = surface.firstRow + surface.height;
        return;
    }
    // Each edge is clamped to the picture and a negative size counts as 0: x = -10, width 50 on a
    // surface 30 wide gives 0..30.
    int64_t x0 = std::clamp<int64_t>(x, 0, w);
    int64_t y0 = std::clamp<int64_t>(y, 0, h);
    int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>(x) + std::max(width, 0), x0, w);
    int64_t y1 = std::clamp<int64_t>(static_cast<int64_t>(y) + std::max(height, 0), y0, h);
    scene.clipX0 = static_cast<int>(x0);
    scene.clipY0 = static_cast<int>(y0);
    scene.clipX1 = static_cast<int>(x1);
    scene.clipY1 = static_cast<int>(y1);
    // The rows of the clip this surface holds (none: an empty range).
    scene.writeY0 = std::max(scene.clipY0, surface.firstRow);
    scene.writeY1 = std::max(scene.writeY0, std::min(scene.clipY1, surface.firstRow + surface.height));
}

void rasterSetTransform(DrawState& draw, float x, float y, float dx, float dy, float rotation, float hscale,
                        float vscale) {
    rasterFlushPending(draw);
    RasterScene& scene = draw.scene;
    // A zero scale means the other one, and both zero mean no scaling.
    if (hscale == 0.0f && vscale == 0.0f) hscale = vscale = 1.0f;
    if (vscale == 0.0f) vscale = hscale;
    if (hscale == 0.0f) hscale = vscale;
    scene.originX = x;
    scene.originY = y;
    scene.moveX = x + dx;
    scene.moveY = y + dy;
    scene.scaleX = hscale;
    scene.scaleY = vscale;
    scene.rotated = rotation != 0.0f;
    scene.cosR = static_cast<float>(orn::cosDouble(rotation));
    scene.sinR = static_cast<float>(orn::sinDouble(rotation));
    // A translation with no move, rotation or scale leaves transformed false, so draws skip
    // rasterTransformPoint.
    scene.transformed = dx != 0.0f || dy != 0.0f || scene.rotated || hscale != 1.0f || vscale != 1.0f;
}

void rasterDrawLine(DrawState& draw, float x1, float y1, float x2, float y2, uint32_t argb) {
    rasterFlushPending(draw);
    const RasterScene& scene = draw.scene;
    RasterTexture* surface = scene.surface;
    if (!surface) return;
    if (scene.transformed) {
        rasterTransformPoint(scene, x1, y1);
        rasterTransformPoint(scene, x2, y2);
    }
    // Checked after the transform, which can itself turn finite input into infinity or NaN.
    if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2)) return;
    uint32_t colour = rasterPremultiply(argb);
    // A premultiplied colour is 0 only when alpha is 0, so nothing would show.
    if (colour == 0) return;
    double ax = x1, ay = y1, bx = x2, by = y2;
    // Swapping axes for steep lines keeps |slope| at most 1, so each major step sets one pixel and
    // no gaps appear.
    bool steep = std::fabs(by - ay) > std::fabs(bx - ax);
    // Walk the major axis: one pixel per pixel centre in [start, end) of that axis, at the
    // row (or column) the line crosses there.
    if (steep) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (bx == ax) return;
    double slope = (by - ay) / (bx - ax);
    int majorLo = steep ? scene.clipY0 : scene.clipX0;
    int majorHi = steep ? scene.clipY1 : scene.clipX1;
    int minorLo = steep ? scene.clipX0 : scene.clipY0;
    int minorHi = steep ? scene.clipX1 : scene.clipY1;
    // Pixel m is drawn when its centre m + 0.5 lies in [ax, bx); ax 2.3 and bx 5.7 give first 2
    // and last 6, pixels 2 to 5. Clamping before the cast keeps the doubles inside int range.
    double first = std::ceil(std::clamp(ax - 0.5, majorLo - 1.0, majorHi + 1.0));
    double last = std::ceil(std::clamp(bx - 0.5, majorLo - 1.0, majorHi + 1.0));
    int from = std::max(majorLo, static_cast<int>(first));
    int to = std::min(majorHi, static_cast<int>(last));
    // Only the rows the surface holds (or the band being drawn) change.
    if (steep) {
        from = std::max(from, scene.writeY0);
        to = std::min(to, scene.writeY1);
    } else {
        minorLo = scene.writeY0;
        minorHi = scene.writeY1;
    }
    uint32_t* pixels = surface->level(0);
    size_t stride = static_cast<size_t>(surface->width);
    // Marked stale before drawing, even when no pixel ends up set.
    if (scene.light) surface->lightStale = true;
    for (int m = from; m < to; ++m) {
        // The minor coordinate is the line's value at the pixel centre, floored to the pixel
        // holding it.
        double minor = std::floor(ay + (m + 0.5 - ax) * slope);
        if (!(minor >= minorLo && minor < minorHi)) continue;
        int n = static_cast<int>(minor);
        // Picture rows are turned into storage offsets through rasterRowAt, which takes the
        // scene's band into account.
        size_t index = steep ? rasterRowAt(scene, m, stride) + n : rasterRowAt(scene, n, stride) + m;
        if (scene.light) {
            blendOverLight(scene.light + 4 * index, colour);
        } else {
            blendOver(pixels[index], colour);
        }
    }
}

bool rasterWritePng(const RasterTexture& surface, const char* path, bool stopOnSignal, int* errorNumber) {
    int error = 0;
    // The plain writer is the text writer with no texts.
    const bool written = rasterWritePngText(surface, path, {}, error, stopOnSignal);
    // errorNumber is optional; a failure always reports a nonzero value, EIO when none was given.
    if (errorNumber) *errorNumber = written ? 0 : (error != 0 ? error : EIO);
    return written;
}
