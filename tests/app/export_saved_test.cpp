// ornalis2 --render-saved DIR: every saved line of a copy of the program's folder painted as
// DIR/NNN.png, with a progress line each, and a clear refusal when DIR cannot be written.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/sanitizer.h"

namespace {

namespace fs = std::filesystem;

struct Output {
    std::string text;  // standard output and standard error together
    int exitCode = -1;
};

class RenderSavedTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orn-render-saved-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const fs::path bin = ORN_BIN_DIR;
        fs::copy_file(bin / "ornalis2", fs::path(dir) / "ornalis2");
        for (const char* asset : {"pix", "Graphics.paq", "Sound.paq"}) {
            fs::create_symlink(bin / asset, fs::path(dir) / asset);
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // shell: commands run before the program in the same shell (a ulimit, for example).
    Output run(const std::string& arguments, const std::string& shell = "") {
        Output out;
        FILE* pipe = popen((shell + dir + "/ornalis2 --render-saved " + arguments + " 2>&1").c_str(), "r");
        if (!pipe) return out;
        for (int c; (c = fgetc(pipe)) != EOF;) out.text += static_cast<char>(c);
        const int status = pclose(pipe);
        out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
    std::string dir;
};

int countLines(const std::string& text, const std::string& containing) {
    int n = 0;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        if (text.substr(from, at - from).find(containing) != std::string::npos) ++n;
    }
    return n;
}

TEST_F(RenderSavedTest, WritesEverySavedScreenIntoANewFolder) {
    writeFile(dir + "/Ornalis2.sav", "5,6,7,8,200,1.000000\r\n9,10,11,12,300,0.500000\r\n");
    const std::string out = dir + "/pictures/nested";
    const Output result = run(out + " --size 64 48");
    ASSERT_EQ(result.exitCode, 0) << result.text;
    EXPECT_EQ(countLines(result.text, " items in "), 2) << result.text;
    for (const char* name : {"001.png", "002.png"}) {
        SDL_Surface* picture = IMG_Load((out + "/" + name).c_str());
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->w, 64);
        EXPECT_EQ(picture->h, 48);
        SDL_FreeSurface(picture);
    }
    EXPECT_FALSE(fs::exists(out + "/003.png"));
    // Only the pictures: the writability probe leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// Lines that are not recipes (a hand edit, a torn line) are skipped with one message each, as
// --render refuses them, instead of being painted as screens of seed 0; the others are painted
// under the number of their line, and the exit code tells that something was skipped.
TEST_F(RenderSavedTest, LinesThatAreNotRecipesAreSkippedAndTheExitCodeSaysSo) {
    writeFile(dir + "/Ornalis2.sav", "5,6,7,8,200,1.000000\ngarbage line\n,,,,,\n9,10,11,12,300,0.500000\n");
    const std::string out = dir + "/pictures";
    const Output result = run(out + " --size 32 32");
    EXPECT_EQ(result.exitCode, 2) << result.text;
    EXPECT_EQ(countLines(result.text, " items in "), 2) << result.text;
    EXPECT_EQ(countLines(result.text, "skipped: field 1 of the recipe line is not a number"), 2) << result.text;
    EXPECT_EQ(countLines(result.text, "screen 2 skipped"), 1) << result.text;
    EXPECT_EQ(countLines(result.text, "screen 3 skipped"), 1) << result.text;
    EXPECT_EQ(countLines(result.text, "2 of 4 screens not written"), 1) << result.text;
    for (const char* name : {"001.png", "004.png"}) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
    for (const char* name : {"002.png", "003.png"}) EXPECT_FALSE(fs::exists(out + "/" + name)) << name;
}

// Field 6 is checked as the 32-bit float it is: a part scale beyond the float range or below 0
// is refused as --render refuses it, blanks after a field are taken as blanks before it are,
// and the save file stays byte for byte as it was.
TEST_F(RenderSavedTest, PartScalesBeyondAFloatOrNegativeAreSkippedAndTheFileStays) {
    const std::string saved =
        "5,6,7,8,200,1e39\r\n5,6,7,8,200,3.5e38\r\n5,6,7,8,200,-0.5\r\n5 ,6 ,7 ,8 ,200 ,0.5 \r\n";
    writeFile(dir + "/Ornalis2.sav", saved);
    const std::string out = dir + "/pictures";
    const Output result = run(out + " --size 32 32");
    EXPECT_EQ(result.exitCode, 2) << result.text;
    const struct {
        const char* says;
        int lines;
    } expected[] = {
        {"screen 1 skipped: field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float", 1},
        {"screen 2 skipped: field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float", 1},
        {"screen 3 skipped: field 6 of the recipe line, the part scale, is negative", 1},
        {" items in ", 1},
        {"3 of 4 screens not written", 1},
    };
    for (const auto& e : expected) EXPECT_EQ(countLines(result.text, e.says), e.lines) << e.says << "\n" << result.text;
    EXPECT_TRUE(fs::exists(out + "/004.png"));
    std::ifstream in(dir + "/Ornalis2.sav", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), saved);
}

using testsupport::addressSanitizer;

// Under a memory limit a screen that grows toward 16,777,216 items is painted with the largest
// generation that fitted: it is written and said so, the other screens are painted whole, and
// the exit code is the one of a picture smaller than asked (3), not success.
TEST_F(RenderSavedTest, AScreenCutShortByMemoryIsPaintedAndTheExitCodeSaysSo) {
    if (addressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    writeFile(dir + "/Ornalis2.sav",
              "5,6,7,8,200,1.000000\n511170004,428600007,154380003,11610005,16777216,0.000000\n");
    const std::string out = dir + "/pictures";
    const Output result = run(out + " --size 64 64", "ulimit -v 400000; ");
    EXPECT_EQ(result.exitCode, 3) << result.text;
    EXPECT_EQ(countLines(result.text, " items in "), 2) << result.text;
    EXPECT_EQ(countLines(result.text, "screen 2: not enough memory for the next generation"), 1) << result.text;
    for (const char* name : {"001.png", "002.png"}) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
}

TEST_F(RenderSavedTest, EmptyOrMissingSaveFileWritesNothing) {
    const Output result = run(dir + "/out");
    EXPECT_EQ(result.exitCode, 0) << result.text;
    EXPECT_NE(result.text.find("no saved screens"), std::string::npos) << result.text;
}

struct RefusalCase {
    const char* name;
    const char* folder;  // relative to the program copy; "file" is a plain file there
    const char* says;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RenderSavedRefusalTest : public RenderSavedTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RenderSavedRefusalTest, ExitsTwoBeforeAnyWork) {
    writeFile(dir + "/Ornalis2.sav", "5,6,7,8,200,1.000000\r\n");
    writeFile(dir + "/file", "not a folder");
    const Output result = run(dir + "/" + GetParam().folder);
    EXPECT_EQ(result.exitCode, 2) << result.text;
    EXPECT_NE(result.text.find(GetParam().says), std::string::npos) << result.text;
    EXPECT_EQ(countLines(result.text, " items in "), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderSavedRefusalTest,
                         ::testing::Values(RefusalCase{"PlainFile", "file", "it is not a folder"},
                                           RefusalCase{"UnderAPlainFile", "file/pictures", "cannot create the folder"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RenderSavedTest, BadArgumentsAreRefused) {
    EXPECT_EQ(run("").exitCode, 2);
    EXPECT_EQ(run(dir + "/out --size 0 10").exitCode, 2);
    EXPECT_EQ(run(dir + "/out --colour red").exitCode, 2);
}

// Sizes and shards that do not read are refused before the save file is read: exit 2, a
// message that names the option, no folder made and no picture written.
TEST_F(RenderSavedTest, BadSizesAndShardsAreRefusedBeforeAnyPicture) {
    writeFile(dir + "/Ornalis2.sav", "5,6,7,8,200,1.000000\n");
    struct Case {
        const char* arguments;
        const char* says;
    };
    const Case cases[] = {
        {"--size 32769 64", "--size needs two whole numbers from 1 to 32768"},
        {"--size 64 -64", "--size"},
        {"--size +64 64", "--size"},
        {"--size 64 6e4", "--size"},
        {"--shard 0/3", "--shard needs K/N"},
        {"--shard 4/3", "--shard needs K/N"},
        {"--shard 1/0", "--shard needs K/N"},
        {"--shard 3", "--shard needs K/N"},
        {"--shard 1/3/5", "--shard needs K/N"},
        {"--shard -1/3", "--shard needs K/N"},
        {"--shard 1/-3", "--shard needs K/N"},
        {"--shard ' 1/3'", "--shard needs K/N"},
        {"--shard 1/+3", "--shard needs K/N"},
        {"--shard a/b", "--shard needs K/N"},
        {"--shard 1/99999999999999999999", "--shard needs K/N"},
        {"--shard", "unexpected argument '--shard'"},
    };
    for (const Case& c : cases) {
        const Output result = run(dir + "/out " + c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments << "\n" << result.text;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << c.arguments << "\n" << result.text;
        EXPECT_FALSE(fs::exists(dir + "/out")) << c.arguments;
    }
}

// Shard K of N paints the screens K, K + N, ... (K from 1) under their unsharded names, and
// counts only its own screens in its summary.
TEST_F(RenderSavedTest, AShardPaintsEveryNthScreenFromK) {
    writeFile(dir + "/Ornalis2.sav",
              "5,6,7,8,200,1.000000\n9,10,11,12,300,0.500000\ngarbage\n1000,7,11,13,200,1.000000\n"
              "77,78,79,80,100,0.000000\n");
    const std::string out = dir + "/pictures";
    const Output second = run(out + " --size 32 32 --shard 2/2");
    EXPECT_EQ(second.exitCode, 0) << second.text;
    EXPECT_EQ(countLines(second.text, " items in "), 2) << second.text;
    for (const char* name : {"002.png", "004.png"}) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
    for (const char* name : {"001.png", "003.png", "005.png"}) EXPECT_FALSE(fs::exists(out + "/" + name)) << name;
    const Output first = run(out + " --size 32 32 --shard 1/2");
    EXPECT_EQ(first.exitCode, 2) << first.text;
    EXPECT_EQ(countLines(first.text, "screen 3 skipped"), 1) << first.text;
    EXPECT_EQ(countLines(first.text, "1 of 3 screens not written"), 1) << first.text;
    for (const char* name : {"001.png", "005.png"}) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
    // More shards than screens: the empty ones paint nothing and succeed.
    const Output beyond = run(dir + "/none --size 32 32 --shard 7/9");
    EXPECT_EQ(beyond.exitCode, 0) << beyond.text;
    EXPECT_EQ(countLines(beyond.text, " items in "), 0) << beyond.text;
}

TEST_F(RenderSavedTest, UnreadableSaveFileIsReported) {
    fs::create_directory(dir + "/Ornalis2.sav");
    const Output result = run(dir + "/out");
    EXPECT_EQ(result.exitCode, 2) << result.text;
    EXPECT_NE(result.text.find("cannot read"), std::string::npos) << result.text;
}

}  // namespace
