// Large arrays mapped 2 MiB aligned and advised to use transparent huge pages.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace orn {

namespace {

constexpr size_t hugePageSize = size_t(2) << 20;
// Below this an array comes from malloc: a huge page would be mostly empty.
constexpr size_t mappedFrom = hugePageSize;

size_t mappedBytes(size_t bytes) { return (bytes + hugePageSize - 1) & ~(hugePageSize - 1); }

}  // namespace

void* allocateLarge(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes < mappedFrom) return std::malloc(bytes);
    if (bytes > SIZE_MAX - 2 * hugePageSize) return nullptr;
    // Map one huge page more than needed and trim both ends to a 2 MiB aligned range.
    const size_t length = mappedBytes(bytes);
    void* raw = mmap(nullptr, length + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + hugePageSize - 1) & ~(uintptr_t(hugePageSize) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + length;
    const uintptr_t rawEnd = start + length + hugePageSize;
    if (rawEnd > end) munmap(reinterpret_cast<void*>(end), rawEnd - end);
    // Fails harmlessly (EINVAL) where the kernel has no transparent huge pages.
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void freeLarge(void* memory, size_t bytes) {
    if (memory == nullptr) return;
    if (bytes < mappedFrom) {
        std::free(memory);
    } else {
        munmap(memory, mappedBytes(bytes));
    }
}

void* regrowLarge(void* memory, size_t oldBytes, size_t newBytes) {
    if (memory == nullptr || oldBytes < mappedFrom || newBytes < mappedFrom || oldBytes > newBytes) {
        freeLarge(memory, oldBytes);
        return allocateLarge(newBytes);
    }
    void* grown = allocateLarge(newBytes);
    if (grown == nullptr) {
        // Perhaps it fits once the old array is gone.
        freeLarge(memory, oldBytes);
        return allocateLarge(newBytes);
    }
    // Both ranges are 2 MiB aligned, so the kernel moves whole page tables, huge pages and all;
    // the move unmaps the front of the new range that the old pages replace.
    const size_t moved = mappedBytes(oldBytes);
    if (mremap(memory, moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) munmap(memory, moved);
    return grown;
}

}  // namespace orn
