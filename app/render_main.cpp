// Entry point of the render-only build: the --render tool alone, which paints a saved line (or
// the recipe of an exported picture) to a PNG with the sprite images of a pix folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace {

// True only for a non-empty folder holding a pix subfolder; the error_code form of is_directory
// turns a missing or unreadable folder into false instead of an exception.
bool holdsPix(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(folder + "/pix", ec);
}

}  // namespace

int main(int argc, char** argv) {
    // A bad --threads value is wrong usage, so exit status 2, before any other argument is looked
    // at.
    if (!orn::takeThreadsOption(argc, argv, stderr)) return 2;
    // Help is given only when it is the sole argument; anywhere else it goes on to the tool as an
    // ordinary argument.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("usage: %s LINE|PICTURE.png --out FILE.png [--size W H] [--threads N]\n"
               "Paints a saved line, or the recipe of a picture exported with E, to a PNG as\n"
               "ornalis2 --render does. The sprite images are the pix folder beside the program\n"
               "(or in its installed asset folder), else the pix folder of the current folder.\n"
               "--size W H: 1 to 32768 pixels a side (960 960 by default); large pictures are\n"
               "painted in bands, in bounded memory. --threads N uses at most N threads (default:\n"
               "all the processor has). On a terminal the progress shows after a second.\n"
               "Exit status: 0 done; 1 the tool failed (no memory, a picture that could not be\n"
               "written); 2 wrong usage or input; 3 a picture was written with fewer items than\n"
               "asked, for want of memory.\n",
               argv[0]);
        return 0;
    }
    // The program's asset folder is tried first; the current folder is the fallback.
    const std::string beside = platform::fileLayout().assets;
    if (!holdsPix(beside)) {
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        // When the current folder cannot be found, the message shows "(unknown)" in its place.
        if (ec || !holdsPix(here)) {
            fprintf(stderr, "ornalis2-render: no pix folder of sprite images in %s nor in the current folder %s\n",
                    beside.c_str(), ec ? "(unknown)" : here.c_str());
            return 1;
        }
        // The current folder becomes the asset folder, so the tool reads its sprite images from
        // there.
        platform::setAssetFolder(here);
    }
    // The tool gets the arguments after the program name.
    return orn::renderTool("ornalis2-render", argc - 1, argv + 1);
}
