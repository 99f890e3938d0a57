// Brightness figures of rendered pictures: per PNG its mean luma, the share of lit pixels and the
// share of those blown out to white, then over all of them the near-black and blown-out counts
// and the median mean luma. Used by scripts/picture_stats.sh.
// Usage: picture_stats FILE.png...
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Luma (Rec. 601 weights, 0 to 255) below which a whole picture counts as near-black.
constexpr double nearBlackLuma = 3.0;
// A pixel is lit when its luma exceeds this: above the faint haze of far-off items.
constexpr double litLuma = 8.0;
// A lit pixel is blown out when every channel is at least this: clipped to white, its tint lost.
constexpr int blownChannel = 250;

struct Figures {
    bool read = false;
    double meanLuma = 0;
    double litShare = 0;    // of all pixels
    double blownShare = 0;  // of the lit pixels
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
    size_t lit = 0, blown = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        lumaSum += luma;
        if (luma > litLuma) {
            ++lit;
            if (std::min({r, g, b}) >= blownChannel) ++blown;
        }
    }
    f.read = true;
    f.meanLuma = lumaSum / double(pixels);
    f.litShare = double(lit) / double(pixels);
    f.blownShare = lit ? double(blown) / double(lit) : 0.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture_stats FILE.png...\n");
        return 2;
    }
    std::vector<double> lumas;
    int nearBlack = 0, blownOut = 0, unreadable = 0;
    std::printf("%-28s %10s %9s %12s\n", "picture", "mean luma", "lit %", "blown % lit");
    for (int i = 1; i < argc; ++i) {
        const Figures f = measure(argv[i]);
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        if (!f.read) {
            std::printf("%-28s cannot be read\n", name.c_str());
            ++unreadable;
            continue;
        }
        const bool black = f.meanLuma < nearBlackLuma, blown = f.blownShare > 0.5;
        nearBlack += black;
        blownOut += blown;
        lumas.push_back(f.meanLuma);
        std::printf("%-28s %10.2f %9.2f %12.2f%s%s\n", name.c_str(), f.meanLuma, 100 * f.litShare,
                    100 * f.blownShare, black ? "  near-black" : "", blown ? "  blown out" : "");
    }
    std::sort(lumas.begin(), lumas.end());
    double median = 0;
    if (!lumas.empty()) {
        const size_t n = lumas.size();
        median = n % 2 ? lumas[n / 2] : (lumas[n / 2 - 1] + lumas[n / 2]) / 2;
    }
    std::printf("pictures %zu, near-black (mean luma < %.0f) %d, median mean luma %.2f, "
                "blown out (over half the lit pixels, luma > %.0f, white) %d\n",
                lumas.size(), nearBlackLuma, nearBlack, median, litLuma, blownOut);
    return unreadable ? 1 : 0;
}
