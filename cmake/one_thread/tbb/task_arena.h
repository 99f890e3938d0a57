// One-thread stand-in for oneTBB's task_arena (see blocked_range.h): work handed to it runs at
// once, on the calling thread.
#pragma once

namespace tbb {

class task_arena {
public:
    explicit task_arena(int = 0, unsigned = 1) {}
    template <typename Work>
    void execute(const Work& work) {
        work();
    }
};

namespace this_task_arena {
inline int max_concurrency() { return 1; }
}  // namespace this_task_arena

}  // namespace tbb
