// Benchmarks: the seed of a fresh random screen on every run, so a figure is not tuned to a
// list of screens chosen once, or ORN_BENCH_SEED's to repeat one. Said on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace orn {

inline uint32_t benchSeed(const char* what) {
    const char* given = std::getenv("ORN_BENCH_SEED");
    const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::fprintf(stderr, "%s: screens from seed %u (ORN_BENCH_SEED=%u repeats them)\n", what, seed, seed);
    return seed;
}

}  // namespace orn
