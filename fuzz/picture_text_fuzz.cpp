// Fuzzes the picture-text path of --render PICTURE.png and --describe PICTURE.png: the PNG's
// tEXt, zTXt and iTXt chunks read under libpng's limits, the recipe and view taken from them and
// the line checked as the tools check it. Any file gives a view within its ranges or a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/picture_recipe.h"
#include "app/recipe_line.h"
#include "fuzz/fuzz_support.h"
#include "platform/raster/png_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::privateFolder() + "/picture.png";
    fuzzsupport::writeFile(path, data, size);
    std::string line;
    orn::PictureView view{};
    int width = 0, height = 0;
    std::string error;
    if (!orn::readPicture(path, line, view, width, height, error)) {
        if (error.empty()) abort();
        return 0;
    }
    // What was read passed its checks: a picture size libpng accepts and a view in range.
    if (width < 1 || height < 1 || static_cast<unsigned>(width) > pngReadSideMax ||
        static_cast<unsigned>(height) > pngReadSideMax)
        abort();
    if (!(view.zoom > 0) || view.generation < 0 || view.windowWidth < 1 || view.windowHeight < 1) abort();
    if (line.size() > pngReadChunkMax) abort();
    std::string lineError;
    if (!orn::validRecipeLine(line, lineError) && lineError.empty()) abort();
    return 0;
}
