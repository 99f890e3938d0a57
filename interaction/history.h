// The session history of screens: the saved-line form of every screen N made, B recoloured or
// a load brought (browsing, the gallery pick), the last 256, stepped through with Left and Right
// as a browser steps through pages.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

constexpr int32_t historyLength = 256;

// One screen of the history: its saved line, and the view it was left with.
struct HistoryEntry {
    std::string line;      // the recipe as S would write it, with the light it was seen in
    double zoom;           // view when left
    double panX, panY;
    double partScale;      // exact, where the line keeps six decimals
    int32_t autoFit;       // auto-fit when left
    int32_t viewKept;      // 1: shown again with this view; 0: left while still growing and
                           // fitting, so fitted anew as a load fits
};

struct ScreenHistory {
    HistoryEntry entries[historyLength];  // ring, oldest at `first`
    int32_t first;                        // ring slot of the oldest entry
    int32_t count;                        // entries held
    int32_t position;                     // the entry of the screen on display, or the last kept one
    int32_t shownRecorded;                // 1 when the screen on display is the entry at position
    int32_t suspended;                    // 1 while the model holds gallery thumbnails, not a screen
    int32_t regrowing;                    // 1 while a screen shown with its kept view regrows with
                                          // auto-fit held off (its own setting returns after)
    int32_t repaintNext;                  // 1: the next frame repaints with the view's new origin
};

extern ScreenHistory history;

// Called right before something replaces the screen on display (N, B, a load): the screen is
// kept as the line after the current position, the lines forward of it are dropped, and the
// screen that comes next counts as new.
void historyKeepShown();
// Called when the gallery opens from a screen: that screen is kept, and what the thumbnails
// load is not a screen of the history.
void historyGalleryOpens();
// Shows again the screen the gallery (or the variations grid) was opened from, as it was kept.
void historyShowKept();
// Left and Right: back and forward, each screen rebuilt from its line as a load builds it and
// shown with the view it was left with. Ignored while the gallery is open; within the key
// lock-out like the other commands. Also ends the regrowth of a screen shown this way.
void historyKeys();

// Entry i (0 the oldest) of the history.
const HistoryEntry& historyEntry(int32_t i);
// The screen on display as the history keeps it.
HistoryEntry historyEntryOfShown();

}  // namespace orn
