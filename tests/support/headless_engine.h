// Test support: the program's engine started on the headless backend as start-up configures
// it, for tests that then load what they need and drive frames themselves.
#pragma once

#include <string>

namespace orn {

// Sets orn::engine to an initiated headless engine with a width by height window, the program's
// frame and render callbacks and its frame rate. Returns the engine's error text, empty on
// success.
std::string startHeadlessEngine(int width, int height);

// The program as start-up leaves it for painting, from the assets in binFolder: that folder as
// the program directory, a 1920 by 1080 desktop, the engine above, the saved-screen list, the
// registry and the graphics (fonts and sprites). Returns what failed, empty on success.
std::string startProgramWithGraphics(const char* binFolder, int width, int height);

}  // namespace orn
