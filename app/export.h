// Painting a saved line's screen to a PNG on the headless backend, shared by the export tools.
#pragma once

#include <string>

#include "app/poster.h"

namespace orn {

struct ExportResult {
    long items = 0;        // items in the painted generation
    double seconds = 0;    // wall time of building, growing and painting
    bool memoryShort = false;  // the growth stopped where a generation's memory was refused
    int writeError = 0;        // errno of a picture that was painted but could not be written
    bool tooCostly = false;    // refused: its sprites would each cover more than the picture
};

// Exit code of --render and --render-saved when a picture was written but with fewer items
// than its recipe asks, because the memory for the next generation was refused.
constexpr int exitSmallerPicture = 3;

// "cannot write PATH: REASON" of a failed write, and its errno kept in result.
std::string writeFailure(const std::string& path, int errorNumber, ExportResult& result);

// Whether the view's sprites can be painted into width by height pixels at a bearable cost (see
// mostSpriteCover); false with the reason in error and result.tooCostly set.
bool affordablePicture(const PosterView& view, int width, int height, ExportResult& result, std::string& error);

// How exportLine cuts its pictures into bands (tests force small bands; the tools leave it).
extern PosterOptions exportPosterOptions;

// Starts the headless engine (once) with a logical screen of width by height, loads the assets.
bool exportBegin(int width, int height, std::string& error);
// Builds the screen from line as a saved line is loaded and grows it to its item target; false
// when it does not stop growing.
bool growLine(const std::string& line, std::string& error);
// Builds the screen from line as a saved line is loaded, grows it to its item target, fits it
// exactly, paints every item through the render pass and writes the picture to path.
bool exportLine(const std::string& line, const std::string& path, ExportResult& result, std::string& error);
void exportEnd();

}  // namespace orn
