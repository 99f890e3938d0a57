// The E command: starts an export, takes it a slice further each frame with its progress on the
// status line, and says how it went.
#include "interaction/export_key.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "render/picture_export.h"
#include "render/render.h"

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

bool exportKeyBusy() { return exportUnderWay(); }

void exportKeyStep() {
    if (exportUnderWay()) {
        // Escape gives the export up.
        if (engine->keyState(KEY_ESCAPE) && cancelExport()) {
            showMessage("Export cancelled");
            renewKeyLock();
            return;
        }
        // The keys that would change the screen being exported wait for the file.
        renewKeyLock();
        const double budget = drawCursor < selectBuffer(1).count ? exportSliceSharedMs : exportSliceMs;
        int percent = 0;
        std::string name, reason;
        switch (exportStep(budget, percent, name, reason)) {
            case ExportState::Idle: break;
            case ExportState::Busy:
                // Formatted only when the figure changes: most frames allocate nothing here.
                if (percent != exportKey.percent) {
                    exportKey.percent = percent;
                    char text[32];
                    snprintf(text, sizeof text, "Exporting %d%%", percent);
                    showMessage(text);
                } else {
                    messageUntil = clock + 5 * keyDelay;
                }
                break;
            case ExportState::Done: {
                // The picture went to the pictures folder, which exists now: the message says where.
                std::string folder, unused;
                const bool found = pictureFolder(folder, unused);
                showMessage(exportedMessage(found ? folder + "/" + name : name));
                break;
            }
            case ExportState::Failed: showMessage("Not exported: " + reason); break;
        }
        return;
    }
    if (!engine->keyState(KEY_E) || !keyLockPassed() || galleryFirst >= 0) return;
    playClick();
    renewKeyLock();
    // A screen built from thumbnails is never exported: the gallery is closed here.
    std::string reason;
    if (!startExport(reason)) {
        showMessage("Not exported: " + reason);
        return;
    }
    exportKey.percent = 0;
    showMessage("Exporting 0%");
}

}  // namespace orn
