// The render pass: paints the newest generation into the accumulation target a slice per frame,
// copies finished pictures into the gallery page, and composes the screen with the texts.
#include "render/render.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "interaction/variations.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model/view.h"
#include "platform/engine/target_handoff.h"
#include "platform/run_status.h"
#include "platform/trig.h"
#include "platform/workers.h"
#include "primitives/stopwatch.h"
#include "registry/registry.h"
#include "render/item_bins.h"
#include "render/item_quads.h"
#include "render/overlay.h"
#include "saved/saved_file.h"

namespace orn {

HTARGET accumTarget = 0;
hgeSprite* accumSprite = nullptr;
HTARGET galleryTarget = 0;
hgeSprite* gallerySprite = nullptr;
float dragStartX = 0, dragStartY = 0;
int32_t drawCursor = 0;
double paintBudget = paintBudgetMs;

uint32_t toARGB(const FloatColor& c) {
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(c.a * 255.0f));
    const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(c.r * 255.0f));
    const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(c.g * 255.0f));
    const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(c.b * 255.0f));
    return (a << 24) + (r << 16) + (g << 8) + b;
}

void renderLine(HGE* hge, uint32_t colour, float x1, float y1, float x2, float y2, float z) {
    if (!hge) return;
    hge->drawLine(x1, y1, x2, y2, colour, z);
}

int renderCircle(HGE* hge, int segments, uint32_t colour, float centreX, float centreY, float radius, float z) {
    if (!hge) return 0;
    const int n = segments >= 1 ? segments : 8;
    const float twoPi = 6.2831855f;
    const float step = twoPi / static_cast<float>(n);
    // The angle advances in single precision, so for some counts (8 is one) it is still within
    // 2 pi after n steps and one more line is drawn over the first.
    int lines = 0;
    for (float a = 0.0f; a <= twoPi; a = a + step) {
        const float back = a - step;
        const float x1 = centreX + radius * static_cast<float>(cosDouble(static_cast<double>(a)));
        const float y1 = centreY + radius * static_cast<float>(sinDouble(static_cast<double>(a)));
        const float x2 = centreX + radius * static_cast<float>(cosDouble(static_cast<double>(back)));
        const float y2 = centreY + radius * static_cast<float>(sinDouble(static_cast<double>(back)));
        hge->drawLine(x1, y1, x2, y2, colour, z);
        ++lines;
    }
    return lines;
}

void createRenderTargets() {
    const int width = static_cast<int>(screenWidth);
    const int height = static_cast<int>(screenHeight);
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    accumTarget = engine->createTarget(width, height, false);
    // The picture keeps all its light; it reaches the screen, the gallery and exported files
    // through the tone map.
    hgeSetTargetLight(engine, accumTarget, true);
    accumSprite = new hgeSprite(engine->targetTexture(accumTarget), 0, 0, w, h);
    galleryTarget = engine->createTarget(width, height, false);
    gallerySprite = new hgeSprite(engine->targetTexture(galleryTarget), 0, 0, w, h);
}

namespace {

// One item as a tinted sprite: the graphic's shared sprite is recoloured right before it is
// drawn. An item whose graphic does not exist draws nothing.
inline void paintItem(const Item& item, float originX, float originY, float partScale) {
    VOXA_GRAPHICS* graphic = registry->graphicAt(item.sprite);
    if (!graphic) return;
    const PaletteEntry& p = screenModel.palette[item.colour & 255];
    const FloatColor colour{static_cast<float>(p.red) / 255.0f, static_cast<float>(p.green) / 255.0f,
                            static_cast<float>(p.blue) / 255.0f, 1.0f};
    hgeSprite* sprite = graphic->sprite;
    sprite->tint(toARGB(colour), -1);
    sprite->drawTransformed(item.x + originX, item.y + originY, item.angle,
                            static_cast<float>(static_cast<double>(item.scale) * partScale), 0.0f);
}

// What a run of items needs to become quads: the items first..first+count-1 of the newest
// generation, or those at indices[0..count-1]; stopping on SIGTERM or SIGINT when asked.
struct ItemRun {
    int32_t first;
    const int32_t* indices;
    bool stoppable;
    ItemQuadStyle style;
    PaintClock::time_point until = PaintClock::time_point::max();  // no slice begun after it
    PaintProgress* progress = nullptr;                             // stop asked for, quads made

    ItemRun(int32_t first, const int32_t* indices, float originX, float originY, float partScale, bool stoppable)
        : first(first), indices(indices), stoppable(stoppable) {
        style.originX = originX;
        style.originY = originY;
        style.partScale = partScale;
        fillItemColours(style);
    }

    // The newest generation's index of the run's k-th item.
    int32_t index(int32_t k) const { return indices ? indices[k] : first + k; }
};

// Quads of the run's items first..first+n-1 into room, made on the worker threads in blocks of
// fixed size; false, and nothing made, when the run is stoppable and a stop was asked for.
bool makeItemQuads(const void* context, size_t first, size_t n, Quad* room) {
    const ItemRun& run = *static_cast<const ItemRun*>(context);
    if (run.stoppable && hgeStopSignal() != 0) return false;
    // The first slice is always made, so a run that has a time limit still moves on.
    if (first > 0 && run.until != PaintClock::time_point::max() && PaintClock::now() >= run.until) return false;
    if (run.progress && run.progress->stop.load(std::memory_order_relaxed)) return false;
    const Item* items = selectBuffer(1).items;
    const Item* base = run.indices ? items : items + run.first + first;
    const int32_t* at = run.indices ? run.indices + first : nullptr;
    constexpr size_t block = 2048;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, (n + block - 1) / block, 1),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t b = range.begin(); b != range.end(); ++b) {
                              const size_t k = b * block;
                              makeItemQuadsLanes(base + (at ? 0 : k), at ? at + k : nullptr, std::min(block, n - k),
                                                 run.style, room + k);
                          }
                      });
    if (run.progress) run.progress->made.fetch_add(static_cast<int64_t>(n), std::memory_order_release);
    return true;
}

// Items [first, end) queued as quads, made on the worker threads; one by one when the engine
// does not batch.
void queueItems(int32_t first, int32_t end, float originX, float originY, float partScale) {
    if (first >= end) return;
    const auto n = static_cast<size_t>(end - first);
    Quad* room = hgeQueueQuads(engine, n);
    if (!room) {
        for (int32_t i = first; i < end; ++i) paintItem(itemAt(1, i), originX, originY, partScale);
        return;
    }
    const ItemRun run(first, nullptr, originX, originY, partScale, false);
    makeItemQuads(&run, 0, n, room);
}

// An opaque black rectangle: what the screen would show there on its black background.
void blackOut(float x, float y, float width, float height) {
    Quad quad = {};
    const float xs[4] = {x, x + width, x + width, x};
    const float ys[4] = {y, y, y + height, y + height};
    for (int i = 0; i < 4; ++i) quad.v[i] = {xs[i], ys[i], 0.5f, 0xFF000000u, 0.0f, 0.0f};
    quad.texture = 0;
    quad.blend = BLEND_ALPHA;
    engine->drawQuad(&quad);
}

// How many items the window paints between two looks at the clock: as many as the painting
// rate of the last slice fits in a quarter of the budget, or in what is left of it, so a frame
// keeps its pace whatever the items' size. A slice is painted whole before the clock is read
// again: its size bounds how far a frame can overrun. A rate measured on one picture says
// nothing of the next one's items (tiny sprites, then sprites as large as the window), so each
// new generation starts again from a few items and a slice is at most twice the last one.
struct PaintSlices {
    double itemsPerMs = 0;  // painting rate of the last slice, 0 before the first
    int32_t lastItems = 0;  // items of the last slice of this generation, 0 before its first
};
PaintSlices paintSlices;
constexpr double firstItemsPerMs = 100.0;  // a cautious rate until one is measured
constexpr int32_t firstSliceItems = 16;    // a new generation's first slice
constexpr int32_t mostSliceItems = 65536;

int32_t sliceItems(double leftMs, double budgetMs) {
    if (!(leftMs > 0.0)) return 1;
    const double rate = paintSlices.itemsPerMs > 0.0 ? paintSlices.itemsPerMs : firstItemsPerMs;
    const double ramp = paintSlices.lastItems > 0 ? 2.0 * paintSlices.lastItems : firstSliceItems;
    const double items = std::min(rate * std::min(leftMs, budgetMs * 0.25), ramp);
    return static_cast<int32_t>(std::clamp(items, 1.0, static_cast<double>(mostSliceItems)));
}

// The gallery cell's number in its middle, three times the font's size at the picture's scale:
// drawn onto the thumbnail, not into the picture, whose light it would otherwise take part in
// (its exposure).
void drawCellNumber(int32_t cell, float cellX, float cellY, float thumbScale) {
    if (!fontLarge) return;
    fontLarge->setScale(3.0f * thumbScale);
    fontLarge->setColor(textColorHighlight);
    fontLarge->renderFormatted(cellX + static_cast<float>(screenWidth * 0.5) * thumbScale,
                               cellY + static_cast<float>(screenHeight * 0.5) * thumbScale, alignCenter, "%d",
                               galleryFirst + cell + 1);
}

// How far the cell being built has come, 0..1: the share of its item target painted, never
// going back when a new generation starts painting from its first item.
float cellProgress = 0;
int32_t cellProgressOf = -1;  // the cell (and page) cellProgress belongs to, -1 none

// A growing cell's progress mark: a bar along the bottom of the cell, filled as far as the
// screen is grown and painted.
void drawCellProgress(float cellX, float cellY, float cellWidth, float cellHeight) {
    const float progress = cellProgress;
    const float margin = std::max(2.0f, cellWidth * 0.06f);
    const float height = std::max(2.0f, cellHeight * 0.02f);
    const float top = cellY + cellHeight - margin - height;
    const float width = cellWidth - 2 * margin;
    Quad quad = {};
    quad.texture = 0;
    quad.blend = BLEND_ALPHA;
    const auto bar = [&](float x0, float x1, uint32_t colour) {
        const float xs[4] = {x0, x1, x1, x0};
        const float ys[4] = {top, top, top + height, top + height};
        for (int i = 0; i < 4; ++i) quad.v[i] = {xs[i], ys[i], 0.5f, colour, 0.0f, 0.0f};
        engine->drawQuad(&quad);
    };
    bar(cellX + margin, cellX + margin + width, progressTrackColour);
    if (progress > 0) bar(cellX + margin, cellX + margin + width * progress, textColorHighlight);
}

// The run painted: its quads made on the workers a slice at a time, each slice painted in bands
// while the next is made. One by one when the engine cannot take them so (the screen). Returns
// how many of its items were painted: fewer than count when a stop signal or its time limit
// ended it early.
int32_t paintRun(const ItemRun& run, int32_t count) {
    if (count <= 0) return 0;
    QuadMaker maker{&run, makeItemQuads};
    const size_t painted = hgePaintMadeQuads(engine, static_cast<size_t>(count), maker);
    if (painted != 0 || (run.stoppable && hgeStopSignal() != 0)) return static_cast<int32_t>(painted);
    for (int32_t k = 0; k < count; ++k) {
        if (run.stoppable && k % paintStopSlice == 0 && hgeStopSignal() != 0) return k;
        paintItem(itemAt(1, run.index(k)), run.style.originX, run.style.originY, run.style.partScale);
    }
    return count;
}

}  // namespace

int32_t paintItems(int32_t first, int32_t end, float originX, float originY, double partScale,
                   PaintClock::time_point until) {
    ItemRun run(first, nullptr, originX, originY, static_cast<float>(partScale), false);
    run.until = until;
    return paintRun(run, end - first);
}

namespace {

// Runs shorter than this are painted in slices: cutting them by rows gains nothing.
constexpr int32_t leastBandedRun = 65536;
// Bands of a run cut by rows: a few per thread, so that a thread done with its band takes
// another while a crowded one is still painted, and tall enough that few quads reach two.
constexpr int runBandsPerThread = 6;
constexpr int leastRunBandRows = 16;
// A band's rows at least, in pieces of the median height.
constexpr int runBandPieces = 3;
// Items a band makes at a time. Items come in tree order, so a piece lies in few rows: a band
// makes the pieces that reach it, and most reach one band.
constexpr int32_t runPiece = 512;

// The rows a piece of the run reaches, the median of those that reach any.
int medianPieceRows(const std::vector<int32_t>& pieceRows) {
    std::vector<int32_t> heights;
    heights.reserve(pieceRows.size() / 2);
    for (size_t p = 0; 2 * p < pieceRows.size(); ++p) {
        if (pieceRows[2 * p] < pieceRows[2 * p + 1]) heights.push_back(pieceRows[2 * p + 1] - pieceRows[2 * p]);
    }
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// The run painted in bands of rows [rowFrom, rowTo) of about equal load by paint(QuadRun,
// bandStart, bands): 1 when all was painted, 0 when stopped or refused, -1 when the run is not
// worth cutting, for the caller to paint it in slices.
template <typename Paint>
int paintInRowBands(ItemList list, float originX, float originY, double partScale, double zoom, int rowFrom,
                    int rowTo, bool stoppable, PaintProgress* progress, Paint paint) {
    const int threads = workerThreads();
    if (threads < 2 || list.count < leastBandedRun || rowTo - rowFrom < 2 * leastRunBandRows) return -1;
    const ItemRows rows{zoom, originY, partScale};
    const std::vector<int32_t> pieceRows = pieceRowsOf(rows, list, runPiece, rowFrom, rowTo);
    // A band is a few pieces tall, so that most pieces are made once: large items (a poster's)
    // make tall pieces.
    const int leastRows = std::max(leastRunBandRows, runBandPieces * medianPieceRows(pieceRows));
    const std::vector<int> bandStart =
        bandsOfEqualLoad(pieceRows, list, runPiece, rowFrom, rowTo, threads * runBandsPerThread, leastRows);
    if (bandStart.size() < 3) return -1;
    ItemRun run(list.first, list.indices, originX, originY, static_cast<float>(partScale), stoppable);
    run.progress = progress;
    if (progress) {
        // Pieces that reach two bands are made twice.
        int64_t planned = 0;
        for (size_t b = 0; b + 1 < bandStart.size(); ++b) {
            for (size_t p = 0; 2 * p < pieceRows.size(); ++p) {
                if (pieceRows[2 * p] < bandStart[b + 1] && pieceRows[2 * p + 1] > bandStart[b]) {
                    planned += std::min<int64_t>(runPiece, list.count - static_cast<int64_t>(p) * runPiece);
                }
            }
        }
        progress->planned.store(planned);
    }
    const QuadRun quads{static_cast<size_t>(list.count), runPiece, pieceRows.data(), QuadMaker{&run, makeItemQuads}};
    return paint(quads, bandStart.data(), bandStart.size() - 1) ? 1 : 0;
}

}  // namespace

bool paintItemsInBands(const int32_t* indices, int32_t first, int32_t count, float originX, float originY,
                       double partScale, double zoom, int rowFrom, int rowTo) {
    const int done = paintInRowBands(ItemList{indices, first, count}, originX, originY, partScale, zoom, rowFrom, rowTo,
                                     true, nullptr, [](const QuadRun& run, const int* bandStart, size_t bands) {
                                         return hgePaintRunInBands(engine, run, bandStart, bands);
                                     });
    if (done >= 0) return done == 1;
    return indices ? paintItemList(indices, count, originX, originY, partScale)
                   : paintItemsUnlessStopped(first, first + count, originX, originY, partScale);
}

int32_t paintItemListOffThread(HgePainter& painter, float zoom, ItemList list, float originX, float originY,
                               double partScale, PaintProgress& progress, bool stopOnSignal) {
    if (list.count <= 0) return 0;
    // A stop also ends the quads of a slice already made: large sprites make a slice slow.
    painter.draw.stop = &progress.stop;
    struct Unhook {
        HgePainter& painter;
        ~Unhook() { painter.draw.stop = nullptr; }
    } unhook{painter};
    // The rows the surface holds: the whole picture, or a band of it.
    const int rowFrom = painter.surface->firstRow, rowTo = rowFrom + painter.surface->height;
    const int done = paintInRowBands(list, originX, originY, partScale, zoom, rowFrom, rowTo, stopOnSignal, &progress,
                                     [&](const QuadRun& run, const int* bandStart, size_t bands) {
                                         return hgePainterPaintRunInBands(painter, zoom, run, bandStart, bands);
                                     });
    int32_t painted = 0;
    if (done >= 0) {
        painted = done == 1 ? list.count : 0;
    } else {
        ItemRun run(list.first, list.indices, originX, originY, static_cast<float>(partScale), stopOnSignal);
        run.progress = &progress;
        progress.planned.store(list.count);
        QuadMaker maker{&run, makeItemQuads};
        painted = static_cast<int32_t>(hgePainterPaint(painter, zoom, static_cast<size_t>(list.count), maker));
    }
    // Quads the stop left out are missing from the picture, whatever was made.
    return progress.stop.load() ? std::min(painted, list.count - 1) : painted;
}

bool paintItemList(const int32_t* indices, int32_t count, float originX, float originY, double partScale) {
    return paintRun(ItemRun(0, indices, originX, originY, static_cast<float>(partScale), true), count) == count;
}

bool paintItemsUnlessStopped(int32_t first, int32_t end, float originX, float originY, double partScale) {
    return paintRun(ItemRun(first, nullptr, originX, originY, static_cast<float>(partScale), true), end - first) ==
           std::max(end - first, 0);
}

// The next iteration's preview: a red ring at the origin with the generation's first item,
// and for every part a white ring where its child will sit and a line to it.
int paintGuides(const Item& item, bool firstItem, float originX, float originY) {
    int lines = 0;
    if (firstItem) lines += renderCircle(engine, 16, guideRed, originX, originY, 5.0f, 0.0f);
    for (int k = 0; k < screenModel.partCount; ++k) {
        const Item child = placeChild(item, k);
        const float radius = static_cast<float>(static_cast<double>(guideRadiusFactor * child.scale) *
                                                screenModel.partScale);
        lines += renderCircle(engine, 16, guideWhite, child.x + originX, child.y + originY, radius, 0.0f);
        renderLine(engine, guideWhite, item.x + originX, item.y + originY, child.x + originX,
                   child.y + originY, 0.0f);
        if (engine) ++lines;
    }
    return lines;
}

bool renderFunction() {
    float mouseX = 0, mouseY = 0;
    engine->mousePosition(&mouseX, &mouseY);
    const float mx = static_cast<float>(mouseX / displayScale);
    const float my = static_cast<float>(mouseY / displayScale);

    TIX paintStopwatch;
    paintStopwatch.reset();

    const int clipWidth = static_cast<int>(screenWidth);
    const int clipHeight = static_cast<int>(screenHeight);
    const float zoom = static_cast<float>(screenModel.viewZoom);

    // The accumulation scene: world units scaled by the zoom into the accumulated picture.
    accumSprite->assignTexture(engine->targetTexture(accumTarget));
    engine->beginScene(accumTarget);
    engine->setTransform(0, 0, 0, 0, 0, zoom, zoom);
    if (drawCursor <= 0) engine->clear(0);
    const int32_t savedCount = savedScreens ? savedScreens->count() : 0;
    // (Every cell of the variations grid holds a screen.)
    if (galleryFirst >= 0 && !variationsShown() && savedCount <= galleryFirst + galleryLoaded) engine->clear(0);
    engine->setClipping(0, 0, clipWidth, clipHeight);

    const ItemBuffer& newest = selectBuffer(1);
    // Nothing is painted while the right button drags the picture.
    if (!engine->keyState(KEY_RBUTTON)) {
        const float originX = registry->originX;
        const float originY = registry->originY;
        const double partScale = screenModel.partScale;
        // A lifted budget (export, benchmarks) needs no clock reading between slices.
        const bool budgeted = paintBudget != noBudget;
        // Items are painted in slices: queued as quads, painted in bands on the worker threads
        // at the slice's end, then the clock (or the stop flag) is looked at.
        hgeBatchQuads(engine, true);
        TIX sliceStopwatch;
        sliceStopwatch.reset();
        if (drawCursor == 0) paintSlices.lastItems = 0;
        while (newest.count > drawCursor) {
            paintStopwatch.mark(false);
            const int32_t sliceEnd =
                budgeted ? drawCursor + std::min(newest.count - drawCursor,
                                                 sliceItems(paintBudget - paintStopwatch.elapsed(1), paintBudget))
                         : std::min(newest.count, (drawCursor / paintStopSlice + 1) * paintStopSlice);
            const int32_t sliceStart = drawCursor;
            sliceStopwatch.mark(true);
            if (showGuides) {
                for (; drawCursor < sliceEnd; ++drawCursor) {
                    const Item& item = itemAt(1, drawCursor);
                    paintItem(item, originX, originY, static_cast<float>(partScale));
                    paintGuides(item, drawCursor == 0, originX, originY);
                }
            } else {
                queueItems(drawCursor, sliceEnd, originX, originY, static_cast<float>(partScale));
                drawCursor = sliceEnd;
            }
            hgeFlushQuads(engine);
            paintSlices.lastItems = sliceEnd - sliceStart;
            if (budgeted && newest.count > drawCursor) {
                sliceStopwatch.mark(false);
                paintSlices.itemsPerMs = (sliceEnd - sliceStart) / std::max(sliceStopwatch.elapsed(1), 0.001);
                paintStopwatch.mark(false);
                if (paintStopwatch.elapsed(1) > paintBudget) break;
            }
            // Without a budget (a tool painting a whole generation) a SIGTERM or SIGINT ends the
            // call between slices instead of after seconds of painting.
            if (!budgeted && drawCursor % paintStopSlice == 0 && hgeStopSignal() != 0) break;
        }
        hgeBatchQuads(engine, false);
    }
    engine->endScene();
    // The person's light setting: applied where the picture is tone-mapped, nothing repainted.
    hgeSetTargetLightStep(engine, accumTarget, screenModel.lightStep);
    accumSprite->assignTexture(engine->targetTexture(accumTarget));

    // The gallery scene: a finished picture goes at a quarter of its size into its cell.
    if (galleryFirst >= 0 && galleryLoaded < 16) {
        engine->beginScene(galleryTarget);
        const float thumbScale = static_cast<float>(0.25 * displayScale);
        const float cellWidth = static_cast<float>(screenWidth * 0.25 * displayScale);
        const float cellHeight = static_cast<float>(screenHeight * 0.25 * displayScale);
        if (galleryLoaded <= 0) {
            // A new page: every cell that will hold a screen shows its number at once.
            engine->clear(0);
            const bool everyCell = variationsShown();
            for (int32_t k = 0; k < galleryCells; ++k) {
                if (!everyCell && galleryFirst + k >= savedCount) break;
                drawCellNumber(k, cellWidth * static_cast<float>(k % 4), cellHeight * static_cast<float>(k / 4),
                               thumbScale);
            }
        }
        const int32_t cell = galleryLoaded;
        const float cellX = cellWidth * static_cast<float>(cell % 4);
        const float cellY = cellHeight * static_cast<float>(cell / 4);
        if (cell >= 0 && newest.count <= drawCursor) {
            // The cell is blacked out first, so it shows this picture alone: not piled over the
            // earlier generations of the same screen, nor brightened by being drawn again.
            blackOut(cellX, cellY, cellWidth, cellHeight);
            accumSprite->drawTransformed(cellX, cellY, 0.0f, thumbScale, thumbScale);
            drawCellNumber(cell, cellX, cellY, thumbScale);
        }
        // Until its screen is complete the cell shows how far it has come.
        const int32_t progressOf = galleryFirst * galleryCells + cell;
        if (cellProgressOf != progressOf) cellProgress = 0;
        cellProgressOf = cell >= 0 ? progressOf : -1;
        if (cell >= 0 && !screenFinished()) {
            // Measured against the generation the growth ends at, which may pass the target.
            const float target = static_cast<float>(std::max<int32_t>(grownItems(), 1));
            cellProgress = std::max(cellProgress, std::min(1.0f, static_cast<float>(drawCursor) / target));
            drawCellProgress(cellX, cellY, cellWidth, cellHeight);
        }
        engine->endScene();
    }
    gallerySprite->assignTexture(engine->targetTexture(galleryTarget));

    // The screen scene: the gallery page, the picture shifted by a drag, or the picture.
    engine->beginScene(0);
    engine->clear(0);
    engine->setClipping(0, 0, clipWidth, clipHeight);
    if (galleryFirst >= 0) {
        gallerySprite->drawAt(0, 0);
    } else if (dragging) {
        accumSprite->drawAt(static_cast<float>(lastMouseX) - dragStartX, static_cast<float>(lastMouseY) - dragStartY);
    } else {
        accumSprite->drawAt(0, 0);
        dragStartX = mx;
        dragStartY = my;
    }
    renderOverlay();
    engine->endScene();
    return false;
}

}  // namespace orn
