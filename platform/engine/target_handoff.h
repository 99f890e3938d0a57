// Handing a render target's surface out of the engine and back in, so that making, painting,
// tone mapping and writing a large one can run on other threads while the engine goes on
// drawing frames.
#pragma once

#include <memory>

#include "platform/engine/hge.h"
#include "platform/raster/raster.h"

// The target's surface, light included, now owned by the caller; the handle is freed. Null
// when the target does not exist.
std::unique_ptr<RasterTexture> hgeTakeTarget(HGE* engine, HTARGET target);
// A surface made apart (rasterMakeLightSurface) becomes a target of the engine; 0 for none.
HTARGET hgeAdoptTarget(HGE* engine, std::unique_ptr<RasterTexture> surface);

// The tone a light target is shown with now (its light step included), into tone; false when
// the target is not a light target.
bool hgeTargetTone(HGE* engine, HTARGET target, ToneExposure& tone);

// Paints made quads into a surface of its own, on any thread, apart from the engine: it samples
// the engine's textures (not its targets) by their handles, so those must stay while it paints.
struct HgePainter {
    DrawState draw;                          // the painter's own scene and batches
    std::unique_ptr<RasterTexture> surface;  // what it paints into
};
// A painter for a light surface (rasterMakeLightSurface) seen at light step lightStep; null
// without a surface or an engine.
std::unique_ptr<HgePainter> hgeMakePainter(HGE* engine, std::unique_ptr<RasterTexture> surface, int lightStep);
// Gives a painter another surface (seen at light step lightStep) and returns the one it had: a
// painter is worth keeping, its batches are large.
std::unique_ptr<RasterTexture> hgePainterUseSurface(HgePainter& painter, std::unique_ptr<RasterTexture> surface,
                                                    int lightStep);
// Paints count made quads into the whole surface, scaled by zoom about the top left corner, as
// hgePaintMadeQuads does in a scene with setTransform(0, 0, 0, 0, 0, zoom, zoom): how many
// were painted (fewer when maker stopped).
size_t hgePainterPaint(HgePainter& painter, float zoom, size_t count, QuadMaker maker);
// The same for a run painted in bands of rows (see hgePaintRunInBands): false when a band
// stopped early.
bool hgePainterPaintRunInBands(HgePainter& painter, float zoom, const QuadRun& run, const int* bandStart,
                               size_t bands);
