// Recipes through the clipboard: what a pasted text is read as, and Ctrl+C / Ctrl+V in the real
// program on the headless backend, whose clipboard is the run's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/clipboard.h"
#include "support/files.h"
#include "support/program_script.h"

namespace {

using testsupport::keyAt;
using testsupport::ScriptRun;

constexpr int keyCtrl = 17, keyC = 67, keyV = 86, keyS = 83, keyX = 88, keyLeft = 37;

// The line as S writes it, and the seeds of a screen event in the same order.
const std::string pastedLine = "123,456,789,1011,20000,1.500000";

TEST(RecipeLineFromText, ReadsALineOrAPicturesRecipeTextAndRefusesTheRest) {
    const struct {
        const char* name;
        std::string text;
        bool ok;
        std::string expected;  // the line, or the reason
    } cases[] = {
        {"the line", pastedLine, true, pastedLine},
        {"with the light", pastedLine + ",-3", true, pastedLine + ",-3"},
        {"blanks and a line break around it", "  " + pastedLine + " \r\n", true, pastedLine},
        {"a picture's recipe text as a tool shows it", "Ornalis2 recipe: " + pastedLine, true, pastedLine},
        {"among the picture's other texts", "Software=Ornalis 2\nOrnalis2 recipe=" + pastedLine +
                                                "\nOrnalis2 view=zoom=0.5 pan=0,0 partscale=1.5 generation=9",
         true, pastedLine},
        {"the key in another case", "ornalis2 Recipe : " + pastedLine, true, pastedLine},
        {"empty", "", false, "the clipboard holds no text"},
        {"only blanks", " \n\t\r\n", false, "the clipboard holds no text"},
        {"words", "hello, world", false, "field 1 of the recipe line is not a number"},
        {"a field short", "123,456,789,1011,20000", false, "field 6 of the recipe line is not a number"},
        {"a light out of range", pastedLine + ",9", false, "field 7 of the recipe line is not a light step from -8 to 8"},
        {"eight fields", pastedLine + ",1,2", false, "the recipe line has more than seven fields"},
        {"a recipe key with nothing after it", "Ornalis2 recipe:", false, "field 1 of the recipe line is not a number"},
        {"blanks after the fields", "123 ,456\t,789 ,1011 ,20000 ,1.500000 ,-3 ", true,
         "123 ,456\t,789 ,1011 ,20000 ,1.500000 ,-3"},
        {"a part scale beyond a float", "123,456,789,1011,20000,1e39", false,
         "field 6 of the recipe line, the part scale, is beyond the range of a 32-bit float"},
        {"a negative part scale", "123,456,789,1011,20000,-1.5", false,
         "field 6 of the recipe line, the part scale, is negative (0 fits it by itself)"},
        {"ten megabytes", std::string(10000000, '7'), false,
         "the clipboard holds 10.0 MB of text, too long to be a recipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = "unchanged", reason;
        EXPECT_EQ(orn::recipeLineFromText(c.text, line, reason), c.ok);
        EXPECT_EQ(c.ok ? line : reason, c.expected);
        if (!c.ok) {
            EXPECT_EQ(line, "unchanged");
        }
    }
}

class ClipboardKeys : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }
    ScriptRun run(const std::string& script) { return testsupport::runProgramScript(dir, script); }

    // A key held together with Ctrl for one frame.
    static std::string withCtrl(int frame, int code) {
        const std::string f = std::to_string(frame), next = std::to_string(frame + 1);
        return f + " key 17 down\n" + f + " key " + std::to_string(code) + " down\n" + next + " key " +
               std::to_string(code) + " up\n" + next + " key 17 up\n";
    }
    static std::string clipboardAt(int frame, const std::string& text) {
        return std::to_string(frame) + " clipboard " + text + "\n";
    }
    static std::string seeds(const testsupport::ScriptEvent& e) {
        return e.member("shapeSeed") + "," + e.member("mutationSeed") + "," + e.member("colourSeed") + "," +
               e.member("paletteSeed");
    }
    std::string savedLine() {
        std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
        return saved.substr(0, saved.find("\r\n"));
    }

    std::string dir;
};

// Ctrl+C puts the line S writes on the clipboard; Ctrl+V of it later builds that screen again.
TEST_F(ClipboardKeys, CopyGivesTheLineSWritesAndPastingItBuildsTheSameScreen) {
    const ScriptRun r = run(withCtrl(100, keyC) + keyAt(120, keyS) + keyAt(140, 78) + withCtrl(160, keyV) +
                            keyAt(300, keyS) + keyAt(320, keyX));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.messages(), (std::vector<std::string>{"Copied", "Saved 1 of 1", "Pasted", "Saved 2 of 2"}));
    const auto copied = r.named("clipboard");
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->frame, 100);
    EXPECT_EQ(copied[0]->member("text"), savedLine());
    // First screen, N, the paste: the pasted screen is the first one, built from its line.
    const auto screens = r.named("screen");
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[2]->frame, 160);
    EXPECT_EQ(screens[2]->member("fromRecipe"), "true");
    EXPECT_EQ(seeds(*screens[2]), seeds(*screens[0]));
    // Grown again, it saves as the same line.
    const std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
    const size_t secondStart = saved.find("\r\n") + 2;
    EXPECT_EQ(saved.substr(secondStart, saved.find("\r\n", secondStart) - secondStart), copied[0]->member("text"));
}

// A pasted line enters the history (Left comes back); a text that is no line changes nothing
// and says why; C without Ctrl copies nothing.
TEST_F(ClipboardKeys, PasteEntersTheHistoryAndRefusesWhatIsNoLine) {
    const ScriptRun r = run(clipboardAt(10, "hello") + withCtrl(20, keyV) + clipboardAt(30, "Ornalis2 recipe: " + pastedLine) +
                            keyAt(40, keyC) + withCtrl(80, keyV) + keyAt(100, keyLeft) +
                            keyAt(120, keyX));
    ASSERT_EQ(r.exitCode, 0);
    const auto messages = r.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Not a recipe line: field 1 of the recipe line is not a number");
    EXPECT_TRUE(r.named("clipboard").empty());
    const auto screens = r.named("screen");
    ASSERT_GE(screens.size(), 3u);
    const auto* pasted = screens[screens.size() - 2];
    EXPECT_EQ(pasted->frame, 80);
    EXPECT_EQ(seeds(*pasted), "123,456,789,1011");
    EXPECT_EQ(pasted->member("itemTarget"), "20000");
    EXPECT_EQ(pasted->member("partScale"), "1.5");
    // Left: the first screen again.
    EXPECT_EQ(screens.back()->frame, 100);
    EXPECT_EQ(seeds(*screens.back()), seeds(*screens[0]));
    EXPECT_EQ(messages.back(), "Back 1 of 2");
}

}  // namespace
