// Checks our float arctangent, sine and cosine against the correctly rounded value for every
// float argument (or an evenly spread sample), with libquadmath's __float128 functions as the
// authority. glibc's double functions, within one double ulp, decide every argument whose value
// is not close to a float midpoint; the rest and every disagreement go to __float128.
//
//   check_trig [--function atan|sin|cos|all] [--threads N] [--sample N] [--print-hard]
//
// --print-hard prints the arguments our double evaluation rounds the wrong way, as table lines
// for platform/trig.cpp. Exit status 0 when nothing mismatches.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <quadmath.h>
}

#include "platform/trig.h"

namespace {

using orn::trig::Function;

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
float floatOf(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}
uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// True when rounding the double v to float might go either way given an error of a few ulps.
bool closeToMidpoint(double v) {
    const uint64_t bits = bitsOf(v) & ~(uint64_t{1} << 63);
    if (bits < (uint64_t{1023 - 126} << 52)) return true;  // subnormal floats: decide exactly
    const uint64_t low = bits & ((uint64_t{1} << 29) - 1);
    return low - ((uint64_t{1} << 28) - 16) <= 32;
}

bool sameFloat(float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

// The correctly rounded value from __float128.
float quadReference(Function f, float x) {
    const __float128 q = x;
    const __float128 r = f == Function::atan ? atanq(q) : f == Function::sin ? sinq(q) : cosq(q);
    return static_cast<float>(r);
}

double glibcValue(Function f, float x) {
    const double d = x;
    return f == Function::atan ? std::atan(d) : f == Function::sin ? std::sin(d) : std::cos(d);
}

float correctlyRounded(Function f, float x, float ours) {
    const double g = glibcValue(f, x);
    const float gf = static_cast<float>(g);
    if (!closeToMidpoint(g) && sameFloat(gf, ours)) return gf;
    return quadReference(f, x);
}

// Our float function and the same value rounded straight from the double, without the table.
void ours(Function f, float x, float& result, double& core) {
    const float a = std::fabs(x);
    if (f == Function::atan) {
        result = orn::atanFloat(x);
        core = orn::trig::atanCore(a);
    } else {
        float s, c;
        orn::sinCosFloat(x, s, c);
        double sv, cv;
        orn::trig::sinCosCore(a, sv, cv);
        result = f == Function::sin ? s : c;
        core = f == Function::sin ? sv : cv;
    }
    if (f != Function::cos && std::signbit(x)) core = -core;
}

// Sine and cosine are required to be correctly rounded up to this size, within an ulp beyond.
constexpr float exactLimit = 65536.0f;

struct Counts {
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> mismatches{0};     // not the correctly rounded float where it must be
    std::atomic<uint64_t> beyondUlp{0};      // beyond the exact range: more than one ulp off
    std::atomic<uint64_t> beyondInexact{0};  // beyond the exact range: not correctly rounded
    std::atomic<uint64_t> hard{0};           // the double rounds the wrong way (the table's cases)
    std::atomic<uint64_t> unflagged{0};      // ...without being flagged near a midpoint: a fault
};

struct Settings {
    Function function = Function::atan;  // the function being checked
    bool printHard = false;              // print table lines for the hard cases
};

std::mutex printLock;

void checkOne(const Settings& s, Counts& counts, uint32_t bits) {
    const float x = floatOf(bits);
    float result;
    double core;
    ours(s.function, x, result, core);
    const float reference = correctlyRounded(s.function, x, result);
    counts.checked.fetch_add(1, std::memory_order_relaxed);
    const bool exact = s.function == Function::atan || !(std::fabs(x) > exactLimit);
    const float raw = static_cast<float>(core);
    if (exact && !sameFloat(raw, reference)) {
        counts.hard.fetch_add(1, std::memory_order_relaxed);
        if (!orn::trig::nearFloatMidpoint(bitsOf(core))) counts.unflagged.fetch_add(1, std::memory_order_relaxed);
        if (s.printHard && !std::signbit(x)) {
            std::lock_guard<std::mutex> lock(printLock);
            std::printf("    {0x%08x, 0x%08x},  // %.9g\n", bits, bitsOf(reference), static_cast<double>(x));
        }
    }
    if (sameFloat(result, reference)) return;
    if (exact) {
        counts.mismatches.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(printLock);
        std::fprintf(stderr, "mismatch: x=%a ours=%a reference=%a\n", static_cast<double>(x),
                     static_cast<double>(result), static_cast<double>(reference));
        return;
    }
    counts.beyondInexact.fetch_add(1, std::memory_order_relaxed);
    if (!(std::nextafter(reference, 10.0f) == result || std::nextafter(reference, -10.0f) == result))
        counts.beyondUlp.fetch_add(1, std::memory_order_relaxed);
}

const char* nameOf(Function f) { return f == Function::atan ? "atan" : f == Function::sin ? "sin" : "cos"; }

// Every float argument, or `sample` of them evenly spread, split among the threads.
bool checkFunction(Function f, int threads, uint64_t sample, bool printHard, const std::vector<uint32_t>& extra) {
    Settings s;
    s.function = f;
    s.printHard = printHard;
    Counts counts;
    const uint64_t total = uint64_t{1} << 32;
    const uint64_t stride = sample == 0 ? 1 : total / sample;
    const uint64_t steps = total / stride;
    const uint64_t chunk = 1 << 20;
    std::atomic<uint64_t> next{0};
    auto worker = [&] {
        for (;;) {
            const uint64_t begin = next.fetch_add(chunk);
            if (begin >= steps) return;
            const uint64_t end = begin + chunk < steps ? begin + chunk : steps;
            // An odd offset spreads the sample over both signs and every exponent.
            for (uint64_t i = begin; i < end; ++i) checkOne(s, counts, static_cast<uint32_t>(i * stride + stride / 2));
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    for (uint32_t b : extra) {
        checkOne(s, counts, b);
        checkOne(s, counts, b | 0x80000000u);
    }
    std::printf("%s: %llu inputs checked, mismatches: %llu (hard cases decided by the table: %llu, of them "
                "not flagged near a midpoint: %llu)",
                nameOf(f), static_cast<unsigned long long>(counts.checked.load()),
                static_cast<unsigned long long>(counts.mismatches.load()),
                static_cast<unsigned long long>(counts.hard.load()),
                static_cast<unsigned long long>(counts.unflagged.load()));
    if (f != Function::atan)
        std::printf("; beyond |x| = 2^16: %llu not correctly rounded, %llu more than one ulp off",
                    static_cast<unsigned long long>(counts.beyondInexact.load()),
                    static_cast<unsigned long long>(counts.beyondUlp.load()));
    std::printf("\n");
    std::fflush(stdout);
    return counts.mismatches.load() == 0 && counts.unflagged.load() == 0 && counts.beyondUlp.load() == 0;
}

// The double forms used for drawing: the largest error in double ulps over a spread of angles.
bool checkDoubles(uint64_t count) {
    double worst = 0;
    for (int which = 0; which < 2; ++which) {
        for (uint64_t i = 0; i < count; ++i) {
            // Angles from -2^20 to 2^20, denser near zero, plus the float arguments' doubles.
            const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(count) * 2 - 1;
            const double x = u * u * u * 1048576.0 + u * 7.0;
            const double ours = which == 0 ? orn::sinDouble(x) : orn::cosDouble(x);
            const __float128 q = which == 0 ? sinq(static_cast<__float128>(x)) : cosq(static_cast<__float128>(x));
            const double ulp = std::nextafter(std::fabs(static_cast<double>(q)), INFINITY) - std::fabs(static_cast<double>(q));
            const double error = static_cast<double>(fabsq(static_cast<__float128>(ours) - q) / ulp);
            if (error > worst) worst = error;
        }
    }
    std::printf("sinDouble, cosDouble: %llu angles each, largest error %.3f ulp\n",
                static_cast<unsigned long long>(count), worst);
    return worst <= 1.5;
}

}  // namespace

int main(int argc, char** argv) {
    std::string function = "all";
    int threads = 1;
    uint64_t sample = 0;
    bool printHard = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--function" && i + 1 < argc) {
            function = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--sample" && i + 1 < argc) {
            sample = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--print-hard") {
            printHard = true;
        } else {
            std::fprintf(stderr, "usage: check_trig [--function atan|sin|cos|all] [--threads N] [--sample N] "
                                 "[--print-hard]\n");
            return 2;
        }
    }
    if (threads < 1) threads = 1;
    bool ok = true;
    const Function all[3] = {Function::atan, Function::sin, Function::cos};
    for (Function f : all) {
        if (function != "all" && function != nameOf(f)) continue;
        // A sample also checks every argument of the tables, which a sample would mostly miss.
        std::vector<uint32_t> extra;
        if (sample != 0)
            for (int i = 0; i < orn::trig::hardCaseCount(f); ++i) extra.push_back(orn::trig::hardCaseArgument(f, i));
        ok = checkFunction(f, threads, sample, printHard, extra) && ok;
    }
    if (function == "all") ok = checkDoubles(sample != 0 ? 200000 : 4000000) && ok;
    std::printf("%s\n", ok ? "all correct" : "FAILED");
    return ok ? 0 : 1;
}
