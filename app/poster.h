// Pictures of any size up to 32768 pixels a side in bounded memory: the newest generation
// painted band by band, each band from its own list of the items that reach it, in item order,
// and streamed into the PNG row by row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/raster/png_text.h"

namespace orn {

constexpr int maxPosterSide = 32768;
// Pictures longer than this on their longer side take the automatic exposure of the same picture
// painted at this size: a band does not know the brightest pixels of the whole picture, and a
// poster must not depend on how it was cut into bands.
constexpr int posterReferenceSide = 2048;

// Where the items land: screen pixel = (world + origin) * zoom, as the render pass paints.
struct PosterView {
    double zoom = 1;          // pixels per world unit
    float originX = 0;        // added to every item's world position
    float originY = 0;
    double partScale = 1;     // the screen's part scale, times every item's own scale
    int32_t count = 0;        // items of the newest generation painted, from the first
    int lightStep = 0;        // half stops over the automatic exposure
};

struct PosterOptions {
    int bandRows = 0;                          // rows a band; 0 picks them from the width
    int referenceSide = posterReferenceSide;   // see posterReferenceSide
};

// Fraction done so far (0..1) of the painting, for a progress line; may be null.
using PosterProgress = void (*)(double done);

// Paints width by height pixels of the view into path with the texts. False with error set
// (writeError the errno when the disk failed, ENOMEM when memory did) on a failed write, a lack
// of memory or a stop by SIGTERM or SIGINT; no file is then left behind.
bool paintPoster(int width, int height, const PosterView& view, const std::string& path, const PngTexts& texts,
                 const PosterOptions& options, PosterProgress progress, int& writeError, std::string& error);

}  // namespace orn
