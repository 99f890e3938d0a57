// Exporting the picture on display: the newest generation painted at any size with the view it
// is seen with, and written as a PNG carrying its recipe line and view in text chunks, so that
// the picture can be made again from the file alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/hge.h"
#include "platform/raster/png_text.h"

namespace orn {

// The view a picture is seen with, in window pixels.
struct PictureView {
    double zoom;            // window pixels per world unit
    double panX, panY;      // world units
    double partScale;       // factor on item scales
    int32_t generation;     // items of the newest generation in the picture
    int32_t windowWidth;    // window the view belongs to, in pixels
    int32_t windowHeight;
    int32_t lightStep;      // the light it is seen in (0 automatic)
};

// Keywords of the text chunks an exported picture carries.
extern const char* const pictureRecipeKey;
extern const char* const pictureViewKey;

// The view on display now.
PictureView currentPictureView();
// The line S would write for the screen on display.
std::string currentRecipeLine();

// Paints the first view.generation items of the newest generation into target, width by height
// pixels, cleared to black, guides off. The view is scaled from its window to the target by the
// smaller of the two side ratios and stays centred: twice the window's size gives twice the
// zoom, not stretched pixels. False when a SIGTERM or SIGINT ended the painting early.
bool paintPicture(HTARGET target, int width, int height, const PictureView& view);

// Painting a picture a slice at a time, each slice within a time budget, so frames go on in
// between. The slices paint every item once and in order: the pixels equal paintPicture's.
struct PicturePainting {
    HTARGET target;          // light target of width by height pixels
    int width, height;
    float originX, originY;  // the view's origin and zoom scaled to the target
    float zoom;
    double partScale;
    int32_t count;           // items the picture shows
    int32_t next;            // items painted so far
    int32_t chunk;           // items painted between two looks at the clock
};
// Clears the target and prepares painting view's items into it.
void beginPicture(PicturePainting& painting, HTARGET target, int width, int height, const PictureView& view);
// Paints from painting.next on until all are painted or budgetMs has passed; true when done.
bool paintPictureSlice(PicturePainting& painting, double budgetMs);

// paintPicture in the light of the picture's window: when the target's size is not the
// window's, the exposure is the one the picture painted at the window's size gets, so every
// size looks as the window did. False when a SIGTERM or SIGINT ended the painting early.
bool paintPictureInWindowLight(HTARGET target, int width, int height, const PictureView& view);

// The text chunks of an exported picture, and the line and view read back from them; false
// with a reason when the chunks are missing or do not read as numbers. The view text names the
// light only when it is not automatic; a picture whose view text does not name it (pictures
// from before the light could be set) is seen in the light its line carries.
PngTexts pictureTexts(const std::string& line, const PictureView& view);
bool pictureFromTexts(const PngTexts& texts, std::string& line, PictureView& view, std::string& error);

// The folder exports go to: the user's pictures folder (xdg-user-dir PICTURES, else
// $HOME/Pictures) with "Ornalis 2" in it, created when missing (the folders made, deepest first,
// in created when given). False with a short reason, and nothing made.
bool pictureFolder(std::string& folder, std::string& reason, std::vector<std::string>* created = nullptr);
// Removes the temporaries that exports killed midway left in that folder (named
// ".ornalis2-export-", the id of a process that no longer runs, "-" and six characters); the
// number removed. Creates nothing.
int removeStaleExportTemporaries();

// The E command's work: the picture on display at twice the window's size, written through a
// temporary file to a new ornalis2-YYYYMMDD-HHMMSS.png (-2, -3 ... when taken) in the folder.
// Gives the file's name, or false with a short reason and no file left behind.
bool exportPicture(std::string& fileName, std::string& reason);

// The same export while frames go on: startExport prepares it (the folder, the temporary file,
// the target, the recipe and view as they are now), each frame's exportStep paints a slice
// within its budget, and once all is painted the tone map and the PNG are made on a worker
// thread while frames go on; false with a reason and nothing left behind when it cannot start.
bool startExport(std::string& reason);
enum class ExportState { Idle, Busy, Done, Failed };
// One frame's share of the export under way: Busy with percent (0..99) filled in, Done with the
// file's name, Failed with a short reason; Idle when no export is under way.
ExportState exportStep(double budgetMs, int& percent, std::string& fileName, std::string& reason);
bool exportUnderWay();
// Gives up the export under way, whatever its phase: nothing of it is left behind. False when
// none was under way.
bool cancelExport();
// Quitting: a picture still being painted is given up (its temporary removed); one being
// written is waited for and named, unless a SIGTERM or SIGINT stopped its writing.
void finishExportOnQuit();

}  // namespace orn
