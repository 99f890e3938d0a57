// PNG files with text chunks, through libpng's full interface (the simplified one the other
// writers use has no text chunks). Errors come back through setjmp as return values.
#include "platform/engine/png_text.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/engine/raster.h"

namespace {

// The libpng handles of one file, released whatever way the work ends.
struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool writing = false;

    ~PngFile() {
        if (writing) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
        } else if (png) {
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
        if (file) fclose(file);
    }
};

// Where libpng's output goes, and the errno of the first failed write (ENOSPC on a full disk).
struct Sink {
    FILE* file = nullptr;
    int error = 0;
};

void writeData(png_structp png, png_bytep data, size_t length) {
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flushData(png_structp png) {
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    errno = 0;
    if (fflush(sink->file) != 0) {
        sink->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

// Failures are return values: nothing is printed, the error jumps back to the caller.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

}  // namespace

namespace {

// The libpng part of a write, kept free of objects with destructors since an error jumps back
// into it. row holds width * 3 bytes.
bool writeImage(png_structp png, png_infop info, Sink& sink, const RasterTexture& surface, png_text* chunks,
                int chunkCount, uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, writeData, flushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunkCount > 0) png_set_text(png, info, chunks, chunkCount);
    png_write_info(png, info);
    // Premultiplied on black: the colour bytes are the picture, alpha is dropped.
    const size_t width = static_cast<size_t>(surface.width);
    const uint32_t* p = surface.pixels.data() + surface.levels[0].offset;
    for (int y = 0; y < surface.height; ++y) {
        const uint32_t* source = p + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(source[x]);
            row[3 * x + 1] = static_cast<uint8_t>(source[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(source[x] >> 16);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool rasterWritePngText(const RasterTexture& surface, const char* path, const PngTexts& texts, int& errorNumber) {
    errorNumber = 0;
    if (surface.pixels.empty() || !path) {
        errorNumber = EINVAL;
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(surface.width) * 3);
    // Kept alive until the write ends: libpng holds pointers into them.
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::memset(&chunks[i], 0, sizeof chunks[i]);
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        chunks[i].text_length = texts[i].second.size();
    }

    PngFile out;
    out.writing = true;
    errno = 0;
    out.file = fopen(path, "wb");
    if (!out.file) {
        errorNumber = errno ? errno : EIO;
        return false;
    }
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (out.png) out.info = png_create_info_struct(out.png);
    if (!out.png || !out.info) {
        errorNumber = ENOMEM;
        return false;
    }
    Sink sink;
    sink.file = out.file;
    if (!writeImage(out.png, out.info, sink, surface, chunks.data(), static_cast<int>(chunks.size()), row.data())) {
        errorNumber = sink.error ? sink.error : EIO;
        return false;
    }
    // A full disk often shows only when the buffered tail is written out.
    errno = 0;
    FILE* file = out.file;
    out.file = nullptr;
    if (fflush(file) != 0 || ferror(file)) {
        errorNumber = errno ? errno : EIO;
        fclose(file);
        return false;
    }
    if (fclose(file) != 0) {
        errorNumber = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool hgeWriteTargetPngText(HGE* engine, HTARGET target, const char* path, const PngTexts& texts,
                           int& errorNumber) {
    RasterTexture* surface = engine && engine->impl && engine->impl->draw ? rasterSurface(*engine->impl->draw, target)
                                                                         : nullptr;
    if (!surface) {
        errorNumber = EINVAL;
        return false;
    }
    rasterToneLight(*surface);
    return rasterWritePngText(*surface, path, texts, errorNumber);
}

namespace {

// The chunks up to the image data: E writes its texts there. Free of objects with destructors
// since an error jumps back into it.
bool readHeader(png_structp png, png_infop info, FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    return true;
}

}  // namespace

bool pngReadTexts(const char* path, PngTexts& texts, int& width, int& height, std::string& error) {
    texts.clear();
    width = height = 0;
    PngFile in;
    in.file = fopen(path, "rb");
    if (!in.file) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char signature[8] = {};
    if (fread(signature, 1, 8, in.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = std::string(path) + " is not a PNG file";
        return false;
    }
    in.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (in.png) in.info = png_create_info_struct(in.png);
    if (!in.png || !in.info) {
        error = "out of memory";
        return false;
    }
    if (!readHeader(in.png, in.info, in.file)) {
        error = std::string(path) + " is a damaged PNG file";
        return false;
    }
    width = static_cast<int>(png_get_image_width(in.png, in.info));
    height = static_cast<int>(png_get_image_height(in.png, in.info));
    png_textp chunks = nullptr;
    int count = 0;
    png_get_text(in.png, in.info, &chunks, &count);
    for (int i = 0; i < count; ++i) {
        texts.emplace_back(chunks[i].key ? chunks[i].key : "",
                           chunks[i].text ? std::string(chunks[i].text, chunks[i].text_length) : std::string());
    }
    return true;
}
