// Ctrl+C and Ctrl+V: the screen's recipe line to and from the clipboard, checked as the
// command-line tools check a line and built as a loaded line is built.
#include "interaction/clipboard.h"

#include <cctype>
#include <cstdio>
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

// A size in bytes as a person reads it.
std::string sizeText(size_t bytes) {
    char text[32];
    if (bytes >= 1000000) {
        snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else if (bytes >= 1000) {
        snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        snprintf(text, sizeof text, "%zu bytes", bytes);
    }
    return text;
}

std::string clipboardTooLong(size_t bytes) {
    return "the clipboard holds " + sizeText(bytes) + " of text, too long to be a recipe";
}

}  // namespace

bool recipeLineFromText(const std::string& text, std::string& line, std::string& reason) {
    // Far more than a recipe among a picture's other texts: not split into lines at all.
    if (text.size() > clipboardRecipeMaxBytes) {
        reason = clipboardTooLong(text.size());
        return false;
    }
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
    const std::string text = engine->clipboardText();
    // A text the desktop could not hand over for its size: empty, but not "no text".
    const size_t bytes = engine->clipboardTextBytes();
    const bool tooLong = text.empty() && bytes > clipboardRecipeMaxBytes;
    if (tooLong) reason = clipboardTooLong(bytes);
    if (tooLong || !recipeLineFromText(text, line, reason)) {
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
