// One-thread stand-in for oneTBB's info (see blocked_range.h).
#pragma once

namespace tbb::info {

inline int default_concurrency() { return 1; }

}  // namespace tbb::info
