// Browsing the saved screens one by one, deleting one, and the 4 by 4 gallery of thumbnails.
#pragma once

#include <cstdint>
#include <string>

#include "saved/saved_file.h"

namespace orn {

extern int32_t savedIndex;     // saved screen last loaded, or the line count
extern int32_t galleryFirst;   // -1 closed, else the saved index in the first cell
extern int32_t galleryLoaded;  // cell being built: -1 after paging, 0..15, 16 complete

constexpr int32_t galleryCells = 16;  // 4 columns by 4 rows

// Builds saved screen i; false (nothing changes) when its line is no recipe.
bool loadSavedScreen(int32_t i);
// Line i exists and reads as a recipe; why gets the reason when it does not.
bool savedLineReads(int32_t i, std::string& why);
void galleryPaging();
void thumbnailLoading();
// The screen on display is finished: it holds every item it grows to and all are painted. A
// gallery or grid cell is done then, not as soon as the item target is painted, which can fall
// in the middle of the last generation.
bool screenFinished();
void galleryPick();
void deleteSavedScreen();
void browseSavedScreens();

// Lines in savedScreens (0 while the list does not exist).
int32_t savedCount();
// Reports a pass over the save file as a "save" event: the file, its lines now, whether the
// file was written, and the newest line it added or deleted.
void reportSaveEvent(const SaveNews& news);
// The save file's work, once a frame: takes the pass under way further and says how it ended;
// true when a pass ended.
bool saveFileFrame();
// Takes in what other running copies saved or deleted since the list was last read; a loaded
// saved screen keeps its index by its text.
void followSaveFile();

}  // namespace orn
