// The --render-saved tool: every line of the save file beside the executable painted as
// DIR/001.png, DIR/002.png and so on, the way --render paints one line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/config.h"
#include "app/export.h"
#include "app/recipe_line.h"
#include "app/startup.h"
#include "platform/engine/run_status.h"
#include "platform/platform.h"
#include "saved/saved_file.h"

namespace orn {

namespace {

constexpr int maxSavedExportSide = 8192;

int savedUsage(const std::string& message) {
    fprintf(stderr, "ornalis2 --render-saved: %s\nusage: ornalis2 --render-saved DIR [--size W H]\n",
            message.c_str());
    return 2;
}

// A whole decimal number from 1 to maxSavedExportSide, nothing else on the text.
bool parseSavedSide(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > maxSavedExportSide) return false;
    value = static_cast<int>(v);
    return true;
}

// Creates the folder when it is missing and proves it takes a new file, so a bad folder is
// reported before any picture is painted.
bool prepareFolder(const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        error = "cannot write to " + folder + ": it is not a folder";
        return false;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the folder " + folder + ": " + ec.message();
        return false;
    }
    std::string probe = (fs::path(folder) / ".ornalis2-probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        error = "cannot write to " + folder + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write(fd, "x", 1) == 1;
    const int writeErrno = errno;
    close(fd);
    unlink(probe.c_str());
    if (!written) {
        error = "cannot write to " + folder + ": " + std::strerror(writeErrno);
        return false;
    }
    return true;
}

}  // namespace

int renderSavedCommand(int argc, char** argv) {
    hgeCatchStopSignals();
    if (argc < 3) return savedUsage("missing the output folder");
    const std::string folder = argv[2];
    int width = 960, height = 960;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            if (!parseSavedSide(argv[i + 1], width) || !parseSavedSide(argv[i + 2], height)) {
                return savedUsage("--size needs two whole numbers from 1 to 8192");
            }
            i += 2;
        } else {
            return savedUsage(std::string("unexpected argument '") + argv[i] + "'");
        }
    }

    std::string error;
    if (!prepareFolder(folder, error)) {
        fprintf(stderr, "ornalis2 --render-saved: %s\n", error.c_str());
        return 2;
    }
    programDirectory = platform::fileLayout().save;  // where the program keeps the save file
    if (!loadSavedScreens()) {
        fprintf(stderr, "ornalis2 --render-saved: cannot read %s\n", saveFilePath().c_str());
        return 2;
    }
    const int count = savedScreens->count();
    if (count == 0) {
        printf("no saved screens in %s\n", saveFilePath().c_str());
        return 0;
    }

    if (!exportBegin(width, height, error)) {
        fprintf(stderr, "ornalis2 --render-saved: %s\n", error.c_str());
        return 1;
    }
    int failed = 0;   // screens painted but not written
    int skipped = 0;  // lines that are not a recipe
    int smaller = 0;  // pictures with fewer items than asked, for want of memory
    for (int k = 0; k < count; ++k) {
        // A picture is named by its line's place in the file, also when lines before it were
        // skipped, so that 005.png is always the fifth saved screen.
        if (!validRecipeLine(savedScreens->text(k), error)) {
            fprintf(stderr, "ornalis2 --render-saved: screen %d skipped: %s\n", k + 1, error.c_str());
            ++skipped;
            continue;
        }
        char name[32];
        snprintf(name, sizeof name, "%03d.png", k + 1);
        const std::string path = (std::filesystem::absolute(folder) / name).string();
        ExportResult result;
        const bool written = exportLine(savedScreens->text(k), path, result, error);
        if (hgeStopSignal() != 0) {
            // The screens before stay; the one in progress leaves no file, even a whole one.
            if (written) std::remove(path.c_str());
            exportEnd();
            fprintf(stderr, "ornalis2 --render-saved: stopped by %s at screen %d, %d of %d screens written\n",
                    hgeStopSignalName(), k + 1, k - failed - skipped, count);
            return 128 + hgeStopSignal();
        }
        if (written) {
            if (result.memoryShort) {
                fprintf(stderr,
                        "ornalis2 --render-saved: screen %d: not enough memory for the next generation: "
                        "painted the largest that fitted, %ld items\n",
                        k + 1, result.items);
                ++smaller;
            }
            printf("[%d/%d] %s: %ld items in %.3f s\n", k + 1, count, path.c_str(), result.items,
                   result.seconds);
        } else {
            fprintf(stderr, "ornalis2 --render-saved: screen %d: %s\n", k + 1, error.c_str());
            ++failed;
        }
        fflush(stdout);
    }
    exportEnd();
    // The worst of what happened decides the exit code: a failure of the tool, then lines of
    // the file that are not recipes, then pictures smaller than asked.
    if (failed + skipped > 0) {
        fprintf(stderr, "ornalis2 --render-saved: %d of %d screens not written\n", failed + skipped, count);
    }
    if (failed > 0) return 1;
    if (skipped > 0) return 2;
    if (smaller > 0) return exitSmallerPicture;
    return 0;
}

}  // namespace orn
