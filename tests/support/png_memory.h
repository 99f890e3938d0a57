// Test support: PNG files made in memory, for tests that feed images to the decoder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A PNG of w by h pixels: straight RGBA bytes (4 a pixel) or, with grey, one byte a pixel.
// Empty when libpng cannot write it.
std::vector<uint8_t> pngInMemory(int w, int h, const std::vector<uint8_t>& pixels, bool grey = false);

// A 1 by 1 grey PNG carrying keyword and text pairs, each in the chunk form a libpng
// compression value picks: PNG_TEXT_COMPRESSION_NONE tEXt, PNG_TEXT_COMPRESSION_zTXt zTXt,
// PNG_ITXT_COMPRESSION_NONE and PNG_ITXT_COMPRESSION_zTXt iTXt. Empty when libpng cannot write it.
std::vector<uint8_t> pngWithTexts(const std::vector<std::pair<std::string, std::string>>& texts, int compression);

}  // namespace testsupport
