// PNG files from the engine's render targets: the rasterizer's PNG writers (png_text.h,
// png_rows.h) given a target handle of an initiated engine in place of a surface.
#pragma once

#include "platform/engine/hge.h"
#include "platform/raster/png_rows.h"
#include "platform/raster/png_text.h"

// Writes a render target (0: the screen surface) as an opaque RGB PNG with the texts, as
// rasterWritePngText does; EINVAL in errorNumber when the target does not exist.
bool hgeWriteTargetPngText(HGE* engine, HTARGET target, const char* path, const PngTexts& texts,
                           int& errorNumber);

// pngRowsFixSurfaceExposure for a light target: false when the target is no light target.
bool pngRowsFixExposure(PngRows* rows, HGE* engine, HTARGET reference);

// pngRowsWriteSurface for the top `count` rows of a target's surface.
bool pngRowsWriteTarget(PngRows* rows, HGE* engine, HTARGET target, int count, int& errorNumber);
