// The S command once it acts: the current recipe becomes a new line of the save file, appended
// to the file as it is on disk, and the saved list is what the file then holds.
#include <string>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/screen.h"
#include "saved/saved_file.h"

namespace orn {

void saveScreenCommand() {
    // A save file that could not be read is never written over: nothing is added or written.
    if (savingIsOff()) {
        showMessage(std::string("Not saved: can't read ") + saveFileName);
        playClick();
        renewKeyLock();
        return;
    }
    // The full size of the newest generation, also while it is still being expanded, so a load
    // regrows the screen up to and including that generation.
    screenRecipe.itemTarget = bufferCapacity(1);
    screenRecipe.partScale = static_cast<float>(screenModel.partScale);
    screenRecipe.lightStep = screenModel.lightStep;
    // The line is appended to the file as it is on disk now, so lines other running copies
    // saved stay. A line whose write fails stays in the list and is written by the next save or
    // delete that succeeds.
    const std::string line = recipeToLine(screenRecipe);
    const SaveOutcome outcome = appendSavedLine(line);
    reportSaveEvent(outcome == SaveOutcome::written, "added", &line);
    savedIndex = savedCount();
    if (outcome == SaveOutcome::written) {
        showMessage("Saved");
    } else {
        const char* reason = outcome == SaveOutcome::cannotRead ? "Not saved: can't read " : "Not saved: can't write ";
        showMessage(std::string(reason) + saveFileName);
    }
    playClick();
    renewKeyLock();
}

}  // namespace orn
