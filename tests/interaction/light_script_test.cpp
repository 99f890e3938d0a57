// The light keys in the real program on the headless backend: + and - step the light within its
// range, 0 returns to automatic, on both keyboards and within the key lock-out; and the light
// goes with the screen: N starts automatic, B keeps it, Left and Right bring back each screen's
// own, and S writes it as the line's seventh field only when it is not automatic.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_script.h"

namespace {

using testsupport::keyAt;
using testsupport::ScriptRun;

constexpr int keyPlus = 0xBB, keyMinus = 0xBD, key0 = 0x30;
constexpr int keyAdd = 0x6B, keySubtract = 0x6D, keyNumpad0 = 0x60;
constexpr int keyB = 66, keyN = 78, keyS = 83, keyX = 88, keyLeft = 37, keyRight = 39;

class LightKeys : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }
    ScriptRun run(const std::string& script) { return testsupport::runProgramScript(dir, script); }

    // The light each "light" event reported, in order.
    static std::vector<long> lights(const ScriptRun& r) {
        std::vector<long> steps;
        for (const auto* e : r.named("light")) steps.push_back(std::stol(e->member("step")));
        return steps;
    }

    std::string dir;
};

// Each press a step and its message; the keypad's keys do the same.
TEST_F(LightKeys, StepBrighterAndDarkerAndBackToAutomatic) {
    const struct {
        const char* name;
        int plus, minus, zero;
    } keyboards[] = {{"main keyboard", keyPlus, keyMinus, key0}, {"keypad", keyAdd, keySubtract, keyNumpad0}};
    for (const auto& k : keyboards) {
        SCOPED_TRACE(k.name);
        const ScriptRun r = run(keyAt(20, k.plus) + keyAt(40, k.plus) + keyAt(60, k.minus) + keyAt(80, k.zero) +
                                keyAt(100, k.minus) + keyAt(120, keyX));
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.messages(),
                  (std::vector<std::string>{"Light +1", "Light +2", "Light +1", "Light auto", "Light -1"}));
        EXPECT_EQ(lights(r), (std::vector<long>{1, 2, 1, 0, -1}));
        // Only one screen: the light paints nothing anew.
        EXPECT_EQ(r.named("screen").size(), 1u);
    }
}

// A held key steps once per lock-out and stops at the end of the range, saying so again; a
// light key held with another command in the same frame waits for the lock-out.
TEST_F(LightKeys, HeldKeysStepOncePerLockOutToTheEndOfTheRange) {
    const struct {
        const char* name;
        int key;
        long end;
    } cases[] = {{"brighter", keyPlus, 8}, {"darker", keyMinus, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun r = run("20 key " + std::to_string(c.key) + " down\n220 key " + std::to_string(c.key) +
                                " up\n" + keyAt(240, keyX));
        ASSERT_EQ(r.exitCode, 0);
        const auto said = r.named("light");
        ASSERT_EQ(said.size(), 12u);  // frames 20, 38, ... 218
        for (size_t i = 0; i < said.size(); ++i) {
            EXPECT_EQ(said[i]->frame, 20 + 18 * static_cast<long>(i));
            const long expected = c.end > 0 ? std::min<long>(static_cast<long>(i) + 1, c.end)
                                            : std::max<long>(-static_cast<long>(i) - 1, c.end);
            EXPECT_EQ(std::stol(said[i]->member("step")), expected) << i;
        }
    }
    const ScriptRun together = run("20 key 78 down\n20 key " + std::to_string(keyPlus) + " down\n21 key 78 up\n" +
                                   "30 key " + std::to_string(keyPlus) + " up\n" + keyAt(60, keyX));
    ASSERT_EQ(together.exitCode, 0);
    EXPECT_TRUE(lights(together).empty());
    EXPECT_EQ(together.named("screen").size(), 2u);
}

// The light belongs to the screen: what each screen is shown in, and what S writes.
TEST_F(LightKeys, TravelsWithTheScreenThroughHistoryAndSave) {
    const ScriptRun r = run(keyAt(20, keyPlus) + keyAt(40, keyB) +      // light +1, kept by B
                            keyAt(60, keyN) + keyAt(80, keyMinus) +      // a new screen: automatic, then -1
                            keyAt(100, keyLeft) + keyAt(120, keyRight) +  // back to B's screen, forward again
                            keyAt(140, keyS) + keyAt(160, key0) + keyAt(180, keyS) + keyAt(200, keyX));
    ASSERT_EQ(r.exitCode, 0);
    const struct {
        long frame;
        const char* light;
    } shown[] = {{0, "0"}, {40, "1"}, {60, "0"}, {100, "1"}, {120, "-1"}};
    const auto screens = r.named("screen");
    ASSERT_EQ(screens.size(), std::size(shown));
    for (size_t i = 0; i < screens.size(); ++i) {
        EXPECT_EQ(screens[i]->frame, shown[i].frame);
        EXPECT_EQ(screens[i]->member("light"), shown[i].light) << "screen of frame " << shown[i].frame;
    }
    // Two saves of the same screen: with the light, then in automatic light as six fields.
    const std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
    const size_t firstEnd = saved.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << saved;
    const std::string first = saved.substr(0, firstEnd);
    const std::string second = saved.substr(firstEnd + 2, saved.find("\r\n", firstEnd + 2) - firstEnd - 2);
    EXPECT_EQ(first.substr(first.rfind(',')), ",-1") << first;
    EXPECT_EQ(std::count(second.begin(), second.end(), ','), 5) << second;
    // The same screen: its four seeds (it may have grown on between the two).
    const auto seeds = [](const std::string& line) {
        size_t at = 0;
        for (int i = 0; i < 4; ++i) at = line.find(',', at) + 1;
        return line.substr(0, at);
    };
    EXPECT_EQ(seeds(first), seeds(second));
}

}  // namespace
