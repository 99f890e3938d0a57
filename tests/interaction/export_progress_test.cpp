// E while frames go on: the status line shows the export's progress, the keys that would change
// the screen wait until the file is written and then act in order, the file holds the same bytes as the picture
// painted in one go in the window's light, and quitting midway leaves nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config.h"
#include "interaction/export_key.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/headless.h"
#include "platform/engine/png_target.h"
#include "platform/workers.h"
#include "render/picture_export.h"
#include "render/render.h"
#include "saved_support.h"

namespace {

using namespace orn;
namespace fs = std::filesystem;

// A screen of a million items that fills much of the window: its export takes several frames.
constexpr const char* deepLine = "158623343,196111643,809958156,557763891,1000000,0.640000";
// The same screen at 78125 items: at twice the window's size its own exposure would be another.
constexpr const char* knownLine = "158623343,196111643,809958156,557763891,78125,0.640000";

std::string bytesOf(const fs::path& path) {
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

class ExportUnderWay : public savedtest::SavedScreensTest {
protected:
    void SetUp() override {
        SavedScreensTest::SetUp();
        home = dir + "/home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }

    fs::path folder() const { return fs::path(home) / "Pictures" / "Ornalis 2"; }

    // The pictures in the folder, and separately the export's temporaries.
    void filesInFolder(std::vector<std::string>& pictures, std::vector<std::string>& temporaries) const {
        pictures.clear();
        temporaries.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder(), ec)) {
            const std::string name = e.path().filename().string();
            (name.rfind(".ornalis2-export-", 0) == 0 ? temporaries : pictures).push_back(name);
        }
    }

    // The saved line loaded with Up and grown and painted whole in the window.
    void loadFinished(const std::string& line) {
        start(std::vector<std::string>{line});
        press(KEY_UP);
        for (int i = 0; i < 6000; ++i) {
            const int32_t count = selectBuffer(1).count;
            const bool grown = count >= screenModel.itemTarget || growthStopped();
            if (grown && count > 0 && drawCursor >= count) break;
            frame();
        }
        ASSERT_GE(drawCursor, selectBuffer(1).count);
        // The picture frames itself after it has grown: the view settles over some frames.
        PictureView before = currentPictureView();
        for (int i = 0; i < 600; ++i) {
            frame();
            const PictureView now = currentPictureView();
            if (now.zoom == before.zoom && now.panX == before.panX && now.panY == before.panY &&
                drawCursor >= selectBuffer(1).count) {
                break;
            }
            before = now;
        }
        frames(2);
    }

    // Frames until the status line says how the export went; the frames it took.
    int untilExported(int limit = 3000) {
        int n = 0;
        while (n < limit && message.rfind("Exporting", 0) == 0) {
            frame();
            ++n;
        }
        return n;
    }

    std::string home;
};

TEST_F(ExportUnderWay, FramesGoOnWithTheProgressShownAndTheScreenKeysWaitingForTheFile) {
    loadFinished(deepLine);
    const std::string line = currentRecipeLine();
    press(KEY_E);
    EXPECT_EQ(message, "Exporting 0%");
    // N (new screen), B (new colours) and Left (back) held down all through the export.
    for (int key : {KEY_N, KEY_B, KEY_LEFT}) hgeHeadlessKey(key, true);
    std::vector<int> shown;   // the figures on the status line while the file did not exist
    int frameCount = 0;
    std::vector<std::string> pictures, temporaries;
    while (frameCount < 3000 && message.rfind("Exporting", 0) == 0) {
        int percent = -1;
        filesInFolder(pictures, temporaries);
        if (std::sscanf(message.c_str(), "Exporting %d%%", &percent) == 1 && pictures.empty()) {
            if (shown.empty() || shown.back() != percent) shown.push_back(percent);
        }
        EXPECT_EQ(currentRecipeLine(), line) << "the screen changed under the export at frame " << frameCount;
        frame();
        ++frameCount;
    }
    for (int key : {KEY_N, KEY_B, KEY_LEFT}) hgeHeadlessKey(key, false);
    ASSERT_EQ(message.rfind("Exported ~/Pictures/Ornalis 2/ornalis2-", 0), 0u) << message;
    EXPECT_GT(frameCount, 3);
    // Progress between the start and the end, rising, before the picture had a name.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 0);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
    EXPECT_LT(shown.back(), 100);
    filesInFolder(pictures, temporaries);
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(temporaries.empty());
    EXPECT_EQ(currentRecipeLine(), line);

    // Then the three keys act once each, in order: a new screen, its new colours, and back to
    // it as N made it.
    std::vector<ScreenRecipe> built;
    ScreenRecipe last = screenRecipe;
    for (int i = 0; i < 400; ++i) {
        frame();
        if (screenRecipe.shapeSeed != last.shapeSeed || screenRecipe.paletteSeed != last.paletteSeed) {
            last = screenRecipe;
            built.push_back(last);
        }
    }
    ASSERT_EQ(built.size(), 3u);
    EXPECT_NE(built[0].shapeSeed, 158623343);
    EXPECT_EQ(built[1].shapeSeed, built[0].shapeSeed);
    EXPECT_NE(built[1].paletteSeed, built[0].paletteSeed);
    EXPECT_EQ(built[2].shapeSeed, built[0].shapeSeed);
    EXPECT_EQ(built[2].paletteSeed, built[0].paletteSeed);
}

// More keys than can wait: the status line says which one was not taken, and the others act.
TEST_F(ExportUnderWay, AKeyBeyondTheWaitingRoomIsSaidNotTaken) {
    loadFinished(deepLine);
    press(KEY_E);
    // Space (the guides) nine times, one tap a frame: eight wait, the ninth is refused.
    std::vector<std::string> said;
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(message.rfind("Exporting", 0), 0u) << "the export ended before the keys were in";
        hgeHeadlessKey(KEY_SPACE, true);
        frame();
        hgeHeadlessKey(KEY_SPACE, false);
        said.push_back(message);
        frame();
    }
    EXPECT_EQ(said.back(), "Space not taken: too many keys wait for the export");
    for (int i = 0; i < 3000 && exportKeyBusy(); ++i) frame();
    int toggles = 0;
    for (int i = 0, guides = showGuides; i < 800; ++i, guides = showGuides) {
        frame();
        toggles += showGuides != guides;
    }
    EXPECT_EQ(toggles, heldKeyRoom);
}

TEST_F(ExportUnderWay, TheFileIsThePicturePaintedInOneGoInTheWindowsLight) {
    loadFinished(knownLine);
    // Exported on the frame's thread a slice per frame (one thread), and on the workers while
    // frames go on (three): the same file.
    const int threadsBefore = workerThreads();
    std::string exported;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ASSERT_TRUE(setWorkerThreads(threads));
        press(KEY_E);
        EXPECT_GT(untilExported(), 1);
        std::vector<std::string> pictures, temporaries;
        filesInFolder(pictures, temporaries);
        ASSERT_EQ(pictures.size(), 1u) << message;
        const std::string bytes = bytesOf(folder() / pictures[0]);
        fs::remove(folder() / pictures[0]);
        ASSERT_GT(bytes.size(), 1000u);
        if (exported.empty()) exported = bytes;
        EXPECT_TRUE(bytes == exported);
        frames(2);
    }
    setWorkerThreads(threadsBefore);

    const PictureView view = currentPictureView();
    const PngTexts texts = pictureTexts(currentRecipeLine(), view);
    const struct {
        const char* name;
        bool windowTone;  // lit with the tone the window shows its picture with
        bool same;        // the same bytes as the export
    } cases[] = {
        {"in the window's tone", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HTARGET target = engine->createTarget(1920, 1920, false);
        ASSERT_TRUE(hgeSetTargetLight(engine, target, true));
        ASSERT_TRUE(paintPicture(target, 1920, 1920, view));
        if (c.windowTone) hgeCopyTargetTone(engine, accumTarget, target);
        const std::string path = dir + "/whole.png";
        int error = 0;
        ASSERT_TRUE(hgeWriteTargetPngText(engine, target, path.c_str(), texts, error)) << error;
        engine->freeTarget(target);
        EXPECT_EQ(bytesOf(path) == exported, c.same);
    }
    // Painted in slices of a millisecond each, in the window's tone: the same bytes again.
    const HTARGET sliced = engine->createTarget(1920, 1920, false);
    ASSERT_TRUE(hgeSetTargetLight(engine, sliced, true));
    PicturePainting painting{};
    beginPicture(painting, sliced, 1920, 1920, view);
    int slices = 1;
    while (!paintPictureSlice(painting, 1.0)) ++slices;
    EXPECT_GT(slices, 3);
    hgeCopyTargetTone(engine, accumTarget, sliced);
    int slicedError = 0;
    ASSERT_TRUE(hgeWriteTargetPngText(engine, sliced, (dir + "/sliced.png").c_str(), texts, slicedError));
    engine->freeTarget(sliced);
    EXPECT_TRUE(bytesOf(dir + "/sliced.png") == exported);
    // Painted again from the file's view alone, the window's light is found again.
    const HTARGET again = engine->createTarget(1920, 1920, false);
    ASSERT_TRUE(hgeSetTargetLight(engine, again, true));
    ASSERT_TRUE(paintPictureInWindowLight(again, 1920, 1920, view));
    int error = 0;
    ASSERT_TRUE(hgeWriteTargetPngText(engine, again, (dir + "/again.png").c_str(), texts, error));
    engine->freeTarget(again);
    EXPECT_TRUE(bytesOf(dir + "/again.png") == exported);
}

TEST_F(ExportUnderWay, QuittingWhilePaintingLeavesNothingBehind) {
    loadFinished(deepLine);
    press(KEY_E);
    frame();
    ASSERT_EQ(message.rfind("Exporting", 0), 0u);
    EXPECT_TRUE(exportKeyBusy());
    // X is not held back by the export: the program ends in this frame.
    hgeHeadlessKey(KEY_X, true);
    EXPECT_TRUE(frameFunction());
    hgeHeadlessKey(KEY_X, false);
    finishExportOnQuit();
    EXPECT_FALSE(exportKeyBusy());
    // The folders the export made went with its temporary.
    EXPECT_FALSE(fs::exists(fs::path(home) / "Pictures"));
}

// Escape gives the export up at once, whatever it has painted: nothing left behind, the screen
// as it was, and E exports it again afterwards.
TEST_F(ExportUnderWay, EscapeCancelsTheExportAndLeavesNothingBehind) {
    loadFinished(deepLine);
    const std::string line = currentRecipeLine();
    press(KEY_E);
    frame();
    ASSERT_EQ(message.rfind("Exporting", 0), 0u);
    ASSERT_TRUE(exportKeyBusy());
    // Escape acts in the frame it is held, as X does: no key lock stands before it.
    hgeHeadlessKey(KEY_ESCAPE, true);
    frame();
    hgeHeadlessKey(KEY_ESCAPE, false);
    EXPECT_EQ(message, "Export cancelled");
    EXPECT_FALSE(exportKeyBusy());
    EXPECT_FALSE(fs::exists(fs::path(home) / "Pictures"));
    EXPECT_EQ(currentRecipeLine(), line);

    press(KEY_E);
    untilExported();
    EXPECT_EQ(message.rfind("Exported ", 0), 0u) << message;
    std::vector<std::string> pictures, temporaries;
    filesInFolder(pictures, temporaries);
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(temporaries.empty());
}

// Parts zoomed far past the fitted part scale (as Ctrl and the wheel do): every sprite would
// cover much of the picture, and E refuses it before making anything.
TEST_F(ExportUnderWay, SpritesTooLargeToPaintAreNotExported) {
    loadFinished(deepLine);
    screenModel.partScale *= 2000.0;
    press(KEY_E);
    EXPECT_EQ(message, "Not exported: sprites too large to paint");
    EXPECT_FALSE(exportKeyBusy());
    EXPECT_FALSE(fs::exists(fs::path(home) / "Pictures"));
}

}  // namespace
