// E in the real program on the headless backend, with a home of its own: the exported PNG, its
// recipe and view, --render and --describe of it, names that never overwrite, and failures that
// say why and leave nothing behind.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/picture_recipe.h"
#include "platform/raster/png_text.h"
#include "platform/raster/raster.h"
#include "render/picture_export.h"
#include "support/files.h"
#include "support/png_memory.h"
#include "support/program_script.h"

namespace {

namespace fs = std::filesystem;
using testsupport::keyAt;
using testsupport::ScriptRun;

constexpr int keyE = 69, keyS = 83, keyUp = 38, keyX = 88;
// A screen of 78125 items that fills much of the window.
constexpr const char* knownLine = "158623343,196111643,809958156,557763891,78125,0.640000";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture decode(const std::string& path) {
    Picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return Picture{};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// Each 2 by 2 block averaged: the picture at half its size.
Picture halved(const Picture& big) {
    Picture p;
    p.width = big.width / 2;
    p.height = big.height / 2;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += big.rgb[(static_cast<size_t>(2 * y + dy) * big.width + 2 * x + dx) * 3 + c];
                p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return p;
}

// Mean absolute difference per channel, 0..255, of a against b shifted right by shift pixels.
double meanDifference(const Picture& a, const Picture& b, int shift = 0) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = shift; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int va = a.rgb[(static_cast<size_t>(y) * a.width + x) * 3 + c];
                const int vb = b.rgb[(static_cast<size_t>(y) * b.width + x - shift) * 3 + c];
                sum += std::abs(va - vb);
                ++n;
            }
        }
    }
    return n ? sum / static_cast<double>(n) : 0;
}

double meanLevel(const Picture& p) {
    double sum = 0;
    for (uint8_t v : p.rgb) sum += v;
    return p.rgb.empty() ? 0 : sum / static_cast<double>(p.rgb.size());
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportPicture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }

    fs::path home() const { return fs::path(dir) / "home"; }
    fs::path folder() const { return home() / "Pictures" / "Ornalis 2"; }
    int command(const std::string& arguments, std::string& output) const {
        return testsupport::runProgramCommand(dir, arguments, output);
    }

    std::string dir;
};

TEST_F(ExportPicture, PictureIsTwiceTheWindowCarriesItsRecipeAndRendersAgain) {
    // A known screen, loaded with Up and grown by frame 150; S once the export is written (long
    // before frame 1500, also on a busy machine) writes the line E should carry.
    testsupport::writeBytes(dir + "/Ornalis2.sav", std::string(knownLine) + "\r\n");
    const ScriptRun run = testsupport::runProgramScript(
        dir, keyAt(20, keyUp) + keyAt(150, keyE) + keyAt(1500, keyS) + keyAt(1540, keyX));
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(run.exportMessages(messages));
    ASSERT_EQ(messages.size(), 4u) << ::testing::PrintToString(run.messages());
    EXPECT_EQ(messages[0], "Loaded screen 1");
    messages.erase(messages.begin());
    EXPECT_EQ(messages[0], "Exporting");
    EXPECT_EQ(messages[2], "Saved 2 of 2");
    const std::string name = messages[1].substr(messages[1].rfind('/') + 1);
    EXPECT_EQ(messages[1], "Exported ~/Pictures/Ornalis 2/" + name);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(ornalis2-\d{8}-\d{6}\.png)"))) << name;
    // The progress from the key's frame on, the file named before S.
    const auto said = run.named("message");
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(said[1]->frame, 150);
    EXPECT_EQ(said[1]->member("text"), "Exporting 0%");
    EXPECT_LT(said[said.size() - 2]->frame, 1500);
    // Only the picture: no temporary file left beside it.
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{name});

    const std::string path = (folder() / name).string();
    const Picture exported = decode(path);
    ASSERT_EQ(exported.width, 1920);
    ASSERT_EQ(exported.height, 1920);
    EXPECT_GT(meanLevel(exported), 1.0);

    PngTexts texts;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(pngReadTexts(path.c_str(), texts, width, height, error)) << error;
    std::string line;
    orn::PictureView view{};
    ASSERT_TRUE(orn::pictureFromTexts(texts, line, view, error)) << error;
    std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
    saved = saved.substr(saved.find('\n') + 1);
    ASSERT_GE(saved.size(), 2u);
    saved.erase(saved.find_first_of("\r\n"));
    EXPECT_EQ(line, saved);
    EXPECT_EQ(line.substr(0, 40), std::string(knownLine).substr(0, 40));
    EXPECT_EQ(view.windowWidth, 960);
    EXPECT_EQ(view.windowHeight, 960);
    EXPECT_GT(view.zoom, 0);
    EXPECT_GT(view.generation, 1);
    EXPECT_EQ(std::to_string(view.generation), line.substr(line.rfind(',', line.rfind(',') - 1) + 1,
                                                            line.rfind(',') - line.rfind(',', line.rfind(',') - 1) - 1));

    // At the picture's own size (the default): the same pixels.
    std::string output;
    ASSERT_EQ(command("--render '" + path + "' --out '" + dir + "/same.png'", output), 0) << output;
    const Picture same = decode(dir + "/same.png");
    ASSERT_EQ(same.width, 1920);
    EXPECT_TRUE(same.rgb == exported.rgb) << "differs by " << meanDifference(same, exported);

    // At the window's size: the exported picture halved, within a mean of 5 levels a channel
    // (2.9 measured); the sprites are sampled at another size,
    // so not the same pixels. Shifted by 4 pixels it is far off (15 measured).
    ASSERT_EQ(command("--render '" + path + "' --out '" + dir + "/window.png' --size 960 960", output), 0) << output;
    const Picture window = decode(dir + "/window.png");
    ASSERT_EQ(window.width, 960);
    const Picture half = halved(exported);
    EXPECT_LT(meanDifference(half, window), 5.0);
    // The export is lit with the window's own exposure, so halved it is as light as the
    // window's picture: within 5% (with an exposure of its own it was 22% darker).
    EXPECT_NEAR(meanLevel(window), meanLevel(half), 0.05 * meanLevel(half));
    EXPECT_GT(meanDifference(half, window, 4), 2 * meanDifference(half, window));

    // Wider than the window: the same scale, centred; the window's picture in the middle.
    ASSERT_EQ(command("--render '" + path + "' --out '" + dir + "/wide.png' --size 1440 960", output), 0) << output;
    const Picture wide = decode(dir + "/wide.png");
    ASSERT_EQ(wide.width, 1440);
    Picture middle;
    middle.width = 960;
    middle.height = 960;
    for (int y = 0; y < 960; ++y) {
        const auto row = wide.rgb.begin() + (static_cast<size_t>(y) * 1440 + 240) * 3;
        middle.rgb.insert(middle.rgb.end(), row, row + 960 * 3);
    }
    EXPECT_LT(meanDifference(middle, window), 0.5);

    ASSERT_EQ(command("--describe '" + path + "'", output), 0) << output;
    EXPECT_NE(output.find("\"shapeSeed\":" + line.substr(0, line.find(',')) + ","), std::string::npos) << output;
}

TEST_F(ExportPicture, PngsWithoutARecipeAreRefused) {
    std::string output;
    // A picture --render made from a line: a real PNG, but without the texts.
    ASSERT_EQ(command("--render 1000,7,11,13,200,1.000000 --out '" + dir + "/plain.png' --size 64 64", output), 0)
        << output;
    testsupport::writeBytes(dir + "/words.png", "not a picture");
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {{dir + "/plain.png", "carries no Ornalis 2 recipe"},
                 {dir + "/words.png", "is not a PNG file"},
                 {dir + "/missing.png", "cannot open"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(command("--render '" + c.file + "' --out '" + dir + "/out.png'", output), 2);
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(dir + "/out.png"));
        EXPECT_EQ(command("--describe '" + c.file + "'", output), 2);
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

// A PNG's chunks, each whole: length, type, data and checksum.
std::vector<std::string> pngChunks(const std::vector<uint8_t>& png) {
    std::vector<std::string> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
        chunks.emplace_back(png.begin() + at, png.begin() + at + 12 + length);
        at += 12 + length;
    }
    return chunks;
}

// The index of the text chunk whose data starts with this keyword, or -1.
int textChunk(const std::vector<std::string>& chunks, const std::string& keyword) {
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].compare(4, 4, "tEXt") == 0 && chunks[i].compare(8, keyword.size() + 1, keyword + '\0') == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A picture whose recipe or view text is in the file but cannot be read says what is wrong with
// that text, not that there is none.
TEST(PictureTexts, ATextLeftOutSaysWhatIsWrongWithIt) {
    const std::string line = "1,2,3,4,200,1.000000";
    const std::string view = "zoom=0.5 pan=0,0 partscale=1 generation=200 window=960x960";
    const PngTexts texts = {{"Software", "Ornalis 2"}, {orn::pictureRecipeKey, line}, {orn::pictureViewKey, view}};
    const std::vector<uint8_t> good = testsupport::pngWithTexts(texts, PNG_TEXT_COMPRESSION_NONE);
    ASSERT_FALSE(good.empty());
    const std::vector<std::string> chunks = pngChunks(good);
    const int recipe = textChunk(chunks, orn::pictureRecipeKey);
    const int viewAt = textChunk(chunks, orn::pictureViewKey);
    ASSERT_GE(recipe, 0);
    ASSERT_GE(viewAt, 0);
    const auto joined = [&good](std::vector<std::string> parts) {
        std::string bytes(good.begin(), good.begin() + 8);
        for (const std::string& part : parts) bytes += part;
        return bytes;
    };
    // A byte of the text changed, its checksum left as it was.
    const auto damaged = [&](int index) {
        std::vector<std::string> parts = chunks;
        parts[index][parts[index].size() - 6] ^= 0x01;
        return joined(parts);
    };
    // The recipe chunk moved to just before IEND, after the image data.
    std::vector<std::string> moved = chunks;
    const std::string recipeChunk = moved[recipe];
    moved.erase(moved.begin() + recipe);
    moved.insert(moved.end() - 1, recipeChunk);
    const std::vector<uint8_t> longRecipe = testsupport::pngWithTexts(
        {{orn::pictureRecipeKey, line + std::string(2000000, ' ')}, {orn::pictureViewKey, view}},
        PNG_TEXT_COMPRESSION_NONE);
    const std::vector<uint8_t> longInflated = testsupport::pngWithTexts(
        {{orn::pictureRecipeKey, line + std::string(2000000, ' ')}, {orn::pictureViewKey, view}},
        PNG_TEXT_COMPRESSION_zTXt);
    const std::vector<uint8_t> noTexts = testsupport::pngWithTexts({{"Software", "Ornalis 2"}}, PNG_TEXT_COMPRESSION_NONE);

    const struct {
        const char* name;
        std::string bytes;
        const char* says;  // "" when it reads
    } cases[] = {
        {"as written", joined(chunks), ""},
        {"recipe text damaged", damaged(recipe), "its recipe text is damaged: its checksum (CRC) does not match"},
        {"view text damaged", damaged(viewAt), "its view text is damaged: its checksum (CRC) does not match"},
        {"recipe text after the image data", joined(moved),
         "its recipe text stands after the image data, where texts are not read"},
        {"recipe text too long", std::string(longRecipe.begin(), longRecipe.end()),
         "its recipe text is too long: 2000020 bytes, where a text may take at most 1048576"},
        {"recipe text too long once inflated", std::string(longInflated.begin(), longInflated.end()),
         "its recipe text is too long: more than 1048576 bytes once inflated"},
        {"no texts at all", std::string(noTexts.begin(), noTexts.end()), "it carries no Ornalis 2 recipe"},
    };
    char pattern[] = "/tmp/orn-picture-texts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/picture.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(path, c.bytes);
        std::string readLine, error;
        orn::PictureView readView{};
        int width = 0, height = 0;
        EXPECT_EQ(orn::readPicture(path, readLine, readView, width, height, error), *c.says == '\0') << error;
        if (*c.says == '\0') {
            EXPECT_EQ(readLine, line);
        } else {
            EXPECT_EQ(error.rfind(path + ": " + c.says, 0), 0u) << error;
        }
    }
    fs::remove_all(pattern);
}

// The view text names the light only when it is not automatic, so pictures in automatic light
// read as before; a view text without it (older pictures) takes the light of its line. Anything
// else after the view's numbers is refused.
TEST(PictureTexts, TheLightReadsBackAndOlderViewsStayReadable) {
    const std::string base = "zoom=0.5 pan=0,0 partscale=1 generation=200 window=960x960";
    const struct {
        const char* name;
        std::string line;
        std::string view;
        bool reads;
        int32_t light;
    } cases[] = {
        {"automatic", "1,2,3,4,200,1.000000", base, true, 0},
        {"named", "1,2,3,4,200,1.000000,2", base + " light=2", true, 2},
        {"darkest", "1,2,3,4,200,1.000000,-8", base + " light=-8", true, -8},
        {"only the line has it", "1,2,3,4,200,1.000000,3", base, true, 3},
        {"the view's own light holds", "1,2,3,4,200,1.000000,3", base + " light=-1", true, -1},
        {"out of range", "1,2,3,4,200,1.000000", base + " light=9", false, 0},
        {"not a number", "1,2,3,4,200,1.000000", base + " light=x", false, 0},
        {"no space before it", "1,2,3,4,200,1.000000", base + "light=2", false, 0},
        {"something after it", "1,2,3,4,200,1.000000", base + " light=2 more", false, 0},
        {"another word", "1,2,3,4,200,1.000000", base + " glow=2", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PngTexts texts = {{orn::pictureRecipeKey, c.line}, {orn::pictureViewKey, c.view}};
        std::string line, error;
        orn::PictureView view{};
        view.lightStep = 7;
        ASSERT_EQ(orn::pictureFromTexts(texts, line, view, error), c.reads) << error;
        if (!c.reads) continue;
        EXPECT_EQ(view.lightStep, c.light);
        EXPECT_EQ(view.generation, 200);
        EXPECT_EQ(view.windowWidth, 960);
    }
    // Written and read back: the light only in the views that have one.
    for (const int32_t light : {0, 1, -8, 8}) {
        SCOPED_TRACE(light);
        const orn::PictureView written{0.75, -3.5, 2.25, 0.5, 4096, 960, 720, light};
        const PngTexts texts = orn::pictureTexts("1,2,3,4,4096,0.500000", written);
        const std::string& viewText = texts[2].second;
        EXPECT_EQ(viewText.find("light") != std::string::npos, light != 0) << viewText;
        std::string line, error;
        orn::PictureView read{};
        ASSERT_TRUE(orn::pictureFromTexts(texts, line, read, error)) << error;
        EXPECT_EQ(read.lightStep, light);
        EXPECT_EQ(read.zoom, written.zoom);
        EXPECT_EQ(read.panX, written.panX);
        EXPECT_EQ(read.windowHeight, written.windowHeight);
    }
}

// + twice on a loaded screen, then E: the picture carries the light in its line and its view,
// and --describe and --render of it take it.
TEST_F(ExportPicture, TheLightTravelsWithTheExportedPicture) {
    constexpr int keyPlus = 0xBB;
    testsupport::writeBytes(dir + "/Ornalis2.sav", std::string(knownLine) + "\r\n");
    const ScriptRun run = testsupport::runProgramScript(
        dir, keyAt(20, keyUp) + keyAt(40, keyPlus) + keyAt(60, keyPlus) + keyAt(150, keyE) + keyAt(1500, keyX));
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(run.exportMessages(messages));
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1], "Light +1");
    EXPECT_EQ(messages[2], "Light +2");
    const std::string name = messages[4].substr(messages[4].rfind('/') + 1);
    const std::string path = (folder() / name).string();

    PngTexts texts;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(pngReadTexts(path.c_str(), texts, width, height, error)) << error;
    for (const auto& [key, text] : texts) {
        if (key == orn::pictureViewKey) EXPECT_EQ(text.substr(text.size() - 8), " light=2") << text;
        if (key == orn::pictureRecipeKey) EXPECT_EQ(text.substr(text.size() - 2), ",2") << text;
    }
    std::string output;
    ASSERT_EQ(command("--describe '" + path + "'", output), 0) << output;
    EXPECT_NE(output.find("},\"light\":2,"), std::string::npos) << output.substr(0, 300);
    ASSERT_EQ(command("--render '" + path + "' --out '" + dir + "/again.png' --size 96 96", output), 0) << output;

    // A picture whose view names another light than its line is described in the view's.
    RasterTexture small;
    small.width = 2;
    small.height = 2;
    small.levels[0] = RasterLevel{2, 2, 0};
    small.pixels.assign(4, 0xFF000000u);
    const orn::PictureView view{0.5, 0, 0, 1, 200, 960, 960, -3};
    int writeError = 0;
    ASSERT_TRUE(rasterWritePngText(small, (dir + "/hand.png").c_str(),
                                   orn::pictureTexts("1000,7,11,13,200,1.000000,2", view), writeError));
    ASSERT_EQ(command("--describe '" + dir + "/hand.png'", output), 0) << output;
    EXPECT_NE(output.find("},\"light\":-3,"), std::string::npos) << output.substr(0, 300);
}

TEST_F(ExportPicture, PictureOverTheLargestSizeNeedsASize) {
    // 32770 by 1 pixels (from a window of 16384 by 1), with the texts E writes.
    RasterTexture wide;
    wide.width = 32770;
    wide.height = 1;
    wide.levels[0] = RasterLevel{32770, 1, 0};
    wide.pixels.assign(32770, 0xFF000000u);
    orn::PictureView view{0.5, 0, 0, 1, 200, 16384, 1};
    int error = 0;
    ASSERT_TRUE(rasterWritePngText(wide, (dir + "/wide.png").c_str(),
                                   orn::pictureTexts("1000,7,11,13,200,1.000000", view), error));
    std::string output;
    EXPECT_EQ(command("--render '" + dir + "/wide.png' --out '" + dir + "/out.png'", output), 2);
    EXPECT_NE(output.find("larger than 32768 pixels"), std::string::npos) << output;
    EXPECT_EQ(command("--render '" + dir + "/wide.png' --out '" + dir + "/out.png' --size 90 30", output), 0) << output;
    EXPECT_EQ(decode(dir + "/out.png").width, 90);
}

TEST_F(ExportPicture, NamesTakenGetASuffixAndAreNeverOverwritten) {
    // Every name of the coming minute is taken: the export must pick "-2".
    fs::create_directories(folder());
    std::set<std::string> taken;
    const time_t now = time(nullptr);
    for (time_t t = now - 2; t < now + 60; ++t) {
        struct tm local {};
        localtime_r(&t, &local);
        char name[64];
        strftime(name, sizeof name, "ornalis2-%Y%m%d-%H%M%S.png", &local);
        testsupport::writeBytes((folder() / name).string(), "keep me");
        taken.insert(name);
    }
    const ScriptRun run = testsupport::runProgramScript(dir, keyAt(100, keyE) + keyAt(1500, keyX));
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(run.exportMessages(messages));
    ASSERT_EQ(messages.size(), 2u);
    const std::string name = messages[1].substr(messages[1].rfind('/') + 1);
    EXPECT_EQ(messages[1], "Exported ~/Pictures/Ornalis 2/" + name);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(ornalis2-\d{8}-\d{6}-2\.png)"))) << messages[1];
    EXPECT_EQ(taken.count(name.substr(0, name.size() - 6) + ".png"), 1u);
    for (const std::string& old : taken) EXPECT_EQ(testsupport::readBytes((folder() / old).string()), "keep me");
    EXPECT_EQ(decode((folder() / name).string()).width, 1920);
    EXPECT_EQ(filesIn(folder()).size(), taken.size() + 1);
}

TEST_F(ExportPicture, WhereTheFolderComesFromAndFailuresThatLeaveNothing) {
    struct Case {
        const char* name;
        const char* setup;        // shell commands run in the home folder first
        const char* environment;  // before the program's command
        const char* message;      // the status after the export's progress, or instead of it
        const char* folder;       // where the export went (under home), or "" for nowhere
        size_t pictures;          // files in that folder afterwards
    };
    // Files may grow to 4 blocks at most, less than the PNG of any picture of this size (even an
    // all-black 1920x1920 one compresses to more): the picture's write fails on the way, as on a
    // full disk (a limit, since the tests run as root).
    const char* sizeLimit = "sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"'";
    // A pictures folder whose path is wider than the window's status line.
    const std::string longName(150, 'p');
    const std::string longSetup =
        "mkdir -p .config && echo 'XDG_PICTURES_DIR=\"$HOME/" + longName + "\"' > .config/user-dirs.dirs";
    const std::string longFolder = longName + "/Ornalis 2";
    // A pictures folder that cannot be written: its mode says so to a user; root, whom modes do
    // not stop, gets it mounted read-only in a mount namespace of the program's own.
    const std::string readOnly =
        geteuid() != 0 ? ""
                       : "unshare -m sh -c 'mount --bind \"$HOME/Pictures\" \"$HOME/Pictures\" && "
                         "mount -o remount,bind,ro \"$HOME/Pictures\" && exec \"$0\" \"$@\"'";
    const Case cases[] = {
        {"pictures_folder_made", "", "", "Exported ", "Pictures/Ornalis 2", 1},
        {"user_dirs_pictures", "mkdir -p .config && echo 'XDG_PICTURES_DIR=\"$HOME/Bilder\"' > .config/user-dirs.dirs",
         "", "Exported ", "Bilder/Ornalis 2", 1},
        {"folder_is_a_file", "mkdir Pictures && echo keep > 'Pictures/Ornalis 2'", "", "Not exported: no folder", "", 0},
        {"pictures_is_a_file", "echo keep > Pictures", "", "Not exported: no folder", "", 0},
        {"no_home", "", "env -u HOME", "Not exported: no home", "", 0},
        {"pictures_read_only", "mkdir Pictures && chmod a-w Pictures", readOnly.c_str(),
         "Not exported: ~/Pictures cannot be written", "", 0},
        // The folders the export made go again with the picture that failed.
        {"write_fails_midway", "", sizeLimit, "Not exported: file too large", "", 0},
        {"write_fails_in_own_folder", "mkdir Pictures", sizeLimit, "Not exported: file too large", "", 0},
        // A folder too long for the window's status line: its beginning gives way to "...".
        {"long_pictures_folder", longSetup.c_str(), "", "Exported ...", longFolder.c_str(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::removeProgramCopy(dir);
        dir = testsupport::makeProgramCopy();
        if (*c.setup) {
            ASSERT_EQ(std::system(("cd '" + home().string() + "' && HOME='" + home().string() + "' && " + c.setup).c_str()),
                      0);
        }
        std::set<std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(home())) before.insert(e.path().string());

        const ScriptRun run = testsupport::runProgramScript(dir, keyAt(100, keyE) + keyAt(1500, keyX), c.environment);
        ASSERT_EQ(run.exitCode, 0);
        std::vector<std::string> messages;
        EXPECT_TRUE(run.exportMessages(messages));
        // A folder that cannot be had fails at once; a write fails after the progress.
        ASSERT_EQ(messages.size(), *c.folder || std::strstr(c.name, "write_fails") ? 2u : 1u);
        if (messages.size() == 2) EXPECT_EQ(messages[0], "Exporting");
        messages.erase(messages.begin(), messages.end() - 1);
        messages.insert(messages.begin(), "Exporting");
        EXPECT_EQ(messages[1].substr(0, std::strlen(c.message)), c.message);

        std::set<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(home())) after.insert(e.path().string());
        if (*c.folder) {
            const fs::path where = home() / c.folder;
            const std::vector<std::string> files = filesIn(where);
            ASSERT_EQ(files.size(), c.pictures);
            if (c.pictures == 1) {
                // Where it went, with the home folder as "~"; a long folder loses its beginning.
                const std::string shown = "~/" + std::string(c.folder) + "/" + files[0];
                if (std::string(c.message) == "Exported ...") {
                    EXPECT_LT(messages[1].size(), shown.size()) << messages[1];
                    EXPECT_EQ(messages[1].substr(messages[1].size() - files[0].size() - 11), "/Ornalis 2/" + files[0]);
                } else {
                    EXPECT_EQ(messages[1], "Exported " + shown);
                }
                EXPECT_EQ(decode((where / files[0]).string()).width, 1920);
            }
        } else {
            // Nothing new anywhere in the home, and what was there is as it was.
            EXPECT_EQ(after, before);
            for (const char* kept : {"Pictures/Ornalis 2", "Pictures"}) {
                const fs::path p = home() / kept;
                if (fs::is_regular_file(p)) {
                    EXPECT_EQ(testsupport::readBytes(p.string()), "keep\n");
                }
            }
        }
    }
}

// Exports killed midway leave temporaries named with their process in the pictures folder; the
// next start removes those of processes that no longer run and keeps everything else. A start
// with no pictures folder makes none.
TEST_F(ExportPicture, StartRemovesStaleExportTemporariesOnly) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended), alive = std::to_string(getpid());
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {".ornalis2-export-" + dead + "-aB3xY9", true},
        {".ornalis2-export-" + alive + "-aB3xY9", false},
        {".ornalis2-export-aB3xY9", false},
        {".ornalis2-export-" + dead + "-aB3xY9.png", false},
        {"ornalis2-20261213-010203.png", false},
    };

    ScriptRun run = testsupport::runProgramScript(dir, keyAt(10, keyX));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_empty(home()));

    fs::create_directories(folder());
    for (const auto& f : files) testsupport::writeBytes((folder() / f.name).string(), "picture");
    run = testsupport::runProgramScript(dir, keyAt(10, keyX));
    ASSERT_EQ(run.exitCode, 0);
    for (const auto& f : files) EXPECT_EQ(fs::exists(folder() / f.name), !f.removed) << f.name;
}

}  // namespace
