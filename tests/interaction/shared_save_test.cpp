// Two running copies of the program share one save file: both save and delete at the same time,
// and the file ends up holding every line either saved, once, less the lines either deleted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/string_list.h"
#include "support/files.h"
#include "support/program_script.h"
#include "support/sanitizer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::keyAt;
using testsupport::ScriptEvent;
using testsupport::ScriptRun;

constexpr int keyD = 68, keyN = 78, keyR = 82, keyS = 83, keyX = 88, keyUp = 38;

// A copy of the program in a folder of its own, on a memory file system where there is one:
// each change syncs the save file to disk, and several hundred syncs on a busy disk take
// minutes, which is no part of what is tested here.
std::string makeSharedCopy() {
    const fs::path bin = ORN_BIN_DIR;
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/orn-shared-XXXXXX");
    if (!mkdtemp(pattern.data())) return "";
    const fs::path dir = pattern;
    fs::copy_file(bin / "ornalis2", dir / "ornalis2");
    for (const char* asset : {"pix", "Graphics.paq", "Sound.paq"}) fs::create_symlink(bin / asset, dir / asset);
    fs::create_directory(dir / "home");
    return dir.string();
}

// A small desktop, so a small window (half the usual size) and R first, so that each new screen
// stays at its first generation: short frames. Then
// per round N and S, and in every second round Up (the newest line of the file, whichever copy
// saved it) and D. Keys 19 frames apart, just past the key lock-out.
std::string roundsScript(int rounds) {
    std::string script = "answer no\ndesktop 600 600\n" + keyAt(5, keyR);
    int frame = 30;
    for (int r = 0; r < rounds; ++r) {
        for (int key : {keyN, keyS}) {
            script += keyAt(frame, key);
            frame += 19;
        }
        if (r % 2 == 1) {
            for (int key : {keyUp, keyD}) {
                script += keyAt(frame, key);
                frame += 19;
            }
        }
    }
    return script + keyAt(frame + 5, keyX);
}

struct Changes {
    std::vector<std::string> saved, deleted;
    int failed = 0;  // changes the file did not take
};

Changes changesOf(const ScriptRun& run) {
    Changes changes;
    for (const ScriptEvent* e : run.named("save")) {
        if (e->member("ok") != "true") {
            ++changes.failed;
            continue;
        }
        if (e->line.find("\"added\":\"") != std::string::npos) changes.saved.push_back(e->member("added"));
        if (e->line.find("\"deleted\":\"") != std::string::npos) changes.deleted.push_back(e->member("deleted"));
    }
    return changes;
}

using testsupport::addressSanitizer;

TEST(SharedSaveFile, TwoRunningCopiesSavingAndDeletingLoseNothing) {
    const std::string dir = makeSharedCopy();
    ASSERT_FALSE(dir.empty());
    // The Release build races the copies over 200 rounds. Under the sanitizers every frame is
    // several times slower and both copies take both cores for minutes: they look for memory
    // faults in the same kind of interleavings, over fewer rounds.
    constexpr int rounds = addressSanitizer ? 80 : 200;
    testsupport::writeBytes(dir + "/script.txt", roundsScript(rounds));
    // The second copy starts a little over a second later: the random source is seeded with the
    // time in seconds, and two copies started in the same second make the same screens.
    const std::string program = "HOME='" + dir + "/home' '" + dir + "/ornalis2' --headless --script '" + dir +
                                "/script.txt'";
    const std::string both = "cd '" + dir + "' && (" + program + " > first.json & sleep 1.2; " + program +
                             " > second.json; wait)";
    ASSERT_EQ(std::system(both.c_str()), 0);
    const ScriptRun first = testsupport::readScriptRun("cat '" + dir + "/first.json'");
    const ScriptRun second = testsupport::readScriptRun("cat '" + dir + "/second.json'");
    StringList file;
    const bool read = file.loadFromFile(dir + "/Ornalis2.sav");
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".Ornalis2.sav.tmp-", 0) == 0) leftovers.push_back(name);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    ASSERT_TRUE(read);
    const Changes a = changesOf(first), b = changesOf(second);
    EXPECT_EQ(a.failed + b.failed, 0);
    EXPECT_EQ(a.saved.size(), size_t{rounds});
    EXPECT_EQ(b.saved.size(), size_t{rounds});
    // Each copy deletes in every second round, unless the other deleted that line first.
    EXPECT_GE(a.deleted.size() + b.deleted.size(), size_t{rounds / 2});

    // Every line saved is a screen of its own, so each can be counted.
    std::map<std::string, int> expected;
    for (const Changes* c : {&a, &b}) {
        for (const std::string& line : c->saved) EXPECT_EQ(++expected[line], 1) << "saved twice: " << line;
    }
    for (const Changes* c : {&a, &b}) {
        for (const std::string& line : c->deleted) EXPECT_EQ(--expected[line], 0) << "deleted twice: " << line;
    }
    std::map<std::string, int> found;
    for (int i = 0; i < file.count(); ++i) ++found[file.text(i)];
    for (auto it = expected.begin(); it != expected.end();) it = it->second == 0 ? expected.erase(it) : ++it;
    EXPECT_EQ(found, expected);
    EXPECT_EQ(static_cast<size_t>(file.count()),
              a.saved.size() + b.saved.size() - a.deleted.size() - b.deleted.size());
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    std::printf("saved %zu + %zu, deleted %zu + %zu, %d lines in the file\n", a.saved.size(), b.saved.size(),
                a.deleted.size(), b.deleted.size(), file.count());
}

}  // namespace
