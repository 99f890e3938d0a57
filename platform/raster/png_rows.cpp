// PNG files written band by band through libpng's row interface: each band is tone-mapped into
// a buffer of RGB rows (on the workers, a row each), then compressed by one worker task while
// the caller paints the next band. Errors inside libpng jump back to the task as return values.
#include "platform/raster/png_rows.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/run_status.h"

struct PngRows {
    std::string path;                  // the file being written, removed when the write fails
    FILE* file = nullptr;              // open until finished or abandoned
    bool regular = false;              // a regular file (only such a file is ever removed)
    png_structp png = nullptr;         // libpng's write state
    png_infop info = nullptr;
    int width = 0;                     // picture size in pixels
    int height = 0;
    int written = 0;                   // rows handed over so far
    bool stopOnSignal = false;         // SIGTERM or SIGINT end the write between rows
    int error = 0;                     // errno of the first failure, 0 while all is well
    bool toneFixed = false;            // every band takes `tone`, not its own exposure
    ToneExposure tone;                 // the fixed exposure
    std::vector<uint8_t> pending;      // RGB rows waiting for (or in) compression
    int pendingRows = 0;               // rows in `pending`
    tbb::task_group compressing;       // the compression of `pending`, while it runs
    std::vector<png_text> chunks;      // text chunks, pointing into `texts`
    PngTexts texts;
};

namespace {

void writeData(png_structp png, png_bytep data, size_t length) {
    PngRows* rows = static_cast<PngRows*>(png_get_io_ptr(png));
    errno = 0;
    if (fwrite(data, 1, length, rows->file) != length) {
        rows->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flushData(png_structp png) {
    PngRows* rows = static_cast<PngRows*>(png_get_io_ptr(png));
    errno = 0;
    if (fflush(rows->file) != 0) {
        rows->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// The header and texts; free of objects with destructors since an error jumps back into it.
bool writeHeader(PngRows* rows) {
    if (setjmp(png_jmpbuf(rows->png))) return false;
    png_set_write_fn(rows->png, rows, writeData, flushData);
    png_set_IHDR(rows->png, rows->info, static_cast<png_uint_32>(rows->width), static_cast<png_uint_32>(rows->height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A poster holds gigabytes of rows: a fast deflate level and two cheap filters keep the
    // compression behind the painting (files about a fifth larger than at the default).
    png_set_compression_level(rows->png, 3);
    png_set_filter(rows->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    if (!rows->chunks.empty()) png_set_text(rows->png, rows->info, rows->chunks.data(), static_cast<int>(rows->chunks.size()));
    png_write_info(rows->png, rows->info);
    return true;
}

// The pending rows through libpng; the same freedom from destructors.
bool compressPending(PngRows* rows) {
    if (setjmp(png_jmpbuf(rows->png))) return false;
    const size_t stride = static_cast<size_t>(rows->width) * 3;
    for (int y = 0; y < rows->pendingRows; ++y) {
        // A poster takes seconds to compress: a stop does not wait for it.
        if (rows->stopOnSignal && hgeStopSignal() != 0) {
            rows->error = EINTR;
            png_error(rows->png, "stopped");
        }
        png_write_row(rows->png, rows->pending.data() + stride * static_cast<size_t>(y));
    }
    return true;
}

bool writeEnd(PngRows* rows) {
    if (setjmp(png_jmpbuf(rows->png))) return false;
    png_write_end(rows->png, rows->info);
    return true;
}

// Waits for the compression in flight; false once anything failed.
bool settle(PngRows* rows) {
    rows->compressing.wait();
    return rows->error == 0;
}

// Closes and frees; removes the file unless it was finished whole.
void release(PngRows* rows, bool keep) {
    rows->compressing.wait();
    if (rows->png) png_destroy_write_struct(&rows->png, rows->info ? &rows->info : nullptr);
    if (rows->file) fclose(rows->file);
    if (!keep && rows->regular) unlink(rows->path.c_str());
    delete rows;
}

// Rows tone-mapped (or composed on black) per task: enough work to be worth a task, few enough
// that both cores share a band.
constexpr size_t rowsPerTask = 4;

}  // namespace

PngRows* pngRowsOpen(const char* path, int width, int height, const PngTexts& texts, bool stopOnSignal,
                     int& errorNumber) {
    errorNumber = 0;
    if (!path || width < 1 || height < 1 || width > 1000000 || height > 1000000) {
        errorNumber = EINVAL;
        return nullptr;
    }
    // Without blocking, so a FIFO without a reader fails at once instead of waiting for good.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        errorNumber = errno ? errno : EIO;
        return nullptr;
    }
    PngRows* rows = new PngRows;
    rows->path = path;
    struct stat info = {};
    rows->regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    rows->file = fdopen(fd, "wb");
    if (!rows->file) {
        errorNumber = errno ? errno : EIO;
        close(fd);
        release(rows, false);
        return nullptr;
    }
    rows->width = width;
    rows->height = height;
    rows->stopOnSignal = stopOnSignal;
    rows->texts = texts;
    rows->chunks.resize(rows->texts.size());
    for (size_t i = 0; i < rows->texts.size(); ++i) {
        std::memset(&rows->chunks[i], 0, sizeof rows->chunks[i]);
        rows->chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        rows->chunks[i].key = const_cast<char*>(rows->texts[i].first.c_str());
        rows->chunks[i].text = const_cast<char*>(rows->texts[i].second.c_str());
        rows->chunks[i].text_length = rows->texts[i].second.size();
    }
    rows->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (rows->png) rows->info = png_create_info_struct(rows->png);
    if (!rows->png || !rows->info) {
        errorNumber = ENOMEM;
        release(rows, false);
        return nullptr;
    }
    if (!writeHeader(rows)) {
        errorNumber = rows->error ? rows->error : EIO;
        release(rows, false);
        return nullptr;
    }
    return rows;
}

bool pngRowsFixSurfaceExposure(PngRows* rows, const RasterTexture* surface) {
    if (!rows || !surface || surface->light.empty()) return false;
    const size_t pixels = static_cast<size_t>(surface->width) * surface->height;
    rows->tone = rasterToneExposure(surface->light.data(), pixels, surface->lightStep);
    rows->toneFixed = true;
    return true;
}

bool pngRowsWriteSurface(PngRows* rows, const RasterTexture* surface, int count, int& errorNumber) {
    errorNumber = 0;
    if (!rows) {
        errorNumber = EINVAL;
        return false;
    }
    if (!surface || surface->width != rows->width || count < 1 || count > surface->height ||
        count > rows->height - rows->written) {
        errorNumber = EINVAL;
        return false;
    }
    // The buffer is free once the band before is compressed.
    if (!settle(rows)) {
        errorNumber = rows->error;
        return false;
    }
    const size_t width = static_cast<size_t>(rows->width);
    rows->pending.resize(width * 3 * static_cast<size_t>(count));
    uint8_t* out = rows->pending.data();
    const float* light = surface->light.empty() ? nullptr : surface->light.data();
    const uint32_t* texels = surface->pixels.data() + surface->levels[0].offset;
    ToneExposure tone = rows->tone;
    // A band exposed by itself: the whole picture's own exposure when it is the whole picture.
    if (light && !rows->toneFixed) {
        tone = rasterToneExposure(light, width * static_cast<size_t>(surface->height), surface->lightStep);
    }
    // Each row depends on its own pixels only, so how the rows are shared out changes nothing.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, static_cast<size_t>(count), rowsPerTask),
        [&](const tbb::blocked_range<size_t>& band) {
            for (size_t y = band.begin(); y < band.end(); ++y) {
                uint8_t* row = out + width * 3 * y;
                for (size_t x = 0; x < width; ++x) {
                    const size_t i = y * width + x;
                    const uint32_t word = light ? rasterTonePixel(light + 4 * i, tone) : texels[i];
                    row[3 * x] = static_cast<uint8_t>(word);
                    row[3 * x + 1] = static_cast<uint8_t>(word >> 8);
                    row[3 * x + 2] = static_cast<uint8_t>(word >> 16);
                }
            }
        },
        tbb::simple_partitioner());
    rows->pendingRows = count;
    rows->written += count;
    rows->compressing.run([rows] {
        if (!compressPending(rows) && rows->error == 0) rows->error = EIO;
    });
    return true;
}

bool pngRowsFinish(PngRows* rows, int& errorNumber) {
    errorNumber = 0;
    if (!rows) {
        errorNumber = EINVAL;
        return false;
    }
    bool whole = settle(rows);
    if (whole && rows->written != rows->height) rows->error = EINVAL;
    whole = rows->error == 0 && writeEnd(rows);
    if (whole) {
        // A full disk often shows only when the buffered tail is written out.
        errno = 0;
        FILE* file = rows->file;
        rows->file = nullptr;
        const bool flushed = fflush(file) == 0 && !ferror(file);
        if (!flushed) rows->error = errno ? errno : EIO;
        if (fclose(file) != 0 && rows->error == 0) rows->error = errno ? errno : EIO;
        whole = rows->error == 0;
    }
    errorNumber = whole ? 0 : (rows->error ? rows->error : EIO);
    release(rows, whole);
    return whole;
}

void pngRowsAbandon(PngRows* rows) {
    if (rows) release(rows, false);
}
