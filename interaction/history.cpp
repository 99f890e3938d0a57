// The session history of screens. A screen is written down when something is about to replace
// it, or when Left or Right is pressed on it, so that its line says how far it grew and which
// part scale it settled on, as S would write it, and the view is the one it was left with.
#include "interaction/history.h"

#include <algorithm>
#include <cstdio>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "render/render.h"
#include "saved/saved_file.h"

namespace orn {

ScreenHistory history{};

namespace {

HistoryEntry& slot(int32_t i) { return history.entries[(history.first + i) % historyLength]; }

// True once nothing more grows by itself: no generation runs and the newest one reached the
// item target or cannot grow past the item limit.
bool growthFinished() {
    const SPRITE& m = screenModel;
    if (m.generationsDone < m.generationsStarted) return false;
    const int64_t capacity = bufferCapacity(1);
    return capacity >= m.itemTarget || capacity * m.partCount > maxGenerationItems;
}

// Writes the screen on display down at the position, or as a new entry after it (dropping the
// entries forward of it; the oldest goes when all 256 are taken). A screen still regrowing to
// its entry is that entry already.
void recordShown() {
    if (history.shownRecorded) {
        if (!history.regrowing) {
            slot(history.position) = historyEntryOfShown();
        } else {
            // Its light is the person's to change while it regrows, and goes with it.
            HistoryEntry& e = slot(history.position);
            ScreenRecipe recipe{};
            lineToRecipe(e.line, recipe);
            recipe.lightStep = screenModel.lightStep;
            e.line = recipeToLine(recipe);
        }
        return;
    }
    history.count = history.count == 0 ? 0 : history.position + 1;
    if (history.count == historyLength) {
        history.first = (history.first + 1) % historyLength;
        history.count -= 1;
    }
    slot(history.count) = historyEntryOfShown();
    history.position = history.count;
    history.count += 1;
    history.shownRecorded = 1;
}

std::string counted(const char* word, int32_t position, int32_t count) {
    char text[64];
    snprintf(text, sizeof text, "%s %d of %d", word, static_cast<int>(position + 1), static_cast<int>(count));
    return text;
}

// Shows entry i: built from its line as a load builds a saved line, then, when its view was
// kept, regrown under that view with the exact part scale and auto-fit held off until done.
void showEntry(int32_t i) {
    const HistoryEntry& e = slot(i);
    history.position = i;
    history.shownRecorded = 1;
    history.regrowing = 0;
    lineToRecipe(e.line, screenRecipe);
    resetScreenState();
    buildScreen(31, true);
    // Not one of the saved lines (D deletes only a screen loaded from the list).
    savedIndex = savedCount();
    if (!e.viewKept) return;
    SPRITE& m = screenModel;
    m.viewZoom = e.zoom;
    m.panX = e.panX;
    m.panY = e.panY;
    m.partScale = e.partScale;
    m.savedPartScale = e.partScale;
    m.autoFit = 0;
    history.regrowing = 1;
    history.repaintNext = 1;
}

// While a screen regrows under its kept view: once grown, its own auto-fit setting returns
// (the view is where that fit left it). A view moved by hand in between stays the person's.
void regrowthStep() {
    if (history.repaintNext) {
        // This frame's view input wrote the kept view's origin: paint again from the start.
        history.repaintNext = 0;
        drawCursor = 0;
    }
    if (!history.regrowing) return;
    const HistoryEntry& e = slot(history.position);
    const SPRITE& m = screenModel;
    if (m.viewZoom != e.zoom || m.panX != e.panX || m.panY != e.panY || m.partScale != e.partScale ||
        m.autoFit != 0) {
        history.regrowing = 0;
        return;
    }
    if (!growthFinished()) return;
    history.regrowing = 0;
    screenModel.autoFit = e.autoFit;
}

}  // namespace

const HistoryEntry& historyEntry(int32_t i) { return slot(i); }

HistoryEntry historyEntryOfShown() {
    const SPRITE& m = screenModel;
    HistoryEntry e{};
    ScreenRecipe recipe = screenRecipe;
    // As far as the screen grew, or will grow by itself.
    recipe.itemTarget = std::max(bufferCapacity(1), m.itemTarget);
    // A screen that still grows with auto-fit on has neither its part scale nor its view yet:
    // the line keeps the part scale it was built with (0: fitted as then) and it fits anew.
    e.viewKept = growthFinished() || m.autoFit == 0 ? 1 : 0;
    recipe.partScale = static_cast<float>(e.viewKept ? m.partScale : m.savedPartScale);
    recipe.lightStep = m.lightStep;
    e.line = recipeToLine(recipe);
    e.zoom = m.viewZoom;
    e.panX = m.panX;
    e.panY = m.panY;
    e.partScale = m.partScale;
    e.autoFit = m.autoFit;
    return e;
}

void historyKeepShown() {
    if (history.suspended) {
        history.suspended = 0;
        return;
    }
    recordShown();
    history.shownRecorded = 0;
    history.regrowing = 0;
}

void historyGalleryOpens() {
    if (history.suspended) return;
    historyKeepShown();
    history.suspended = 1;
}

void historyShowKept() {
    history.suspended = 0;
    if (history.count == 0) return;
    showEntry(history.position);
}

void historyKeys() {
    regrowthStep();
    const bool left = engine->keyState(KEY_LEFT);
    const bool right = engine->keyState(KEY_RIGHT);
    if (!(left || right) || !keyLockPassed() || galleryFirst >= 0) return;
    // A screen the thumbnails left behind is not written down; the last kept one is then the
    // one just behind the display.
    if (!history.suspended) recordShown();
    const int32_t back = history.shownRecorded ? history.position - 1 : history.position;
    const int32_t forward = history.shownRecorded ? history.position + 1 : history.count;
    if (left) {
        if (history.count == 0 || back < 0) {
            showMessage("Oldest");
        } else {
            history.suspended = 0;
            showEntry(back);
            showMessage(counted("Back", back, history.count));
            playClick();
        }
    } else if (forward >= history.count) {
        showMessage("Newest");
    } else {
        history.suspended = 0;
        showEntry(forward);
        showMessage(counted("Forward", forward, history.count));
        playClick();
    }
    renewKeyLock();
}

}  // namespace orn
