// Left and Right in the real program on the headless backend: back and forward through the
// screens N made, B recoloured and loads brought, the ends, the forward part a new screen drops,
// S on a screen stepped back to, the keys (E too) ignored while the gallery is open, and N and
// Left pressed while E writes acting once the file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "saved_support.h"
#include "support/program_script.h"

namespace {

namespace fs = std::filesystem;
using testsupport::keyAt;
using testsupport::ScriptRun;

constexpr int keyB = 66, keyE = 69, keyN = 78, keyS = 83, keyX = 88;
constexpr int keyLeft = 37, keyRight = 39, keyUp = 38, keyPgDn = 34;

// A screen as its "screen" event reports it.
struct Shown {
    long frame;
    bool fromRecipe;
    std::string shape, palette;
};

std::vector<Shown> screens(const ScriptRun& run) {
    std::vector<Shown> shown;
    for (const auto* e : run.named("screen")) {
        shown.push_back(Shown{e->frame, e->member("fromRecipe") == "true", e->member("shapeSeed"),
                              e->member("paletteSeed")});
    }
    return shown;
}

// The screen shown at a frame (the last one built in it).
Shown at(const std::vector<Shown>& shown, long frame) {
    Shown found{-1, false, "", ""};
    for (const Shown& s : shown)
        if (s.frame == frame) found = s;
    return found;
}

class History : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }
    ScriptRun run(const std::string& script) { return testsupport::runProgramScript(dir, script); }
    std::string dir;
};

TEST_F(History, BackAndForwardToTheEndsAndSaveTheScreenSteppedBackTo) {
    const ScriptRun r = run(keyAt(20, keyN) + keyAt(60, keyN) +                             // three screens
                            keyAt(100, keyLeft) + keyAt(140, keyLeft) + keyAt(180, keyLeft) +  // back twice, end
                            keyAt(220, keyRight) + keyAt(260, keyRight) + keyAt(300, keyRight) +
                            keyAt(340, keyLeft) + keyAt(380, keyS) + keyAt(420, keyX));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.messages(), (std::vector<std::string>{"Back 2 of 3", "Back 1 of 3", "Oldest", "Forward 2 of 3",
                                                      "Forward 3 of 3", "Newest", "Back 2 of 3", "Saved 1 of 1"}));
    const std::vector<Shown> shown = screens(r);
    const Shown first = at(shown, 0), second = at(shown, 20), third = at(shown, 60);
    ASSERT_FALSE(first.fromRecipe || second.fromRecipe || third.fromRecipe);
    const struct {
        long frame;
        Shown expected;
    } steps[] = {{100, second}, {140, first}, {220, second}, {260, third}, {340, second}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.frame);
        const Shown s = at(shown, step.frame);
        EXPECT_TRUE(s.fromRecipe);
        EXPECT_EQ(s.shape, step.expected.shape);
        EXPECT_EQ(s.palette, step.expected.palette);
    }
    // The ends rebuild nothing.
    EXPECT_EQ(at(shown, 180).frame, -1);
    EXPECT_EQ(at(shown, 300).frame, -1);
    // S saves the screen stepped back to like any other.
    const std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
    EXPECT_EQ(saved.substr(0, saved.find(',')), second.shape);
}

TEST_F(History, NewScreenAfterGoingBackDropsTheForwardPart) {
    const ScriptRun r = run(keyAt(20, keyN) + keyAt(60, keyN) + keyAt(100, keyLeft) + keyAt(140, keyLeft) +
                            keyAt(180, keyN) +  // from the first screen: the other two are dropped
                            keyAt(220, keyLeft) + keyAt(260, keyRight) + keyAt(300, keyRight) + keyAt(340, keyX));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.messages(),
              (std::vector<std::string>{"Back 2 of 3", "Back 1 of 3", "Back 1 of 2", "Forward 2 of 2", "Newest"}));
    const std::vector<Shown> shown = screens(r);
    EXPECT_EQ(at(shown, 220).shape, at(shown, 0).shape);
    EXPECT_EQ(at(shown, 260).shape, at(shown, 180).shape);
}

TEST_F(History, RecolouredAndLoadedScreensAreSteppedThroughButNotThumbnails) {
    testsupport::writeBytes(dir + "/Ornalis2.sav", savedtest::fileBytes(savedtest::recipeLines(20)));
    const ScriptRun r = run(keyAt(20, keyB) +                                     // new colours
                            keyAt(60, keyUp) +                                    // saved screen 20
                            keyAt(100, keyPgDn) +                                 // the gallery: 16 thumbnails
                            testsupport::clickAt(500, 10, 10) +                   // pick: saved screen 1
                            keyAt(540, keyLeft) + keyAt(580, keyLeft) + keyAt(620, keyLeft) +
                            keyAt(660, keyLeft) + keyAt(700, keyX));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.messages(), (std::vector<std::string>{"Loaded screen 20", "Loaded screen 1", "Back 3 of 4",
                                                      "Back 2 of 4", "Back 1 of 4", "Oldest"}));
    const std::vector<Shown> shown = screens(r);
    const Shown first = at(shown, 0), recoloured = at(shown, 20);
    EXPECT_EQ(recoloured.shape, first.shape);
    EXPECT_NE(recoloured.palette, first.palette);
    EXPECT_EQ(at(shown, 540).shape, "1019");
    EXPECT_EQ(at(shown, 580).shape, first.shape);
    EXPECT_EQ(at(shown, 580).palette, recoloured.palette);
    EXPECT_EQ(at(shown, 620).shape, first.shape);
    EXPECT_EQ(at(shown, 620).palette, first.palette);
}

TEST_F(History, KeysAreIgnoredWhileTheGalleryIsOpen) {
    testsupport::writeBytes(dir + "/Ornalis2.sav", savedtest::fileBytes(savedtest::recipeLines(20)));
    // Left, Right and E in the open gallery, then the same keys once the pick has closed it.
    const std::string keys = keyAt(300, keyLeft) + keyAt(340, keyRight) + keyAt(380, keyE);
    const std::string again = keyAt(460, keyLeft) + keyAt(500, keyRight) + keyAt(540, keyE);
    const ScriptRun r = run(keyAt(20, keyN) + keyAt(60, keyPgDn) + keys + testsupport::clickAt(420, 10, 10) + again +
                            keyAt(2000, keyX));
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> messages;
    EXPECT_TRUE(r.exportMessages(messages));
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], "Loaded screen 1");
    EXPECT_EQ(messages[1], "Back 2 of 3");
    EXPECT_EQ(messages[2], "Forward 3 of 3");
    EXPECT_EQ(messages[3], "Exporting");
    EXPECT_EQ(messages[4].substr(0, 9), "Exported ");
    for (const auto* e : r.named("message")) EXPECT_GT(e->frame, 420);
    // One picture: the one exported after the gallery closed.
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dir + "/home/Pictures/Ornalis 2")) pictures += e.is_regular_file();
    EXPECT_EQ(pictures, 1u);
}

// N tapped (down and up within one frame) and Left held 0.1 s while E writes a picture: both wait
// for the file, then act once each, in the order they were pressed.
TEST_F(History, NAndLeftPressedDuringAnExportActAfterItInOrder) {
    const std::string deep = "158623343,196111643,809958156,557763891,1000000,0.640000";
    testsupport::writeBytes(dir + "/Ornalis2.sav", deep + "\r\n");
    const ScriptRun r = run(keyAt(20, keyUp) + keyAt(300, keyE) +
                            "302 key 78 down\n302 key 78 up\n"   // N, a tap
                            "305 key 37 down\n310 key 37 up\n" +  // Left, held 0.1 s
                            keyAt(1200, keyX));
    ASSERT_EQ(r.exitCode, 0);
    long exported = -1;
    for (const auto* e : r.named("message"))
        if (e->member("text").rfind("Exported ", 0) == 0) exported = e->frame;
    ASSERT_GT(exported, 310) << "the export was over before the keys went down";
    std::vector<std::string> messages;
    EXPECT_TRUE(r.exportMessages(messages));
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Loaded screen 1");
    EXPECT_EQ(messages[1], "Exporting");
    EXPECT_EQ(messages[2].substr(0, 9), "Exported ");
    EXPECT_EQ(messages[3], "Back 2 of 3");
    // After the file: a new screen (N), then back to the loaded one (Left), and nothing else.
    std::vector<Shown> after;
    for (const Shown& s : screens(r))
        if (s.frame > 20) after.push_back(s);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_GT(after[0].frame, exported);
    EXPECT_FALSE(after[0].fromRecipe);
    EXPECT_GT(after[1].frame, after[0].frame);
    EXPECT_TRUE(after[1].fromRecipe);
    EXPECT_EQ(after[1].shape, "158623343");
}

}  // namespace
