// PNG images larger than any asset are refused from their header, before any pixel memory is
// taken: a few hundred bytes must not make the program allocate a gigabyte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/raster/raster.h"
#include "support/png_memory.h"

namespace {

std::vector<uint8_t> pngOf(int w, int h) {
    std::vector<uint8_t> png = testsupport::pngInMemory(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 200), true);
    EXPECT_FALSE(png.empty());
    return png;
}

uint32_t crc32Of(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A tiny PNG whose header (with a correct checksum) claims another size than its pixel data.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = pngOf(1, 1);
    // Signature (8), IHDR length and type (8), then width and height; the CRC covers type and data.
    putBigEndian(&png[16], width);
    putBigEndian(&png[20], height);
    putBigEndian(&png[29], crc32Of(&png[12], 17));
    return png;
}

TEST(PngLimit, AssetSizedImagesLoadLargerOnesAreRefused) {
    struct Case {
        int width, height;
        bool loads;
    };
    const Case cases[] = {
        {rasterMaxImageSide, 1, true},
        {1, rasterMaxImageSide, true},
        {rasterMaxImageSide + 1, 1, false},
        {1, rasterMaxImageSide + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        DrawState draw;
        rasterInit(draw);
        const std::vector<uint8_t> png = pngOf(c.width, c.height);
        const HTEXTURE texture = rasterTextureFromPng(draw, png.data(), png.size(), true);
        EXPECT_EQ(texture != 0, c.loads);
        if (texture) {
            EXPECT_EQ(rasterTexture(draw, texture)->width, c.width);
        }
    }
}

// A text chunk after the header that claims 2 GB in a file of a few dozen bytes.
std::vector<uint8_t> pngWithHugeTextChunk() {
    std::vector<uint8_t> png = pngOf(1, 1);
    // After the signature (8) and IHDR (25): a length, a type and a few bytes, then the file ends.
    const uint8_t chunk[] = {0x7f, 0xff, 0xff, 0xff, 't', 'E', 'X', 't', 'a', 0, 'b'};
    png.insert(png.begin() + 33, chunk, chunk + sizeof chunk);
    return png;
}

// Each file is decoded in a child process whose peak memory is then read: a few hundred bytes
// that claim 16384 by 16384 pixels, or a 2 GB text chunk, are refused without taking (or
// having libpng allocate and clear) the memory they ask for.
TEST(PngLimit, HugeClaimsAreRefusedBeforeAnyMemory) {
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
    };
    const Case cases[] = {
        {"header claiming 16384x16384", pngClaiming(16384, 16384)},
        {"text chunk claiming 2 GB", pngWithHugeTextChunk()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.png.size(), 400u);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DrawState draw;
            rasterInit(draw);
            _exit(rasterTextureFromPng(draw, c.png.data(), c.png.size(), false) == 0 ? 0 : 1);
        }
        int status = 0;
        rusage usage = {};
        ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the image was accepted";
        EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak kB";
    }
}

}  // namespace
