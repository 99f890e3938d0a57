// The recipe-line check shared by --render and --describe, so both refuse the same lines with
// the same words.
#include "app/recipe_line.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/screen.h"
#include "saved/codec.h"

namespace orn {

namespace {

bool numericField(const std::string& field, bool integer) {
    if (field.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) {
        const long v = std::strtol(field.c_str(), &end, 10);
        if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    } else {
        // Decimal only, as the save file reads it: strtod would also take 0x10, inf and nan.
        if (field.find_first_not_of(" \t0123456789+-.eE") != std::string::npos) return false;
        const double v = std::strtod(field.c_str(), &end);
        if (errno != 0 || !std::isfinite(v)) return false;
    }
    return *end == '\0';
}

}  // namespace

bool validRecipeLine(const std::string& line, std::string& error) {
    for (int i = 0; i < 6; ++i) {
        if (!numericField(getField(line, ',', i, '"'), i < 5)) {
            error = "field " + std::to_string(i + 1) + " of the recipe line is not a number";
            return false;
        }
    }
    // The light: absent (automatic), or a whole number of steps within the range.
    const std::string light = getField(line, ',', 6, '"');
    if (!light.empty()) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(light.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v < lightStepMin || v > lightStepMax) {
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
