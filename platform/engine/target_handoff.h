// Handing a render target's surface out of the engine and back in, so that making, tone mapping
// and writing a large one can run on another thread while the engine goes on drawing frames.
#pragma once

#include <memory>

#include "platform/engine/hge.h"
#include "platform/engine/raster.h"

// The target's surface, light included, now owned by the caller; the handle is freed. Null
// when the target does not exist.
std::unique_ptr<RasterTexture> hgeTakeTarget(HGE* engine, HTARGET target);
// A surface made apart (rasterMakeLightSurface) becomes a target of the engine; 0 for none.
HTARGET hgeAdoptTarget(HGE* engine, std::unique_ptr<RasterTexture> surface);
