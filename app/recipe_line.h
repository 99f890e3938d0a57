// Checking a recipe line given on the command line before any tool works with it.
#pragma once

#include <string>

namespace orn {

// A recipe line as the program writes it: six comma-separated fields, five whole numbers and
// a decimal part scale, and an optional seventh, the light step (-8..8). False with the reason
// ("field 3 of the recipe line is not a number").
bool validRecipeLine(const std::string& line, std::string& error);

}  // namespace orn
