// The --render tool through the real program: refusals before any work, and a saved line grown,
// fitted and painted to a PNG of the asked size, the same bytes every time.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <climits>
#include <cstdint>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/startup.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/platform.h"
#include "support/program_script.h"
#include "support/sanitizer.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    std::string out;  // standard output and error together
};

ToolRun render(const std::string& arguments) {
    ToolRun run;
    const std::string command = std::string("'") + ORN_BIN_DIR + "/ornalis2' --render " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orn-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

struct BadCase {
    const char* arguments;  // $ stands for the temporary folder
    const char* says;
};

TEST_F(RenderTool, RefusesBadArgumentsWithExitTwoAndWritesNothing) {
    const BadCase cases[] = {
        {"", "missing the recipe line"},
        {"'1,2,3' --out $/a.png", "field 4"},
        {"'1,2,x,4,5,0.5' --out $/a.png", "field 3"},
        {"'1,2,3,4,5,0.5,9' --out $/a.png", "field 7 of the recipe line is not a light step from -8 to 8"},
        {"'1,2,3,4,5,0.5,2,1' --out $/a.png", "more than seven fields"},
        {"'1,2,3,4,5,3.5e38' --out $/a.png", "field 6 of the recipe line, the part scale, is beyond the range"},
        {"'1,2,3,4,5,-2' --out $/a.png", "field 6 of the recipe line, the part scale, is negative"},
        {"'1,2,3,4,5,0.5'", "missing --out"},
        {"'1,2,3,4,5,0.5' --out", "unexpected argument '--out'"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 0 10", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 32769 10", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 10 32769", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size -5 10", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 10 99999999999999999999", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 1024.5 10", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size ' 64' 64", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 0x40 64", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 10 ten", "--size"},
        {"'1,2,3,4,5,0.5' --out $/a.png --size 10", "unexpected argument '--size'"},
        {"'1,2,3,4,5,0.5' --out $/a.png --colour red", "unexpected argument '--colour'"},
        {"'1,2,3,4,5,0.5' --out $/missing/a.png", "cannot write"},
        {"'1,2,3,4,5,0.5' --out $", "it is a folder"},
    };
    for (const BadCase& c : cases) {
        std::string arguments = c.arguments;
        for (size_t at; (at = arguments.find('$')) != std::string::npos;) arguments.replace(at, 1, dir);
        const ToolRun run = render(arguments);
        EXPECT_EQ(run.code, 2) << arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("items painted"), std::string::npos) << arguments;
        EXPECT_TRUE(fs::is_empty(dir)) << arguments;
    }
}

// A five-part line saved at its first generation of at least 20000 items.
const char* const fivePartLine = "'123,456,789,789,78125,0.000000'";

TEST_F(RenderTool, PaintsTheGrownScreenAtTheAskedSizeTheSameEveryTime) {
    const std::string first = dir + "/first.png";
    const std::string second = dir + "/second.png";
    const ToolRun run = render(std::string(fivePartLine) + " --out '" + first + "' --size 320 200");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("78125 items painted"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    ASSERT_EQ(render(std::string(fivePartLine) + " --out '" + second + "' --size 320 200").code, 0);
    EXPECT_EQ(readFile(first), readFile(second));

    SDL_Surface* loaded = IMG_Load(first.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 320);
    EXPECT_EQ(picture->h, 200);
    // The exact fit fills the smaller side: lit pixels reach near both of its edges, and the
    // picture is mostly lit, in many colours.
    int lit = 0, litTop = 0, litBottom = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < picture->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(picture->pixels) + static_cast<size_t>(y) * picture->pitch;
        for (int x = 0; x < picture->w; ++x) {
            const uint8_t* p = row + x * 3;
            if (p[0] + p[1] + p[2] < 30) continue;
            ++lit;
            litTop += y < 10;
            litBottom += y >= picture->h - 10;
            colours.insert(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    }
    SDL_FreeSurface(picture);
    EXPECT_GT(lit, 320 * 200 / 10);
    EXPECT_GT(litTop, 0);
    EXPECT_GT(litBottom, 0);
    EXPECT_GT(colours.size(), 100u);
}

TEST_F(RenderTool, ReplacesAnExistingFile) {
    const std::string path = dir + "/old.png";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("old", file);
    fclose(file);
    const ToolRun run = render("'1,2,3,4,5,0.5' --out '" + path + "' --size 64 64");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_GT(fs::file_size(path), 3u);
}

// The picture is painted from the sprite images alone: a copy of the program with its pix folder
// and neither pack paints the same bytes as the build's program; without images it refuses.
struct AssetCase {
    const char* title;
    bool graphicsPack;  // Graphics.paq beside the copy
    const char* pix;    // "link" to the build's images, "empty" folder, "none"
    int code;
    const char* says;
};

TEST_F(RenderTool, PaintsFromTheSpriteImagesAloneAndRefusesAFolderWithoutThem) {
    const std::string line = "'665214984,163835205,153527124,124267521,32768,4.038970'";
    ASSERT_EQ(render(line + " --out '" + dir + "/build.png' --size 96 64").code, 0);
    const std::string built = readFile(dir + "/build.png");
    const AssetCase cases[] = {
        {"sprites alone", false, "link", 0, "32768 items painted"},
        {"no images in pix", true, "empty", 1, "no sprite images (*.png) in $/pix"},
        {"no pix folder", false, "none", 1, "no sprite images (*.png) in $/pix"},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string copy = testsupport::makeProgramCopy();
        ASSERT_FALSE(copy.empty());
        fs::remove(fs::path(copy) / "Sound.paq");
        if (!c.graphicsPack) fs::remove(fs::path(copy) / "Graphics.paq");
        if (std::string(c.pix) != "link") fs::remove(fs::path(copy) / "pix");
        if (std::string(c.pix) == "empty") fs::create_directory(fs::path(copy) / "pix");
        const std::string out = dir + "/" + c.title + ".png";
        std::string output;
        const int code = testsupport::runProgramCommand(copy, "--render " + line + " --out '" + out + "' --size 96 64",
                                                        output);
        std::string says = c.says;
        if (const size_t at = says.find('$'); at != std::string::npos) says.replace(at, 1, copy);
        EXPECT_EQ(code, c.code) << output;
        EXPECT_NE(output.find(says), std::string::npos) << output;
        if (c.code == 0) {
            EXPECT_EQ(readFile(out), built);
        } else {
            EXPECT_FALSE(fs::exists(out));
        }
        testsupport::removeProgramCopy(copy);
    }
}

// The tool under a resource limit, as `ulimit` sets it (RLIMIT_FSIZE with SIGXFSZ ignored, as
// a shell that traps it does, so a write past the limit fails with EFBIG as on a full disk):
// exit code, and standard output and error together; -2 when it was still running after two
// minutes (and was killed).
ToolRun renderLimited(int resource, rlim_t bytes, const std::string& line, const std::string& out,
                      const char* side = "256") {
    ToolRun run;
    const std::string log = out + ".log";
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        const rlimit limit{bytes, bytes};
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        signal(SIGXFSZ, SIG_IGN);
        if (fd < 0 || setrlimit(resource, &limit) != 0) _exit(120);
        dup2(fd, 1);
        dup2(fd, 2);
        const std::string program = std::string(ORN_BIN_DIR) + "/ornalis2";
        execl(program.c_str(), program.c_str(), "--render", line.c_str(), "--out", out.c_str(), "--size", side, side,
              static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.code = -2;
            run.out = readFile(log);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(log);
    return run;
}

// The tool under an address-space limit, as `ulimit -v` sets it.
ToolRun renderWithin(long kilobytes, const std::string& line, const std::string& out) {
    return renderLimited(RLIMIT_AS, static_cast<rlim_t>(kilobytes) * 1024, line, out);
}

using testsupport::addressSanitizer;

// A two-part line grown toward 16,777,216 items. Only the newest generation and the next one
// are held at once, so the whole growth fits in 720,000 KB (it needs about 640,000); with less
// memory the tool ends with the largest generation that fitted, says so and exits with its own
// code, so that a script does not take the smaller picture for the one it asked for.
TEST_F(RenderTool, UnderAMemoryLimitEndsWithTheLargestGenerationThatFitted) {
    if (addressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    const std::string line = "511170004,428600007,154380003,11610005,16777216,0.000000";

    const ToolRun whole = renderWithin(720000, line, dir + "/whole.png");
    ASSERT_EQ(whole.code, 0) << whole.out;
    EXPECT_NE(whole.out.find("16777216 items painted"), std::string::npos) << whole.out;
    EXPECT_EQ(whole.out.find("memory"), std::string::npos) << whole.out;

    const ToolRun part = renderWithin(400000, line, dir + "/part.png");
    ASSERT_EQ(part.code, 3) << part.out;
    const std::string says = "not enough memory for the next generation: painted the largest that fitted, ";
    const size_t at = part.out.find(says);
    ASSERT_NE(at, std::string::npos) << part.out;
    const long items = std::atol(part.out.c_str() + at + says.size());
    EXPECT_GE(items, 1 << 20) << part.out;
    EXPECT_LT(items, 16777216) << part.out;
    EXPECT_EQ(items & (items - 1), 0) << "a whole generation of a two-part screen: " << part.out;
    EXPECT_NE(part.out.find(std::to_string(items) + " items painted"), std::string::npos) << part.out;
    SDL_Surface* picture = IMG_Load((dir + "/part.png").c_str());
    EXPECT_NE(picture, nullptr) << IMG_GetError();
    SDL_FreeSurface(picture);
}

// A poster under an address-space limit: whatever fits (the picture of the largest generation,
// painted two bands at once or one at a time) or a clean failure for want of memory; never an
// abort, and never a file or temporary left by a failure.
TEST_F(RenderTool, APosterUnderAMemoryLimitPaintsWhatFitsOrFailsCleanly) {
    if (addressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    const std::string line = "511170004,428600007,154380003,11610005,16777216,0.000000";
    for (const long kilobytes : {150000L, 300000L, 900000L}) {
        SCOPED_TRACE(kilobytes);
        const std::string out = dir + "/poster.png";
        const ToolRun run = renderLimited(RLIMIT_AS, static_cast<rlim_t>(kilobytes) * 1024, line, out, "4096");
        ASSERT_TRUE(run.code == 0 || run.code == 1 || run.code == 3) << run.out;
        EXPECT_EQ(fs::exists(out), run.code != 1) << run.out;
        if (run.code == 1) EXPECT_NE(run.out.find("memory"), std::string::npos) << run.out;
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().rfind(".ornalis2-render-", 0), std::string::npos)
                << entry.path();
        }
        fs::remove(out);
    }
}

// Sprites that would paint the picture over hundreds of thousands of times (a part scale far
// past the fitted one) are refused before painting: exit 2, the reason, no file.
TEST_F(RenderTool, SpritesTooLargeToPaintAreRefused) {
    const std::string out = dir + "/huge.png";
    const ToolRun run =
        renderLimited(RLIMIT_CPU, RLIM_INFINITY, "511170004,428600007,154380003,11610005,16777216,100000", out, "96");
    EXPECT_EQ(run.code, 2) << run.out;
    EXPECT_NE(run.out.find("the sprites are too large to paint"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out));
}

// A disk that refuses the picture's bytes (here a file size limit of 4 KB, which the probe of the
// output passes): the reason of the failed write, exit 1 (the tool failed, not the input), and
// no partial file left.
TEST_F(RenderTool, AWriteTheDiskRefusesGivesItsReasonAndExitsOne) {
    const std::string out = dir + "/full.png";
    const ToolRun run = renderLimited(RLIMIT_FSIZE, 4096, "1,2,3,4,20000,1.000000", out);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("cannot write " + out + ": " + strerror(EFBIG)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("items painted"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out));
}

// Without memory for even the first generation there is no picture: exit 1, nothing written.
TEST(RenderToolInProcess, WithoutMemoryForTheFirstGenerationExitsOne) {
    char pattern[] = "/tmp/orn-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/none.png";
    platform::setProgramDirectory(ORN_BIN_DIR);
    orn::itemArrayLimitBytes = 0;
    std::string arguments[] = {"ornalis2", "--render", "1,2,3,4,20000,1.000000", "--out", out, "--size", "64", "64"};
    char* argv[8];
    for (int i = 0; i < 8; ++i) argv[i] = arguments[i].data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(orn::renderCommand(8, argv), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    orn::itemArrayLimitBytes = INT64_MAX;
    EXPECT_NE(said.find("not enough memory for even the first generation"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(out));
    fs::remove_all(pattern);
}

// --render paints a line in the light it carries: the screen's light is the seventh field's
// (automatic without one) when the picture is painted. Each case in a process of its own.
struct LightCase {
    const char* name;
    const char* line;
    int32_t light;
};

void PrintTo(const LightCase& c, std::ostream* out) { *out << c.name << " (" << c.line << ")"; }

class RenderToolLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(RenderToolLight, PaintsInTheLightOfTheLine) {
    char pattern[] = "/tmp/orn-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/light.png";
    platform::setProgramDirectory(ORN_BIN_DIR);
    orn::screenModel.lightStep = 5;  // whatever the screen before had
    std::string arguments[] = {"ornalis2", "--render", GetParam().line, "--out", out, "--size", "64", "64"};
    char* argv[8];
    for (int i = 0; i < 8; ++i) argv[i] = arguments[i].data();
    testing::internal::CaptureStdout();
    EXPECT_EQ(orn::renderCommand(8, argv), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(orn::screenModel.lightStep, GetParam().light);
    EXPECT_TRUE(fs::exists(out));
    fs::remove_all(pattern);
}

INSTANTIATE_TEST_SUITE_P(Lines, RenderToolLight,
                         ::testing::Values(LightCase{"automatic", "1,2,3,4,200,1.000000", 0},
                                           LightCase{"brighter", "1,2,3,4,200,1.000000,2", 2},
                                           LightCase{"darkest", "1,2,3,4,200,1.000000,-8", -8}),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

}  // namespace
