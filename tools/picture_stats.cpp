// Brightness figures of rendered pictures as a person sees them: per PNG its mean luma, the luma
// of its brightest thousandth (p99.9), the share of pixels at luma 250 or more and its brightest
// pixel; then over the group the counts the goals are stated in. Used by scripts/picture_stats.sh.
// Usage: picture_stats [--group NAME] FILE.png...
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goals per group: no picture with p99.9 under faintP999, the median p99.9 at least
// medianP999, at most one picture with more than whiteShare of its pixels at whiteLuma or more.
constexpr double faintP999 = 150.0;
constexpr double medianP999 = 200.0;
constexpr int whiteLuma = 250;
constexpr double whiteShare = 0.10;
// Mean luma under which a picture counts as near-black, as it did before.
constexpr double nearBlackLuma = 3.0;

struct Figures {
    bool read = false;
    double meanLuma = 0;
    int p999 = 0;             // luma of the brightest thousandth, rounded
    int brightest = 0;        // luma of the brightest pixel, rounded
    double whiteShare = 0;    // of all pixels, luma >= whiteLuma
};

Figures measure(const char* path) {
    Figures f;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return f;
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return f;
    }
    const size_t pixels = size_t(png.width) * png.height;
    if (pixels == 0) return f;
    double lumaSum = 0;
    size_t counts[256] = {};
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        lumaSum += luma;
        counts[std::min(255, static_cast<int>(luma + 0.5))] += 1;
    }
    f.read = true;
    f.meanLuma = lumaSum / double(pixels);
    const size_t rank = std::max<size_t>(1, pixels / 1000);
    size_t above = 0, white = 0;
    bool found = false;
    for (int level = 255; level >= 0; --level) {
        if (counts[level] && f.brightest == 0) f.brightest = level;
        if (level >= whiteLuma) white += counts[level];
        above += counts[level];
        if (!found && above >= rank) {
            f.p999 = level;
            found = true;
        }
    }
    f.whiteShare = double(white) / double(pixels);
    return f;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    std::string group = "pictures";
    if (argc > 2 && std::strcmp(argv[1], "--group") == 0) {
        group = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: picture_stats [--group NAME] FILE.png...\n");
        return 2;
    }
    std::vector<double> means, p999s;
    int faint = 0, white = 0, black = 0, nearBlack = 0, unreadable = 0;
    std::printf("%-28s %10s %6s %9s %10s\n", "picture", "mean luma", "p99.9", "% >= 250", "brightest");
    for (int i = first; i < argc; ++i) {
        const Figures f = measure(argv[i]);
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        if (!f.read) {
            std::printf("%-28s cannot be read\n", name.c_str());
            ++unreadable;
            continue;
        }
        const bool isFaint = f.p999 < faintP999, isWhite = f.whiteShare > whiteShare, isBlack = f.brightest == 0;
        faint += isFaint;
        white += isWhite;
        black += isBlack;
        nearBlack += f.meanLuma < nearBlackLuma;
        means.push_back(f.meanLuma);
        p999s.push_back(f.p999);
        std::printf("%-28s %10.2f %6d %9.2f %10d%s%s%s\n", name.c_str(), f.meanLuma, f.p999, 100 * f.whiteShare,
                    f.brightest, isFaint ? "  faint" : "", isWhite ? "  white" : "", isBlack ? "  black" : "");
    }
    const double medianP = median(p999s);
    std::printf("%s: pictures %zu, p99.9 < %.0f: %d, median p99.9 %.1f, over %.0f%% at >= %d: %d, black: %d, "
                "mean luma < %.0f: %d, median mean luma %.2f\n",
                group.c_str(), p999s.size(), faintP999, faint, medianP, 100 * whiteShare, whiteLuma, white, black,
                nearBlackLuma, nearBlack, median(means));
    const bool met = faint == 0 && medianP >= medianP999 && white <= 1 && black == 0;
    std::printf("%s: goals %s\n", group.c_str(), met ? "met" : "not met");
    return unreadable ? 1 : 0;
}
