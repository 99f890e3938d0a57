// Large arrays: big ones mapped 2 MiB aligned, zero-filled and eligible for transparent huge
// pages (when the kernel has them on), small ones from the ordinary heap, and requests that
// cannot be had refused without harm.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "platform/large_memory.h"

namespace {

using namespace orn;

constexpr size_t mib = size_t(1) << 20;

// What /sys says of transparent huge pages: the bracketed choice of "always [madvise] never".
std::string hugePagesSetting() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// The "THPeligible" line of the mapping that holds `address` in /proc/self/smaps: -1 when the
// kernel does not say.
int hugePageEligible(const void* address) {
    std::ifstream in("/proc/self/smaps");
    std::string line;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    while (std::getline(in, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) return std::stoi(line.substr(12));
    }
    return -1;
}

TEST(LargeMemory, SizesAroundTheHugePageThreshold) {
    struct Case {
        size_t bytes;
        bool aligned;  // expected 2 MiB aligned and zero-filled
    };
    const Case cases[] = {{1, false}, {4096, false}, {2 * mib - 1, false}, {2 * mib, true},
                          {2 * mib + 1, true}, {37 * mib + 12345, true}};
    for (const Case& c : cases) {
        unsigned char* p = static_cast<unsigned char*>(allocateLarge(c.bytes));
        ASSERT_NE(p, nullptr) << c.bytes;
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * mib), 0u) << c.bytes;
            // Zero at the start, the middle and the last byte, and all of it writable.
            EXPECT_EQ(p[0] | p[c.bytes / 2] | p[c.bytes - 1], 0) << c.bytes;
        }
        std::memset(p, 0xA5, c.bytes);
        EXPECT_EQ(p[c.bytes - 1], 0xA5);
        freeLarge(p, c.bytes);
    }
}

TEST(LargeMemory, NothingOrTooMuchIsRefusedWithoutHarm) {
    EXPECT_EQ(allocateLarge(0), nullptr);
    freeLarge(nullptr, 0);
    freeLarge(nullptr, 64 * mib);
    EXPECT_EQ(allocateLarge(SIZE_MAX), nullptr);
    EXPECT_EQ(allocateLarge(SIZE_MAX / 2), nullptr);  // more than any address space here
    LargeAllocator<float> allocator;
    EXPECT_THROW(allocator.allocate(SIZE_MAX / 2), std::bad_alloc);
}

// Where the kernel gives huge pages on request, big arrays ask for them; where it has them
// off ("never"), the arrays work all the same.
TEST(LargeMemory, BigArraysAskForHugePages) {
    const std::string setting = hugePagesSetting();
    const size_t bytes = 8 * mib;
    char* p = static_cast<char*>(allocateLarge(bytes));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, bytes);
    const int eligible = hugePageEligible(p);
    if (setting == "always" || setting == "madvise") {
        EXPECT_EQ(eligible, 1) << "transparent huge pages: " << setting;
    } else {
        EXPECT_NE(eligible, 1) << "transparent huge pages: " << (setting.empty() ? "absent" : setting);
    }
    freeLarge(p, bytes);
}

// With huge pages taken away from the process (as a kernel set to "never" does), big arrays are
// still had, zeroed and written like any memory.
TEST(LargeMemory, WorksWithHugePagesOff) {
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    const size_t bytes = 6 * mib + 7;
    unsigned char* p = static_cast<unsigned char*>(allocateLarge(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[bytes - 1], 0);
    std::memset(p, 3, bytes);
    EXPECT_EQ(p[bytes - 1], 3);
    EXPECT_NE(hugePageEligible(p), 1);
    freeLarge(p, bytes);
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

// A grown array starts with what the old one held (moved, where both are mapped) and is zero
// beyond it; any size pair works, small ones through the heap.
TEST(LargeMemory, RegrownArraysKeepTheirFrontAndAreZeroBeyond) {
    struct Case {
        size_t oldBytes, newBytes;
        bool keeps;  // expected to keep the old bytes at the front
    };
    const Case cases[] = {{4 * mib, 12 * mib + 5, true}, {2 * mib, 2 * mib, true}, {3 * mib + 1, 64 * mib, true},
                          {4096, 8 * mib, false},         {8 * mib, 4096, false},  {12 * mib, 4 * mib, false}};
    for (const Case& c : cases) {
        unsigned char* old = static_cast<unsigned char*>(allocateLarge(c.oldBytes));
        ASSERT_NE(old, nullptr);
        std::memset(old, 0x5A, c.oldBytes);
        unsigned char* grown = static_cast<unsigned char*>(regrowLarge(old, c.oldBytes, c.newBytes));
        ASSERT_NE(grown, nullptr) << c.oldBytes << " to " << c.newBytes;
        const size_t kept = std::min(c.oldBytes, c.newBytes);
        if (c.keeps) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % (2 * mib), 0u);
            EXPECT_EQ(grown[0] & grown[kept / 2] & grown[kept - 1], 0x5A) << c.oldBytes << " to " << c.newBytes;
            if (c.newBytes > kept) EXPECT_EQ(grown[kept] | grown[c.newBytes - 1], 0);
            if (hugePagesSetting() == "always" || hugePagesSetting() == "madvise") {
                EXPECT_EQ(hugePageEligible(grown), 1);
                EXPECT_EQ(hugePageEligible(grown + c.newBytes - 1), 1);
            }
        }
        std::memset(grown, 1, c.newBytes);
        freeLarge(grown, c.newBytes);
    }
    EXPECT_EQ(regrowLarge(nullptr, 0, 0), nullptr);
    void* fresh = regrowLarge(nullptr, 0, 4 * mib);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(regrowLarge(fresh, 4 * mib, SIZE_MAX / 2), nullptr);  // refused, the old one given up
}

TEST(LargeMemory, VectorsGrowShrinkAndCompare) {
    LargeVector<float> light;
    light.assign(3 * mib, 0.5f);  // 12 MiB: mapped
    EXPECT_EQ(light[3 * mib - 1], 0.5f);
    light.assign(10, 2.0f);
    light.shrink_to_fit();
    EXPECT_EQ(light.size(), 10u);
    LargeVector<uint32_t> pixels = {1u, 2u, 3u};
    LargeVector<uint32_t> copy = pixels;
    EXPECT_EQ(copy, pixels);
    light.clear();
    light.shrink_to_fit();
    EXPECT_TRUE(light.empty());
}

}  // namespace
