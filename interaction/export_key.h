// The E command: the picture on display exported as a PNG while frames go on. The status line
// shows its progress ("Exporting 40%"); the keys that would change the screen wait until the
// file is written.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

struct ExportKeyState {
    int32_t percent;  // progress the status line shows, -1 before the first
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

// The status line after an export to path: "Exported " and the path with the home folder as
// "~". A path too wide for the window loses the beginning of its folder to "..."; the file name
// is always shown whole.
std::string exportedMessage(const std::string& path);

}  // namespace orn
