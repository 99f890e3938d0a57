// What the platform layer asks of the desktop itself: the display's size and message boxes.
// The full program shows them through SDL (desktop_sdl.cpp); the render-only build has no
// display at all (desktop_none.cpp). Not for program code: it goes through platform.h.
#pragma once

#include <string>

namespace platform::desktop {

// The primary display's size in pixels; false when there is no display to ask.
bool displaySize(int* width, int* height);
// Shows a Yes/No question (Return answers Yes, Escape No) and sets yes to the answer; false
// with the reason when no box could be shown.
bool askBox(const char* text, const char* caption, bool* yes, std::string& reason);
// Shows an error box; false when none could be shown.
bool errorBox(const char* text, const char* caption);

}  // namespace platform::desktop
