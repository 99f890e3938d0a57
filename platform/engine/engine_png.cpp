// PNG files from the engine's render targets: finds a target's surface and hands it to the
// rasterizer's writers.
#include "platform/engine/png_target.h"

#include <cerrno>

#include "platform/engine/engine_internal.h"
#include "platform/raster/raster.h"

namespace {

// Null when there is no engine, no implementation record or no rasterizer yet; otherwise the
// rasterizer looks the target up in the shared draw state.
RasterTexture* surfaceOf(HGE* engine, HTARGET target) {
    if (!engine || !engine->impl || !engine->impl->draw) return nullptr;
    return rasterSurface(*engine->impl->draw, target);
}

}  // namespace

bool hgeWriteTargetPngText(HGE* engine, HTARGET target, const char* path, const PngTexts& texts,
                           int& errorNumber) {
    RasterTexture* surface = surfaceOf(engine, target);
    if (!surface) {
        // A missing engine, rasterizer or surface is reported as EINVAL, since no write step ran
        // whose errno could be given.
        errorNumber = EINVAL;
        return false;
    }
    // The light is toned before the write, so a light target's PNG holds the picture it is seen
    // as.
    rasterToneLight(*surface);
    return rasterWritePngText(*surface, path, texts, errorNumber);
}

bool pngRowsFixExposure(PngRows* rows, HGE* engine, HTARGET reference) {
    // The surface found, possibly null, goes to the rows helper unchanged.
    return pngRowsFixSurfaceExposure(rows, surfaceOf(engine, reference));
}

bool pngRowsWriteTarget(PngRows* rows, HGE* engine, HTARGET target, int count, int& errorNumber) {
    return pngRowsWriteSurface(rows, surfaceOf(engine, target), count, errorNumber);
}
