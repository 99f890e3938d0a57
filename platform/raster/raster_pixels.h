// What the quad paths of every kernel set share: fixed-point texel coordinates, tint scales,
// a quad's corners and the size classes that choose its path. Internal to the rasterizer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/raster/raster.h"

namespace raster {

// Texture coordinates are fixed point with 7 fractional bits in bilinear sampling.
constexpr int fracBits = 7;
constexpr float fracOne = 128.0f;

struct Source {
    const uint32_t* texels;  // level in use
    int stride;              // its width
};

// What each alpha of a tint scales its channels by: the colour scale in lanes 0..2 and the
// alpha factor in lane 3, so a tint takes one multiplication and no division.
struct TintScales {
    alignas(16) float lanes[256][4];
    TintScales() {
        for (int alpha = 0; alpha < 256; ++alpha) {
            float a = static_cast<float>(alpha) / 255.0f;
            float scale = 256.0f / 255.0f * a;
            lanes[alpha][0] = lanes[alpha][1] = lanes[alpha][2] = scale;
            lanes[alpha][3] = a * 256.0f;
        }
    }
};
inline const TintScales tintScales;

inline bool finiteBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// floor(log2(x)) for a positive finite float.
inline int floorLog2(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>((bits >> 23) & 255u) - 127;
}

// The mip level whose texels are about one pixel: round(log2(rho)) from rho squared.
inline int levelForRho2(double rho2, int levelCount) {
    if (!(rho2 >= 0.5)) return 0;
    int e = floorLog2(static_cast<float>(std::min(rho2 * 2.0, 1e30)));
    return std::min(e >> 1, levelCount - 1);
}

// A quad's vertices after the scene transform, with its tint.
struct Corners {
    float x[4], y[4], u[4], v[4];
    uint32_t tint[4];
    bool constantTint;
};

// Quads with every edge shorter than this are splatted (squared, in pixels).
constexpr float splatMaxEdge2 = 1.5f * 1.5f;
// Quads narrower than this (area over longest edge) get anti-aliased edges with coverage scaled
// to their exact area, so a tiny sprite keeps its brightness at any sub-pixel position and
// turn; wider ones take each pixel whose centre they cover, which leaves no crack and no overlap
// between quads that share an edge.
constexpr float smoothMaxWidth = 2.5f;
// Quads whose bounding box is at most this wide and high are drawn on a small pixel grid.
constexpr float smallMaxExtent = 9.0f;

}  // namespace raster
