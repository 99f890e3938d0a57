// The render pass: paints the newest generation into the accumulation target within a time
// budget, builds the gallery page, and composes the screen with the overlay texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#include "platform/engine/hge.h"
#include "primitives/sprite.h"
#include "render/item_bins.h"

struct HgePainter;

namespace orn {

extern HTARGET accumTarget;
extern hgeSprite* accumSprite;
extern HTARGET galleryTarget;
extern hgeSprite* gallerySprite;
extern float dragStartX, dragStartY;  // mouse of the last frame without a drag
extern int32_t drawCursor;            // items of the newest generation already painted

constexpr double paintBudgetMs = 30.0;
// Painting time allowed per render call: paintBudgetMs in the program; the export tools and
// the benchmarks lift it to noBudget to paint a whole generation in one call.
extern double paintBudget;
constexpr double noBudget = std::numeric_limits<double>::infinity();
constexpr uint32_t guideRed = 0x80FF0000;
constexpr uint32_t guideWhite = 0x80FFFFFF;
constexpr float guideRadiusFactor = 78.5f;
constexpr uint32_t textColorHighlight = 0xFFFFC000;
constexpr uint32_t progressTrackColour = 0xFF404040;  // the unfilled part of a progress bar

struct FloatColor {
    float r, g, b, a;
};
uint32_t toARGB(const FloatColor& c);

void renderLine(HGE* engine, uint32_t colour, float x1, float y1, float x2, float y2, float z);
// Returns the number of lines drawn (0 without an engine).
int renderCircle(HGE* engine, int segments, uint32_t colour, float centreX, float centreY, float radius,
                 float z);

// Items first..end-1 of the newest generation, each as the render pass paints it, into the open
// scene at the given origin; for painting a generation elsewhere than the accumulation target.
// No slice of the engine's (65,536 quads) is begun after `until`, but the first: returns how
// many items were painted, from first on.
using PaintClock = std::chrono::steady_clock;
int32_t paintItems(int32_t first, int32_t end, float originX, float originY, double partScale,
                   PaintClock::time_point until = PaintClock::time_point::max());
// Items painted between two looks at the stop flag when painting has no budget.
constexpr int32_t paintStopSlice = 65536;
// The items of the newest generation at indices[0..count-1], in that order, as paintItems
// paints them (a poster's band paints the items that reach it), ending early (false) once
// SIGTERM or SIGINT asked the process to stop.
bool paintItemList(const int32_t* indices, int32_t count, float originX, float originY, double partScale);
// paintItems, looking at the stop flag every paintStopSlice items or so, ending early (false)
// once SIGTERM or SIGINT asked the process to stop.
bool paintItemsUnlessStopped(int32_t first, int32_t end, float originX, float originY, double partScale);

// The items of the newest generation at indices[0..count-1], or first..first+count-1 without a
// list, painted into the open scene as paintItemList or paintItemsUnlessStopped paint them, the
// scene scaled by zoom and changing rows [rowFrom, rowTo) of its picture. A long run on two
// threads or more is cut into bands of rows of about equal load, each band's items listed once,
// and the bands are painted at once on the workers, each its items in order and only its own
// rows: the same bytes. False when SIGTERM or SIGINT ended it early.
bool paintItemsInBands(const int32_t* indices, int32_t first, int32_t count, float originX, float originY,
                       double partScale, double zoom, int rowFrom, int rowTo);

// How painting off the frame's thread goes, read and set from other threads.
struct PaintProgress {
    std::atomic<bool> stop{false};    // set to end the painting between two slices
    std::atomic<int64_t> made{0};     // quads made so far
    std::atomic<int64_t> planned{0};  // quads it makes in all, once painting has begun
};

// A run of the newest generation's items (first..first+count-1, or a list of them, as a poster
// band's) into a painter's surface (see target_handoff.h), as paintItems paints them into a
// scene scaled by zoom: on any thread, the engine untouched, into the rows the surface holds,
// in bands of rows at once on the workers as paintItemsInBands does. Returns how many items
// were painted (fewer once progress.stop was set, or with stopOnSignal on SIGTERM or SIGINT).
// The items, their palette and the sprites must not change meanwhile.
int32_t paintItemListOffThread(HgePainter& painter, float zoom, ItemList list, float originX, float originY,
                               double partScale, PaintProgress& progress, bool stopOnSignal);

// The next iteration's guides for one item (firstItem adds the ring at the world origin);
// returns the number of lines drawn.
struct Item;
int paintGuides(const Item& item, bool firstItem, float originX, float originY);

// Creates the two targets and their sprites (start-up steps 15 and 16).
void createRenderTargets();
bool renderFunction();

}  // namespace orn
