// Fuzzes the save-file reader: any file loads; every line read as a recipe writes a line that
// reads back to the same recipe and the same line; the list written and read again is the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "saved/saved_file.h"

namespace {

bool sameSeeds(const orn::ScreenRecipe& a, const orn::ScreenRecipe& b) {
    return a.shapeSeed == b.shapeSeed && a.mutationSeed == b.mutationSeed && a.colourSeed == b.colourSeed &&
           a.paletteSeed == b.paletteSeed && a.itemTarget == b.itemTarget && a.lightStep == b.lightStep &&
           a.lightStep >= orn::lightStepMin && a.lightStep <= orn::lightStepMax;
}

std::vector<std::string> listTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < orn::savedScreens->count(); ++i) texts.push_back(orn::savedScreens->text(i));
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzzsupport::privateFolder();
    orn::programDirectory = folder;
    platform::setProgramDirectory(folder);
    fuzzsupport::writeFile(orn::saveFilePath(), data, size);
    if (!orn::loadSavedScreens()) {
        // The file is ours and readable: only bytes that are no text at all (a UTF-16 or UTF-32
        // byte-order mark, mostly NULs) are refused, and such a file is never written over.
        if (orn::saveFileProblem().find("text") == std::string::npos) abort();
        if (orn::writeSavedScreens()) abort();
        return 0;
    }

    const std::vector<std::string> loaded = listTexts();
    for (const std::string& text : loaded) {
        orn::ScreenRecipe first{};
        orn::lineToRecipe(text, first);
        const std::string line = orn::recipeToLine(first);
        orn::ScreenRecipe second{};
        orn::lineToRecipe(line, second);
        // The seeds come back exactly; the part scale is written with six decimals, so it may
        // move once to the nearest float of those, after which line and recipe stay put.
        if (!sameSeeds(first, second)) abort();
        const std::string again = orn::recipeToLine(second);
        if (again != line) abort();
        orn::ScreenRecipe third{};
        orn::lineToRecipe(again, third);
        if (!sameSeeds(second, third) || std::memcmp(&second.partScale, &third.partScale, sizeof third.partScale) != 0)
            abort();
    }

    if (!orn::writeSavedScreens()) abort();
    if (!orn::loadSavedScreens()) abort();
    if (listTexts() != loaded) abort();
    return 0;
}
