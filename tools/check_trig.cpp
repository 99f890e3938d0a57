// Checks our float arctangent, sine and cosine against the correctly rounded value for every
// float argument (or an evenly spread sample), with libquadmath's __float128 functions as the
// authority. glibc's double functions, within one double ulp, decide every argument whose value
// is not close to a float midpoint; the rest and every disagreement go to __float128.
//
//   check_trig [--function atan|sincos|all] [--threads N] [--sample N] [--find-hard]
//
// --find-hard prints the arguments our double evaluation rounds the wrong way, as table lines
// for platform/trig.cpp. Exit status 0 when nothing mismatches.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

using orn::trig::bitsOf;
using orn::trig::floatOf;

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

// Sine and cosine are required to be correctly rounded up to this size, within an ulp beyond.
constexpr float exactLimit = 65536.0f;

struct Counts {
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> mismatches{0};     // not the correctly rounded float where it must be
    std::atomic<uint64_t> unflagged{0};      // ...and the double was not flagged near a midpoint
    std::atomic<uint64_t> beyondUlp{0};      // beyond the exact range: more than one ulp off
    std::atomic<uint64_t> beyondInexact{0};  // beyond the exact range: not correctly rounded
};

std::mutex printLock;

const char* nameOf(Function f) { return f == Function::atan ? "atan" : f == Function::sin ? "sin" : "cos"; }

// One result of ours against the reference.
void judge(Function f, float x, float result, Counts& counts) {
    const float reference = correctlyRounded(f, x, result);
    counts.checked.fetch_add(1, std::memory_order_relaxed);
    if (sameFloat(result, reference)) return;
    const bool exact = f == Function::atan || !(std::fabs(x) > exactLimit);
    if (exact) {
        counts.mismatches.fetch_add(1, std::memory_order_relaxed);
        double sv, cv;
        orn::trig::sinCosCore(std::fabs(x), sv, cv);
        const double core = f == Function::atan ? orn::trig::atanCore(std::fabs(x)) : f == Function::sin ? sv : cv;
        if (!orn::trig::nearFloatMidpoint(bitsOf(core))) counts.unflagged.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(printLock);
        std::fprintf(stderr, "mismatch: %s x=%a ours=%a reference=%a\n", nameOf(f), static_cast<double>(x),
                     static_cast<double>(result), static_cast<double>(reference));
        return;
    }
    counts.beyondInexact.fetch_add(1, std::memory_order_relaxed);
    if (!(std::nextafter(reference, 10.0f) == result || std::nextafter(reference, -10.0f) == result))
        counts.beyondUlp.fetch_add(1, std::memory_order_relaxed);
}

// The table's cases: positive arguments whose double value is flagged near a midpoint and
// rounds the wrong way. Only flagged values are looked up, so only they need the reference.
void findHard(Function f, float x, std::vector<std::pair<uint32_t, uint32_t>>& found) {
    if (f != Function::atan && std::fabs(x) > exactLimit) return;
    double values[2];
    Function functions[2] = {f, Function::cos};
    int n = 1;
    if (f == Function::atan) {
        values[0] = orn::trig::atanCore(x);
    } else {
        orn::trig::sinCosCore(x, values[0], values[1]);
        n = 2;
    }
    for (int i = 0; i < n; ++i) {
        if (!orn::trig::nearFloatMidpoint(bitsOf(values[i]))) continue;
        const float reference = quadReference(functions[i], x);
        if (sameFloat(static_cast<float>(values[i]), reference)) continue;
        std::lock_guard<std::mutex> lock(printLock);
        found.emplace_back(bitsOf(x) | (i == 1 ? 0x80000000u : 0u), bitsOf(reference));
    }
}

// Every float argument, or `sample` of them evenly spread, split among the threads. Sine and
// cosine are checked together from one call. With `find` only the positive arguments are
// visited and the hard cases printed as table lines.
bool checkFunction(Function f, int threads, uint64_t sample, bool find, const std::vector<uint32_t>& extra) {
    Counts atanCounts, sinCounts, cosCounts;
    std::vector<std::pair<uint32_t, uint32_t>> found;
    const uint64_t total = find ? uint64_t{1} << 31 : uint64_t{1} << 32;
    const uint64_t stride = sample == 0 ? 1 : total / sample;
    const uint64_t steps = total / stride;
    const uint64_t chunk = 1 << 20;
    std::atomic<uint64_t> next{0};
    auto one = [&](uint32_t bits) {
        const float x = floatOf(bits);
        if (find) {
            findHard(f, x, found);
        } else if (f == Function::atan) {
            judge(f, x, orn::atanFloat(x), atanCounts);
        } else {
            float s, c;
            orn::sinCosFloat(x, s, c);
            judge(Function::sin, x, s, sinCounts);
            judge(Function::cos, x, c, cosCounts);
        }
    };
    auto worker = [&] {
        for (;;) {
            const uint64_t begin = next.fetch_add(chunk);
            if (begin >= steps) return;
            const uint64_t end = begin + chunk < steps ? begin + chunk : steps;
            // Half a stride in spreads a sample over both signs and every exponent.
            for (uint64_t i = begin; i < end; ++i) one(static_cast<uint32_t>(i * stride + stride / 2));
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    for (uint32_t b : extra) {
        one(b);
        if (!find) one(b | 0x80000000u);
    }
    if (find) {
        std::sort(found.begin(), found.end());
        for (Function g : {f, Function::cos}) {
            if (g == Function::cos && f == Function::atan) break;
            std::printf("%s hard cases:\n", nameOf(g));
            for (const auto& h : found) {
                if ((h.first >> 31) != (g == Function::cos && f != Function::atan ? 1u : 0u)) continue;
                const uint32_t a = h.first & 0x7fffffffu;
                std::printf("    {0x%08x, 0x%08x},  // %.9g\n", a, h.second, static_cast<double>(floatOf(a)));
            }
        }
        std::fflush(stdout);
        return true;
    }
    bool ok = true;
    for (Function g : {Function::atan, Function::sin, Function::cos}) {
        if ((g == Function::atan) != (f == Function::atan)) continue;
        Counts& counts = g == Function::atan ? atanCounts : g == Function::sin ? sinCounts : cosCounts;
        std::printf("%s: %llu inputs checked, mismatches: %llu (of them not flagged near a midpoint: %llu)", nameOf(g),
                    static_cast<unsigned long long>(counts.checked.load()),
                    static_cast<unsigned long long>(counts.mismatches.load()),
                    static_cast<unsigned long long>(counts.unflagged.load()));
        if (g != Function::atan)
            std::printf("; beyond |x| = 2^16: %llu within one ulp but not correctly rounded, %llu more than one ulp off",
                        static_cast<unsigned long long>(counts.beyondInexact.load()),
                        static_cast<unsigned long long>(counts.beyondUlp.load()));
        std::printf("\n");
        ok = ok && counts.mismatches.load() == 0 && counts.beyondUlp.load() == 0;
    }
    std::fflush(stdout);
    return ok;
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
    bool find = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--function" && i + 1 < argc) {
            function = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--sample" && i + 1 < argc) {
            sample = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--find-hard") {
            find = true;
        } else {
            std::fprintf(stderr, "usage: check_trig [--function atan|sincos|all] [--threads N] [--sample N] "
                                 "[--find-hard]\n");
            return 2;
        }
    }
    if (threads < 1) threads = 1;
    bool ok = true;
    for (Function f : {Function::atan, Function::sin}) {
        if (function != "all" && function != (f == Function::atan ? "atan" : "sincos")) continue;
        // A sample also checks every argument of the tables, which a sample would mostly miss.
        std::vector<uint32_t> extra;
        if (sample != 0) {
            for (Function g : {f, Function::cos}) {
                if (g == Function::cos && f == Function::atan) break;
                for (int i = 0; i < orn::trig::hardCaseCount(g); ++i) extra.push_back(orn::trig::hardCaseArgument(g, i));
            }
        }
        ok = checkFunction(f, threads, sample, find, extra) && ok;
    }
    if (function == "all" && !find) ok = checkDoubles(sample != 0 ? 200000 : 4000000) && ok;
    std::printf("%s\n", ok ? "all correct" : "FAILED");
    return ok ? 0 : 1;
}
