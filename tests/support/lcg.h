// A small linear congruential generator for test pictures: the same numbers on every machine
// and run, which the standard library's distributions do not promise.
#pragma once

#include <cstdint>

namespace testsupport {

struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

}  // namespace testsupport
