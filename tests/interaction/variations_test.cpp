// The variations grid in the real program on the headless backend: the same screen offers the
// same pages on every run, the pages differ as they should, a taken cell is the screen its line
// builds (as S and --render see it), Left comes back, and the keys that close or keep the grid.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "interaction/variations.h"
#include "support/files.h"
#include "support/program_script.h"

namespace {

using testsupport::clickAt;
using testsupport::keyAt;
using testsupport::ScriptRun;

constexpr int keyV = 86, keyX = 88, keyEscape = 27, keyPgDn = 34, keyPgUp = 33, keyLeft = 37, keyS = 83;

// The fields of a line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// The lines of a "variations" event, read from its JSON array of strings.
std::vector<std::string> pageLines(const testsupport::ScriptEvent& e) {
    std::vector<std::string> lines;
    const size_t open = e.line.find("\"lines\":[");
    size_t at = open == std::string::npos ? std::string::npos : open + 9;
    while (at != std::string::npos && at < e.line.size() && e.line[at] == '"') {
        const size_t end = e.line.find('"', at + 1);
        lines.push_back(e.line.substr(at + 1, end - at - 1));
        at = end + 1;
        if (at < e.line.size() && e.line[at] == ',') ++at;
    }
    return lines;
}

// Page lines straight from the hash: what changes from the base line, cell by cell.
TEST(VariationPage, KeepsThePartsOrThePaletteAndIsTheSameForTheSameLineAndPage) {
    const std::string base = "265263917,350892529,779022935,774224554,1048576,0.750000,2";
    const struct {
        const char* name;
        int32_t kind;
        size_t changed;  // the field each cell changes
    } kinds[] = {{"mutations", orn::VARY_MUTATIONS, 1}, {"palettes", orn::VARY_PALETTES, 3}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string first[16], again[16], next[16];
        orn::variationPage(base, k.kind, 0, 4, first);
        orn::variationPage(base, k.kind, 0, 4, again);
        orn::variationPage(base, k.kind, 1, 4, next);
        // Cell 0 is the screen itself, its item target capped.
        EXPECT_EQ(first[0], "265263917,350892529,779022935,774224554,300000,0.750000,2");
        std::set<std::string> seeds;
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(first[c], again[c]) << c;
            const auto f = fields(first[c]);
            const auto b = fields(first[0]);
            ASSERT_EQ(f.size(), b.size()) << first[c];
            for (size_t i = 0; i < f.size(); ++i) {
                if (i != k.changed) EXPECT_EQ(f[i], b[i]) << "cell " << c << " field " << i;
            }
            seeds.insert(f[k.changed]);
            seeds.insert(fields(next[c])[k.changed]);
            const long seed = std::stol(f[k.changed]);
            EXPECT_GT(seed, 0);
        }
        // Every cell of both pages its own seed, but cell 0 on both.
        EXPECT_EQ(seeds.size(), 31u);
    }
}

class Variations : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }
    ScriptRun run(const std::string& script) { return testsupport::runProgramScript(dir, script); }
    static std::string seeds(const testsupport::ScriptEvent& e) {
        return e.member("shapeSeed") + "," + e.member("mutationSeed") + "," + e.member("colourSeed") + "," +
               e.member("paletteSeed");
    }
    std::string dir;
};

// A first screen from a saved line, so both runs start from the same screen.
const std::string startLine = "265263917,350892529,779022935,774224554,59049,1.000000";

TEST_F(Variations, ThePagesOfAScreenAreTheSameOnEveryRun) {
    const std::string script = keyAt(10, 38) + keyAt(60, keyV) + keyAt(400, keyPgDn) + keyAt(700, keyPgUp) +
                               keyAt(1000, keyV) + keyAt(1300, keyV) + keyAt(1400, keyX);
    std::vector<std::vector<std::string>> pages[2];
    for (auto& run : pages) {
        testsupport::writeBytes(dir + "/Ornalis2.sav", startLine + "\r\n");
        const ScriptRun r = this->run(script);
        ASSERT_EQ(r.exitCode, 0);
        for (const auto* e : r.named("variations")) run.push_back(pageLines(*e));
        // Closed with V on the colour page: the screen V was pressed on again.
        const auto screens = r.named("screen");
        ASSERT_FALSE(screens.empty());
        EXPECT_EQ(screens.back()->frame, 1300);
        EXPECT_EQ(seeds(*screens.back()), "265263917,350892529,779022935,774224554");
    }
    ASSERT_EQ(pages[0].size(), 4u);  // mutations 0, 1, 0, then palettes 0
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_EQ(pages[0][0], pages[0][2]);
    EXPECT_NE(pages[0][0], pages[0][1]);
    for (const auto& page : pages[0]) {
        ASSERT_EQ(page.size(), 16u);
        EXPECT_EQ(page[0], startLine);
        EXPECT_EQ(std::set<std::string>(page.begin(), page.end()).size(), 16u);
    }
}

// The mean colour of a PNG, 0..255 a channel.
std::vector<double> meanColour(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return {};
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb) return {};
    std::vector<double> sum(3, 0.0);
    for (int y = 0; y < rgb->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch;
        for (int x = 0; x < rgb->w; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
    }
    for (double& s : sum) s /= static_cast<double>(rgb->w) * rgb->h;
    SDL_FreeSurface(rgb);
    return sum;
}

// A click takes the cell: its screen is built from the cell's line, saves as that line, and
// --render of the line paints the same picture; Left comes back to the screen V was pressed on.
TEST_F(Variations, ATakenCellIsItsLineAndLeftComesBack) {
    testsupport::writeBytes(dir + "/Ornalis2.sav", startLine + "\r\n");
    const std::string shown = dir + "/taken.png";
    // Cell 6: the third column of the second row (the window is 960 by 960).
    const ScriptRun r = run(keyAt(10, 38) + keyAt(60, keyV) + clickAt(400, 600, 300) + "640 shot " + shown + "\n" +
                            keyAt(660, keyS) + keyAt(700, keyLeft) + keyAt(760, keyX));
    ASSERT_EQ(r.exitCode, 0);
    const auto pages = r.named("variations");
    ASSERT_EQ(pages.size(), 1u);
    const std::string cell = pageLines(*pages[0]).at(6);
    const auto taken = r.named("taken");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->member("line"), cell);
    // Saved as S writes it: the cell's line itself.
    std::string saved = testsupport::readBytes(dir + "/Ornalis2.sav");
    saved = saved.substr(saved.find("\r\n") + 2);
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), cell);
    const auto messages = r.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 3], "Variation 7 taken");
    // The first screen, the loaded one V was pressed on, the taken one.
    EXPECT_EQ(messages.back(), "Back 2 of 3");
    const auto screens = r.named("screen");
    EXPECT_EQ(seeds(*screens.back()), "265263917,350892529,779022935,774224554");

    std::string output;
    ASSERT_EQ(testsupport::runProgramCommand(dir, "--render " + cell + " --out '" + dir + "/render.png' --size 960 960",
                                             output),
              0)
        << output;
    const auto a = meanColour(shown), b = meanColour(dir + "/render.png");
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // The same items and palette; only the framing of the fit may differ a little.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 0.15 * b[c] + 0.3) << "channel " << c;
}

// Escape closes the grid unchanged; the keys the gallery ignores do nothing on it; X quits.
TEST_F(Variations, EscapeClosesUnchangedAndXQuits) {
    testsupport::writeBytes(dir + "/Ornalis2.sav", startLine + "\r\n");
    const struct {
        const char* name;
        std::string keys;
        int exit;
        long lastScreenFrame;
    } cases[] = {
        {"Escape", keyAt(200, keyEscape) + keyAt(300, keyX), 0, 200},
        {"X on the grid", keyAt(200, keyX), 0, -1},
        {"S on the grid saves nothing", keyAt(200, keyS) + keyAt(220, keyEscape) + keyAt(300, keyX), 0, 220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(dir + "/Ornalis2.sav", startLine + "\r\n");
        const ScriptRun r = run(keyAt(10, 38) + keyAt(60, keyV) + c.keys);
        EXPECT_EQ(r.exitCode, c.exit);
        const auto screens = r.named("screen");
        ASSERT_FALSE(screens.empty());
        if (c.lastScreenFrame >= 0) {
            EXPECT_EQ(screens.back()->frame, c.lastScreenFrame);
            EXPECT_EQ(seeds(*screens.back()), "265263917,350892529,779022935,774224554");
        }
        EXPECT_EQ(testsupport::readBytes(dir + "/Ornalis2.sav"), startLine + "\r\n");
    }
}

}  // namespace
