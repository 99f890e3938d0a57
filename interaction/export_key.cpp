// The E command: one frame says "Exporting...", the next one exports and says how it went.
#include "interaction/export_key.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "render/picture_export.h"

namespace orn {

ExportKeyState exportKey{};

std::string exportedMessage(const std::string& path) {
    std::string shown = path;
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    while (!home.empty() && home.back() == '/') home.pop_back();
    if (!home.empty() && shown.size() > home.size() && shown.compare(0, home.size(), home) == 0 &&
        shown[home.size()] == '/') {
        shown.replace(0, home.size(), "~");
    }
    std::string text = "Exported " + shown;
    // The status line is drawn centred in the window at the small font's own size; a margin
    // of 16 window pixels stays free on either side.
    const float room = static_cast<float>(screenWidth * displayScale) - 32.0f;
    if (!fontSmall || fontSmall->textWidth(text.c_str()) <= room) return text;
    const size_t slash = shown.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    for (size_t cut = 1; cut < nameStart; ++cut) {
        // Never in the middle of a UTF-8 character.
        if ((static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) continue;
        text = "Exported ..." + shown.substr(cut);
        if (fontSmall->textWidth(text.c_str()) <= room) return text;
    }
    return "Exported ..." + shown.substr(slash == std::string::npos ? 0 : slash);
}

void exportKeyStep() {
    if (exportKey.pending) {
        exportKey.pending = 0;
        // The gallery cannot open in between (E renews the lock-out PgUp and PgDn wait for),
        // but a screen built from thumbnails is never exported.
        if (galleryFirst >= 0) return;
        std::string name, reason;
        const auto start = std::chrono::steady_clock::now();
        const bool exported = exportPicture(name, reason);
        if (exported) {
            // The picture went to the pictures folder, which exists now: the message says where.
            std::string folder, unused;
            const bool found = pictureFolder(folder, unused);
            showMessage(exportedMessage(found ? folder + "/" + name : name));
        } else {
            showMessage("Not exported: " + reason);
        }
        // The next frame's time step takes in the export: the message stays its usual while.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        messageUntil += seconds / secondsPerFrame;
        return;
    }
    if (!engine->keyState(KEY_E) || !keyLockPassed() || galleryFirst >= 0) return;
    exportKey.pending = 1;
    showMessage("Exporting...");
    playClick();
    renewKeyLock();
}

}  // namespace orn
