// Fuzzes the PNG texture loader: any bytes give a texture of a valid size with its mip chain,
// or none; the texture is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DrawState* draw = [] {
        auto* state = new DrawState();
        rasterInit(*state);
        return state;
    }();
    // The last byte picks whether mipmaps are built, so both paths are reached.
    const bool mipmaps = size > 0 && (data[size - 1] & 1) != 0;
    const HTEXTURE texture = rasterTextureFromPng(*draw, data, size, mipmaps);
    if (texture != 0) {
        RasterTexture* t = rasterTexture(*draw, texture);
        if (t == nullptr || t->width <= 0 || t->height <= 0 || t->width > rasterMaxSide || t->height > rasterMaxSide)
            abort();
        // A mip chain ends at one texel; every texel of its last level is read, so a chain
        // shorter than its layout shows up under the address sanitizer.
        const int last = t->levelCount - 1;
        const RasterLevel& level = t->levels[last];
        if (mipmaps ? level.width != 1 || level.height != 1 : last != 0) abort();
        uint32_t sum = 0;
        const uint32_t* texels = t->level(last);
        for (int i = 0; i < level.width * level.height; ++i) sum += texels[i];
        static volatile uint32_t sink;
        sink = sum;
        rasterFreeTexture(*draw, texture);
    }
    return 0;
}
