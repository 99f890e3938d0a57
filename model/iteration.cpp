// The iteration step: starting a generation (automatically below the item target or on TAB),
// expanding parents within the frame budget, the part-scale fit at a generation's end, and the
// single-precision geometry that places each child.
#include "model/iteration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/expansion.h"
#include "model/screen.h"
#include "platform/trig.h"
#include "platform/workers.h"
#include "render/render.h"

namespace orn {

int32_t expandCursor = 0;
double iterationBudgetMs = frameBudgetMs;
int32_t generationRefused = 0;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 6.283185307179586;
constexpr double inverseTwoPi = 0.15915494309189535;
constexpr double fitThreshold = 0.01;
constexpr int iterationVolume = 50;

// Every value is kept in a float after each step, and the arctangent, sine and cosine are our own
// correctly rounded ones, so that a recipe places its items the same way everywhere (the build
// also forbids fused multiply-adds).
// The quadrant is chosen by table, without branches (children point every way, so branches
// would mispredict). Values that are not numbers fall to the last entry, and adding -0.0 in the
// first quadrant leaves t exactly as it is, signed zero included.
constexpr double quadrantTurns[4] = {-0.0, pi, -pi, twoPi};

inline float atan2Inline(float y, float x) {
    float t = x != 0 ? atanFloat(y / x) : atanFloat(y * 1e38f);
    int right = x >= 0, left = x < 0, up = y >= 0, down = y < 0;
    int quadrant = 3 - 3 * (right & up) - 2 * (left & up) - (left & down);
    return static_cast<float>(t + quadrantTurns[quadrant]);
}

inline void rotateInline(float& x, float& y, float a, float cx, float cy) {
    float dx = cx - x;
    float dy = cy - y;
    float r = std::sqrt(std::fabs(dx * dx + dy * dy));
    float theta = atan2Inline(dy, dx) + a;
    float c, s;
    sinCosFloat(theta, s, c);
    x = cx - r * c;
    y = cy - r * s;
}

inline Item placeInline(const Item& p, const PartStep& part) {
    Item child;
    child.sprite = part.sprite;
    child.angle = p.angle + part.twist;
    child.scale = p.scale * part.scale;
    float x = part.offsetX * child.scale + p.x;
    float y = part.offsetY * child.scale + p.y;
    rotateInline(x, y, child.angle, p.x, p.y);
    child.x = x;
    child.y = y;
    child.colour = (part.colourStep + p.colour) % 256;
    return child;
}

PartStep partStep(int i) {
    const Part& part = screenModel.parts[i];
    return PartStep{part.offsetX, part.offsetY, part.twist, part.scale, part.sprite, 2 * i};
}

// Bounds of the newest buffer kept in registers while a slice expands.
struct Bounds {
    float minScale, maxScale, minX, maxX, minY, maxY;
};

inline void widen(Bounds& b, const Item& c, int32_t count) {
    widenBounds(b.minScale, b.maxScale, c.scale, count);
    widenBounds(b.minX, b.maxX, c.x, count);
    widenBounds(b.minY, b.maxY, c.y, count);
}

void startGeneration() {
    SPRITE& m = screenModel;
    bool tab = engine != nullptr && engine->keyState(KEY_TAB);
    bool automatic = bufferCapacity(1) < m.itemTarget;
    bool manual = tab && keyLockUntil < clock && galleryFirst < 0;
    if (!automatic && !manual) return;
    // After a refusal only TAB asks again: the growth does not retry by itself every frame.
    if (generationRefused != 0 && !manual) return;
    int64_t n = static_cast<int64_t>(bufferCapacity(1)) * m.partCount;
    if (n > maxGenerationItems) return;
    // The parent array is read by nothing once its children are placed: it goes first, so that
    // the new array has to fit only beside the newest one. The new array is had before anything
    // else changes: a generation whose memory cannot be had is refused like one above the
    // limit, and the newest generation, the counters and the cursors stay as they were.
    // Its pages are reused for the new array, which then costs the kernel only what it adds.
    int32_t size = n > 0 ? static_cast<int32_t>(n) : 0;
    Item* items = regrowItemArray(0, size);
    if (items == nullptr && size > 0) {
        generationRefused = 1;
        showMessage("Not enough memory for the next generation");
        return;
    }
    generationRefused = 0;

    m.generationsStarted += 1;
    activeBuffer = (activeBuffer + 1) % 2;
    adoptItemArray(1, items, size);
    expandCursor = 0;
    drawCursor = 0;
    if (engine != nullptr && engine->keyState(KEY_TAB)) {
        m.autoFit = 0;
        keyLockUntil = clock + keyDelay;
        engine->playEffect(iterationEffect, iterationVolume, 0, 1.0f, false);
    }
}

void fitPartScale(const ItemBuffer& newest) {
    SPRITE& m = screenModel;
    if (m.savedPartScale > 0) {
        m.partScale = m.savedPartScale;
        return;
    }
    m.partScale = 1.0;
    if (newest.maxScale < fitThreshold) m.partScale = fitThreshold / newest.maxScale;
    if (newest.minScale > fitThreshold && m.partScale <= 1.0) m.partScale = fitThreshold / newest.minScale;
}

// Runs in a round: two per thread, so that an uneven run does not leave a core idle.
int32_t roundRuns() { return std::min(maxRunsPerRound, 2 * std::max(1, workerThreads())); }

// Bounds of a run of consecutive children folded from an empty buffer, and whether any of them
// held a value that is not a number. Widening a buffer child by child with the run gives what
// mergeRun gives: a bound that every child of a number-only run leaves standing survives the
// run, and otherwise the buffer's bound ends as the run's own (a child that replaces it leaves
// the same state as the run from empty has at that child; one that is not a number replaces
// any bound).
struct RunBounds {
    Bounds b;
    bool nanScale, nanX, nanY;  // a child's scale, x or y was not a number
};

inline void widenRun(RunBounds& r, const Item& c, int32_t count) {
    widen(r.b, c, count);
    r.nanScale = r.nanScale || c.scale != c.scale;
    r.nanX = r.nanX || c.x != c.x;
    r.nanY = r.nanY || c.y != c.y;
}

inline void mergeBound(float& low, float& high, float runLow, float runHigh, bool runNaN, int32_t count) {
    const bool stands = count != 0 && !runNaN;
    low = (stands && runLow >= low) ? low : runLow;
    high = (stands && runHigh <= high) ? high : runHigh;
}

// Widens bounds of a buffer that held `count` children by a run that follows them.
inline void mergeRun(Bounds& b, const RunBounds& r, int32_t count) {
    mergeBound(b.minScale, b.maxScale, r.b.minScale, r.b.maxScale, r.nanScale, count);
    mergeBound(b.minX, b.maxX, r.b.minX, r.b.maxX, r.nanX, count);
    mergeBound(b.minY, b.maxY, r.b.minY, r.b.maxY, r.nanY, count);
}

// Places every child of parents [first, end) from to[0] on (they all fit) and folds their
// bounds into r from empty. Parts is a template argument so that the children of one parent
// are placed by straight-line code.
template <int Parts>
void expandRun(const Item* from, int32_t first, int32_t end, Item* to, const PartStep* steps, RunBounds& r) {
    r = RunBounds{};
    int32_t count = 0;
    int32_t p = first;
    for (; p + 8 <= end; p += 8) {
        // Eight parents at once, with the same bits. The bounds widen by the batch's extremes,
        // or child by child when the kernel left children to place one at a time (rare, placed
        // here into their own slots) or a child holds a zero or not a number (where the order
        // of equal values shows).
        ChildBounds batch;
        uint64_t redo = placeEightParents(from + p, steps, Parts, to + count, batch);
        if (redo == 0 && batch.plain && count != 0) {
            widenBounds(r.b.minScale, r.b.maxScale, batch.minScale, count);
            widenBounds(r.b.minScale, r.b.maxScale, batch.maxScale, count);
            widenBounds(r.b.minX, r.b.maxX, batch.minX, count);
            widenBounds(r.b.minX, r.b.maxX, batch.maxX, count);
            widenBounds(r.b.minY, r.b.maxY, batch.minY, count);
            widenBounds(r.b.minY, r.b.maxY, batch.maxY, count);
            count += 8 * Parts;
            continue;
        }
        while (redo != 0) {
            const int k = __builtin_ctzll(redo);
            redo &= redo - 1;
            to[count + k] = placeInline(from[p + k / Parts], steps[k % Parts]);
        }
        for (int k = 0; k < 8 * Parts; ++k) {
            widenRun(r, to[count], count);
            ++count;
        }
    }
    for (; p < end; ++p) {
        const Item parent = from[p];
        for (int i = 0; i < Parts; ++i) {
            to[count] = placeInline(parent, steps[i]);
            widenRun(r, to[count], count);
            ++count;
        }
    }
}

// Expands parents from `cursor` until the generation is complete or a reading of the budget
// stopwatch passes the budget. Parents go in rounds of runs of fixed length, the runs of a
// round spread over the workers; every child lands in the slot the parent's index gives it and
// the runs' bounds are merged in order, so the items and bounds are the same bit for bit
// whatever the thread count and wherever a frame's slice ends.
template <int Parts>
int32_t expandParents(const Item* from, int32_t parents, int32_t cursor, Item* to, int32_t capacity,
                      int32_t& count, Bounds& b, const PartStep* steps) {
    constexpr int32_t perRun = parentsPerRun(Parts);
    const int32_t firstRound = roundRuns();
    int32_t runsPerRound = firstRound;
    double roundStartMs = -1;  // budget stopwatch when the round began, -1 before a reading
    // Parents whose children all fit; beyond them only a restarted generation goes on.
    const int32_t room = (capacity - count) / Parts;
    const int32_t fitting = cursor + std::min(room, parents - cursor);
    RunBounds runs[maxRunsPerRound];
    while (cursor < fitting) {
        const int32_t roundParents = std::min(fitting - cursor, runsPerRound * perRun);
        const int32_t runCount = (roundParents + perRun - 1) / perRun;
        const int32_t base = cursor;
        Item* const slots = to + count;
        const auto expandOne = [&](int32_t k) {
            const int32_t first = base + k * perRun;
            const int32_t end = std::min(first + perRun, base + roundParents);
            expandRun<Parts>(from, first, end, slots + static_cast<ptrdiff_t>(first - base) * Parts, steps, runs[k]);
        };
        if (runCount == 1 || workerThreads() == 1) {
            // One thread: the runs in order on this one, without the scheduler.
            for (int32_t k = 0; k < runCount; ++k) expandOne(k);
        } else {
            tbb::parallel_for(
                tbb::blocked_range<int32_t>(0, runCount, 1),
                [&](const tbb::blocked_range<int32_t>& range) {
                    for (int32_t k = range.begin(); k < range.end(); ++k) expandOne(k);
                },
                tbb::simple_partitioner());
        }
        for (int32_t k = 0; k < runCount; ++k) {
            mergeRun(b, runs[k], count);
            count += std::min(perRun, roundParents - k * perRun) * Parts;
        }
        cursor += roundParents;
        if (cursor >= parents) return cursor;
        frameStopwatch.mark(false);
        const double elapsedMs = frameStopwatch.elapsed(1);
        if (elapsedMs > iterationBudgetMs) return cursor;
        // Rounds double while the budget leaves room for the next one twice over and it stays
        // under an eighth of the budget, so that a lifted budget (tools, benchmarks) joins the
        // threads rarely; they fall back to the first size when not, so that a frame overruns
        // by about one small round at most.
        const double roundMs = roundStartMs < 0 ? 0 : elapsedMs - roundStartMs;
        const bool room = roundStartMs >= 0 && elapsedMs + 4 * roundMs < iterationBudgetMs &&
                          16 * roundMs < iterationBudgetMs;
        runsPerRound = room ? std::min(maxRunsPerRound, 2 * runsPerRound) : firstRound;
        roundStartMs = elapsedMs;
    }
    // A generation restarted in the middle runs on to its end; its children no longer fit and
    // are dropped.
    int32_t childrenSinceReading = 0;
    while (cursor < parents) {
        const Item p = from[cursor];
        for (int i = 0; i < Parts && count < capacity; ++i) {
            Item c = placeInline(p, steps[i]);
            to[count] = c;
            widen(b, c, count);
            ++count;
        }
        cursor += 1;
        if (cursor >= parents) break;
        childrenSinceReading += Parts;
        if (childrenSinceReading < childrenPerRun) continue;
        childrenSinceReading = 0;
        frameStopwatch.mark(false);
        if (frameStopwatch.elapsed(1) > iterationBudgetMs) break;
    }
    return cursor;
}

void expandGeneration() {
    SPRITE& m = screenModel;
    const ItemBuffer& parent = selectBuffer(0);
    ItemBuffer& newest = selectBuffer(1);
    const int32_t parents = parent.capacity;
    PartStep steps[5];
    for (int i = 0; i < m.partCount && i < 5; ++i) steps[i] = partStep(i);

    int32_t count = newest.count;
    Bounds b{newest.minScale, newest.maxScale, newest.minX, newest.maxX, newest.minY, newest.maxY};
    int32_t cursor = expandCursor;
    const Item* from = parent.items;
    Item* to = newest.items;
    const int32_t room = newest.capacity;
    switch (m.partCount) {
        case 2: cursor = expandParents<2>(from, parents, cursor, to, room, count, b, steps); break;
        case 3: cursor = expandParents<3>(from, parents, cursor, to, room, count, b, steps); break;
        case 4: cursor = expandParents<4>(from, parents, cursor, to, room, count, b, steps); break;
        case 5: cursor = expandParents<5>(from, parents, cursor, to, room, count, b, steps); break;
        // Without parts (never built so) the generation has no children.
        default: cursor = parents; break;
    }

    expandCursor = cursor;
    newest.count = count;
    newest.minScale = b.minScale;
    newest.maxScale = b.maxScale;
    newest.minX = b.minX;
    newest.maxX = b.maxX;
    newest.minY = b.minY;
    newest.maxY = b.maxY;
    if (cursor >= parents) {
        if (m.autoFit != 0) fitPartScale(newest);
        m.generationsDone += 1;
    }
}

}  // namespace

float atan2Raw(float y, float x) { return atan2Inline(y, x); }

float normaliseAngle(float a) {
    float t = static_cast<float>(a * inverseTwoPi);
    float f = t - std::trunc(t);
    if (f < 0) f += 1;
    return static_cast<float>(f * twoPi);
}

float angleOfVector(float y, float x) { return normaliseAngle(atan2Inline(y, x)); }

void rotateAbout(float& x, float& y, float a, float cx, float cy) { rotateInline(x, y, a, cx, cy); }

Item placeChild(const Item& p, int i) { return placeInline(p, partStep(i)); }

int32_t parentsPerRound(int parts) {
    return parts >= 2 && parts <= 5 ? roundRuns() * parentsPerRun(parts) : 0;
}

bool growthStopped() {
    const SPRITE& m = screenModel;
    if (m.generationsDone < m.generationsStarted) return false;
    return generationRefused != 0 || static_cast<int64_t>(bufferCapacity(1)) * m.partCount > maxGenerationItems;
}

bool growthComplete() {
    const SPRITE& m = screenModel;
    if (m.generationsDone < m.generationsStarted) return false;
    return bufferCapacity(1) >= m.itemTarget || growthStopped();
}

int32_t grownItems() {
    const SPRITE& m = screenModel;
    int64_t size = m.partCount;
    while (m.partCount > 1 && size < m.itemTarget && size * m.partCount <= maxGenerationItems) size *= m.partCount;
    return static_cast<int32_t>(size);
}

void runIteration() {
    SPRITE& m = screenModel;
    if (m.generationsDone >= m.generationsStarted) startGeneration();
    if (m.generationsDone < m.generationsStarted) expandGeneration();
}

}  // namespace orn
