// PNG files with text chunks: what is written reads back (texts in order, the opaque picture),
// a full disk is reported as such, and files that are not such PNGs are refused with a reason.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/png_text.h"
#include "platform/engine/raster.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

class PngText : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orn-pngtext-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Three by two premultiplied pixels: opaque colours, one half-transparent, one transparent.
RasterTexture tinySurface() {
    RasterTexture t;
    t.width = 3;
    t.height = 2;
    t.levels[0] = RasterLevel{3, 2, 0};
    // R, G, B, A bytes in memory order.
    t.pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80402010u, 0x00000000u, 0xFF808080u};
    return t;
}

TEST_F(PngText, TextsAndPictureReadBack) {
    const RasterTexture surface = tinySurface();
    const PngTexts texts = {{"Software", "Ornalis 2"},
                            {"Ornalis2 recipe", "665214984,163835205,153527124,124267521,32768,4.038970"},
                            {"Ornalis2 view", "zoom=0.5 pan=-1.25,3 partscale=1 generation=8 window=3x2"}};
    const std::string path = dir + "/tiny.png";
    int error = -1;
    ASSERT_TRUE(rasterWritePngText(surface, path.c_str(), texts, error));
    EXPECT_EQ(error, 0);

    PngTexts read;
    int width = 0, height = 0;
    std::string message;
    ASSERT_TRUE(pngReadTexts(path.c_str(), read, width, height, message)) << message;
    EXPECT_EQ(read, texts);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);

    // Decoded by libpng as any viewer would: opaque RGB, the premultiplied colour on black.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 64, 0, 0, 0, 128, 128, 128};
    EXPECT_EQ(rgb, expected);
}

TEST_F(PngText, FullDiskIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    int error = 0;
    EXPECT_FALSE(rasterWritePngText(tinySurface(), "/dev/full", {{"Software", "Ornalis 2"}}, error));
    EXPECT_EQ(error, ENOSPC);
}

TEST_F(PngText, UnwritablePlaceGivesItsErrno) {
    int error = 0;
    EXPECT_FALSE(rasterWritePngText(tinySurface(), (dir + "/no/such/folder.png").c_str(), {}, error));
    EXPECT_EQ(error, ENOENT);
}

struct BadFile {
    const char* name;
    std::string bytes;   // written to the file; "-" writes nothing (the file is missing)
    const char* reason;  // part of the message
};

TEST_F(PngText, FilesThatAreNotReadablePngsAreRefused) {
    // A real PNG cut off inside its header chunk.
    const std::string whole = testsupport::readBytes(ORN_TEST_DATA "/sprite/sheet16x8.png");
    ASSERT_GT(whole.size(), 40u);
    const std::vector<BadFile> cases = {
        {"missing.png", "-", "cannot open"},
        {"empty.png", "", "is not a PNG file"},
        {"text.png", "665214984,163835205,153527124,124267521,32768,4.038970\n", "is not a PNG file"},
        {"cut.png", whole.substr(0, 20), "is a damaged PNG file"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        if (c.bytes != "-") testsupport::writeBytes(path, c.bytes);
        PngTexts texts = {{"stale", "entry"}};
        int width = -1, height = -1;
        std::string message;
        EXPECT_FALSE(pngReadTexts(path.c_str(), texts, width, height, message));
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        EXPECT_TRUE(texts.empty());
    }
}

}  // namespace
