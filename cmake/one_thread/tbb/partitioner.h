// One-thread stand-in for oneTBB's partitioners (see blocked_range.h).
#pragma once

namespace tbb {

class simple_partitioner {};
class auto_partitioner {};
class static_partitioner {};

}  // namespace tbb
