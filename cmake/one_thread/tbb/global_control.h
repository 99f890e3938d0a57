// One-thread stand-in for oneTBB's global_control (see blocked_range.h): there is one thread
// whatever the cap.
#pragma once

#include <cstddef>

namespace tbb {

class global_control {
public:
    enum parameter { max_allowed_parallelism };
    global_control(parameter, size_t) {}
};

}  // namespace tbb
