// PNG files with text chunks: what is written reads back (texts in order, the opaque picture),
// a full disk is reported as such, and files that are not such PNGs are refused with a reason
// and at a small cost.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/raster/png_text.h"
#include "platform/raster/raster.h"
#include "platform/run_status.h"
#include "support/files.h"
#include "support/png_memory.h"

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

namespace {

const PngTexts recipeTexts = {{"Software", "Ornalis 2"},
                              {"Ornalis2 recipe", "665214984,163835205,153527124,124267521,32768,4.038970"},
                              {"Ornalis2 view", "zoom=0.5 pan=-1.25,3 partscale=1 generation=8 window=3x2"}};

struct TextForm {
    const char* name;
    int compression;  // the libpng value that picks the chunk form
};

// Other PNG tools re-save texts as zTXt or iTXt: every form reads back the same, and a text far
// longer than a recipe still fits within the read limits.
TEST_F(PngText, TextsInEveryChunkFormReadBack) {
    const TextForm forms[] = {
        {"tEXt", PNG_TEXT_COMPRESSION_NONE},
        {"zTXt", PNG_TEXT_COMPRESSION_zTXt},
        {"iTXt", PNG_ITXT_COMPRESSION_NONE},
        {"compressed iTXt", PNG_ITXT_COMPRESSION_zTXt},
    };
    PngTexts longTexts = recipeTexts;
    longTexts.emplace_back("Comment", std::string(200000, 'x'));
    for (const TextForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::vector<uint8_t> bytes = testsupport::pngWithTexts(longTexts, form.compression);
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir + "/texts.png";
        testsupport::writeBytes(path, std::string(bytes.begin(), bytes.end()));
        PngTexts read;
        int width = 0, height = 0;
        std::string message;
        ASSERT_TRUE(pngReadTexts(path.c_str(), read, width, height, message)) << message;
        // Compared whole, but not printed: the long text would bury the message.
        ASSERT_EQ(read.size(), longTexts.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].first, longTexts[i].first);
            EXPECT_TRUE(read[i].second == longTexts[i].second)
                << read[i].first << ": " << read[i].second.size() << " bytes read, " << longTexts[i].second.size()
                << " written";
        }
        EXPECT_EQ(width, 1);
        EXPECT_EQ(height, 1);
    }
}

// The growth of this process's peak resident memory while f runs, in kilobytes.
template <typename F>
long peakGrowthKb(F f) {
    rusage before = {}, after = {};
    getrusage(RUSAGE_SELF, &before);
    f();
    getrusage(RUSAGE_SELF, &after);
    return after.ru_maxrss - before.ru_maxrss;
}

// A 48-byte PNG whose text chunk claims 2 GB: refused with a reason, without libpng allocating
// (and clearing) what the chunk claims.
TEST_F(PngText, TextChunkClaimingGigabytesIsRefusedCheaply) {
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const std::string header = std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 21) + "\x90\x77\x53\xde";
    for (const char* name : {"tEXt", "zTXt", "iTXt"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/huge.png";
        testsupport::writeBytes(path, signature + header + "\x7f\xff\xff\xff" + name + std::string("recipe\0", 7));
        PngTexts texts;
        int width = 0, height = 0;
        std::string message;
        bool read = true;
        const long growth = peakGrowthKb([&] { read = pngReadTexts(path.c_str(), texts, width, height, message); });
        EXPECT_FALSE(read);
        EXPECT_NE(message.find("is a damaged PNG file"), std::string::npos) << message;
        EXPECT_NE(message.find("too large"), std::string::npos) << message;
        // The whole read needs well under a megabyte; the fault cost 2 GB.
        EXPECT_LT(growth, 64 * 1024) << "peak memory grew by " << growth << " kB";
    }
}

// A FIFO, a device or a folder given as a picture is refused at once: opening a FIFO for
// reading would wait for a writer for good.
TEST_F(PngText, PathsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {fifo, "/dev/zero", dir};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        PngTexts texts;
        int width = 0, height = 0;
        std::string message;
        EXPECT_FALSE(pngReadTexts(path.c_str(), texts, width, height, message));
        EXPECT_NE(message.find("cannot read " + path), std::string::npos) << message;
    }
}

// A tool's write stops between two rows at SIGTERM or SIGINT and leaves no file; a write that
// does not ask for it (a script's screenshot) finishes as before.
TEST_F(PngText, ToolWriteStopsAtASignalAndLeavesNoFile) {
    hgeCatchStopSignals();
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(hgeStopSignal(), SIGTERM);
    const std::string stopped = dir + "/stopped.png";
    int error = 0;
    EXPECT_FALSE(rasterWritePngText(tinySurface(), stopped.c_str(), recipeTexts, error, true));
    EXPECT_EQ(error, EINTR);
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_FALSE(rasterWritePng(tinySurface(), stopped.c_str(), true));
    EXPECT_FALSE(fs::exists(stopped));

    const std::string finished = dir + "/finished.png";
    EXPECT_TRUE(rasterWritePng(tinySurface(), finished.c_str()));
    EXPECT_TRUE(fs::exists(finished));
    hgeClearStop();
    EXPECT_TRUE(rasterWritePng(tinySurface(), stopped.c_str(), true));
}

}  // namespace
