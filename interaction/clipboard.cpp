// Ctrl+C and Ctrl+V: the screen's recipe line to and from the clipboard, checked as the
// command-line tools check a line and built as a loaded line is built.
#include "interaction/clipboard.h"

#include <cctype>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/recipe_line.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "interaction/history.h"
#include "model/items.h"
#include "model/screen.h"
#include "render/picture_export.h"
#include "saved/saved_file.h"

namespace orn {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The value after a key a picture tool names the recipe text with ("Ornalis2 recipe", in any
// case, then ':' or '='); false when the line does not start with that key.
bool afterRecipeKey(const std::string& line, std::string& value) {
    const std::string key = pictureRecipeKey;
    if (line.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    }
    std::string rest = trimmed(line.substr(key.size()));
    if (rest.empty() || (rest[0] != ':' && rest[0] != '=')) return false;
    value = trimmed(rest.substr(1));
    return true;
}

}  // namespace

bool recipeLineFromText(const std::string& text, std::string& line, std::string& reason) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string one = trimmed(text.substr(start, end - start));
        if (!one.empty()) lines.push_back(one);
        start = end + 1;
    }
    if (lines.empty()) {
        reason = "the clipboard holds no text";
        return false;
    }
    // A picture's recipe text wherever it stands among the other texts a tool shows; else the
    // first line.
    std::string candidate = lines[0];
    for (const std::string& one : lines) {
        std::string value;
        if (afterRecipeKey(one, value)) {
            candidate = value;
            break;
        }
    }
    if (!validRecipeLine(candidate, reason)) return false;
    line = candidate;
    return true;
}

void clipboardKeys() {
    if (!engine->keyState(KEY_CTRL) || !keyLockPassed()) return;
    if (engine->keyState(KEY_C) && galleryFirst < 0) {
        // The line exactly as S would write it.
        const bool copied = engine->setClipboardText(currentRecipeLine().c_str());
        showMessage(copied ? "Copied" : "Not copied: the clipboard refused the text");
        playClick();
        renewKeyLock();
        return;
    }
    if (!engine->keyState(KEY_V)) return;
    std::string line, reason;
    if (!recipeLineFromText(engine->clipboardText(), line, reason)) {
        showMessage("Not a recipe line: " + reason);
        renewKeyLock();
        return;
    }
    // Built as a loaded line is built; the screen on display stays in the history.
    historyKeepShown();
    galleryFirst = -1;
    lineToRecipe(line, screenRecipe);
    resetScreenState();
    buildScreen(31, true);
    // Not one of the saved lines: D deletes only a screen loaded from the list.
    savedIndex = savedCount();
    showMessage("Pasted");
    playClick();
    renewKeyLock();
}

}  // namespace orn
