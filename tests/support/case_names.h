// Test support: readable names for parameterised cases, so that gtest's listing and ctest show
// what a case is instead of a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// A name gtest accepts: letters and digits kept, each run of anything else as one '_'.
inline std::string testName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "Unnamed" : name;
}

// The name generator of cases that carry their own `name`.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return testName(info.param.name);
    }
};

// The key of a Windows virtual-key code as a name: a letter or digit as itself, else its code.
inline std::string keyName(int code) {
    switch (code) {
        case 9: return "Tab";
        case 17: return "Ctrl";
        case 32: return "Space";
        case 33: return "PgUp";
        case 34: return "PgDn";
        case 37: return "Left";
        case 38: return "Up";
        case 39: return "Right";
        case 40: return "Down";
        case 0x60: return "Keypad0";
        case 0x6B: return "KeypadPlus";
        case 0x6D: return "KeypadMinus";
        case 0xBB: return "Plus";
        case 0xBD: return "Minus";
        default: break;
    }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    return "Key" + std::to_string(code);
}

}  // namespace testsupport
