// PNG files with text chunks, through libpng's full interface (the simplified one the other
// writers use has no text chunks). Errors come back through setjmp as return values.
#include "platform/raster/png_text.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/run_status.h"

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
                int chunkCount, uint8_t* row, bool stopOnSignal) {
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
        // SIGTERM or SIGINT: a large picture takes seconds to compress, the stop does not wait.
        if (stopOnSignal && hgeStopSignal() != 0) {
            sink.error = EINTR;
            png_error(png, "stopped");
        }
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

bool rasterWritePngText(const RasterTexture& surface, const char* path, const PngTexts& texts, int& errorNumber,
                        bool stopOnSignal) {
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
    // Opened without blocking (a FIFO without a reader fails at once instead of waiting for
    // good), then written as usual.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        errorNumber = errno ? errno : EIO;
        return false;
    }
    struct stat info = {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        errorNumber = errno ? errno : EIO;
        close(fd);
        if (regular) unlink(path);
        return false;
    }
    // What was begun and failed is not left behind as a truncated picture.
    struct PartialFile {
        const char* path;
        bool remove;
        ~PartialFile() {
            if (remove) unlink(path);
        }
    } partial{path, regular};
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (out.png) out.info = png_create_info_struct(out.png);
    if (!out.png || !out.info) {
        errorNumber = ENOMEM;
        return false;
    }
    Sink sink;
    sink.file = out.file;
    if (!writeImage(out.png, out.info, sink, surface, chunks.data(), static_cast<int>(chunks.size()), row.data(),
                    stopOnSignal)) {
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
    partial.remove = false;
    return true;
}

namespace {

// What libpng said about a read that failed, for the caller's message: its error and the first
// warning before it (the warning often names the cause, the error only the symptom).
struct ReadError {
    char message[128];  // the error that ended the read
    char warning[128];  // the first warning, "" without one
};

[[noreturn]] void readErrorMessage(png_structp png, png_const_charp message) {
    if (ReadError* error = static_cast<ReadError*>(png_get_error_ptr(png))) {
        snprintf(error->message, sizeof error->message, "%s", message ? message : "");
    }
    png_longjmp(png, 1);
}

void readWarningMessage(png_structp png, png_const_charp message) {
    ReadError* error = static_cast<ReadError*>(png_get_error_ptr(png));
    if (error && error->warning[0] == '\0') snprintf(error->warning, sizeof error->warning, "%s", message ? message : "");
}

// Every allocation libpng makes for a read goes through here. libpng only warns about a chunk
// longer than its chunk limit and then allocates (and clears) what the chunk claims, so a
// 48-byte file could cost 2 GB: a request beyond the largest text is refused instead, which
// libpng reports as an error.
png_voidp cappedMalloc(png_structp, png_alloc_size_t size) {
    return size <= pngReadChunkMax + 65536 ? malloc(size) : nullptr;
}
void cappedFree(png_structp, png_voidp pointer) { free(pointer); }

// The chunks up to the image data: E writes its texts there. Free of objects with destructors
// since an error jumps back into it.
bool readHeader(png_structp png, png_infop info, FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    return true;
}

// A libpng read struct with the limits of png_text.h and the capped allocator; null without
// memory.
png_structp pngCreateLimitedRead(void* errorPointer, png_error_ptr onError, png_error_ptr onWarning) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, errorPointer, onError, onWarning, nullptr,
                                               cappedMalloc, cappedFree);
    if (!png) return nullptr;
    png_set_chunk_malloc_max(png, pngReadChunkMax);
    png_set_chunk_cache_max(png, pngReadChunkCount);
    png_set_user_limits(png, pngReadSideMax, pngReadSideMax);
    return png;
}

}  // namespace

bool pngReadTexts(const char* path, PngTexts& texts, int& width, int& height, std::string& error) {
    texts.clear();
    width = height = 0;
    PngFile in;
    // Without blocking: a FIFO would wait for a writer for good. Only a regular file is read.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string("cannot read ") + path + ": " +
                (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        close(fd);
        return false;
    }
    in.file = fdopen(fd, "rb");
    if (!in.file) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    unsigned char signature[8] = {};
    if (fread(signature, 1, 8, in.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = std::string(path) + " is not a PNG file";
        return false;
    }
    ReadError failure = {};
    in.png = pngCreateLimitedRead(&failure, readErrorMessage, readWarningMessage);
    if (in.png) in.info = png_create_info_struct(in.png);
    if (!in.png || !in.info) {
        error = "out of memory";
        return false;
    }
    if (!readHeader(in.png, in.info, in.file)) {
        error = std::string(path) + " is a damaged PNG file";
        if (failure.message[0] != '\0') {
            error += std::string(" (") + failure.message;
            if (failure.warning[0] != '\0') error += std::string(", after ") + failure.warning;
            error += ")";
        }
        return false;
    }
    width = static_cast<int>(png_get_image_width(in.png, in.info));
    height = static_cast<int>(png_get_image_height(in.png, in.info));
    png_textp chunks = nullptr;
    int count = 0;
    png_get_text(in.png, in.info, &chunks, &count);
    for (int i = 0; i < count; ++i) {
        // libpng gives the length of an iTXt text in itxt_length; text_length is 0 there.
        const bool international = chunks[i].compression >= PNG_ITXT_COMPRESSION_NONE;
        const size_t length = international ? chunks[i].itxt_length : chunks[i].text_length;
        texts.emplace_back(chunks[i].key ? chunks[i].key : "",
                           chunks[i].text ? std::string(chunks[i].text, length) : std::string());
    }
    return true;
}

namespace {

uint32_t bigEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool isTextChunk(const unsigned char* type) {
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// How many bytes a zlib stream inflates to, counted up to limit + 1; -1 when it is damaged or
// ends early.
long long inflatedSize(const unsigned char* data, size_t size, size_t limit) {
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return -1;
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    unsigned char out[65536];
    long long total = 0;
    int status = Z_OK;
    while (status == Z_OK && static_cast<size_t>(total) <= limit) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        status = inflate(&stream, Z_NO_FLUSH);
        total += static_cast<long long>(sizeof out - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (static_cast<size_t>(total) > limit) return total;
    return status == Z_STREAM_END ? total : -1;
}

// What is wrong with one text chunk before the image data and within the length limit: its
// checksum, or its compressed text. "" when nothing is.
std::string textChunkTrouble(const unsigned char* type, const std::vector<unsigned char>& data, uint32_t storedCrc,
                             size_t keywordBytes) {
    uLong crc = crc32(0L, type, 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    if (static_cast<uint32_t>(crc) != storedCrc) return "is damaged: its checksum (CRC) does not match its bytes";
    // Where the compressed text starts: zTXt has a method byte; iTXt a flag, a method, a
    // language tag and a translated keyword.
    size_t at = keywordBytes + 1;
    bool compressed = false;
    if (std::memcmp(type, "zTXt", 4) == 0) {
        compressed = true;
        at += 1;
    } else if (std::memcmp(type, "iTXt", 4) == 0 && at + 2 <= data.size()) {
        compressed = data[at] != 0;
        at += 2;
        for (int field = 0; field < 2 && at <= data.size(); ++field) {
            const void* zero = std::memchr(data.data() + at, 0, data.size() - at);
            at = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - data.data()) + 1 : data.size() + 1;
        }
    }
    if (!compressed || at > data.size()) return "";
    const long long inflated = inflatedSize(data.data() + at, data.size() - at, pngReadChunkMax);
    if (inflated < 0) return "is damaged: its compressed text does not inflate";
    if (static_cast<size_t>(inflated) > pngReadChunkMax) {
        return "is too long: more than " + std::to_string(pngReadChunkMax) + " bytes once inflated";
    }
    return "";
}

}  // namespace

std::string pngUnreadTextReason(const char* path, const std::string& keyword) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info = {};
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        close(fd);
        return "";
    }
    std::string reason;
    bool pastImageData = false;
    unsigned ancillaryBefore = 0;
    unsigned char header[8];
    // The signature, then chunk by chunk: length, type, data, checksum.
    if (fseek(file, 8, SEEK_SET) == 0) {
        while (reason.empty() && fread(header, 1, 8, file) == 8) {
            const uint32_t length = bigEndian32(header);
            const unsigned char* type = header + 4;
            if (length > 0x7fffffffu || std::memcmp(type, "IEND", 4) == 0) break;
            if (std::memcmp(type, "IDAT", 4) == 0) pastImageData = true;
            const long dataStart = ftell(file);
            if (isTextChunk(type)) {
                // The keyword: up to 79 characters and a zero byte.
                char name[81] = {};
                const size_t nameBytes = length < 80 ? length : 80;
                if (fread(name, 1, nameBytes, file) != nameBytes) break;
                if (std::strlen(name) < nameBytes && keyword == name) {
                    if (pastImageData) {
                        reason = "stands after the image data, where texts are not read";
                    } else if (length > pngReadChunkMax) {
                        reason = "is too long: " + std::to_string(length - keyword.size() - 1) +
                                 " bytes, where a text may take at most " + std::to_string(pngReadChunkMax);
                    } else {
                        std::vector<unsigned char> data(length);
                        unsigned char stored[4];
                        if (fseek(file, dataStart, SEEK_SET) != 0 || fread(data.data(), 1, length, file) != length ||
                            fread(stored, 1, 4, file) != 4) {
                            reason = "is cut off where the file ends";
                        } else {
                            reason = textChunkTrouble(type, data, bigEndian32(stored), keyword.size());
                        }
                        if (reason.empty() && ancillaryBefore >= pngReadChunkCount) {
                            reason = "is left out: more than " + std::to_string(pngReadChunkCount) +
                                     " chunks stand before it";
                        } else if (reason.empty()) {
                            reason = "could not be read";
                        }
                    }
                    break;
                }
            }
            // Lower case first letter: an ancillary chunk, which libpng counts against its limit.
            if ((type[0] & 0x20) != 0) ++ancillaryBefore;
            if (fseek(file, dataStart + static_cast<long>(length) + 4, SEEK_SET) != 0) break;
        }
    }
    fclose(file);
    return reason;
}
