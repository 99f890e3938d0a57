// One-thread stand-in for oneTBB's task_group (see blocked_range.h): a task runs at once, on the
// calling thread, so wait has nothing left to wait for.
#pragma once

namespace tbb {

class task_group {
public:
    template <typename Task>
    void run(const Task& task) {
        task();
    }
    void wait() {}
};

}  // namespace tbb
