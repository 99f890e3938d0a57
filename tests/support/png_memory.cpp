// Test support: PNG files made in memory with libpng's simplified writer, and with its full
// writer where text chunks are wanted.
#include "support/png_memory.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace testsupport {

// pixels must hold w*h*4 bytes for RGBA or w*h for grey. For example, a 2 by 3 RGBA picture needs
// 24 bytes.
std::vector<uint8_t> pngInMemory(int w, int h, const std::vector<uint8_t>& pixels, bool grey) {
    png_image image;
    // The simplified API wants a zeroed png_image with only version, size and format set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only measures: libpng puts the needed byte count in
    // size. A row stride of 0 lets libpng derive each row from width and format.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    // The second call may write fewer bytes than the estimate, so the vector is cut to the count
    // it reports.
    out.resize(size);
    return out;
}

namespace {

// This is the write callback named in png_set_write_fn. Its io pointer is the output vector, and
// each block libpng emits is appended in order.
void appendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Free of objects with destructors: an error jumps back into it.
bool writeTexts(png_structp png, png_infop info, png_text* chunks, int count, std::vector<uint8_t>* out) {
    // When libpng hits an error it jumps back here, and the function then returns false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendBytes, nullptr);
    // The image is 1 by 1, 8-bit grey with no interlace, so a single row holding the one byte 128
    // completes it.
    png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, chunks, count);
    png_write_info(png, info);
    png_byte pixel = 128;
    png_write_row(png, &pixel);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<uint8_t> pngWithTexts(const std::vector<std::pair<std::string, std::string>>& texts, int compression) {
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memset(&chunks[i], 0, sizeof chunks[i]);
        chunks[i].compression = compression;
        // key and text point into the caller's strings without copying, so texts must outlive the
        // write.
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        // The memset above leaves lang and the iTXt lengths zero. Only text_length is set.
        chunks[i].text_length = texts[i].second.size();
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only made once the write struct exists. A failure of either makes written
    // false without calling writeTexts.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> out;
    const bool written = info && writeTexts(png, info, chunks.data(), static_cast<int>(chunks.size()), &out);
    // Both structs are destroyed whether or not the write succeeded.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // On failure the result is empty, even if some bytes were already appended to out.
    return written ? out : std::vector<uint8_t>{};
}

}  // namespace testsupport
