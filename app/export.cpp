// Painting a saved line's screen to a PNG on the headless backend: the screen is built as a
// saved line is loaded, grown to its item target, fitted as the gallery fits it, and painted by
// the real render pass. Also the --render command line tool built on it.
#include "app/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/assets.h"
#include "app/config.h"
#include "app/picture_recipe.h"
#include "app/poster.h"
#include "app/progress.h"
#include "app/recipe_line.h"
#include "app/startup.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model/view.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "platform/run_status.h"
#include "registry/registry.h"
#include "render/item_bins.h"
#include "render/render.h"
#include "saved/codec.h"
#include "saved/saved_file.h"

namespace orn {

PosterOptions exportPosterOptions;

namespace {

bool exportStarted = false;  // exportBegin succeeded and exportEnd has not run
int exportWidth = 0;         // logical screen of the started engine
int exportHeight = 0;

// The side of the headless engine's unused screen at most.
constexpr int engineScreenSide = 64;

// More generations than any screen can have (2^24 items with two parts is 24 of them): a
// screen still growing after this many is stuck, not large.
constexpr int32_t generationGuard = 64;

void exportPaintProgress(double done) { progressShow("painting", done); }

// Lets the engine of a failed start go; false for the caller to return.
bool abandonEngine() {
    engine->shutdown();
    engine->release();
    engine = nullptr;
    return false;
}

}  // namespace

bool exportBegin(int width, int height, std::string& error) {
    if (exportStarted) {
        if (width == exportWidth && height == exportHeight) return true;
        error = "the export engine is already running at another size";
        return false;
    }
    hgeUseHeadless(true);
    programDirectory = platform::fileLayout().save;
    screenWidth = width;
    screenHeight = height;
    displayScale = 1.0;
    // A headless tool never asks the display; the desktop only sizes the view a build starts
    // with, which the exact fit replaces anyway.
    platform::setDesktopSize(width, height);

    engine = hgeCreate(HGE_VERSION);
    if (!engine) {
        error = "cannot create the engine";
        return false;
    }
    engine->setCallback(HGE_FRAMEFUNC, frameFunction);
    engine->setCallback(HGE_RENDERFUNC, renderFunction);
    engine->setText(HGE_TITLE, productTitle);
    engine->setFlag(HGE_WINDOWED, true);
    // The engine's own screen is never shown nor written: the pictures are painted band by band
    // into targets of their own, so a poster costs no screen of its size.
    engine->setNumber(HGE_SCREENWIDTH, std::min(width, engineScreenSide));
    engine->setNumber(HGE_SCREENHEIGHT, std::min(height, engineScreenSide));
    engine->setNumber(HGE_SCREENBPP, 32);
    engine->setFlag(HGE_USESOUND, false);
    engine->setNumber(HGE_FPS, framesPerSecond);
    if (!engine->initiate()) {
        error = std::string("cannot start the headless engine: ") + engine->errorMessage();
        return abandonEngine();
    }
    engine->setTransform(0, 0, 0, 0, 0, 1.0f, 1.0f);
    if (!registry) registry = new VOXA();
    // The picture is painted from the sprites alone: the fonts only write texts on the screen,
    // which is not exported.
    const std::string pix = platform::programPath("pix");
    if (loadSprites()) {
        error = "cannot load the sprite images in " + pix;
        return abandonEngine();
    }
    if (registry->graphicCount() == 0) {
        error = "no sprite images (*.png) in " + pix;
        return abandonEngine();
    }
    exportStarted = true;
    exportWidth = width;
    exportHeight = height;
    return true;
}

bool growLine(const std::string& line, std::string& error) {
    // Built exactly as a saved line is loaded, then grown as the frame loop would grow it.
    lineToRecipe(line, screenRecipe);
    resetScreenState();
    buildScreen(31, true);
    while (!growthComplete()) {
        // SIGTERM or SIGINT: the tool ends between two steps of growth.
        if (hgeStopSignal() != 0) {
            error = std::string("stopped by ") + hgeStopSignalName();
            return false;
        }
        if (screenModel.generationsStarted > generationGuard) {
            error = "the screen does not stop growing";
            return false;
        }
        frameStopwatch.reset();
        runIteration();
        char what[64];
        snprintf(what, sizeof what, "growing, %ld items", static_cast<long>(selectBuffer(1).count));
        progressShow(what);
    }
    return true;
}

std::string writeFailure(const std::string& path, int errorNumber, ExportResult& result) {
    result.writeError = errorNumber;
    return "cannot write " + path + ": " + std::strerror(errorNumber);
}

bool affordablePicture(const PosterView& view, int width, int height, ExportResult& result, std::string& error) {
    const double cover =
        spriteCover(ItemRows{view.zoom, view.originY, view.partScale}, ItemList{nullptr, 0, view.count}, width, height);
    if (cover <= mostSpriteCover) return true;
    char text[200];
    snprintf(text, sizeof text,
             "the sprites are too large to paint: at part scale %g they would paint the picture over %.3g times "
             "(at most %g)",
             view.partScale, cover, mostSpriteCover);
    error = text;
    result.tooCostly = true;
    return false;
}

bool exportLine(const std::string& line, const std::string& path, ExportResult& result, std::string& error) {
    if (!exportStarted) {
        error = "the export engine is not running";
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!growLine(line, error)) return false;
    // Without memory the screen ends with the largest generation that fitted, or with none.
    result.memoryShort = generationRefused != 0;
    if (selectBuffer(1).count == 0 && result.memoryShort) {
        error = "not enough memory for even the first generation";
        return false;
    }

    // The gallery's exact fit frames the whole picture; the view input step then writes the
    // origin the painting adds to every position.
    const int32_t galleryBefore = galleryFirst;
    galleryFirst = 0;
    fitView();
    galleryFirst = galleryBefore;
    applyViewInput(0.0, 0.0);

    // Every item painted as the render pass paints it, band by band into the file.
    const ItemBuffer& newest = selectBuffer(1);
    PosterView view;
    view.zoom = screenModel.viewZoom;
    view.originX = registry->originX;
    view.originY = registry->originY;
    view.partScale = screenModel.partScale;
    view.count = newest.count;
    view.lightStep = screenModel.lightStep;
    if (!affordablePicture(view, exportWidth, exportHeight, result, error)) return false;
    int writeError = 0;
    if (!paintPoster(exportWidth, exportHeight, view, path, {}, exportPosterOptions, exportPaintProgress, writeError,
                     error)) {
        // Memory that failed the painting keeps its own message.
        if (writeError == ENOMEM) result.writeError = ENOMEM;
        else if (writeError != 0 && hgeStopSignal() == 0) error = writeFailure(path, writeError, result);
        return false;
    }
    result.items = newest.count;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

void exportEnd() {
    if (!exportStarted) return;
    engine->shutdown();
    engine->release();
    engine = nullptr;
    exportStarted = false;
}

namespace {

constexpr int maxExportSide = maxPosterSide;

// A whole decimal number from 1 to maxExportSide, nothing else on the text.
bool parseSide(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    // Digits only: no sign, no blank before them.
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > maxExportSide) return false;
    value = static_cast<int>(v);
    return true;
}

// The output file can be written: an existing one opens for writing, a new one can be created
// (and is removed again). Trying it is the only sure test, whoever runs the tool. Only a regular
// file is written: a FIFO would wait for a reader for good, a device is no picture.
bool writablePath(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const bool existed = fs::exists(path, ec);
    const int fd = existed ? open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)
                           : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A FIFO without a reader answers ENXIO to a write that may not wait.
        const bool fifo = errno == ENXIO && fs::is_fifo(path, ec);
        error = "cannot write " + path + ": " + (fifo ? "it is not a regular file" : std::strerror(errno));
        return false;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = "cannot write " + path + ": it is not a regular file";
        return false;
    }
    close(fd);
    if (!existed) unlink(path.c_str());
    return true;
}

// name: the tool as its messages begin ("ornalis2 --render" or "ornalis2-render").
int usage(const char* name, const char* message) {
    fprintf(stderr, "%s: %s\nusage: %s LINE|PICTURE.png --out FILE.png [--size W H]\n", name, message, name);
    return 2;
}

}  // namespace

int renderCommand(int argc, char** argv) {
    return renderTool("ornalis2 --render", argc > 2 ? argc - 2 : 0, argv + 2);
}

int renderTool(const char* name, int count, char** args) {
    hgeCatchStopSignals();
    if (count < 1) return usage(name, "missing the recipe line");
    std::string line = args[0];
    std::string out;
    int width = 960, height = 960;
    bool sized = false;
    for (int i = 1; i < count; ++i) {
        if (strcmp(args[i], "--out") == 0 && i + 1 < count) {
            out = args[++i];
        } else if (strcmp(args[i], "--size") == 0 && i + 2 < count) {
            if (!parseSide(args[i + 1], width) || !parseSide(args[i + 2], height)) {
                return usage(name, "--size needs two whole numbers from 1 to 32768");
            }
            sized = true;
            i += 2;
        } else {
            const std::string message = std::string("unexpected argument '") + args[i] + "'";
            return usage(name, message.c_str());
        }
    }
    std::string error;
    // An exported picture in place of the line: its recipe, its view, and by default its size.
    PictureView view{};
    const bool fromPicture = isPictureArgument(line);
    if (fromPicture) {
        int pictureWidth = 0, pictureHeight = 0;
        if (!readPicture(args[0], line, view, pictureWidth, pictureHeight, error)) {
            fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 2;
        }
        if (!sized) {
            if (!parseSide(std::to_string(pictureWidth).c_str(), width) ||
                !parseSide(std::to_string(pictureHeight).c_str(), height)) {
                return usage(name, "the picture is larger than 32768 pixels a side: give --size W H");
            }
        }
    }
    if (!validRecipeLine(line, error)) return usage(name, error.c_str());
    if (out.empty()) return usage(name, "missing --out FILE.png");
    if (!writablePath(out, error)) {
        fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    const std::string target = std::filesystem::absolute(out).string();

    progressBegin(name);
    if (!exportBegin(width, height, error)) {
        progressEnd();
        fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }
    ExportResult result;
    const bool written =
        fromPicture ? renderPicture(line, view, target, result, error) : exportLine(line, target, result, error);
    exportEnd();
    progressEnd();
    if (hgeStopSignal() != 0) {
        // A stop during the writing still counts: the file may be whole, but it was not asked
        // for any more, and a stopped tool leaves nothing behind.
        if (written) std::remove(target.c_str());
        fprintf(stderr, "%s: stopped by %s, nothing written\n", name, hgeStopSignalName());
        return 128 + hgeStopSignal();
    }
    if (!written) {
        fprintf(stderr, "%s: %s\n", name, error.c_str());
        // Memory or the disk failed the tool; anything else (sprites too large to paint among
        // it) was the input's fault.
        return !result.tooCostly && (result.memoryShort || result.writeError != 0) ? 1 : 2;
    }
    // The part scale the picture was painted with: the fitted one when the line left it to the fit.
    printf("%ld items painted to %s in %.3f s, part scale %.6f\n", result.items, out.c_str(), result.seconds,
           screenModel.partScale);
    if (result.memoryShort) {
        // The picture is kept, but it is not the one asked for: a script must see that.
        fprintf(stderr,
                "%s: not enough memory for the next generation: painted the largest that fitted, %ld items\n",
                name, result.items);
        return exitSmallerPicture;
    }
    return 0;
}

}  // namespace orn
