// Entry point: without arguments the program; with an option, one of its headless tools.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/config.h"
#include "app/startup.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "platform/run_status.h"
#include "platform/workers.h"

namespace {

// Writes the usage text to out: main sends it to stdout for --help and to stderr for an unknown
// option, so only the help text lands on standard output.
void printUsage(FILE* out, const char* program) {
    fprintf(out,
            "usage: %s [--headless --script FILE | --describe LINE|PICTURE.png [--graphics N] |\n"
            "          --render LINE|PICTURE.png --out FILE.png [--size W H] |\n"
            "          --render-saved DIR [--size W H] [--shard K/N] | --help | --version] [--threads N]\n"
            "Without options the program opens its window. The options run its tools without one:\n"
            "  --describe LINE        the screen a saved line builds, as JSON\n"
            "  --render LINE          a saved line grown, fitted and painted to a PNG\n"
            "  --render PICTURE.png   a picture exported with E painted again from the recipe and\n"
            "                         view it carries, at its own size unless --size is given\n"
            "  --render-saved DIR     every saved screen as DIR/001.png, 002.png, ... (numbered by\n"
            "                         line; a line that is not a recipe is skipped and reported)\n"
            "  --size W H             the picture's size, 1 to 32768 pixels a side (960 960 by\n"
            "                         default); large ones are painted in bands, in bounded memory\n"
            "  --shard K/N            with --render-saved: only screens K, K+N, K+2N, ... (K counts\n"
            "                         from 1), under the same names, to spread a batch over machines\n"
            "  --headless --script F  the program driven by a script, events as JSON lines\n"
            "  --help                 this text\n"
            "  --version              the program's version\n"
            "  --threads N            use at most N threads (default: all the processor has)\n"
            "On a terminal the tools show their progress on standard error after a second.\n"
            "Exit status: 0 done; 1 a tool failed (no engine, no memory, a picture that could not\n"
            "  be written); 2 wrong usage or input (also a skipped line of --render-saved);\n"
            "  3 a picture was written with fewer items than asked, for want of memory.\n",
            program);
}

}  // namespace

// The first argument chooses what runs: nothing opens the window, and each known option either
// prints something or hands over to a tool whose exit status becomes the program's. Anything
// unrecognised is a usage error with status 2.
int main(int argc, char** argv) {
    // A false result ends the run with status 2, the usage status. It runs before argc is
    // examined, so every check below sees the arguments as they are after this call.
    if (!orn::takeThreadsOption(argc, argv, stderr)) return 2;
    // With no option the windowed program runs, and its status is returned unchanged.
    if (argc < 2) return orn::runProgram();
    const char* option = argv[1];
    if (strcmp(option, "--help") == 0) {
        printUsage(stdout, argv[0]);
        // After the usage text, --help also prints where this copy keeps its assets, saved screens
        // and log, taken from the platform's file layout.
        const platform::FileLayout& files = platform::fileLayout();
        printf("Files of this copy:\n  assets         %s\n  saved screens  %s/Ornalis2.sav\n"
               "  log            %s/ornalis2.log\n",
               files.assets.c_str(), files.save.c_str(), files.log.c_str());
        return 0;
    }
    if (strcmp(option, "--version") == 0) {
        printf("ornalis2 %s\n", orn::programVersion);
        return 0;
    }
    if (strcmp(option, "--headless") == 0) {
        // Only the exact form "--headless --script FILE" is accepted; extra or missing words are
        // wrong usage.
        if (argc != 4 || strcmp(argv[2], "--script") != 0) {
            fprintf(stderr, "usage: %s --headless --script FILE\n", argv[0]);
            return 2;
        }
        std::string error;
        // A folder opens as an empty stream and would run as a script without an end.
        std::error_code ec;
        // Passing ec keeps a path that cannot be examined from throwing here; is_directory then
        // returns false and the path is left to the script loader.
        if (std::filesystem::is_directory(argv[3], ec)) {
            fprintf(stderr, "Can't read the script %s: it is a folder\n", argv[3]);
            return 2;
        }
        if (!hgeLoadScript(argv[3], error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        // Caught from start-up on, so that a stop asked for while the assets load is not lost.
        hgeCatchStopSignals();
        // The same program as the windowed run, started only after the script has loaded.
        const int code = orn::runProgram();
        // A screenshot the script asked for and did not get fails the run.
        if (code == 0 && hgeRunFailures() > 0) {
            fprintf(stderr, "%d screenshot(s) of the script could not be written\n", hgeRunFailures());
            return 1;
        }
        return code;
    }
    // Each tool receives the whole argument list, option included, and returns its own exit
    // status.
    if (strcmp(option, "--describe") == 0) return orn::describeCommand(argc, argv);
    if (strcmp(option, "--render") == 0) return orn::renderCommand(argc, argv);
    if (strcmp(option, "--render-saved") == 0) return orn::renderSavedCommand(argc, argv);
    // An unknown option prints the usage to stderr and exits with status 2.
    printUsage(stderr, argv[0]);
    return 2;
}
