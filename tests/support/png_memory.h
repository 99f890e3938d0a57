// Test support: PNG files made in memory, for tests that feed images to the decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A PNG of w by h pixels: straight RGBA bytes (4 a pixel) or, with grey, one byte a pixel.
// Empty when libpng cannot write it.
std::vector<uint8_t> pngInMemory(int w, int h, const std::vector<uint8_t>& pixels, bool grey = false);

}  // namespace testsupport
