// Exported pictures as input of the command-line tools: --render and --describe take one in
// place of a saved line and read its recipe and view from the PNG's text chunks.
#include "app/picture_recipe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <utility>

#include "app/config.h"
#include "app/export.h"
#include "app/poster.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "platform/engine/headless.h"
#include "platform/run_status.h"
#include "render/render.h"

namespace orn {

bool isPictureArgument(const std::string& argument) {
    std::string ending = argument.size() >= 4 ? argument.substr(argument.size() - 4) : "";
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    return ending == ".png" || std::filesystem::is_regular_file(argument, ec);
}

namespace {

// What is wrong with the recipe or view text when the file has one that was not read (named
// with which text it is), or "".
std::string unreadTextReason(const std::string& path, const PngTexts& texts) {
    for (const auto& [textKey, name] : {std::pair{pictureRecipeKey, "recipe"}, std::pair{pictureViewKey, "view"}}) {
        // A plain name for the lambda: clang 14 does not capture structured bindings.
        const auto key = textKey;
        const bool read = std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == key; });
        const std::string reason = read ? "" : pngUnreadTextReason(path.c_str(), key);
        if (!reason.empty()) return std::string("its ") + name + " text " + reason;
    }
    return "";
}

}  // namespace

bool readPicture(const std::string& path, std::string& line, PictureView& view, int& width, int& height,
                 std::string& error) {
    PngTexts texts;
    if (!pngReadTexts(path.c_str(), texts, width, height, error)) {
        // libpng loses its place after a text longer than it reads and calls the file damaged:
        // the text's length is the fault to name.
        const std::string reason = unreadTextReason(path, {});
        if (reason.find(" text is too long: ") != std::string::npos) error = path + ": " + reason;
        return false;
    }
    if (!pictureFromTexts(texts, line, view, error)) {
        // A text that is in the file but was left out says what is wrong with it: "no recipe"
        // would send the person looking for the wrong fault.
        const std::string reason = unreadTextReason(path, texts);
        error = path + ": " + (reason.empty() ? error : reason);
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
    // The view's window scaled to fit the picture, centred, as E framed it.
    const double scale = std::min(static_cast<double>(width) / view.windowWidth,
                                  static_cast<double>(height) / view.windowHeight);
    PosterView poster;
    poster.zoom = static_cast<float>(view.zoom * scale);
    poster.originX = static_cast<float>(width * 0.5 / (view.zoom * scale) + view.panX);
    poster.originY = static_cast<float>(height * 0.5 / (view.zoom * scale) + view.panY);
    poster.partScale = view.partScale;
    poster.count = std::min(view.generation, selectBuffer(1).count);
    poster.lightStep = view.lightStep;
    // Lit as the window it was exported from showed it, whatever the size asked for: the
    // exposure is that of the picture painted at its window's size.
    if (!affordablePicture(poster, width, height, result, error)) return false;
    PosterOptions options = exportPosterOptions;
    options.referenceSide = std::max(1, std::max(view.windowWidth, view.windowHeight));
    int writeError = 0;
    if (!paintPoster(width, height, poster, path, {}, options, nullptr, writeError, error)) {
        // Memory that failed the painting keeps its own message.
        if (writeError == ENOMEM) result.writeError = ENOMEM;
        else if (writeError != 0 && hgeStopSignal() == 0) error = writeFailure(path, writeError, result);
        return false;
    }
    result.items = std::min(view.generation, selectBuffer(1).count);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

}  // namespace orn
