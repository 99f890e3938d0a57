// The E command: the picture on display exported as a PNG. The key shows "Exporting..." in its
// frame; the export itself runs at the start of the next one.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

struct ExportKeyState {
    int32_t pending;  // 1 from the frame E acted in to the frame the export runs in
};

extern ExportKeyState exportKey;

// Runs a pending export, then reads E (ignored while the gallery is open, and within the key
// lock-out like the other commands).
void exportKeyStep();

// The status line after an export to path: "Exported " and the path with the home folder as
// "~". A path too wide for the window loses the beginning of its folder to "..."; the file name
// is always shown whole.
std::string exportedMessage(const std::string& path);

}  // namespace orn
