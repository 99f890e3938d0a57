// One-thread stand-in for the part of oneTBB the program uses, for builds made without it (the
// aarch64 render-only build, whose tool runs under qemu, where oneTBB's threads never finish a
// loop). Every loop runs in order on the calling thread; the pictures are the same bytes.
#pragma once

#include <cstddef>

namespace tbb {

template <typename Value>
class blocked_range {
public:
    blocked_range(Value begin, Value end, size_t grain = 1) : begin_(begin), end_(end), grain_(grain) {}
    Value begin() const { return begin_; }
    Value end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    size_t grainsize() const { return grain_; }
    bool empty() const { return !(begin_ < end_); }

private:
    Value begin_, end_;
    size_t grain_;
};

}  // namespace tbb
