// The saved-screens file: one recipe per line, read at start-up into savedScreens. Every running
// copy of the program shares it: each save and delete locks it, re-reads it, applies its one
// change and replaces it through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>

#include "model/screen.h"
#include "platform/string_list.h"

namespace orn {

extern StringList* savedScreens;

// programDirectory + separator + saveFileName.
std::string saveFilePath();
// Creates savedScreens and reads the file when it exists; false when it exists but cannot be
// read (the list then stays empty).
bool loadSavedScreens();
// Removes the temporaries that saves killed midway left beside the save file (named
// ".Ornalis2.sav.tmp-", the id of a process that no longer runs, "-" and six characters), and
// nothing else; nothing while saving is off. Returns the number removed.
int removeStaleTemporaries();
// True after loadSavedScreens found a file it could not read: that file is never written over.
bool savingIsOff();
// Writes the whole list; false when the file could not be replaced (the old one stays) or
// saving is off.
bool writeSavedScreens();

// How a change to the save file ended.
enum class SaveOutcome {
    written,      // the file holds the change
    cannotRead,   // the file could not be read, so it was not touched
    cannotWrite,  // the file could not be replaced (the old one stays)
};
// The S command's change: under the lock, the file as it is on disk gets line appended. After
// every outcome savedScreens holds the file's lines with the changes not yet written (kept and
// written by the next change that succeeds).
SaveOutcome appendSavedLine(const std::string& line);
// The D command's change: removes the line of this text (the one nearest index among equal
// lines) from the file as it is on disk, so lines another copy added or removed meanwhile stay
// as they are. deletedAt gets the index it had, or -1 when it was no longer there.
SaveOutcome deleteSavedLine(const std::string& text, int32_t index, int32_t& deletedAt);
// Reads the file again when it changed on disk since this process last read or wrote it (another
// copy saved or deleted); true when savedScreens was read anew.
bool refreshSavedScreens();
// The index in savedScreens of the line of this text nearest index, or -1.
int32_t findSavedLine(const std::string& text, int32_t index);
// When there is no save file yet, copies the one in folder (a portable copy's file, beside a
// program whose folder cannot be written) to the save file's place; the original stays. True
// when it copied.
bool copySaveFileFrom(const std::string& folder);
// The line of a recipe: six fields, "%ld" for the integers and "%f" for partScale, and the light
// step as a seventh only when it is not automatic (0).
std::string recipeToLine(const ScreenRecipe& recipe);
// Reads a line into a recipe with the text-to-number rules; missing fields read as 0, the light
// is brought into its range and fields past the seventh are ignored.
void lineToRecipe(const std::string& line, ScreenRecipe& recipe);
// A number read by textToFloat as the 32-bit float a line's part scale is: rounded to nearest;
// false when it is NaN, infinite or rounds beyond the float range.
bool narrowToFloat(double value, float& narrowed);
// Text-to-integer and text-to-floating-point as the file is read.
long textToInteger(const std::string& text);
double textToFloat(const std::string& text);

}  // namespace orn
