// The thread cap: a oneTBB global_control that lives until the next cap replaces it.
#include "platform/workers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

namespace orn {

namespace {

struct WorkerState {
    std::unique_ptr<tbb::global_control> cap;  // the --threads limit, null for the hardware's
    int threads = 0;                           // that limit, 0 for none
    int frameHolds = 0;                        // holdFrameThread calls not yet released
};
WorkerState workers;

}  // namespace

int workerThreads() {
    const int hardware = std::max(tbb::info::default_concurrency(), 1);
    const int cap = workers.threads > 0 ? workers.threads : hardware;
    // Work run in a task arena narrower than the machine (a poster band painted on one thread)
    // is cut for the arena's threads.
    const int arena = tbb::this_task_arena::max_concurrency();
    return arena < hardware ? std::max(1, std::min(cap, arena)) : cap;
}

namespace {

// The global_control for the cap now in force: workerThreads(), one more while the frame
// thread is held, none at all when neither asks for anything.
void applyCap() {
    workers.cap.reset();
    const int extra = workers.frameHolds > 0 ? 1 : 0;
    if (workers.threads == 0 && extra == 0) return;
    const int allowed = std::min(workerThreads() + extra, 1025);
    workers.cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                        static_cast<size_t>(allowed));
}

}  // namespace

bool setWorkerThreads(int n) {
    if (n < 1 || n > 1024) return false;
    workers.threads = n;
    applyCap();
    return true;
}

void holdFrameThread() {
    workers.frameHolds += 1;
    if (workers.frameHolds == 1) applyCap();
}

void releaseFrameThread() {
    if (workers.frameHolds == 0) return;
    workers.frameHolds -= 1;
    if (workers.frameHolds == 0) applyCap();
}

bool takeThreadsOption(int& argc, char** argv, FILE* err) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || !setWorkerThreads(static_cast<int>(n))) {
            fprintf(err, "--threads needs a whole number from 1 to 1024\n");
            return false;
        }
        ++i;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

}  // namespace orn
