// Posters in bounded memory: the items are binned once by the bands their sprites can reach,
// then each band is painted from its own list in item order, tone-mapped with the exposure of
// the whole picture and handed to the PNG writer, which compresses it while the next band is
// painted; on two threads or more two bands are painted at once. Memory: the items, a band
// range per item, the lists, two bands and their RGB rows.
#include "app/poster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/config.h"
#include "platform/engine/png_target.h"
#include "platform/engine/target_handoff.h"
#include "platform/raster/raster.h"
#include "platform/run_status.h"
#include "platform/temporaries.h"
#include "platform/workers.h"
#include "render/item_bins.h"
#include "render/render.h"

namespace orn {

namespace {

// The start of a picture's temporary name, before the process id.
constexpr const char* posterTemporaryPrefix = ".ornalis2-render-";

// The bytes a band's target may take (four floats of light and a word a pixel, and its mips):
// a few bands of this fit beside the items of any screen.
constexpr size_t bandBytes = size_t{48} << 20;
constexpr size_t bytesPerPixel = 16 + 4 + 2;

int autoBandRows(int width, int height) {
    const size_t rows = bandBytes / (static_cast<size_t>(width) * bytesPerPixel);
    return static_cast<int>(std::clamp<size_t>(rows, 16, static_cast<size_t>(height)));
}

// Paints every item in order into a light target of width by height: the picture whole, for the
// exposure of a poster. False when stopped.
bool paintWhole(HTARGET target, int width, int height, const PosterView& view) {
    hgeSetTargetLightStep(engine, target, view.lightStep);
    engine->beginScene(target);
    const float z = static_cast<float>(view.zoom);
    engine->setTransform(0, 0, 0, 0, 0, z, z);
    engine->clear(0);
    engine->setClipping(0, 0, width, height);
    const bool whole =
        paintItemsInBands(nullptr, 0, view.count, view.originX, view.originY, view.partScale, view.zoom, 0, height);
    engine->endScene();
    return whole;
}

// The exposure of the whole picture, from the same view painted with its longer side at
// `side` pixels, fixed onto the writer.
bool fixReferenceExposure(PngRows* rows, int width, int height, const PosterView& view, int side,
                          std::string& error) {
    const double scale = static_cast<double>(side) / std::max(width, height);
    const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    // The same framing: the picture's centre stays the centre, every length scales alike.
    PosterView small = view;
    if (w != width || h != height) {
        small.zoom = view.zoom * std::min(static_cast<double>(w) / width, static_cast<double>(h) / height);
        const double centreX = width * 0.5 / view.zoom - view.originX;
        const double centreY = height * 0.5 / view.zoom - view.originY;
        small.originX = static_cast<float>(w * 0.5 / small.zoom - centreX);
        small.originY = static_cast<float>(h * 0.5 / small.zoom - centreY);
    }
    const HTARGET target = engine->createTarget(w, h, false);
    if (!target || !hgeSetTargetLight(engine, target, true)) {
        if (target) engine->freeTarget(target);
        error = "not enough memory for the picture's exposure";
        return false;
    }
    const bool painted = paintWhole(target, w, h, small);
    if (painted) pngRowsFixExposure(rows, engine, target);
    engine->freeTarget(target);
    if (!painted) error = std::string("stopped by ") + hgeStopSignalName();
    return painted;
}

// Rows [first, first + count) of a picture width by height into the band target: its items in
// item order, drawn in the whole picture's coordinates and clip, so its rows come out exactly as
// in the picture painted at once.
bool paintBand(HTARGET band, int width, int height, int first, int rows, const PosterView& view,
               const int32_t* items, int32_t itemCount) {
    hgeSetTargetRows(engine, band, first, height);
    hgeSetTargetLightStep(engine, band, view.lightStep);
    engine->beginScene(band);
    const float z = static_cast<float>(view.zoom);
    engine->setTransform(0, 0, 0, 0, 0, z, z);
    engine->clear(0);
    engine->setClipping(0, 0, width, height);
    const bool whole = paintItemsInBands(items, 0, itemCount, view.originX, view.originY, view.partScale, view.zoom,
                                         first, first + rows);
    engine->endScene();
    return whole;
}

// The bands from firstBand on painted one after another into one target of the engine (a
// shorter last band into one of its own height, since a band target's rows must lie within the
// picture) and written. False with error, or with writeError when the file failed (ENOMEM when
// memory did).
bool paintBandsInTurn(PngRows* rows, int width, int height, int bandRows, const PosterView& view, const ItemBins& bins,
                      int firstBand, PosterProgress progress, int& writeError, std::string& error) {
    const int bandCount = (height + bandRows - 1) / bandRows;
    HTARGET band = 0;
    bool whole = true;
    for (int b = firstBand; b < bandCount && whole; ++b) {
        const int first = b * bandRows;
        const int count = std::min(bandRows, height - first);
        if (b == firstBand || count != bandRows) {
            if (band) engine->freeTarget(band);
            band = engine->createTarget(width, count, false);
            if (!band || !hgeSetTargetLight(engine, band, true)) {
                writeError = ENOMEM;
                error = "not enough memory for a band of the picture";
                whole = false;
                break;
            }
        }
        const size_t from = bins.starts.empty() ? 0 : bins.starts[static_cast<size_t>(b)];
        try {
            whole = bandCount == 1 ? paintWhole(band, width, count, view)
                                   : paintBand(band, width, height, first, count, view, bins.items.data() + from,
                                               bins.starts[static_cast<size_t>(b) + 1] - static_cast<int32_t>(from));
        } catch (const std::bad_alloc&) {
            // The scene was left open by the painting that failed.
            engine->endScene();
            writeError = ENOMEM;
            error = "not enough memory to paint the picture";
            whole = false;
            break;
        }
        if (!whole) error = "stopped";
        else if (!pngRowsWriteTarget(rows, engine, band, count, writeError)) whole = false;
        else if (progress) progress(static_cast<double>(b + 1) / bandCount);
    }
    if (band) engine->freeTarget(band);
    return whole;
}

// Bands painted at once, each on threads of its own, while the file takes them in order: two
// keep two threads busy without the seams of cutting one band among them (quads reaching two
// cuts are set up twice) and without the threads waiting at the end of every band. More would
// each hold a band's memory.
constexpr int bandsAtOnce = 2;

// A band on its way through painting to the file. (Plain data: the pipeline passes it by value.)
struct BandWork {
    int band;             // its number, from the top
    HgePainter* painter;  // whose surface holds it, null when it was not painted whole
};

// The bands painted side by side, each by a painter apart from the engine into a surface of its
// own (see target_handoff.h), and written in order. Each band's pixels get their quads in item
// order whoever paints it, so the bytes are those of the bands painted one after another. On two
// threads each band is painted by one of them; on more, the threads share both. False as
// paintBandsInTurn; memory refused to a band sets memoryShort, and written tells how many bands
// from the top are in the file, for the rest to be painted in turn.
bool paintBandsAtOnce(PngRows* rows, int width, int height, int bandRows, const PosterView& view, const ItemBins& bins,
                      PosterProgress progress, int& writeError, std::string& error, bool& memoryShort, int& written) {
    const int bandCount = (height + bandRows - 1) / bandRows;
    const bool oneThreadEach = workerThreads() <= bandsAtOnce;
    std::mutex lock;
    std::vector<std::unique_ptr<HgePainter>> painters;  // made as needed, kept for the next bands
    std::vector<HgePainter*> idle;                       // neither painting nor waiting to be written
    std::atomic<bool> failed{false};
    std::atomic<bool> noMemory{false};
    std::string failure;
    auto fail = [&](const std::string& why) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failed.exchange(true)) failure = why;
    };
    // A painter with a cleared surface of width by rowCount rows; null without memory.
    auto takePainter = [&](int rowCount) -> HgePainter* {
        HgePainter* painter = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!idle.empty()) {
                painter = idle.back();
                idle.pop_back();
            }
        }
        try {
            if (painter && painter->surface->height == rowCount) {
                std::fill(painter->surface->light.begin(), painter->surface->light.end(), 0.0f);
                return painter;
            }
            // The old surface goes before the new one is made.
            if (painter) hgePainterUseSurface(*painter, nullptr, view.lightStep);
            std::unique_ptr<RasterTexture> surface = rasterMakeLightSurface(width, rowCount);
            if (!surface) return nullptr;
            if (painter) {
                hgePainterUseSurface(*painter, std::move(surface), view.lightStep);
                return painter;
            }
            std::unique_ptr<HgePainter> made = hgeMakePainter(engine, std::move(surface), view.lightStep);
            if (!made) return nullptr;
            std::lock_guard<std::mutex> hold(lock);
            painters.push_back(std::move(made));
            return painters.back().get();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    };
    auto giveBack = [&](HgePainter* painter) {
        std::lock_guard<std::mutex> hold(lock);
        idle.push_back(painter);
    };
    int next = 0;
    tbb::parallel_pipeline(
        static_cast<size_t>(bandsAtOnce),
        tbb::make_filter<void, BandWork>(tbb::filter_mode::serial_in_order,
                                         [&](tbb::flow_control& control) {
                                             if (next >= bandCount || failed.load() || hgeStopSignal() != 0) {
                                                 control.stop();
                                                 return BandWork{0, nullptr};
                                             }
                                             return BandWork{next++, nullptr};
                                         }) &
            tbb::make_filter<BandWork, BandWork>(
                tbb::filter_mode::parallel,
                [&](BandWork work) {
                    if (failed.load()) return work;
                    const int first = work.band * bandRows;
                    HgePainter* const taken = takePainter(std::min(bandRows, height - first));
                    if (!taken) {
                        noMemory.store(true);
                        fail("not enough memory for a band of the picture");
                        return work;
                    }
                    taken->surface->firstRow = first;
                    taken->surface->pictureHeight = height;
                    const size_t from = bins.starts[static_cast<size_t>(work.band)];
                    const auto count = static_cast<int32_t>(bins.starts[static_cast<size_t>(work.band) + 1] - from);
                    const ItemList list{bins.items.data() + from, 0, count};
                    PaintProgress painting;
                    int32_t painted = 0;
                    auto paint = [&] {
                        painted = paintItemListOffThread(*taken, static_cast<float>(view.zoom), list, view.originX,
                                                         view.originY, view.partScale, painting, true);
                    };
                    try {
                        if (oneThreadEach) {
                            tbb::task_arena single(1);
                            single.execute(paint);
                        } else {
                            paint();
                        }
                    } catch (const std::bad_alloc&) {
                        noMemory.store(true);
                        fail("not enough memory for a band of the picture");
                        giveBack(taken);
                        return work;
                    }
                    if (painted != count) {
                        fail("stopped");
                        giveBack(taken);
                        return work;
                    }
                    work.painter = taken;
                    return work;
                }) &
            tbb::make_filter<BandWork, void>(tbb::filter_mode::serial_in_order, [&](BandWork work) {
                if (!work.painter) return;
                const RasterTexture* surface = work.painter->surface.get();
                // Bands go to the file in order, also those painted before another band failed:
                // painting in turn then goes on after them. The caller names the file and the
                // cause from writeError.
                // Memory refused for the band's rows leaves the file as it was.
                if (work.band == written && writeError == 0) {
                    try {
                        if (pngRowsWriteSurface(rows, surface, surface->height, writeError)) {
                            ++written;
                        } else {
                            fail("");
                        }
                    } catch (const std::bad_alloc&) {
                        noMemory.store(true);
                        fail("not enough memory to write a band of the picture");
                    }
                }
                giveBack(work.painter);
                if (!failed.load() && progress) progress(static_cast<double>(work.band + 1) / bandCount);
            }));
    memoryShort = noMemory.load();
    if (failed.load() || next != bandCount) {
        error = failed.load() ? failure : "stopped";
        return false;
    }
    return true;
}

// The finished file under its name; false (and no file) when it cannot be renamed.
bool nameFinished(const std::string& temporary, const std::string& path, int& writeError, std::string& error) {
    if (rename(temporary.c_str(), path.c_str()) == 0) return true;
    writeError = errno ? errno : EIO;
    unlink(temporary.c_str());
    error = "cannot write " + path + ": " + std::strerror(writeError);
    return false;
}

}  // namespace

bool paintPoster(int width, int height, const PosterView& view, const std::string& path, const PngTexts& texts,
                 const PosterOptions& options, PosterProgress progress, int& writeError, std::string& error) {
    writeError = 0;
    if (width < 1 || height < 1 || width > maxPosterSide || height > maxPosterSide) {
        error = "the picture size is out of range";
        return false;
    }
    const int bandRows = std::clamp(options.bandRows > 0 ? options.bandRows : autoBandRows(width, height), 1, height);
    const int bandCount = (height + bandRows - 1) / bandRows;
    if (bandCount > 0xFFFF) {
        error = "too many bands";
        return false;
    }
    // Written under a temporary name beside the file and renamed once whole, so no picture in
    // progress, and none of a stopped or killed run, ever carries the name asked for.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    platform::removeDeadTemporaries(folder, posterTemporaryPrefix);
    std::string temporary;
    const int fd = platform::createTemporary(folder, posterTemporaryPrefix, temporary);
    if (fd < 0) {
        writeError = errno ? errno : EIO;
        error = "cannot write " + path + ": " + std::strerror(writeError);
        return false;
    }
    // mkstemp makes the file private; a picture gets the permissions any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Held until the picture has its name or is gone, so that no clean-up anywhere takes it.
    const platform::TemporaryLock held(fd);
    PngRows* rows = pngRowsOpen(temporary.c_str(), width, height, texts, true, writeError);
    if (!rows) {
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(writeError);
        return false;
    }
    // Fails the writer's file as well as the painting.
    auto fail = [&](const std::string& message) {
        pngRowsAbandon(rows);
        error = hgeStopSignal() != 0 ? std::string("stopped by ") + hgeStopSignalName() : message;
        return false;
    };
    // Memory refused anywhere on the way fails the picture like any other lack of memory: no
    // file left, and the caller told by ENOMEM.
    try {
        // One band is the whole picture and exposes itself. Several take the exposure of the picture
        // painted whole, at its own size up to the reference size, so that the cut into bands changes
        // nothing and every picture beyond the reference size is exposed alike however it is cut.
        const int longSide = std::max(width, height);
        if ((bandCount > 1 || longSide > options.referenceSide) &&
            !fixReferenceExposure(rows, width, height, view, std::min(longSide, options.referenceSide), error)) {
            if (hgeStopSignal() == 0) writeError = ENOMEM;
            return fail(error);
        }
        // One band takes every item in order: no lists, no memory beyond the band.
        ItemBins bins;
        if (bandCount > 1) {
            try {
                std::vector<int> bandStart;
                for (int b = 0; b < bandCount; ++b) bandStart.push_back(b * bandRows);
                bandStart.push_back(height);
                const ItemRows rowsOf{view.zoom, view.originY, view.partScale};
                if (!binItemsByRows(rowsOf, ItemList{nullptr, 0, view.count}, bandStart, bins)) {
                    return fail("too many items reach too many bands");
                }
            } catch (const std::bad_alloc&) {
                writeError = ENOMEM;
                return fail("not enough memory for the item lists of the bands");
            }
        }
        bool painted = false;
        if (bandCount > 1 && workerThreads() >= 2) {
            bool memoryShort = false;
            int written = 0;
            painted = paintBandsAtOnce(rows, width, height, bandRows, view, bins, progress, writeError, error, memoryShort,
                                       written);
            // Two bands did not fit beside each other: the rest are painted one at a time, as on
            // one thread, their painters' memory given back by now.
            if (!painted && memoryShort && writeError == 0 && hgeStopSignal() == 0) {
                painted = paintBandsInTurn(rows, width, height, bandRows, view, bins, written, progress, writeError, error);
            }
        } else {
            painted = paintBandsInTurn(rows, width, height, bandRows, view, bins, 0, progress, writeError, error);
        }
        if (!painted) {
            return fail(writeError != 0 && writeError != ENOMEM ? "cannot write " + path + ": " + std::strerror(writeError)
                                                                : error);
        }
    } catch (const std::bad_alloc&) {
        writeError = ENOMEM;
        return fail("not enough memory to paint the picture");
    }
    if (!pngRowsFinish(rows, writeError)) {
        error = hgeStopSignal() != 0 ? std::string("stopped by ") + hgeStopSignalName()
                                     : "cannot write " + path + ": " + std::strerror(writeError);
        return false;
    }
    return nameFinished(temporary, path, writeError, error);
}

}  // namespace orn
