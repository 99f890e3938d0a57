// The saved-screens file: read whole into savedScreens at start-up, written whole after every
// change through a temporary file, one recipe per line in six comma-separated fields and an
// optional seventh, the light.
#include "saved/saved_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/config.h"
#include "platform/platform.h"
#include "saved/codec.h"

namespace orn {

StringList* savedScreens = nullptr;

namespace {

// What loading learnt about the save file.
struct SaveFileState {
    bool unreadable;  // it exists but could not be read: writing would destroy its lines
};
SaveFileState saveFileState = {};

constexpr char fieldSeparator = ',';
constexpr char fieldQuote = '"';

// The "C" locale, so that numbers read with a full stop whatever the process locale says.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A part scale that is no finite float (NaN, infinite, or beyond the float range) reads as 0,
// the value that lets the end-of-generation fit choose the scale itself.
float narrowPartScale(double value) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(3.40282346638528859811704183484516925e38f)) {
        return 0.0f;
    }
    return static_cast<float>(value);
}

std::string integerText(int32_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<long>(value));
    return std::string(text, result.ptr);
}

// Six decimals with a full stop, as "%f" writes them in the "C" locale.
std::string fixedText(double value) {
    char text[400];  // room for the largest double written in full
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(text, result.ptr);
}

}  // namespace

std::string saveFilePath() { return programDirectory + "/" + saveFileName; }

bool loadSavedScreens() {
    delete savedScreens;
    savedScreens = new StringList(false, true, true, true);
    saveFileState = SaveFileState{};
    const std::string path = platform::nativePath(saveFilePath());
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return true;  // nothing saved yet
    if (!savedScreens->loadFromFile(path)) {
        savedScreens->clear();
        saveFileState.unreadable = true;
        return false;
    }
    return true;
}

namespace {

// The name of a temporary the save wrote: the save file's name, a full stop and six letters or
// digits, as mkstemp fills in "XXXXXX".
bool isSaveTemporary(const std::string& name, const std::string& saveName) {
    if (name.size() != saveName.size() + 7 || name.compare(0, saveName.size(), saveName) != 0 ||
        name[saveName.size()] != '.') {
        return false;
    }
    for (size_t i = saveName.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

}  // namespace

int removeStaleTemporaries() {
    if (saveFileState.unreadable) return 0;
    const std::string path = platform::nativePath(saveFilePath());
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string saveName = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (!isSaveTemporary(name, saveName)) continue;
        // Only plain files: the save never makes links or folders of that name.
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (unlink(candidate.c_str()) == 0) ++removed;
    }
    closedir(directory);
    return removed;
}

bool savingIsOff() { return saveFileState.unreadable; }

bool writeSavedScreens() {
    // The list is empty in place of lines that could not be read; writing it would replace them.
    if (savedScreens == nullptr || saveFileState.unreadable) return false;
    return savedScreens->saveToFile(saveFilePath());
}

std::string recipeToLine(const ScreenRecipe& recipe) {
    std::string line;
    setField(line, fieldSeparator, integerText(recipe.shapeSeed), 0, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.mutationSeed), 1, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.colourSeed), 2, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.paletteSeed), 3, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.itemTarget), 4, fieldQuote);
    setField(line, fieldSeparator, fixedText(static_cast<double>(recipe.partScale)), 5, fieldQuote);
    // Automatic light writes the six fields of old, so such lines stay as every reader knows them.
    if (recipe.lightStep != 0) setField(line, fieldSeparator, integerText(recipe.lightStep), 6, fieldQuote);
    return line;
}

void lineToRecipe(const std::string& line, ScreenRecipe& recipe) {
    auto integerField = [&line](int index) {
        return static_cast<int32_t>(textToInteger(getField(line, fieldSeparator, index, fieldQuote)));
    };
    recipe.shapeSeed = integerField(0);
    recipe.mutationSeed = integerField(1);
    recipe.colourSeed = integerField(2);
    recipe.paletteSeed = integerField(3);
    recipe.itemTarget = integerField(4);
    recipe.partScale = narrowPartScale(textToFloat(getField(line, fieldSeparator, 5, fieldQuote)));
    // Absent or not a number: automatic; beyond the range: its nearest end.
    recipe.lightStep = clampLightStep(textToInteger(getField(line, fieldSeparator, 6, fieldQuote)));
}

long textToInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Values beyond 32 bits saturate at the nearest end of the int32 range.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;
    }
    return static_cast<long>(negative ? -value : value);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at the start of text: white space, an optional sign, digits
// with an optional fraction (at least one digit in all), and an exponent only when it has a
// digit. Hexadecimal and spelled-out infinities and not-a-numbers are no part of it.
size_t decimalPrefix(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

double textToFloat(const std::string& text) {
    // Only the decimal number at the start is converted; no number gives 0. Out-of-range values
    // come back as infinity or a tiny value, which the caller narrows.
    const std::string number = text.substr(0, decimalPrefix(text));
    if (number.empty()) return 0.0;
    const locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::strtod(number.c_str(), nullptr);
    return strtod_l(number.c_str(), nullptr, locale);
}

}  // namespace orn
