// Frame times to a file named by ORN_FRAME_LOG: "frame milliseconds message" per line.
#include "interaction/frame_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "interaction/export_key.h"
#include "interaction/frame.h"

namespace orn {

namespace {

// The log's state, set up at the first frame.
struct FrameLog {
    bool looked;                                          // ORN_FRAME_LOG was read
    FILE* file;                                           // the log, null when not asked for
    long frame;                                           // frames started so far
    std::chrono::steady_clock::time_point frameStart;     // when the last frame started
};

FrameLog frameLog{};

}  // namespace

void frameLogStep() {
    if (!frameLog.looked) {
        frameLog.looked = true;
        const char* path = std::getenv("ORN_FRAME_LOG");
        if (path && *path) frameLog.file = std::fopen(path, "a");
    }
    if (!frameLog.file) return;
    const auto now = std::chrono::steady_clock::now();
    if (frameLog.frame > 0) {
        const double ms = std::chrono::duration<double, std::milli>(now - frameLog.frameStart).count();
        std::fprintf(frameLog.file, "%ld %.2f %s\n", frameLog.frame - 1, ms,
                     exportKeyBusy() ? message.c_str() : "-");
        // Written as it goes, so that a run watched or killed midway shows its frames.
        std::fflush(frameLog.file);
    }
    frameLog.frameStart = now;
    frameLog.frame += 1;
}

}  // namespace orn
