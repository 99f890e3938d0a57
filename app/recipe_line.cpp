// The recipe-line check shared by --render, --describe, --render-saved and paste, so all refuse
// the same lines with the same words.
#include "app/recipe_line.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/screen.h"
#include "saved/codec.h"
#include "saved/saved_file.h"

namespace orn {

namespace {

// White space as the save file's number readers skip it before a number.
constexpr const char* blanks = " \t\n\v\f\r";

// True when only blanks follow end: a field may carry blanks after its number as it may before.
bool onlyBlanksFrom(const char* end) {
    while (*end != '\0' && std::string(blanks).find(*end) != std::string::npos) ++end;
    return *end == '\0';
}

bool integerField(const std::string& field) {
    const char* start = field.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(start, &end, 10);
    if (end == start || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    return onlyBlanksFrom(end);
}

// The part scale's text is a decimal number (with blanks around it) as the save file reads it;
// strtod would also take 0x10, inf and nan.
bool decimalField(const std::string& field) {
    if (field.find_first_not_of(std::string(blanks) + "0123456789+-.eE") != std::string::npos) return false;
    const char* start = field.c_str();
    char* end = nullptr;
    std::strtod(start, &end);
    return end != start && onlyBlanksFrom(end);
}

}  // namespace

bool validRecipeLine(const std::string& line, std::string& error) {
    for (int i = 0; i < 6; ++i) {
        const std::string field = getField(line, ',', i, '"');
        if (!(i < 5 ? integerField(field) : decimalField(field))) {
            error = "field " + std::to_string(i + 1) + " of the recipe line is not a number";
            return false;
        }
    }
    // The part scale as the line holds it, a 32-bit float read as a loaded line reads it.
    float partScale = 0.0f;
    if (!narrowToFloat(textToFloat(getField(line, ',', 5, '"')), partScale)) {
        error = "field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float";
        return false;
    }
    if (partScale < 0.0f) {
        error = "field 6 of the recipe line, the part scale, is negative (0 fits it by itself)";
        return false;
    }
    // The light: absent (automatic), or a whole number of steps within the range.
    const std::string light = getField(line, ',', 6, '"');
    if (!light.empty()) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(light.c_str(), &end, 10);
        if (errno != 0 || end == light.c_str() || !onlyBlanksFrom(end) || v < lightStepMin || v > lightStepMax) {
            error = "field 7 of the recipe line is not a light step from " + std::to_string(lightStepMin) + " to " +
                    std::to_string(lightStepMax);
            return false;
        }
    }
    if (!getField(line, ',', 7, '"').empty()) {
        error = "the recipe line has more than seven fields";
        return false;
    }
    return true;
}

}  // namespace orn
