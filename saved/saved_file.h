// The saved-screens file: one recipe per line, read at start-up into savedScreens. Every running
// copy of the program shares it: each save and delete locks it, re-reads it, applies its one
// change and replaces it through a temporary file and a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/screen.h"
#include "platform/string_list.h"

namespace orn {

extern StringList* savedScreens;

// programDirectory + separator + saveFileName.
std::string saveFilePath();
// Creates savedScreens and reads the file when it exists (through symbolic links, whatever bytes
// it holds); false when it exists but cannot be read or is no text file: the list then stays
// empty and saving is off, and saveFileProblem says why ("it is UTF-16 text, not plain text").
bool loadSavedScreens();
const std::string& saveFileProblem();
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
    busy,         // another copy held the lock: nothing was done, the change waits
};

// The frame's side of saving: S and D change savedScreens at once and queue the change; the
// file work runs off the frame thread, one pass at a time, each carrying every change queued
// when it began. A change whose pass fails stays queued (and in the list) for the next pass.
// Returns false when saving is off, or when this very line is queued already (it is written once).
bool queueSavedLine(const std::string& line);
// Removes the line of this text nearest index from the list and queues its removal from the file;
// the index it had, or -1 when the list has no such line.
int32_t queueDeletedLine(const std::string& text, int32_t index);
// One change a command made to the lines.
struct SaveChange {
    bool adds;         // true: text is appended; false: the line of text nearest index goes
    std::string text;  // the line
    int32_t index;     // where a removed line was in the list when it was removed
    int32_t fileAt;    // after a pass that wrote it: its index in the file, -1 for a line gone already
};
// What a finished pass did.
struct SaveNews {
    SaveOutcome outcome;                   // how the pass ended
    int error;                             // errno of a failed write
    std::string problem;                   // why the file could not be read
    std::vector<SaveChange> changes;       // the changes the pass carried, oldest first
    int32_t lastAddedAt;                   // where the last line appended stands in the file, -1
    bool listChanged;                      // savedScreens was replaced by what the file holds
    std::unique_ptr<StringList> previous;  // the list before, to find a loaded line again in the new
};
// Starts a pass when changes are queued and none is under way (a pass that found the lock held
// is tried again shortly), then waits up to waitMs (negative: until it ends) for the pass under
// way. True when a pass ended: news says how.
bool saveStep(double waitMs, SaveNews& news);
// Frees a list (the one a pass replaced) off the calling thread.
void releaseList(std::unique_ptr<StringList> list);
// At the end of a run: waits for the pass under way, then writes what is still queued, waiting
// for another copy's lock a while.
void finishSaving();
// Words for a write's errno: "disk full", "no permission", ...
std::string saveErrorWords(int error);
// Changes made at once, for the tools and tests (the window queues them):
// The S command's change: under the lock, the file as it is on disk gets line appended. After
// every outcome savedScreens holds the file's lines with the changes not yet written (kept and
// written by the next change that succeeds).
SaveOutcome appendSavedLine(const std::string& line);
// The D command's change: removes the line of this text (the one nearest index among equal
// lines) from the file as it is on disk, so lines another copy added or removed meanwhile stay
// as they are. deletedAt gets the index it had in the list, or -1 when the list no longer had it.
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
