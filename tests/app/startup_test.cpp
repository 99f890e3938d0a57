// Start-up as the engine sees it: the display scale for each desktop, the states set and their
// order, the full-screen answer, the failure paths with their messages, and the real program
// ended by X from a headless script.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "saved/saved_file.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in the local buffer with a unique name and creates that folder. The
// destructor removes it with everything inside, so each case cleans up after itself.
struct TempFolder {
    fs::path path;
    TempFolder() {
        char name[] = "/tmp/orn_startup_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// A desktop size, the scale computeDisplayScale must return for it, and the window side that scale
// gives.
struct ScaleCase {
    int width, height;
    double scale;
    int window;  // window side in pixels
};

TEST(DisplayScale, FollowsTheSmallerDesktopSide) {
    // Traced: 1366x768 gives 0.625, and 960*0.625 is 600. 1920x1020 still gives 1.0, but at a
    // height of 1019 the scale drops to 0.875, giving 840. The portrait 1080x1920 gives 1.0
    // because its smaller side is 1080. 320x200 stops at 0.5, giving 480.
    const ScaleCase cases[] = {
        {1920, 1080, 1.0, 960},  {1366, 768, 0.625, 600}, {1024, 768, 0.625, 600}, {1280, 800, 0.75, 720},
        {1600, 900, 0.875, 840}, {1440, 900, 0.875, 840}, {800, 600, 0.5, 480},    {640, 480, 0.5, 480},
        {1080, 1920, 1.0, 960},  {2560, 1440, 1.0, 960},  {1280, 1024, 1.0, 960}, {1920, 1020, 1.0, 960},
        {1920, 1019, 0.875, 840}, {320, 200, 0.5, 480},
    };
    for (const ScaleCase& c : cases) {
        platform::setDesktopSize(c.width, c.height);
        double scale = computeDisplayScale();
        EXPECT_EQ(scale, c.scale) << c.width << "x" << c.height;
        // The window side is screenHeight times the scale, truncated. For every row to match,
        // screenHeight must be 960 here, e.g. 960*0.875 is 840.
        EXPECT_EQ(static_cast<int>(screenHeight * scale), c.window) << c.width << "x" << c.height;
    }
}

// Binary mode keeps \r\n and \n exactly as written. Every call uses the same name, so a later
// script overwrites the earlier one in that folder.
std::string writeScript(const TempFolder& folder, const std::string& text) {
    fs::path path = folder.path / "script.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Runs the whole program in this process on the headless backend with the built assets.
std::string runHeadless(const std::string& script) {
    TempFolder folder;
    std::string error;
    EXPECT_TRUE(hgeLoadScript(writeScript(folder, script).c_str(), error)) << error;
    platform::setProgramDirectory(ORN_BIN_DIR);
    // The headless run prints its events, such as message boxes, as JSON lines on standard output.
    // They are captured while runProgram runs and returned for the caller to check.
    testing::internal::CaptureStdout();
    EXPECT_EQ(runProgram(), 0);
    return testing::internal::GetCapturedStdout();
}

// The engine state log runProgram must leave, in call order. The ids match the engine test's: 1 is
// the frame callback, 7 the title, 11 the windowed flag (true after a "no" answer), 8 and 9 the
// window size, 12 and 13 the z-buffer and texture filter flags.
std::vector<std::string> expectedStates(bool windowed, int width, int height) {
    return {"setCallback 1 set",
            "setCallback 2 set",
            "setText 7 Ornalis 2",
            std::string("setFlag 11 ") + (windowed ? "true" : "false"),
            "setNumber 8 " + std::to_string(width),
            "setNumber 9 " + std::to_string(height),
            "setNumber 10 32",
            "setFlag 18 true",
            "setFlag 25 false",
            "setFlag 12 false",
            "setNumber 23 50",
            "setFlag 24 true",
            "setFlag 13 true"};
}

// The full-screen question as the headless backend reports it in frame 0. Every run below must
// start its output with it.
const char* const question =
    "{\"frame\":0,\"event\":\"messagebox\",\"text\":\"Run full screen?\",\"caption\":\"Ornalis 2\"}\n";

// Answering no on a 1366x768 desktop gives a 600x600 window at scale 0.625. The logical screen
// stays 960x960, and X in frame 1 ends the run.
TEST(StartUp, WindowedOnASmallDesktopSetsTheStatesInOrder) {
    std::string out = runHeadless("answer no\ndesktop 1366 768\n1 key 88 down\n");
    EXPECT_EQ(hgeStateLog(), expectedStates(true, 600, 600));
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the question.
    EXPECT_EQ(out.rfind(question, 0), 0u) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(screenWidth, 960);
    EXPECT_EQ(screenHeight, 960);
    EXPECT_EQ(displayScale, 0.625);
    EXPECT_EQ(programDirectory, ORN_BIN_DIR);
    // Shut down: the list is gone and the engine closed. (Sprites and fonts keep their own
    // engine references until the process ends.)
    EXPECT_EQ(savedScreens, nullptr);
    EXPECT_EQ(engine, nullptr);
    // After shutdown, a new instance has not been initiated, so start returns false.
    HGE* same = hgeCreate(HGE_VERSION);
    EXPECT_FALSE(same->start());
    same->release();
}

// Answering yes makes the window the whole desktop at scale 1.0; fitMargin and keyDelay must then
// hold these values.
TEST(StartUp, FullScreenTakesTheDesktopAtScaleOne) {
    runHeadless("answer yes\ndesktop 1366 768\n1 key 88 down\n");
    EXPECT_EQ(hgeStateLog(), expectedStates(false, 1366, 768));
    EXPECT_EQ(screenWidth, 1366);
    EXPECT_EQ(screenHeight, 768);
    EXPECT_EQ(displayScale, 1.0);
    EXPECT_EQ(fitMargin, 100);
    EXPECT_EQ(keyDelay, 17.5);
}

struct Box {
    std::string text, caption;
    bool question;
};
// Filled by recordBox. Returning false answers the question with no, which is why the failure case
// below expects a windowed 960x960 state log on its 1920x1080 desktop.
std::vector<Box> boxes;
bool recordBox(const char* text, const char* caption, bool isQuestion) {
    boxes.push_back(Box{text, caption, isQuestion});
    return false;
}

TEST(StartUp, AnEngineThatCannotStartIsReportedAndShutDown) {
    // The window backend without a display.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    TempFolder folder;
    std::ofstream(folder.path / "Ornalis2.sav") << "1,2,3,4,20000,1.000000\r\n";
    platform::setProgramDirectory(folder.path.string());
    platform::setDesktopSize(1920, 1080);
    platform::setMessageBoxHook(recordBox);
    EXPECT_EQ(runProgram(), 0);
    // Exactly two boxes are expected, the question first and then the error, with nothing shown
    // after the failure.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Run full screen?");
    EXPECT_TRUE(boxes[0].question);
    EXPECT_NE(boxes[1].text.find("Can't open the display"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_FALSE(boxes[1].question);
    // All states are set before the failing initiate, so the log is complete even though no frame
    // ran.
    EXPECT_EQ(hgeStateLog(), expectedStates(true, 960, 960));
    EXPECT_EQ(savedScreens, nullptr);  // never created
    EXPECT_EQ(engine, nullptr);
    // FPS reads 0 on a new create, so the failed run's instance was fully released.
    HGE* fresh = hgeCreate(HGE_VERSION);
    EXPECT_EQ(fresh->numberState(HGE_FPS), 0);
    fresh->release();
}

// The real program in a folder of its own, run from a script: exit code and printed lines.
int runBinary(const fs::path& program, const std::string& scriptPath, std::string& out) {
    // Both paths are single-quoted for the shell. 2>&1 merges standard error into the pipe, so
    // script errors land in out as well.
    std::string command = "'" + program.string() + "' --headless --script '" + scriptPath + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    out.clear();
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int status = pclose(pipe);
    // Gives -1 both when popen fails and when the child ends by a signal. Only a normal exit
    // yields its code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StartUp, TheProgramAsksEndsWithXAndExitsZero) {
    TempFolder folder;
    std::string out;
    std::string script = writeScript(folder, "answer yes\ndesktop 1366 768\n1 key 88 down\n");
    EXPECT_EQ(runBinary(fs::path(ORN_BIN_DIR) / "ornalis2", script, out), 0) << out;
    EXPECT_EQ(out.rfind(question, 0), 0u) << out;
    // X pressed in frame 1 must end the run before any frame-3 event is printed.
    EXPECT_EQ(out.find("\"frame\":3"), std::string::npos) << out;  // X acts as soon as the key lock allows

    script = writeScript(folder, "answer no\n1 key 88 down\n2 jump\n");
    EXPECT_EQ(runBinary(fs::path(ORN_BIN_DIR) / "ornalis2", script, out), 2);
    EXPECT_NE(out.find("script.txt:3:"), std::string::npos) << out;
}

// Only the program, pix and Graphics.paq are copied, so the sounds are absent. The output must be
// exactly the question followed by the sound error box, and no save file may be written.
TEST(StartUp, MissingSoundsAreReportedBeforeAnyFrame) {
    TempFolder folder;
    fs::path bin(ORN_BIN_DIR);
    fs::copy(bin / "ornalis2", folder.path / "ornalis2");
    fs::copy(bin / "pix", folder.path / "pix", fs::copy_options::recursive);
    fs::copy(bin / "Graphics.paq", folder.path / "Graphics.paq");
    std::string out;
    std::string script = writeScript(folder, "answer no\n1 key 88 down\n");
    EXPECT_EQ(runBinary(folder.path / "ornalis2", script, out), 0) << out;
    EXPECT_EQ(out, std::string(question) +
                       "{\"frame\":0,\"event\":\"messagebox\",\"text\":\"Can't load sounds.\",\"caption\":\"Error\"}\n");
    EXPECT_FALSE(fs::exists(folder.path / "Ornalis2.sav"));
}

}  // namespace
}  // namespace orn
