// Quick taps: a key or mouse button pressed and released between two frames reads as held for
// the next frame, in the headless script and in the window; a held key reads as held throughout.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/headless.h"
#include "platform/engine/hge.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;

HGE* engineUnderTest = nullptr;
std::vector<std::string> framesSeen;  // per frame: "N" and "L" for N and the left button held
int frameLimit = 0;
void (*beforeFrame)(int frame) = nullptr;

bool recordKeys() {
    const int frame = static_cast<int>(framesSeen.size()) + 1;
    std::string held;
    if (engineUnderTest->keyState(KEY_N)) held += "N";
    if (engineUnderTest->keyState(KEY_LBUTTON)) held += "L";
    framesSeen.push_back(held);
    if (beforeFrame) beforeFrame(frame + 1);
    return frame >= frameLimit;
}

// Runs the engine (already set to its backend) for `frames` frames.
void runFrames(int frames) {
    framesSeen.clear();
    frameLimit = frames;
    engineUnderTest = hgeCreate(HGE_VERSION);
    engineUnderTest->setCallback(HGE_FRAMEFUNC, recordKeys);
    engineUnderTest->setNumber(HGE_SCREENWIDTH, 64);
    engineUnderTest->setNumber(HGE_SCREENHEIGHT, 64);
    engineUnderTest->setNumber(HGE_FPS, 50);
    engineUnderTest->setFlag(HGE_USESOUND, false);
    ASSERT_TRUE(engineUnderTest->initiate()) << engineUnderTest->errorMessage();
    EXPECT_TRUE(engineUnderTest->start());
    engineUnderTest->shutdown();
    engineUnderTest->release();
    engineUnderTest = nullptr;
}

struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<std::string> expected;  // frames 1 to 5
};
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class HeadlessTaps : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(HeadlessTaps, ReadAsTheyWouldInTheWindow) {
    char folder[] = "/tmp/orn_latch_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path path = fs::path(folder) / "script.txt";
    std::ofstream(path) << GetParam().script;
    std::string error;
    ASSERT_TRUE(hgeLoadScript(path.c_str(), error)) << error;
    runFrames(5);
    fs::remove_all(folder);
    EXPECT_EQ(framesSeen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, HeadlessTaps,
    ::testing::Values(
        ScriptCase{"TapInOneFrame", "2 key 78 down\n2 key 78 up\n", {"", "N", "", "", ""}},
        ScriptCase{"HeldAcrossFrames", "2 key 78 down\n4 key 78 up\n", {"", "N", "N", "", ""}},
        ScriptCase{"TapThenHeldAgain", "2 key 78 down\n2 key 78 up\n2 key 78 down\n4 key 78 up\n",
                   {"", "N", "N", "", ""}},
        ScriptCase{"ReleaseAloneIsNoTap", "2 key 78 up\n", {"", "", "", "", ""}},
        ScriptCase{"ButtonTap", "3 key 1 down\n3 key 1 up\n", {"", "", "L", "", ""}},
        ScriptCase{"TwoTapsInARow", "2 key 78 down\n2 key 78 up\n3 key 78 down\n3 key 78 up\n",
                   {"", "N", "N", "", ""}}),
    testsupport::CaseName());

void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event event = {};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void pushButton(Uint32 type) {
    SDL_Event event = {};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

// The window backend on SDL's dummy video driver: events pushed between two frames, as a tap
// that falls between them delivers them.
TEST(WindowTaps, PressAndReleaseBetweenFramesReadAsHeldOnce) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    hgeUseHeadless(false);
    beforeFrame = [](int frame) {
        if (frame == 2) {
            pushKey(SDL_KEYDOWN, SDLK_n);
            pushKey(SDL_KEYUP, SDLK_n);
        }
        if (frame == 4) {
            pushButton(SDL_MOUSEBUTTONDOWN);
            pushButton(SDL_MOUSEBUTTONUP);
        }
        if (frame == 6) pushKey(SDL_KEYDOWN, SDLK_n);
        if (frame == 8) pushKey(SDL_KEYUP, SDLK_n);
    };
    runFrames(9);
    beforeFrame = nullptr;
    const std::vector<std::string> expected = {"", "N", "", "L", "", "N", "N", "", ""};
    EXPECT_EQ(framesSeen, expected);
}

}  // namespace
