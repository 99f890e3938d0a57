// The --render-saved tool: every line of the save file beside the executable painted as
// DIR/001.png, DIR/002.png and so on, the way --render paints one line.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/config.h"
#include "app/export.h"
#include "app/poster.h"
#include "app/progress.h"
#include "app/recipe_line.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/run_status.h"
#include "saved/saved_file.h"

namespace orn {

namespace {

constexpr int maxSavedExportSide = maxPosterSide;
constexpr long maxShards = 1000000;

int savedUsage(const std::string& message) {
    fprintf(stderr, "ornalis2 --render-saved: %s\nusage: ornalis2 --render-saved DIR [--size W H] [--shard K/N]\n",
            message.c_str());
    return 2;
}

// "K/N": shard K of N, K counting from 1; whole decimal numbers, nothing else on the text.
bool parseShard(const char* text, int& shard, int& shards) {
    char* end = nullptr;
    errno = 0;
    const long k = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '/' || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const char* second = end + 1;
    if (!std::isdigit(static_cast<unsigned char>(second[0]))) return false;
    const long n = std::strtol(second, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > maxShards || k < 1 || k > n) return false;
    shard = static_cast<int>(k);
    shards = static_cast<int>(n);
    return true;
}

// A whole decimal number from 1 to maxSavedExportSide, nothing else on the text.
bool parseSavedSide(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    // Digits only: no sign, no blank before them.
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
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
    int shard = 1, shards = 1;  // this run paints screens shard, shard + shards, ... (from 1)
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            if (!parseSavedSide(argv[i + 1], width) || !parseSavedSide(argv[i + 2], height)) {
                return savedUsage("--size needs two whole numbers from 1 to 32768");
            }
            i += 2;
        } else if (strcmp(argv[i], "--shard") == 0 && i + 1 < argc) {
            if (!parseShard(argv[i + 1], shard, shards)) {
                return savedUsage("--shard needs K/N: whole numbers with 1 <= K <= N (K counts from 1)");
            }
            i += 1;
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
        fprintf(stderr, "ornalis2 --render-saved: cannot read %s: %s\n", saveFilePath().c_str(),
                saveFileProblem().c_str());
        return 2;
    }
    const int count = savedScreens->count();
    if (count == 0) {
        printf("no saved screens in %s\n", saveFilePath().c_str());
        return 0;
    }

    progressBegin("ornalis2 --render-saved");
    if (!exportBegin(width, height, error)) {
        progressEnd();
        fprintf(stderr, "ornalis2 --render-saved: %s\n", error.c_str());
        return 1;
    }
    int failed = 0;   // screens painted but not written
    int skipped = 0;  // lines that are not a recipe
    int smaller = 0;  // pictures with fewer items than asked, for want of memory
    // The screens of this shard, and of them the ones done: a shard counts only its own.
    const int mine = count >= shard ? (count - shard) / shards + 1 : 0;
    int done = 0;
    for (int k = shard - 1; k < count; k += shards) {
        ++done;
        progressRename("ornalis2 --render-saved: screen " + std::to_string(k + 1) + " (" + std::to_string(done) +
                       " of " + std::to_string(mine) + ")");
        // A picture is named by its line's place in the file, also when lines before it were
        // skipped, so that 005.png is always the fifth saved screen.
        if (!validRecipeLine(savedScreens->text(k), error)) {
            progressClear();
            fprintf(stderr, "ornalis2 --render-saved: screen %d skipped: %s\n", k + 1, error.c_str());
            ++skipped;
            continue;
        }
        char name[32];
        snprintf(name, sizeof name, "%03d.png", k + 1);
        const std::string path = (std::filesystem::absolute(folder) / name).string();
        ExportResult result;
        const bool written = exportLine(savedScreens->text(k), path, result, error);
        progressClear();
        if (hgeStopSignal() != 0) {
            // The screens before stay; the one in progress leaves no file, even a whole one.
            if (written) std::remove(path.c_str());
            exportEnd();
            fprintf(stderr, "ornalis2 --render-saved: stopped by %s at screen %d, %d of %d screens written\n",
                    hgeStopSignalName(), k + 1, done - 1 - failed - skipped, mine);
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
        } else if (result.tooCostly) {
            // A screen that cannot be painted at a bearable cost is the line's fault, as one
            // that is not a recipe.
            fprintf(stderr, "ornalis2 --render-saved: screen %d skipped: %s\n", k + 1, error.c_str());
            ++skipped;
        } else {
            fprintf(stderr, "ornalis2 --render-saved: screen %d: %s\n", k + 1, error.c_str());
            ++failed;
        }
        fflush(stdout);
    }
    exportEnd();
    progressEnd();
    // The worst of what happened decides the exit code: a failure of the tool, then lines of
    // the file that are not recipes, then pictures smaller than asked.
    if (failed + skipped > 0) {
        fprintf(stderr, "ornalis2 --render-saved: %d of %d screens not written\n", failed + skipped, mine);
    }
    if (failed > 0) return 1;
    if (skipped > 0) return 2;
    if (smaller > 0) return exitSmallerPicture;
    return 0;
}

}  // namespace orn
