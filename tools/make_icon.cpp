// Makes the desktop icons from a picture the program painted: scaled down by area averaging,
// brightened so the sparse glowing items read at small sizes, cut to a rounded square.
// Usage: make_icon PICTURE.png OUTPUT_FOLDER SIZE... (writes OUTPUT_FOLDER/SIZE/ornalis2.png)
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An RGB picture with channels from 0 to 1.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> rgb;  // width * height * 3
};

bool readPicture(const char* path, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        fprintf(stderr, "make_icon: cannot read %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        fprintf(stderr, "make_icon: cannot decode %s: %s\n", path, image.message);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) picture.rgb[i] = bytes[i] / 255.0;
    return true;
}

// The overlap of source interval [i, i + 1) with the destination pixel's [from, to).
double overlap(int i, double from, double to) {
    return std::max(0.0, std::min(i + 1.0, to) - std::max(static_cast<double>(i), from));
}

// Each destination pixel is the area-weighted mean of the source pixels it covers.
Picture shrink(const Picture& source, int size) {
    Picture out;
    out.width = out.height = size;
    out.rgb.assign(static_cast<size_t>(size) * size * 3, 0.0);
    const double sx = static_cast<double>(source.width) / size;
    const double sy = static_cast<double>(source.height) / size;
    for (int y = 0; y < size; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < size; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[3] = {0, 0, 0};
            double weight = 0;
            for (int j = static_cast<int>(y0); j < std::min(source.height, static_cast<int>(std::ceil(y1))); ++j) {
                const double wy = overlap(j, y0, y1);
                for (int i = static_cast<int>(x0); i < std::min(source.width, static_cast<int>(std::ceil(x1))); ++i) {
                    const double w = wy * overlap(i, x0, x1);
                    const double* p = &source.rgb[(static_cast<size_t>(j) * source.width + i) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                    weight += w;
                }
            }
            double* q = &out.rgb[(static_cast<size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = weight > 0 ? sum[c] / weight : 0.0;
        }
    }
    return out;
}

// Scales the colours so the brightest few percent of the lit pixels reach full brightness
// (at most four times brighter), so the icon is not a dark square at 48 pixels.
void brighten(Picture& picture) {
    std::vector<double> peaks;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        const double peak = std::max({picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]});
        if (peak > 1.0 / 255) peaks.push_back(peak);
    }
    if (peaks.empty()) return;
    const size_t at = peaks.size() * 97 / 100;
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<long>(at), peaks.end());
    const double gain = std::min(4.0, 1.0 / std::max(peaks[at], 0.25));
    for (double& v : picture.rgb) v = std::min(1.0, v * gain);
}

// Share of the pixel (x, y) inside a square of the given size with rounded corners, from 4x4
// samples, so the edge is smooth.
double roundedCoverage(int x, int y, int size) {
    const double radius = size * 0.18;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double cx = std::clamp(px, radius, size - radius);
            const double cy = std::clamp(py, radius, size - radius);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
        }
    }
    return inside / 16.0;
}

bool writeIcon(const Picture& picture, const std::string& path) {
    const int size = picture.width;
    std::vector<png_byte> bytes(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t k = static_cast<size_t>(y) * size + x;
            for (int c = 0; c < 3; ++c) bytes[k * 4 + c] = static_cast<png_byte>(std::lround(picture.rgb[k * 3 + c] * 255));
            bytes[k * 4 + 3] = static_cast<png_byte>(std::lround(roundedCoverage(x, y, size) * 255));
        }
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: make_icon PICTURE.png OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    Picture source;
    if (!readPicture(argv[1], source)) return 1;
    for (int k = 3; k < argc; ++k) {
        const int size = atoi(argv[k]);
        if (size < 16 || size > source.width || size > source.height) {
            fprintf(stderr, "make_icon: size %s is not between 16 and the picture's size\n", argv[k]);
            return 2;
        }
        Picture icon = shrink(source, size);
        brighten(icon);
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / std::to_string(size);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!writeIcon(icon, (folder / "ornalis2.png").string())) return 1;
    }
    return 0;
}
