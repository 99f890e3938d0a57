// Test support: PNG files made in memory with libpng's simplified writer.
#include "support/png_memory.h"

#include <png.h>

#include <cstring>

namespace testsupport {

std::vector<uint8_t> pngInMemory(int w, int h, const std::vector<uint8_t>& pixels, bool grey) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace testsupport
