// The render-only build's stand-ins for the display, the window, sound and packs: each refuses
// the way the program already handles (a failed initiate with its reason, effects that do not
// load, a pack that does not attach, questions answered No on standard error), while resources
// come from the disk and the headless backend paints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/headless.h"
#include "platform/engine/hge.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// An engine with a small screen on the chosen backend; released at the end.
struct Engine {
    HGE* hge;
    explicit Engine(bool headless) {
        hgeUseHeadless(headless);
        hge = hgeCreate(HGE_VERSION);
        hge->setNumber(HGE_SCREENWIDTH, 16);
        hge->setNumber(HGE_SCREENHEIGHT, 16);
        hge->setFlag(HGE_USESOUND, true);
    }
    ~Engine() {
        hge->shutdown();
        hge->release();
    }
};

TEST(RenderOnly, OnlyTheHeadlessBackendOpens) {
    {
        Engine window(false);
        EXPECT_FALSE(window.hge->initiate());
        EXPECT_NE(std::string(window.hge->errorMessage()).find("This build has no window"), std::string::npos)
            << window.hge->errorMessage();
    }
    Engine headless(true);
    ASSERT_TRUE(headless.hge->initiate()) << headless.hge->errorMessage();
    ASSERT_TRUE(headless.hge->beginScene());
    headless.hge->clear(0xFF336699);
    headless.hge->endScene();
    char name[] = "/tmp/orn_render_only_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string shot = std::string(name) + "/screen.png";
    EXPECT_TRUE(hgeWriteTargetPng(0, shot.c_str()));
    EXPECT_GT(fs::file_size(shot), 8u);
    fs::remove_all(name);
}

TEST(RenderOnly, NoSoundNoPacksAndResourcesFromTheDisk) {
    char name[] = "/tmp/orn_render_only_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path folder = name;
    fs::create_directories(folder / "sound");
    std::ofstream(folder / "sound" / "one.mp3", std::ios::binary) << "not played";
    std::ofstream(folder / "Graphics.paq", std::ios::binary) << "a pack";
    platform::setProgramDirectory(folder.string());

    Engine engine(true);
    ASSERT_TRUE(engine.hge->initiate()) << engine.hge->errorMessage();
    HGE* hge = engine.hge;
    EXPECT_EQ(hge->loadEffect("sound\\one.mp3"), 0u);
    EXPECT_EQ(hge->playEffect(1, 100, 0, 1.0f, false), 0u);
    EXPECT_FALSE(hge->isPlaying(1));
    hge->stopChannel(1);  // nothing to stop, and nothing breaks

    EXPECT_FALSE(hge->attachPack("Graphics.paq"));
    EXPECT_EQ(std::string(hge->errorMessage()), "Can't attach Graphics.paq: this build reads no packs.");

    uint32_t size = 0;
    void* block = hge->loadResource("sound\\one.mp3", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(block), size), "not played");
    hge->freeResource(block);
    size = 7;
    EXPECT_EQ(hge->loadResource("sound\\two.mp3", &size), nullptr);
    EXPECT_EQ(size, 0u);
    fs::remove_all(folder);
}

TEST(RenderOnly, QuestionsAreAnsweredNoOnStandardErrorAndTheDesktopIsTheCommonest) {
    platform::setMessageBoxHook(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::askYesNo("Run full screen?", "Ornalis 2"));
    platform::showError("Can't load graphics.", "Error");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Ornalis 2: Run full screen? (no message box: this build shows no message boxes; answering No)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Error: Can't load graphics."), std::string::npos) << said;
    int width = 0, height = 0;
    platform::desktopSize(&width, &height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
}

}  // namespace
