// Exporting the picture on display: painted by the render pass's own item painting into a
// surface of the export's size, on the worker threads while frames go on (a slice per frame on
// the frame's thread when there is one thread), lit as the window shows it, then tone mapped
// and written on a worker thread with its recipe and view as PNG text chunks, through a
// temporary file and a rename that never replaces an existing picture.
#include "render/picture_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/engine/target_handoff.h"
#include "platform/run_status.h"
#include "platform/temporaries.h"
#include "platform/workers.h"
#include "render/render.h"
#include "saved/saved_file.h"

namespace orn {

const char* const pictureRecipeKey = "Ornalis2 recipe";
const char* const pictureViewKey = "Ornalis2 view";

namespace {

constexpr int maxWindowSide = 16384;

// A short reason for a failed file operation, as the status line shows it.
const char* failureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "disk full";
        case EFBIG: return "file too large";
        case EACCES:
        case EPERM:
        case EROFS: return "folder not writable";
        case ENOMEM: return "out of memory";
        default: return "can't write";
    }
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

PictureView currentPictureView() {
    PictureView view{};
    view.zoom = screenModel.viewZoom;
    view.panX = screenModel.panX;
    view.panY = screenModel.panY;
    view.partScale = screenModel.partScale;
    view.generation = selectBuffer(1).count;
    view.windowWidth = static_cast<int32_t>(screenWidth * displayScale);
    view.windowHeight = static_cast<int32_t>(screenHeight * displayScale);
    view.lightStep = screenModel.lightStep;
    return view;
}

std::string currentRecipeLine() {
    // As S writes it: the full size of the newest generation and the part scale in use.
    ScreenRecipe recipe = screenRecipe;
    recipe.itemTarget = bufferCapacity(1);
    recipe.partScale = static_cast<float>(screenModel.partScale);
    recipe.lightStep = screenModel.lightStep;
    return recipeToLine(recipe);
}

bool paintPicture(HTARGET target, int width, int height, const PictureView& view) {
    const double scale = std::min(static_cast<double>(width) / view.windowWidth,
                                  static_cast<double>(height) / view.windowHeight);
    const double zoom = view.zoom * scale;
    // The origin the view input step writes, for a window of the target's size.
    const float originX = static_cast<float>(width * 0.5 / zoom + view.panX);
    const float originY = static_cast<float>(height * 0.5 / zoom + view.panY);
    const float z = static_cast<float>(zoom);
    const int32_t count = std::min(view.generation, selectBuffer(1).count);
    hgeSetTargetLightStep(engine, target, screenModel.lightStep);
    engine->beginScene(target);
    engine->setTransform(0, 0, 0, 0, 0, z, z);
    engine->clear(0);
    engine->setClipping(0, 0, width, height);
    const bool whole = paintItemsInBands(nullptr, 0, count, originX, originY, view.partScale, zoom, 0, height);
    engine->endScene();
    return whole;
}

namespace {

// Where view's items land in a picture of width by height pixels, as paintPicture places them;
// nothing painted yet.
void placePicture(PicturePainting& painting, int width, int height, const PictureView& view) {
    // As paintPicture scales the view to the target.
    const double scale = std::min(static_cast<double>(width) / view.windowWidth,
                                  static_cast<double>(height) / view.windowHeight);
    const double zoom = view.zoom * scale;
    painting = PicturePainting{};
    painting.width = width;
    painting.height = height;
    painting.originX = static_cast<float>(width * 0.5 / zoom + view.panX);
    painting.originY = static_cast<float>(height * 0.5 / zoom + view.panY);
    painting.zoom = static_cast<float>(zoom);
    painting.partScale = view.partScale;
    painting.count = std::min(view.generation, selectBuffer(1).count);
    painting.next = 0;
    painting.chunk = 1024;
}

}  // namespace

void beginPicture(PicturePainting& painting, HTARGET target, int width, int height, const PictureView& view) {
    placePicture(painting, width, height, view);
    painting.target = target;
    hgeSetTargetLightStep(engine, target, screenModel.lightStep);
    engine->beginScene(target);
    engine->clear(0);
    engine->endScene();
}

bool paintPictureSlice(PicturePainting& painting, double budgetMs) {
    if (painting.next >= painting.count) return true;
    using Clock = PaintClock;
    const auto start = Clock::now();
    // No budget, or one past any clock: no time limit.
    const bool limited = budgetMs < 1e9;
    const auto until = limited ? start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double, std::milli>(budgetMs))
                               : Clock::time_point::max();
    const int32_t first = painting.next;
    engine->beginScene(painting.target);
    engine->setTransform(0, 0, 0, 0, 0, painting.zoom, painting.zoom);
    engine->setClipping(0, 0, painting.width, painting.height);
    while (painting.next < painting.count && hgeStopSignal() == 0) {
        const int32_t end = std::min(painting.count, painting.next + painting.chunk);
        // Items can grow far dearer from one part of the tree to the next: past the budget, no
        // further slice of the engine's is begun, so a chunk sized on cheaper items cannot
        // hold the frame. One chunk fills the frame, so its slices overlap from first to last.
        painting.next += paintItems(painting.next, end, painting.originX, painting.originY, painting.partScale, until);
        const double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The next chunk, in this frame or the next, is what the time left (or a whole budget)
        // fits at the rate of the items so far, and a quarter more: the time limit ends it
        // where the items grow dearer.
        const double perItem = spent / (painting.next - first);
        const double left = spent >= budgetMs ? budgetMs : budgetMs - spent;
        const double fits = perItem > 0 ? left * 1.25 / perItem : 1e9;
        painting.chunk = static_cast<int32_t>(std::clamp(fits, 64.0, 16777216.0));
        if (spent >= budgetMs) break;
    }
    engine->endScene();
    return painting.next >= painting.count;
}

bool paintPictureInWindowLight(HTARGET target, int width, int height, const PictureView& view) {
    hgeCopyTargetTone(engine, 0, target);
    if (width == view.windowWidth && height == view.windowHeight) return paintPicture(target, width, height, view);
    const HTARGET window = engine->createTarget(view.windowWidth, view.windowHeight, false);
    if (window && hgeSetTargetLight(engine, window, true)) {
        if (!paintPicture(window, view.windowWidth, view.windowHeight, view)) {
            engine->freeTarget(window);
            return false;
        }
        hgeCopyTargetTone(engine, window, target);
    }
    // Without memory for the window's picture, the picture gets an exposure of its own.
    if (window) engine->freeTarget(window);
    return paintPicture(target, width, height, view);
}

PngTexts pictureTexts(const std::string& line, const PictureView& view) {
    // Seventeen significant digits give back the exact double.
    char text[256];
    const int length =
        snprintf(text, sizeof text, "zoom=%.17g pan=%.17g,%.17g partscale=%.17g generation=%ld window=%ldx%ld",
                 view.zoom, view.panX, view.panY, view.partScale, static_cast<long>(view.generation),
                 static_cast<long>(view.windowWidth), static_cast<long>(view.windowHeight));
    // Automatic light is not named, so such pictures read in the programs from before it.
    if (view.lightStep != 0 && length > 0 && static_cast<size_t>(length) < sizeof text) {
        snprintf(text + length, sizeof text - length, " light=%ld", static_cast<long>(view.lightStep));
    }
    return {{"Software", productTitle}, {pictureRecipeKey, line}, {pictureViewKey, text}};
}

bool pictureFromTexts(const PngTexts& texts, std::string& line, PictureView& view, std::string& error) {
    const std::string* recipeText = nullptr;
    const std::string* viewText = nullptr;
    for (const auto& [key, text] : texts) {
        if (key == pictureRecipeKey) recipeText = &text;
        if (key == pictureViewKey) viewText = &text;
    }
    if (!recipeText || !viewText) {
        error = "it carries no Ornalis 2 recipe and view (only pictures exported with E do)";
        return false;
    }
    PictureView v{};
    long generation = -1, width = 0, height = 0;
    int used = -1;
    const int read = sscanf(viewText->c_str(), "zoom=%lf pan=%lf,%lf partscale=%lf generation=%ld window=%ldx%ld%n",
                            &v.zoom, &v.panX, &v.panY, &v.partScale, &generation, &width, &height, &used);
    // Then only the light may follow, within its range.
    bool lightNamed = false;
    if (read == 7 && used >= 0 && used < static_cast<int>(viewText->size())) {
        long light = 0;
        int lightUsed = -1;
        const char* rest = viewText->c_str() + used;
        if (rest[0] == ' ' && sscanf(rest + 1, "light=%ld%n", &light, &lightUsed) == 1 &&
            lightUsed == static_cast<int>(std::strlen(rest + 1)) &&
            light >= lightStepMin && light <= lightStepMax) {
            v.lightStep = static_cast<int32_t>(light);
            lightNamed = true;
            used += 1 + lightUsed;
        }
    }
    if (read != 7 || used != static_cast<int>(viewText->size()) || !finite(v.zoom) || !(v.zoom > 0) ||
        !finite(v.panX) || !finite(v.panY) || !finite(v.partScale) || generation < 0 ||
        generation > 16777216 || width < 1 || width > maxWindowSide || height < 1 || height > maxWindowSide) {
        error = "its view text does not read: \"" + viewText->substr(0, 160) + "\"";
        return false;
    }
    v.generation = static_cast<int32_t>(generation);
    v.windowWidth = static_cast<int32_t>(width);
    v.windowHeight = static_cast<int32_t>(height);
    if (!lightNamed) {
        ScreenRecipe recipe{};
        lineToRecipe(*recipeText, recipe);
        v.lightStep = recipe.lightStep;
    }
    line = *recipeText;
    view = v;
    return true;
}

namespace {

// The start of an export temporary's name, before the process id.
constexpr const char* exportTemporaryPrefix = ".ornalis2-export-";

// Where exports go, without creating anything; false with a short reason.
bool pictureFolderPath(std::string& folder, std::string& reason) {
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable ? homeVariable : "";
    std::string pictures;
    if (FILE* answer = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
        char text[4096];
        if (fgets(text, sizeof text, answer)) pictures = text;
        pclose(answer);
    }
    while (!pictures.empty() && (pictures.back() == '\n' || pictures.back() == '/')) pictures.pop_back();
    // Without a pictures folder set up, xdg-user-dir answers the home folder itself.
    std::string homeTrimmed = home;
    while (!homeTrimmed.empty() && homeTrimmed.back() == '/') homeTrimmed.pop_back();
    if (pictures.empty() || pictures[0] != '/' || pictures == homeTrimmed) pictures.clear();
    if (pictures.empty()) {
        if (home.empty()) {
            reason = "no home";
            return false;
        }
        pictures = homeTrimmed + "/Pictures";
    }
    folder = pictures + "/Ornalis 2";
    return true;
}

// A path with the home folder written as "~".
std::string homeAsTilde(const std::string& path) {
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    while (!home.empty() && home.back() == '/') home.pop_back();
    if (!home.empty() && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

// Removes the folders an export created, deepest first, as long as they are empty.
void removeCreatedFolders(const std::vector<std::string>& created) {
    for (const std::string& folder : created) {
        if (rmdir(folder.c_str()) != 0) break;
    }
}

}  // namespace

bool pictureFolder(std::string& folder, std::string& reason, std::vector<std::string>* created) {
    namespace fs = std::filesystem;
    if (!pictureFolderPath(folder, reason)) return false;
    // The folders missing now, deepest first: the ones this call makes.
    std::vector<std::string> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && p != p.root_path() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
        missing.push_back(p.string());
    }
    std::error_code made;
    fs::create_directories(folder, made);
    if (!fs::is_directory(folder, ec)) {
        removeCreatedFolders(missing);
        const int cause = made.value();
        if (cause == EACCES || cause == EPERM || cause == EROFS) {
            // The folder that refused the new one, as the person knows it.
            const fs::path refused = missing.empty() ? fs::path(folder) : fs::path(missing.back()).parent_path();
            reason = homeAsTilde(refused.string()) + " cannot be written";
        } else {
            reason = "no folder";
        }
        return false;
    }
    if (created) *created = missing;
    return true;
}

int removeStaleExportTemporaries() {
    std::string folder, reason;
    if (!pictureFolderPath(folder, reason)) return 0;
    return platform::removeDeadTemporaries(folder, exportTemporaryPrefix);
}

namespace {

// The worker threads' part of an export, one task at a time: making the surface's memory (its
// first touch takes a while for a large one), painting the items into it (with two threads or
// more), then tone mapping and writing the painted picture.
struct PictureWork {
    std::unique_ptr<RasterTexture> surface;  // the picture, the engine's no longer
    int width, height;                       // the surface to make
    std::unique_ptr<HgePainter> painter;     // painting on the workers: the surface it paints
    PicturePainting painting;                // where the items land (no target)
    int32_t painted;                         // items painted, -1 when memory ran out
    PaintProgress progress;                  // a stop asked for, and how far the painting is
    PngTexts texts;                          // its recipe and view
    std::string path;                        // the temporary file
    int error;                               // errno of a failed write
    bool written;                            // on the disk, synced
    std::atomic<bool> done;                  // the worker is finished with its task
    std::mutex doneLock;                     // with doneSaid: a frame can wait for done a while
    std::condition_variable doneSaid;
};

// While it lives, oneTBB lets a thread more run, so the export's arena keeps every worker
// thread busy while the frame's thread, mostly waiting, draws frames.
struct FrameThread {
    FrameThread() { holdFrameThread(); }
    ~FrameThread() { releaseFrameThread(); }
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;
};

// The export under way: at most one at a time.
struct ExportJob {
    int phase;                                 // 0 none, 1 making the target, 2 painting, 3 writing
    std::string folder;                        // where the picture goes
    std::vector<std::string> created;          // folders this export made, deepest first
    std::string temporary;                     // the file written, renamed when complete
    PngTexts texts;                            // recipe and view as they were at E
    PictureView view;                          // the view painted
    PicturePainting painting;                  // the target and how far it is painted
    bool toneTaken;                            // the window's tone is taken (or it gets its own)
    bool toneFixed;                            // tone holds the window's tone
    ToneExposure tone;
    bool waitForWindow;                        // painted, it waits for the window's tone
    std::unique_ptr<PictureWork> work;         // the workers' part
    std::unique_ptr<FrameThread> frameThread;  // with two threads or more, while the export lasts
    std::unique_ptr<tbb::task_arena> arena;    // where the workers' tasks run, apart from frames'
    std::unique_ptr<tbb::task_group> worker;   // the workers' task
    platform::TemporaryLock temporaryLock;     // holds the temporary's lock while it lives
};

// Never destroyed: a worker may still hold its part while the process ends.
ExportJob& job = *new ExportJob{};

// Waits until the workers' task has ended.
void waitForWorker() {
    if (!job.worker) return;
    if (job.arena) {
        job.arena->execute([] { job.worker->wait(); });
    } else {
        job.worker->wait();
    }
}

// Ends the export: the target, the temporary and the folders it made are gone.
void abandonExport() {
    if (job.work) job.work->progress.stop.store(true);
    waitForWorker();
    if (job.phase == 2 && job.painting.target) engine->freeTarget(job.painting.target);
    if (!job.temporary.empty()) unlink(job.temporary.c_str());
    removeCreatedFolders(job.created);
    job = ExportJob{};
}

// The window shows the export's picture whole, as it will be exported: same view, same light,
// all its items painted, no guides over it.
bool windowShowsPicture(const PictureView& view) {
    if (galleryFirst >= 0 || showGuides || accumTarget == 0 || drawCursor < view.generation) return false;
    const PictureView now = currentPictureView();
    return now.zoom == view.zoom && now.panX == view.panX && now.panY == view.panY &&
           now.partScale == view.partScale && now.lightStep == view.lightStep && now.generation == view.generation &&
           now.windowWidth == view.windowWidth && now.windowHeight == view.windowHeight;
}

// The window is still painting the export's picture with the same view: its tone will come.
bool windowPaintsPicture(const PictureView& view) {
    if (galleryFirst >= 0 || showGuides || accumTarget == 0) return false;
    const PictureView now = currentPictureView();
    return now.zoom == view.zoom && now.panX == view.panX && now.panY == view.panY &&
           now.partScale == view.partScale && now.lightStep == view.lightStep && now.generation == view.generation;
}

// The export is lit with the tone the window shows its picture with, once the window has it.
void takeWindowTone() {
    if (job.toneTaken || !windowShowsPicture(job.view)) return;
    job.toneFixed = hgeTargetTone(engine, accumTarget, job.tone);
    job.toneTaken = true;
}

void finishWork(PictureWork& work) {
    {
        const std::lock_guard<std::mutex> hold(work.doneLock);
        work.done.store(true, std::memory_order_release);
    }
    work.doneSaid.notify_all();
}

void makeSurface(PictureWork& work) {
    try {
        work.surface = rasterMakeLightSurface(work.width, work.height);
    } catch (const std::bad_alloc&) {
        work.surface.reset();
    }
    finishWork(work);
}

void paintOnWorkers(PictureWork& work) {
    const PicturePainting& p = work.painting;
    try {
        work.painted = paintItemListOffThread(*work.painter, p.zoom, ItemList{nullptr, 0, p.count}, p.originX,
                                              p.originY, p.partScale, work.progress, false);
    } catch (const std::bad_alloc&) {
        work.painted = -1;
    }
    finishWork(work);
}

void writePicture(PictureWork& work) {
    rasterToneLight(*work.surface);
    // Memory refused on the worker is a failed export, not an exception in the frame loop.
    try {
        work.written = rasterWritePngText(*work.surface, work.path.c_str(), work.texts, work.error, true);
    } catch (const std::bad_alloc&) {
        work.written = false;
        work.error = ENOMEM;
    }
    work.surface.reset();
    // On the disk before it gets its name, so that no half-written picture can carry one.
    if (work.written) {
        const int sync = open(work.path.c_str(), O_RDONLY);
        if (sync >= 0) {
            fsync(sync);
            close(sync);
        }
    }
    finishWork(work);
}

// Runs task on the worker threads, in the export's own arena; with a single thread allowed,
// here and now.
void startWork(void (*task)(PictureWork&)) {
    job.work->done.store(false);
    if (workerThreads() < 2) {
        task(*job.work);
        return;
    }
    if (!job.worker) {
        job.frameThread = std::make_unique<FrameThread>();
        // One slot is the frame thread's, which only ever waits in it.
        job.arena = std::make_unique<tbb::task_arena>(workerThreads() + 1, 1);
        job.worker = std::make_unique<tbb::task_group>();
    }
    PictureWork* work = job.work.get();
    job.arena->execute([task, work] { job.worker->run([task, work] { task(*work); }); });
}

// Waits up to budgetMs for the worker's task; true once it is done (and its thread let go).
bool workDone(double budgetMs) {
    PictureWork& work = *job.work;
    // The frame's budget is spent waiting for the worker rather than drawing frames that change
    // nothing: the next step comes as soon as the task ends, and scripted runs, whose frames take
    // no time, see the same few frames for it as a person does.
    if (!work.done.load(std::memory_order_acquire) && budgetMs > 0) {
        std::unique_lock<std::mutex> hold(work.doneLock);
        const auto limit = std::chrono::duration<double, std::milli>(std::min(budgetMs, 1000.0));
        work.doneSaid.wait_for(hold, limit, [&work] { return work.done.load(std::memory_order_acquire); });
    }
    if (!work.done.load(std::memory_order_acquire)) return false;
    waitForWorker();
    return true;
}

// Painting is done: the target leaves the engine for the worker thread, which tone maps and
// writes it while frames go on.
void startWriting() {
    if (job.work->painter) {
        job.work->surface = std::move(job.work->painter->surface);
        job.work->painter.reset();
    } else {
        job.work->surface = hgeTakeTarget(engine, job.painting.target);
    }
    job.painting.target = 0;
    if (job.work->surface && job.toneFixed) rasterFixTone(*job.work->surface, &job.tone);
    job.work->texts = job.texts;
    job.work->path = job.temporary;
    job.work->error = EIO;
    job.work->written = false;
    job.phase = 3;
    if (!job.work->surface) {
        finishWork(*job.work);
        return;
    }
    startWork(writePicture);
}

// The written temporary gets its name; false with a reason (and nothing left) otherwise.
bool namePicture(std::string& fileName, std::string& reason) {
    waitForWorker();
    if (!job.work->written) {
        reason = hgeStopSignal() != 0 ? std::string("stopped by ") + hgeStopSignalName()
                                      : failureReason(job.work->error);
        abandonExport();
        return false;
    }
    char stamp[64];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "ornalis2-%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= 9999; ++n) {
        const std::string name = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        const std::string path = job.folder + "/" + name;
        // The rename never replaces a picture; where the file system cannot promise that, the
        // name is tested first.
        int moved = renameat2(AT_FDCWD, job.temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            if (access(path.c_str(), F_OK) == 0) continue;
            moved = rename(job.temporary.c_str(), path.c_str());
        }
        if (moved == 0) {
            fileName = name;
            job = ExportJob{};
            return true;
        }
        if (errno != EEXIST) break;
    }
    reason = failureReason(errno);
    abandonExport();
    return false;
}

}  // namespace

bool startExport(std::string& reason) {
    if (job.phase != 0) {
        reason = "an export is under way";
        return false;
    }
    if (!pictureFolder(job.folder, reason, &job.created)) {
        job = ExportJob{};
        return false;
    }
    job.view = currentPictureView();
    job.texts = pictureTexts(currentRecipeLine(), job.view);
    const int width = 2 * job.view.windowWidth;
    const int height = 2 * job.view.windowHeight;
    // Sprites that would paint the picture over thousands of times are refused before anything
    // is made: the file would take hours.
    {
        PicturePainting placed;
        placePicture(placed, width, height, job.view);
        if (spriteCover(ItemRows{placed.zoom, placed.originY, placed.partScale}, ItemList{nullptr, 0, placed.count},
                        width, height) > mostSpriteCover) {
            reason = "sprites too large to paint";
            removeCreatedFolders(job.created);
            job = ExportJob{};
            return false;
        }
    }

    // The temporary file first: a folder that takes no files fails before any painting.
    // Named with this process's id, so that a later start removes it should the process die.
    std::string temporary;
    const int fd = platform::createTemporary(job.folder, exportTemporaryPrefix, temporary);
    if (fd < 0) {
        reason = failureReason(errno);
        abandonExport();
        return false;
    }
    job.temporary = temporary;
    // mkstemp makes the file private; a picture gets the permissions any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Held while the export lasts, so that no clean-up anywhere takes the temporary.
    job.temporaryLock = platform::TemporaryLock(fd);

    // The target's memory is made on the worker thread: the first frames only wait for it.
    job.work = std::make_unique<PictureWork>();
    job.work->width = width;
    job.work->height = height;
    job.phase = 1;
    job.waitForWindow = true;
    startWork(makeSurface);
    return true;
}

bool exportUnderWay() { return job.phase != 0; }

ExportState exportStep(double budgetMs, int& percent, std::string& fileName, std::string& reason) {
    if (job.phase == 0) return ExportState::Idle;
    percent = 0;
    if (job.phase == 1) {
        if (!workDone(budgetMs)) return ExportState::Busy;
        const int width = job.work->width, height = job.work->height;
        if (job.worker && job.work->surface) {
            // Painted on the workers, into the surface alone, while frames go on.
            placePicture(job.work->painting, width, height, job.view);
            job.painting = job.work->painting;
            job.work->painter = hgeMakePainter(engine, std::move(job.work->surface), screenModel.lightStep);
            job.work->painted = 0;
            job.phase = 2;
            takeWindowTone();
            startWork(paintOnWorkers);
            return ExportState::Busy;
        }
        const HTARGET target = hgeAdoptTarget(engine, std::move(job.work->surface));
        if (!target) {
            reason = "out of memory";
            abandonExport();
            return ExportState::Failed;
        }
        beginPicture(job.painting, target, width, height, job.view);
        job.phase = 2;
        takeWindowTone();
        return ExportState::Busy;
    }
    if (job.phase == 2) {
        takeWindowTone();
        bool painted = false;
        if (job.work->painter) {
            if (hgeStopSignal() != 0) job.work->progress.stop.store(true);
            if (workDone(budgetMs)) {
                painted = true;
                job.painting.next = job.work->painted;
                if (job.work->painted < job.painting.count) {
                    reason = job.work->painted < 0   ? "out of memory"
                             : hgeStopSignal() != 0 ? std::string("stopped by ") + hgeStopSignalName()
                                                    : "stopped";
                    abandonExport();
                    return ExportState::Failed;
                }
            } else {
                // Quads made so far of those planned, as items of the picture.
                // made is read first: a quad made means the plan is known.
                const int64_t made = job.work->progress.made.load(std::memory_order_acquire);
                const int64_t planned = job.work->progress.planned.load();
                job.painting.next =
                    planned > 0 ? static_cast<int32_t>(std::min(made, planned) * job.painting.count / planned) : 0;
            }
        } else {
            painted = paintPictureSlice(job.painting, budgetMs);
            if (!painted && hgeStopSignal() != 0) {
                reason = std::string("stopped by ") + hgeStopSignalName();
                abandonExport();
                return ExportState::Failed;
            }
        }
        // Painting is nine tenths of the work, the tone map and the file the rest.
        const int32_t count = std::max(job.painting.count, 1);
        percent = std::min(static_cast<int>(90.0 * job.painting.next / count), 90);
        if (!painted) return ExportState::Busy;
        // The window's picture is lit as its last items land: the export waits for them, unless
        // the window shows something else now (then the picture gets an exposure of its own).
        if (!job.toneTaken && job.waitForWindow && windowPaintsPicture(job.view)) return ExportState::Busy;
        startWriting();
        return ExportState::Busy;
    }
    percent = 95;
    if (!workDone(budgetMs)) return ExportState::Busy;
    return namePicture(fileName, reason) ? ExportState::Done : ExportState::Failed;
}

bool cancelExport() {
    if (job.phase == 0) return false;
    abandonExport();
    return true;
}

void finishExportOnQuit() {
    if (job.phase == 1 || job.phase == 2) abandonExport();
    if (job.phase != 3) return;
    std::string name, reason;
    namePicture(name, reason);
}

bool exportPicture(std::string& fileName, std::string& reason) {
    if (!startExport(reason)) return false;
    // All at once: the window's tone when the window shows the picture whole, else its own.
    job.waitForWindow = false;
    int percent = 0;
    for (;;) {
        const ExportState state = exportStep(noBudget, percent, fileName, reason);
        if (state == ExportState::Done) return true;
        if (state == ExportState::Failed) return false;
    }
}

}  // namespace orn
