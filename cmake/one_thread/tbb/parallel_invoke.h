// One-thread stand-in for oneTBB's parallel_invoke (see blocked_range.h): each function in turn
// on the calling thread.
#pragma once

namespace tbb {

template <typename... Functions>
void parallel_invoke(const Functions&... functions) {
    (functions(), ...);
}

}  // namespace tbb
