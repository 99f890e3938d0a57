// --describe: the JSON of the screen a saved line builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/startup.h"
#include "model/screen.h"
#include "platform/platform.h"

namespace {

// Result of one --describe run: the status describeCommand returns and everything it wrote to
// standard output.
struct Described {
    // The tests below expect 0 for a line that is described and 2 for one that is refused.
    int code;
    std::string out;
};

// Takes args by value and prepends the program name and flag, so the command sees its arguments
// from argv[1] on, as from a real command line.
Described describe(std::vector<std::string> args) {
    args.insert(args.begin(), {"ornalis2", "--describe"});
    std::vector<char*> argv;
    // The pointers point into the strings owned by args, so args must not grow or be reassigned
    // until describeCommand has returned.
    for (std::string& a : args) argv.push_back(a.data());
    // Capture starts before the call so that every byte the command prints is in out.
    testing::internal::CaptureStdout();
    int code = orn::describeCommand(static_cast<int>(argv.size()), argv.data());
    return Described{code, testing::internal::GetCapturedStdout()};
}

void expectHas(const std::string& out, const std::string& piece) {
    // Only the first 600 characters are shown on failure, which keeps a long JSON dump readable.
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\nnot in\n" << out.substr(0, 600);
}

TEST(Describe, GoldenLine) {
    // --graphics 4 fixes the number of sprite images, so the screen (partCount 4 here) does not
    // depend on the pix folder.
    Described r = describe({"2,11,1000000000,1000000000,20000,0.25", "--graphics", "4"});
    ASSERT_EQ(r.code, 0);
    // The JSON object is the very first thing printed, with no text before it.
    ASSERT_EQ(r.out.front(), '{');
    expectHas(r.out,
              "{\"recipe\":{\"shapeSeed\":2,\"mutationSeed\":11,\"colourSeed\":1000000000,"
              "\"paletteSeed\":1000000000,\"itemTarget\":20000,\"partScale\":0.25},\"light\":0,\"partCount\":4,");
    // Nine significant digits carry the exact single-precision values (0.57 is 0.569999993).
    expectHas(r.out, "\"parts\":[{\"sprite\":2,\"offsetX\":-54,\"offsetY\":86,\"angle\":4.88692188,");
    expectHas(r.out, "\"scale\":0.569999993},{\"sprite\":3,\"offsetX\":-288,");
    expectHas(r.out, "\"palette\":[[175,254,68],[155,231,69],[135,208,70],");
    expectHas(r.out, "[235,101,187]],\"firstGeneration\":[{\"sprite\":2,\"x\":-54,\"y\":86,");
    expectHas(r.out, "\"scale\":1.13999999,\"colour\":0},");
    // With four parts each generation is four times the last: 16384 is still below the target of
    // 20000, so the list ends at 65536, the first size at or past it.
    expectHas(r.out, "\"itemTarget\":20000,\"generations\":[4,16,64,256,1024,4096,16384,65536]}\n");
}

TEST(Describe, DefaultGraphicsAreThePixImages) {
    // Points the program at the build directory so that its pix folder is the one counted below.
    platform::setProgramDirectory(ORN_BIN_DIR);
    int images = 0;
    // Only regular .png files count, matching how many graphics the default is expected to use.
    for (const auto& e : std::filesystem::directory_iterator(std::string(ORN_BIN_DIR) + "/pix")) {
        if (e.is_regular_file() && e.path().extension() == ".png") ++images;
    }
    // More than one image is needed, or the single-graphic run could not differ from the default.
    ASSERT_GT(images, 1);
    Described byDefault = describe({"5,6,7,8,20000,1.000000"});
    Described counted = describe({"5,6,7,8,20000,1.000000", "--graphics", std::to_string(images)});
    Described single = describe({"5,6,7,8,20000,1.000000", "--graphics", "1"});
    EXPECT_EQ(byDefault.code, 0);
    // Without --graphics the screen equals the one built with the counted number of images.
    EXPECT_EQ(byDefault.out, counted.out);
    EXPECT_NE(byDefault.out, single.out);
}

// Only a recipe line is described; anything else is refused as --render refuses it, with the
// same message, and nothing is printed on standard output.
TEST(Describe, OnlyARecipeLineIsDescribed) {
    struct Case {
        std::vector<std::string> args;
        const char* says;  // on standard error
    };
    const Case cases[] = {
        {{}, "needs a saved line"},
        {{""}, "field 1 of the recipe line is not a number"},
        {{"1,2,x,4,5,0.5"}, "field 3 of the recipe line is not a number"},
        {{" 3 ,\"4\",x,,9,0.5x,extra", "--graphics", "2"}, "field 3 of the recipe line is not a number"},
        {{"1,2,3,4,5,0.5,9"}, "field 7 of the recipe line is not a light step from -8 to 8"},
        {{"1,2,3,4,5,0.5,-9"}, "field 7 of the recipe line is not a light step from -8 to 8"},
        {{"1,2,3,4,5,0.5,x"}, "field 7 of the recipe line is not a light step"},
        {{"1,2,3,4,5,0.5,1.5"}, "field 7 of the recipe line is not a light step"},
        {{"1,2,3,4,5,0.5,2,1"}, "the recipe line has more than seven fields"},
        {{"1,2,3,4,5,0x10"}, "field 6 of the recipe line is not a number"},  // read as 0, not 16
        {{"1,2,3,4,5,1e39"}, "field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float"},
        {{"1,2,3,4,5,1", "--graphics"}, "unexpected argument"},
    };
    for (const Case& c : cases) {
        // Names each case by its line, or "(no line)" when there are no arguments, so a failure
        // shows which input was refused wrongly.
        SCOPED_TRACE(c.args.empty() ? "(no line)" : c.args[0]);
        // Standard error is captured around the call so that its message can be searched for the
        // expected text.
        testing::internal::CaptureStderr();
        Described r = describe(c.args);
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The smallest line that is one: all fields present and numeric.
    Described zero = describe({"0,0,0,0,0,0", "--graphics", "2"});
    EXPECT_EQ(zero.code, 0);
    expectHas(zero.out, "\"recipe\":{\"shapeSeed\":0,\"mutationSeed\":0,\"colourSeed\":0,\"paletteSeed\":0,"
                        "\"itemTarget\":0,\"partScale\":0}");
}

// The light a line carries in its seventh field is the screen's; without it the light is
// automatic (0). The screen itself does not depend on it.
TEST(Describe, ReportsTheLightOfTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"2,11,1000000000,1000000000,20000,0.25", "\"light\":0,"},
        {"2,11,1000000000,1000000000,20000,0.25,0", "\"light\":0,"},
        {"2,11,1000000000,1000000000,20000,0.25,2", "\"light\":2,"},
        {"2,11,1000000000,1000000000,20000,0.25,-8", "\"light\":-8,"},
        {"2,11,1000000000,1000000000,20000,0.25,+8", "\"light\":8,"},
    };
    // The line without a seventh field serves as the reference screen.
    const Described automatic = describe({cases[0].first, "--graphics", "4"});
    // Cutting from "partCount" drops the recipe and light, leaving the part of the output that
    // must not change with the light.
    const std::string screen = automatic.out.substr(automatic.out.find("\"partCount\""));
    for (const auto& [line, light] : cases) {
        SCOPED_TRACE(line);
        Described r = describe({line, "--graphics", "4"});
        ASSERT_EQ(r.code, 0);
        // The light sits between the recipe object and partCount; "+8" comes back as 8.
        expectHas(r.out, std::string("\"partScale\":0.25},") + light + "\"partCount\":4,");
        EXPECT_EQ(r.out.substr(r.out.find("\"partCount\"")), screen);
    }
}

// JSON has no literal for values that are not finite; they are written as strings.
TEST(Describe, FloatsThatAreNotFiniteBecomeStrings) {
    // Non-finite values are written as quoted strings, since JSON has no literal for them.
    EXPECT_EQ(orn::jsonFloat(std::numeric_limits<float>::infinity()), "\"inf\"");
    EXPECT_EQ(orn::jsonFloat(-std::numeric_limits<float>::infinity()), "\"-inf\"");
    EXPECT_EQ(orn::jsonFloat(std::numeric_limits<float>::quiet_NaN()), "\"nan\"");
    EXPECT_EQ(orn::jsonFloat(0.1f), "0.100000001");
}

TEST(Describe, GenerationsStopAtTheLimit) {
    // The target is INT32_MAX, yet the list stops at 3^15 = 14348907, because the next generation,
    // 43046721, would pass the limit.
    Described r = describe({"1,11,3,3,2147483647,1", "--graphics", "3"});  // three parts
    expectHas(r.out, "\"generations\":[3,9,27,81,243,729,2187,6561,19683,59049,177147,531441,1594323,4782969,"
                     "14348907]}");
}

}  // namespace
