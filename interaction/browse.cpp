// Saved-screen browsing with Up and Down, delete with D, and the gallery: paging with PgUp and
// PgDn, its thumbnails loaded one screen at a time, and the pick with the left button.
#include "interaction/browse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/config.h"
#include "app/recipe_line.h"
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

void reportSaveEvent(const SaveNews& news) {
    if (!platform::eventsEnabled()) return;
    const bool written = news.outcome == SaveOutcome::written;
    // One event a change: a removal of a line the file no longer had deletes nothing.
    for (const SaveChange& change : news.changes) {
        const bool named = change.adds || !written || change.fileAt >= 0;
        platform::emitEvent("save", "\"file\":" + platform::jsonString(saveFilePath()) +
                                        ",\"lines\":" + std::to_string(savedCount()) + ",\"ok\":" +
                                        (written ? "true" : "false") + ",\"" + (change.adds ? "added" : "deleted") +
                                        "\":" + (named ? platform::jsonString(change.text) : std::string("null")));
    }
}

void followSaveFile() {
    const bool loaded = savedIndex >= 0 && savedIndex < savedCount();
    const std::string text = loaded ? savedScreens->text(savedIndex) : std::string();
    if (!refreshSavedScreens()) return;
    const int32_t at = loaded ? findSavedLine(text, savedIndex) : -1;
    savedIndex = at >= 0 ? at : savedCount();
}

bool savedLineReads(int32_t i, std::string& why) {
    return i >= 0 && i < savedCount() && validRecipeLine(savedScreens->text(i), why);
}

bool loadSavedScreen(int32_t i) {
    std::string why;
    if (!savedLineReads(i, why)) return false;
    lineToRecipe(savedScreens->text(i), screenRecipe);
    resetScreenState();
    buildScreen(31, true);
    return true;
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
        // A line that is no recipe leaves its cell empty: the next cell comes at once.
        if (!loadSavedScreen(static_cast<int32_t>(i))) return;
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
    std::string why;
    if (!savedLineReads(static_cast<int32_t>(i), why)) {
        // The line stays in the file as it is; it just cannot be shown.
        showMessage(numbered("Screen %d is not a recipe: ", i + 1) + why);
        renewKeyLock();
        return;
    }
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
        // The line leaves the list now; in the file it is found by its text, as another running
        // copy may have moved it, off the frame thread.
        const int32_t deleted = savedIndex;
        queueDeletedLine(savedScreens->text(deleted), deleted);
        showMessage(numbered("Deleted screen %d", deleted + 1));
        savedIndex = savedCount();
        playClick();
        saveFileFrame();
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
    const int32_t n = savedCount();
    // Lines that are no recipe (stray bytes, a person's note) are passed over, never dropped.
    const int32_t step = up ? -1 : 1;
    int32_t at = std::clamp(savedIndex, 0, n) + step;
    int32_t skipped = 0;
    std::string why;
    while (at >= 0 && at < n && !savedLineReads(at, why)) {
        at += step;
        ++skipped;
    }
    const std::string passed =
        skipped == 0 ? std::string()
                     : numbered(skipped == 1 ? " (skipped %d line that is no recipe)" : " (skipped %d lines that are no recipe)",
                                skipped);
    if (at < 0) {
        // Past lines that are no recipe, the screen loaded before stays the one D deletes.
        if (skipped == 0) savedIndex = 0;
        showMessage("First" + passed);
    } else if (at >= n) {
        savedIndex = n;
        showMessage("End" + passed);
    } else {
        savedIndex = at;
        historyKeepShown();
        loadSavedScreen(savedIndex);
        showMessage(numbered("Loaded screen %d", static_cast<int64_t>(savedIndex) + 1) + passed);
        playClick();
    }
    renewKeyLock();
}

}  // namespace orn
