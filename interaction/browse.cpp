// Saved-screen browsing with Up and Down, delete with D, and the gallery: paging with PgUp and
// PgDn, its thumbnails loaded one screen at a time, and the pick with the left button.
#include "interaction/browse.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/config.h"
#include "interaction/frame.h"
#include "interaction/history.h"
#include "interaction/variations.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "platform/events.h"
#include "render/render.h"
#include "saved/saved_file.h"

namespace orn {

int32_t savedIndex = 0;
int32_t galleryFirst = -1;
int32_t galleryLoaded = 0;

namespace {

std::string numbered(const char* format, int64_t number) {
    char text[64];
    snprintf(text, sizeof text, format, static_cast<int>(number));
    return text;
}

// The cell of a window-pixel coordinate along one side of the page, truncated toward zero.
// Positions far outside the window are clamped first so the conversion stays defined.
int64_t cellOf(float position, double side) {
    double cell = std::trunc(static_cast<double>(position) / (side * 0.25 * displayScale));
    if (!(cell > -1e6)) cell = -1e6;
    if (cell > 1e6) cell = 1e6;
    return static_cast<int64_t>(cell);
}

}  // namespace

int32_t savedCount() { return savedScreens ? savedScreens->count() : 0; }

void reportSaveEvent(bool written, const char* change, const std::string* line) {
    if (!platform::eventsEnabled()) return;
    platform::emitEvent("save", "\"file\":" + platform::jsonString(saveFilePath()) +
                                    ",\"lines\":" + std::to_string(savedCount()) +
                                    ",\"ok\":" + (written ? "true" : "false") + ",\"" + change +
                                    "\":" + (line ? platform::jsonString(*line) : std::string("null")));
}

void followSaveFile() {
    const bool loaded = savedIndex >= 0 && savedIndex < savedCount();
    const std::string text = loaded ? savedScreens->text(savedIndex) : std::string();
    if (!refreshSavedScreens()) return;
    const int32_t at = loaded ? findSavedLine(text, savedIndex) : -1;
    savedIndex = at >= 0 ? at : savedCount();
}

void loadSavedScreen(int32_t i) {
    if (i < 0 || i >= savedCount()) return;
    lineToRecipe(savedScreens->text(i), screenRecipe);
    resetScreenState();
    buildScreen(31, true);
}

void galleryPaging() {
    const bool pageUp = engine->keyState(KEY_PGUP);
    const bool pageDown = engine->keyState(KEY_PGDN);
    // On the variations grid the page keys turn its pages.
    if (!(pageUp || pageDown) || !keyLockPassed() || variationsShown()) return;
    followSaveFile();
    const int32_t n = savedCount();
    showGuides = 0;
    historyGalleryOpens();
    if (pageUp) {
        // From the closed gallery PgUp opens on the last sixteen screens.
        galleryFirst = galleryFirst < 0 ? n - galleryCells : galleryFirst - galleryCells;
        if (galleryFirst < 0) galleryFirst = 0;
    }
    if (pageDown) {
        // The page turns only when a screen lies beyond it.
        if (galleryFirst < 0) {
            galleryFirst = 0;
        } else if (n > galleryFirst + galleryCells) {
            galleryFirst += galleryCells;
        }
        if (n <= galleryFirst) galleryFirst = n - galleryCells;
        if (galleryFirst < 0) galleryFirst = 0;
    }
    // The page is built again from its first cell, even when it did not move.
    galleryLoaded = -1;
    playClick();
    renewKeyLock();
}

void thumbnailLoading() {
    // The next cell starts once the current screen is finished and its thumbnail drawn.
    if (galleryFirst < 0 || galleryLoaded >= galleryCells || !screenFinished()) return;
    galleryLoaded += 1;
    if (variationsShown()) {
        loadVariationCell(galleryLoaded);
        if (galleryLoaded < 3) renewKeyLock();
        if (galleryLoaded == galleryCells && platform::eventsEnabled()) platform::emitEvent("variationsComplete", "");
        return;
    }
    const int64_t i = static_cast<int64_t>(galleryFirst) + galleryLoaded;
    if (galleryLoaded < galleryCells && i >= 0 && i < savedCount()) {
        loadSavedScreen(static_cast<int32_t>(i));
        // The first loads keep the keys blocked a while after the page opened.
        if (galleryLoaded < 3) renewKeyLock();
    }
}

bool screenFinished() { return growthComplete() && drawCursor >= selectBuffer(1).count; }

void galleryPick() {
    if (galleryFirst < 0 || !engine->keyState(KEY_LBUTTON) || variationsShown()) return;
    float x = 0, y = 0;
    engine->mousePosition(&x, &y);
    const int64_t column = cellOf(x, screenWidth);
    const int64_t row = cellOf(y, screenHeight);
    const int64_t i = galleryFirst + column + 4 * row;
    if (i < 0 || i >= savedCount()) return;
    galleryFirst = -1;
    historyKeepShown();
    loadSavedScreen(static_cast<int32_t>(i));
    savedIndex = static_cast<int32_t>(i);
    showMessage(numbered("Loaded screen %d", i + 1));
    playClick();
}

void deleteSavedScreen() {
    if (!engine->keyState(KEY_D) || !keyLockPassed() || galleryFirst >= 0) return;
    // Only a loaded saved screen can be deleted; after a fresh screen, a save or a delete the
    // index is one past the last line, and D says nothing, whatever state the file is in.
    if (savedIndex >= 0 && savedIndex < savedCount()) {
        // The line is found in the file by its text: another running copy may have moved it.
        const int32_t deleted = savedIndex;
        const std::string text = savedScreens->text(deleted);
        int32_t deletedAt = -1;
        const SaveOutcome outcome = deleteSavedLine(text, deleted, deletedAt);
        reportSaveEvent(outcome == SaveOutcome::written, "deleted", deletedAt >= 0 ? &text : nullptr);
        if (outcome == SaveOutcome::written) {
            showMessage(numbered("Deleted screen %d", deleted + 1));
        } else {
            // The line is gone from the list; the next successful write drops it from the file.
            showMessage(numbered("Deleted screen %d, but can't update ", deleted + 1) + saveFileName);
        }
        savedIndex = savedCount();
        playClick();
    }
    renewKeyLock();
}

void browseSavedScreens() {
    const bool up = engine->keyState(KEY_UP);
    const bool down = engine->keyState(KEY_DOWN);
    if (!(up || down) || !keyLockPassed()) return;
    followSaveFile();
    // The gallery cleared the picture for cells past the list; when no screen is loaded here,
    // the one the model holds is painted again.
    if (galleryFirst >= 0) drawCursor = 0;
    galleryFirst = -1;
    savedIndex += up ? -1 : 1;
    const int32_t n = savedCount();
    if (savedIndex < 0) {
        savedIndex = 0;
        showMessage("First");
    } else if (savedIndex >= n) {
        savedIndex = n;
        showMessage("End");
    } else {
        historyKeepShown();
        loadSavedScreen(savedIndex);
        showMessage(numbered("Loaded screen %d", static_cast<int64_t>(savedIndex) + 1));
        playClick();
    }
    renewKeyLock();
}

}  // namespace orn
