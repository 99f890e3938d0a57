// Pictures painted band by band: the same bytes however they are cut into bands, the exposure of
// the whole picture on every band, and a stop or a failed write that leaves no file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/export.h"
#include "app/poster.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/platform.h"
#include "platform/run_status.h"
#include "platform/workers.h"
#include "registry/registry.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Poster : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orn-poster-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        platform::setProgramDirectory(ORN_BIN_DIR);
    }
    void TearDown() override {
        orn::exportEnd();
        orn::exportPosterOptions = orn::PosterOptions{};
        fs::remove_all(dir);
    }
    // The line painted at width by height with the given bands and reference size; the file's bytes.
    std::string paint(const std::string& line, int width, int height, int bandRows, int referenceSide,
                      const std::string& name) {
        std::string error;
        EXPECT_TRUE(orn::exportBegin(width, height, error)) << error;
        orn::exportPosterOptions.bandRows = bandRows;
        orn::exportPosterOptions.referenceSide = referenceSide;
        orn::ExportResult result;
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(orn::exportLine(line, path, result, error)) << error;
        return readFile(path);
    }
    std::string dir;
};

// Two parts grown deep, so that the items are small and many straddle band edges; five parts
// with a large part scale, so that single sprites span several bands.
const char* const deepLine = "511170004,428600007,154380003,11610005,65536,0.000000";
const char* const largeLine = "123,456,789,789,3125,0.000000";

struct BandCase {
    const char* name;
    const char* line;
    int width, height;
    int bandRows;       // the cut compared with one band for the whole picture
    int referenceSide;  // the picture painted whole for the exposure
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

class PosterBands : public Poster, public ::testing::WithParamInterface<BandCase> {};

// Each pixel gets the same blends in the same order whatever the cut: byte for byte the picture
// painted in one band, also where its exposure comes from a smaller picture.
TEST_P(PosterBands, EqualThePicturePaintedWhole) {
    const BandCase& c = GetParam();
    const std::string whole = paint(c.line, c.width, c.height, c.height, c.referenceSide, "whole.png");
    const std::string banded = paint(c.line, c.width, c.height, c.bandRows, c.referenceSide, "banded.png");
    ASSERT_GT(whole.size(), 1000u);
    EXPECT_TRUE(whole == banded);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PosterBands,
    ::testing::Values(BandCase{"rowByRow", deepLine, 160, 120, 1, orn::posterReferenceSide},
                      BandCase{"sevenRows", deepLine, 300, 200, 7, orn::posterReferenceSide},
                      BandCase{"unevenLastBand", deepLine, 200, 300, 64, orn::posterReferenceSide},
                      BandCase{"bigSprites", largeLine, 256, 256, 5, orn::posterReferenceSide},
                      BandCase{"smallerReference", deepLine, 400, 300, 16, 100},
                      BandCase{"tallReference", largeLine, 120, 360, 13, 90}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// Bands painted one after another (one thread), two at once on a thread each (two), and two at
// once sharing the threads (three): the bytes of the picture painted in one band.
TEST_F(Poster, BandsPaintedAtOnceEqualThoseOneAfterAnother) {
    const std::string whole = paint(deepLine, 300, 240, 240, 100, "whole.png");
    ASSERT_GT(whole.size(), 1000u);
    const int threadsBefore = orn::workerThreads();
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        ASSERT_TRUE(orn::setWorkerThreads(threads));
        EXPECT_TRUE(paint(deepLine, 300, 240, 9, 100, "banded" + std::to_string(threads) + ".png") == whole);
    }
    orn::setWorkerThreads(threadsBefore);
}

// With a band for each row the exposure is still the whole picture's: a band exposed by its own
// light would lift its faint rows to full brightness.
TEST_F(Poster, ThinBandsTakeTheExposureOfTheWholePicture) {
    const std::string whole = paint(deepLine, 200, 200, 200, 100, "whole.png");
    const std::string selfExposed = paint(deepLine, 200, 200, 200, 200, "self.png");
    const std::string thin = paint(deepLine, 200, 200, 3, 100, "thin.png");
    EXPECT_TRUE(whole == thin);
    // The reference size decides the exposure, so it is seen at all.
    EXPECT_FALSE(whole == selfExposed);
}

// The longest sides there are: a strip 32768 pixels wide (twice the widest target a whole
// picture could have had) and one as tall, cut into bands.
TEST_F(Poster, PaintsTheLargestSides) {
    const struct {
        int width, height, bandRows;
    } cases[] = {{32768, 4, 0}, {3, 32768, 1000}};
    for (const auto& c : cases) {
        const std::string bytes = paint(largeLine, c.width, c.height, c.bandRows, orn::posterReferenceSide,
                                        std::to_string(c.width) + ".png");
        EXPECT_FALSE(bytes.empty());
        orn::exportEnd();
        PngTexts texts;
        int width = 0, height = 0;
        std::string error;
        const std::string path = dir + "/" + std::to_string(c.width) + ".png";
        ASSERT_TRUE(pngReadTexts(path.c_str(), texts, width, height, error)) << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

void stopAtFirstBand(double) { raise(SIGTERM); }

// A SIGTERM while the bands are painted ends the work at the next band: no file at the path,
// though the rows of the first band were written to it.
TEST_F(Poster, AStopMidPictureLeavesNoFile) {
    paint(deepLine, 200, 200, 8, orn::posterReferenceSide, "first.png");
    orn::PosterView view;
    view.zoom = orn::screenModel.viewZoom;
    view.originX = orn::registry->originX;
    view.originY = orn::registry->originY;
    view.partScale = orn::screenModel.partScale;
    view.count = orn::selectBuffer(1).count;
    hgeCatchStopSignals();
    const std::string path = dir + "/stopped.png";
    int writeError = 0;
    std::string error;
    const orn::PosterOptions options{8, orn::posterReferenceSide};
    EXPECT_FALSE(orn::paintPoster(200, 200, view, path, {}, options, stopAtFirstBand, writeError, error));
    EXPECT_EQ(error, "stopped by SIGTERM");
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
