// Recipes through the clipboard: Ctrl+C copies the line of the screen on display, Ctrl+V builds
// the screen of a line taken from the clipboard.
#pragma once

#include <cstddef>
#include <string>

namespace orn {

// The recipe line in a text from the clipboard: the line itself, or the recipe text of an
// exported picture as picture tools show it ("Ornalis2 recipe: LINE" or "Ornalis2 recipe=LINE"),
// with surrounding blanks and other lines around it. False with the reason when the text holds
// no line the program would read as a recipe.
bool recipeLineFromText(const std::string& text, std::string& line, std::string& reason);

// The most text a paste reads: a recipe line takes under a hundred bytes, a picture tool's
// listing of all its texts a few thousand.
constexpr size_t clipboardRecipeMaxBytes = 65536;

// Ctrl+C and Ctrl+V, within the key lock-out. Copying needs the gallery closed; pasting closes
// it like a load from the list does.
void clipboardKeys();

}  // namespace orn
