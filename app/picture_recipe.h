// Exported pictures as input of the command-line tools: the recipe line and view their text
// chunks carry, and the --render of such a picture at any size.
#pragma once

#include <string>

#include "app/export.h"
#include "render/picture_export.h"

namespace orn {

// True when a tool's argument names a picture rather than holding a saved line: it ends in
// ".png" (any case) or names an existing file.
bool isPictureArgument(const std::string& argument);

// Reads the recipe line, the view and the size of a picture exported with E; false with a
// message naming the file when it cannot be read or carries no recipe.
bool readPicture(const std::string& path, std::string& line, PictureView& view, int& width, int& height,
                 std::string& error);

// On the started export engine: grows the line as a load does and paints it with the view,
// scaled from its window to the engine's size, to a PNG at path.
bool renderPicture(const std::string& line, const PictureView& view, const std::string& path, ExportResult& result,
                   std::string& error);

}  // namespace orn
