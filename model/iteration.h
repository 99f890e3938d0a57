// The iteration step: grows the newest generation by one child per part for every parent,
// within the frame's time budget, and the single-precision geometry that places a child.
#pragma once

#include <cstdint>

#include "model/items.h"

namespace orn {

constexpr int32_t maxGenerationItems = 16777216;
constexpr double frameBudgetMs = 20.0;

// Parents are expanded in runs of about this many children, a round of runs at a time spread
// over the worker threads, and the budget stopwatch is read after each round. A round starts
// at two runs per thread (about a quarter of a millisecond of work) and doubles while the
// budget has room for it, so a frame overruns its budget by about one small round at most and
// the threads' start-up and the merging of the runs stay small beside the work.
constexpr int32_t childrenPerRun = 8192;
// Runs in a round at most.
constexpr int32_t maxRunsPerRound = 256;

// Parents in a run of a screen with `parts` parts (a multiple of eight, for the eight-parent
// kernel), and in a round with the present thread cap: what a frame expands when its budget is
// already spent.
constexpr int32_t parentsPerRun(int parts) { return (childrenPerRun / parts) & ~7; }
int32_t parentsPerRound(int parts);

extern int32_t expandCursor;  // next parent to expand
extern int32_t generationRefused;  // 1 once a generation's memory was refused; each build clears it

// The expansion budget runIteration reads against frameStopwatch, in milliseconds. Always
// frameBudgetMs in the program; benchmarks lift it to expand whole generations at once.
extern double iterationBudgetMs;

void runIteration();

// True when the newest generation is complete and no further one can start: it would pass
// maxGenerationItems, or its memory was refused (a new build clears that).
bool growthStopped();
// True when the screen holds every item it will grow to by itself: the generation that reached
// the item target is complete (growth passes the target by whole generations), or the growth
// stopped short of it.
bool growthComplete();
// The items of the generation the growth ends at: the first at or past the item target, or the
// last one maxGenerationItems allows.
int32_t grownItems();

// The child that part i gives parent p, with the part's sprite.
Item placeChild(const Item& p, int i);

float atan2Raw(float y, float x);
float normaliseAngle(float a);
float angleOfVector(float y, float x);
void rotateAbout(float& x, float& y, float a, float cx, float cy);

}  // namespace orn
