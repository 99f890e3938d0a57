// The E command: one frame says "Exporting...", the next one exports and says how it went.
#include "interaction/export_key.h"

#include <chrono>
#include <string>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "render/picture_export.h"

namespace orn {

ExportKeyState exportKey{};

void exportKeyStep() {
    if (exportKey.pending) {
        exportKey.pending = 0;
        // The gallery cannot open in between (E renews the lock-out PgUp and PgDn wait for),
        // but a screen built from thumbnails is never exported.
        if (galleryFirst >= 0) return;
        std::string name, reason;
        const auto start = std::chrono::steady_clock::now();
        const bool exported = exportPicture(name, reason);
        showMessage(exported ? "Exported " + name : "Not exported: " + reason);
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
