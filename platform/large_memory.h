// Large arrays in transparent huge pages: the first write to a big array in 4 KiB pages costs a
// page fault per page, which for the item generations and big picture targets adds up to a
// large share of a render's time. Arrays from 2 MiB on are mapped 2 MiB aligned and advised
// to use huge pages before anything touches them; where the kernel has huge pages off, the
// advice is ignored and they work as ordinary memory.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace orn {

// Zero-filled memory of at least `bytes` (the smaller sizes come from malloc, not zeroed), or
// null when it cannot be had or bytes is 0. Free it with freeLarge and the same `bytes`.
void* allocateLarge(size_t bytes);
void freeLarge(void* memory, size_t bytes);

// An array of at least newBytes in place of `memory` (oldBytes, from allocateLarge or regrowLarge,
// given up either way): where both are mapped, the old pages are moved to the front of the new
// array rather than returned, so that only the added part is fresh memory for the kernel to
// clear. Those first bytes hold whatever the old array held; the rest is zero-filled (all of
// it when the pages could not be moved). Null when newBytes cannot be had.
void* regrowLarge(void* memory, size_t oldBytes, size_t newBytes);

// Standard allocator over allocateLarge, for vectors that may grow big.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* memory = allocateLarge(n * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t n) { freeLarge(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace orn
