// The E command: the picture on display exported as a PNG while frames go on. The status line
// shows its progress ("Exporting 40%"); the keys that would change the screen, pressed while it
// goes on, wait until the file is written and then act in order.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

// A key pressed while an export was under way, kept to act once the file is written.
struct HeldKey {
    int32_t key;  // virtual-key code
    bool ctrl;    // Ctrl was down as it was pressed
    bool shift;   // Shift was down as it was pressed
};

// The command keys an export holds back, and how many may wait at once.
constexpr int32_t heldKeyKinds = 23;
constexpr int32_t heldKeyRoom = 8;

struct ExportKeyState {
    int32_t percent;              // progress the status line shows, -1 before the first
    HeldKey held[heldKeyRoom];    // keys waiting for the export, oldest first
    int32_t heldCount;            // keys waiting
    bool down[heldKeyKinds];      // each held-back kind of key was down in the frame before
    int32_t replayed;             // key reported pressed this frame on the person's behalf, 0 none
    double notTakenUntil;         // clock until which a "not taken" message keeps the status line
};

// Time an export takes per frame (painting, or waiting for its file): most of a 50-per-second
// frame while the window's picture is complete (the slices of quads begun within it end a few
// milliseconds past it), little while the window still paints its own (which keeps its
// budget), so that no frame takes longer than 40 ms.
constexpr double exportSliceMs = 13.0;
constexpr double exportSliceSharedMs = 6.0;

extern ExportKeyState exportKey;

// Takes the export under way a slice further, or reads E (ignored while the gallery is open,
// and within the key lock-out like the other commands) and starts one.
void exportKeyStep();
// An export is under way: the screen must stay as it is until its file is written.
bool exportKeyBusy();
// Called at the end of a frame: once the export is done and the key lock-out has passed, the
// oldest key pressed during it is reported as pressed in the next frame, so that the keys act
// one after another in the order they were pressed.
void exportKeyReplay();

// The status line after an export to path: "Exported " and the path with the home folder as
// "~". A path too wide for the window loses the beginning of its folder to "..."; the file name
// is always shown whole.
std::string exportedMessage(const std::string& path);

}  // namespace orn
