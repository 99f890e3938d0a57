// The S command once it acts, and the save file's work on every frame: the current recipe becomes
// a new line of the list at once, and the file work (lock, re-read, append, replace) runs off the
// frame thread, so that a large file or another copy holding the lock never freezes a frame.
#include <string>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/engine/headless.h"
#include "saved/saved_file.h"

namespace orn {

namespace {

// How long a frame waits for the file work it started: most saves end within it, so the status
// line says "Saved" in the same frame. A scripted run waits for the end, so that what a script
// does never depends on the machine's speed.
constexpr double saveWaitMs = 4.0;

std::string cannotReadMessage(const char* start) {
    const std::string& why = saveFileProblem();
    return std::string(start) + saveFileName + (why.empty() ? std::string() : " (" + why + ")");
}

// The loaded screen keeps its place by its text when the list is read anew.
void followLoadedLine(const StringList& previous) {
    if (savedIndex >= 0 && savedIndex < previous.count()) {
        const int32_t at = findSavedLine(previous.text(savedIndex), savedIndex);
        savedIndex = at >= 0 ? at : savedCount();
    } else {
        savedIndex = savedCount();
    }
}

std::string numberedMessage(const char* format, long a, long b) {
    char text[96];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

bool saveFileFrame() {
    SaveNews news;
    if (!saveStep(hgeHeadless() ? -1.0 : saveWaitMs, news)) return false;
    if (news.listChanged && news.previous) followLoadedLine(*news.previous);
    releaseList(std::move(news.previous));
    if (news.outcome != SaveOutcome::busy) reportSaveEvent(news);
    const std::string reason = saveErrorWords(news.error);
    switch (news.outcome) {
        case SaveOutcome::written:
            if (news.lastAddedAt >= 0) {
                showMessage(numberedMessage("Saved %ld of %ld", news.lastAddedAt + 1L, static_cast<long>(savedCount())));
            }
            break;
        case SaveOutcome::busy: showMessage("Another window is saving; will retry"); break;
        case SaveOutcome::cannotRead:
            showMessage(std::string("Not saved: can't read ") + saveFileName +
                        (news.problem.empty() ? std::string() : " (" + news.problem + ")"));
            break;
        case SaveOutcome::cannotWrite: {
            // The newest change says what was not done; the older ones were said before.
            const SaveChange& last = news.changes.back();
            if (last.adds) {
                showMessage(std::string("Not saved: can't write ") + saveFileName + ": " + reason);
            } else {
                showMessage(numberedMessage("Deleted screen %ld, but can't update ", last.index + 1L, 0) + saveFileName +
                            ": " + reason);
            }
            break;
        }
    }
    return true;
}

void saveScreenCommand() {
    playClick();
    renewKeyLock();
    // A save file that could not be read is never written over: nothing is added or written.
    if (savingIsOff()) {
        showMessage(cannotReadMessage("Not saved: can't read "));
        return;
    }
    // The full size of the newest generation, also while it is still being expanded, so a load
    // regrows the screen up to and including that generation.
    screenRecipe.itemTarget = bufferCapacity(1);
    screenRecipe.partScale = static_cast<float>(screenModel.partScale);
    screenRecipe.lightStep = screenModel.lightStep;
    // The line goes to the list now and to the file as it is on disk then, so lines other running
    // copies saved stay. A line whose write fails stays queued and is written by the next pass.
    const std::string line = recipeToLine(screenRecipe);
    if (!queueSavedLine(line)) {
        showMessage("This screen is waiting to be saved already");
        return;
    }
    savedIndex = savedCount();
    // A write that ends within the frame says "Saved" at once.
    if (!saveFileFrame()) showMessage("Saving...");
}

}  // namespace orn
