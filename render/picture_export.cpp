// Exporting the picture on display: painted by the render pass's own item painting into a
// target of the export's size, written with its recipe and view as PNG text chunks through a
// temporary file and a rename that never replaces an existing picture.
#include "render/picture_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "app/config.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/temporaries.h"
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
    const bool whole = paintItemsUnlessStopped(0, count, originX, originY, view.partScale);
    engine->endScene();
    return whole;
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
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        removeCreatedFolders(missing);
        reason = "no folder";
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

// The E command's work once the folder is there: the picture, its temporary and its name.
bool exportPictureInto(const std::string& folder, std::string& fileName, std::string& reason) {
    const PictureView view = currentPictureView();
    const PngTexts texts = pictureTexts(currentRecipeLine(), view);
    const int width = 2 * view.windowWidth;
    const int height = 2 * view.windowHeight;

    // The temporary file first: a folder that takes no files fails before any painting.
    // Named with this process's id, so that a later start removes it should the process die.
    std::string temporary = platform::temporaryPattern(folder, exportTemporaryPrefix);
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        reason = failureReason(errno);
        return false;
    }
    // mkstemp makes the file private; a picture gets the permissions any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);

    const HTARGET target = engine->createTarget(width, height, false);
    if (target) hgeSetTargetLight(engine, target, true);
    if (!target) {
        unlink(temporary.c_str());
        reason = "out of memory";
        return false;
    }
    paintPicture(target, width, height, view);
    int error = 0;
    const bool written = hgeWriteTargetPngText(engine, target, temporary.c_str(), texts, error);
    engine->freeTarget(target);
    // On the disk before it gets its name, so that no half-written picture can carry one.
    if (written) {
        const int sync = open(temporary.c_str(), O_RDONLY);
        if (sync >= 0) {
            fsync(sync);
            close(sync);
        }
    }
    if (!written) {
        unlink(temporary.c_str());
        reason = failureReason(error);
        return false;
    }

    char stamp[64];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "ornalis2-%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= 9999; ++n) {
        const std::string name = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        const std::string path = folder + "/" + name;
        // The rename never replaces a picture; where the file system cannot promise that, the
        // name is tested first.
        int moved = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            if (access(path.c_str(), F_OK) == 0) continue;
            moved = rename(temporary.c_str(), path.c_str());
        }
        if (moved == 0) {
            fileName = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    reason = failureReason(errno);
    unlink(temporary.c_str());
    return false;
}

}  // namespace

bool exportPicture(std::string& fileName, std::string& reason) {
    std::string folder;
    std::vector<std::string> created;
    if (!pictureFolder(folder, reason, &created)) return false;
    const bool exported = exportPictureInto(folder, fileName, reason);
    // A failed export leaves no folder it made for nothing.
    if (!exported) removeCreatedFolders(created);
    return exported;
}

}  // namespace orn
