// Exported pictures as input of the command-line tools: --render and --describe take one in
// place of a saved line and read its recipe and view from the PNG's text chunks.
#include "app/picture_recipe.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "app/config.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "platform/engine/headless.h"
#include "platform/engine/run_status.h"
#include "render/render.h"

namespace orn {

bool isPictureArgument(const std::string& argument) {
    std::string ending = argument.size() >= 4 ? argument.substr(argument.size() - 4) : "";
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    return ending == ".png" || std::filesystem::is_regular_file(argument, ec);
}

bool readPicture(const std::string& path, std::string& line, PictureView& view, int& width, int& height,
                 std::string& error) {
    PngTexts texts;
    if (!pngReadTexts(path.c_str(), texts, width, height, error)) return false;
    if (!pictureFromTexts(texts, line, view, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool renderPicture(const std::string& line, const PictureView& view, const std::string& path, ExportResult& result,
                   std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    if (!growLine(line, error)) return false;
    // Short only when memory stopped the growth before the items the picture shows.
    result.memoryShort = generationRefused != 0 && selectBuffer(1).count < view.generation;
    if (selectBuffer(1).count == 0 && result.memoryShort) {
        error = "not enough memory for even the first generation";
        return false;
    }
    // In the light the picture was seen in, which its view text may name apart from the line.
    screenModel.lightStep = view.lightStep;
    const int width = static_cast<int>(screenWidth);
    const int height = static_cast<int>(screenHeight);
    // A stop that came while painting: the picture is not written at all.
    // Lit as the window it was exported from showed it, whatever the size asked for.
    const bool painted = paintPictureInWindowLight(accumTarget, width, height, view);
    if (!painted) {
        error = std::string("stopped by ") + hgeStopSignalName();
        return false;
    }
    int writeError = 0;
    const bool written = hgeWriteTargetPng(accumTarget, path.c_str(), true, &writeError);
    hgeCopyTargetTone(engine, 0, accumTarget);
    if (!written) {
        error = hgeStopSignal() != 0 ? std::string("stopped by ") + hgeStopSignalName()
                                     : writeFailure(path, writeError, result);
        return false;
    }
    result.items = std::min(view.generation, selectBuffer(1).count);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

}  // namespace orn
