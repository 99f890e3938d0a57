// PNG files written a band of rows at a time: a picture taller than any target the memory holds
// is painted band by band, each band tone-mapped with one exposure for the whole picture and
// compressed while the next band is painted.
#pragma once

#include "platform/raster/png_text.h"

struct PngRows;

// Opens path (replaced from the first byte; write a temporary where that matters) for an opaque
// RGB picture of width by height with the texts as tEXt chunks before the image data. Null with
// errorNumber set (an errno value) when the file cannot be opened or the size is bad. With
// stopOnSignal (the tools) SIGTERM or SIGINT ends the writing between two rows with EINTR.
PngRows* pngRowsOpen(const char* path, int width, int height, const PngTexts& texts, bool stopOnSignal,
                     int& errorNumber);

struct RasterTexture;

// Fixes the exposure of every band from now on: the one the tone map gives the whole picture of
// a light surface (its own brightest pixels and its light step), for instance the same picture
// painted smaller. Without it each band is exposed by its own light, which is the picture's own
// exposure only when one band is the whole picture. False when the surface has no light.
bool pngRowsFixSurfaceExposure(PngRows* rows, const RasterTexture* reference);

// The next `count` rows of the picture from the top `count` rows of a surface (a light one
// through the tone map, another one composed on black). The rows are copied before this
// returns, so the surface may be drawn again at once; their compression runs on a worker while
// the caller paints. False with errorNumber once any write failed (the file is then removed).
bool pngRowsWriteSurface(PngRows* rows, const RasterTexture* surface, int count, int& errorNumber);

// Finishes the file after the last row and closes it; false with errorNumber (and no file left)
// when any step failed or rows are missing. Frees rows either way.
bool pngRowsFinish(PngRows* rows, int& errorNumber);

// Drops an unfinished file: closes it, removes it, frees rows.
void pngRowsAbandon(PngRows* rows);
