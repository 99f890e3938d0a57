// One-thread stand-in for oneTBB's parallel_for (see blocked_range.h): the whole range in one
// call on the calling thread.
#pragma once

#include "tbb/blocked_range.h"
#include "tbb/partitioner.h"

namespace tbb {

template <typename Range, typename Body>
void parallel_for(const Range& range, const Body& body) {
    if (!range.empty()) body(range);
}

template <typename Range, typename Body, typename Partitioner>
void parallel_for(const Range& range, const Body& body, const Partitioner&) {
    if (!range.empty()) body(range);
}

}  // namespace tbb
