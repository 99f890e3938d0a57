// Handing a render target's surface out of the engine, so that tone mapping and writing it can
// run on another thread while the engine goes on drawing frames with its own targets.
#pragma once

#include <memory>

#include "platform/engine/hge.h"
#include "platform/engine/raster.h"

// The target's surface, light included, now owned by the caller; the handle is freed. Null
// when the target does not exist.
std::unique_ptr<RasterTexture> hgeTakeTarget(HGE* engine, HTARGET target);
