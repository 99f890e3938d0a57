// The real program on the headless backend, run from a script in a temporary copy of its
// folder: browsing, the gallery, the pick, delete and save as the JSON events report them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/string_list.h"
#include "saved_support.h"
#include "support/program_script.h"

namespace {

namespace fs = std::filesystem;
using savedtest::fileBytes;
using savedtest::readBytes;
using savedtest::recipeLine;
using savedtest::recipeLines;

using Event = testsupport::ScriptEvent;
using testsupport::ScriptRun;

// Shape seeds of the screens loaded from saved lines, in order.
std::vector<int> loadedSeeds(const ScriptRun& run) {
    std::vector<int> seeds;
    for (const Event& e : run.events)
        if (e.name == "screen" && e.member("fromRecipe") == "true") seeds.push_back(std::stoi(e.member("shapeSeed")));
    return seeds;
}

// A copy of the program in a temporary folder, beside links to the build's assets, so its
// save file is its own.
class ProgramCopy : public ::testing::Test {
protected:
    void SetUp() override {
        dir = savedtest::makeTempDir();
        ASSERT_FALSE(dir.empty());
        const fs::path bin = ORN_BIN_DIR;
        fs::copy_file(bin / "ornalis2", fs::path(dir) / "ornalis2");
        for (const char* asset : {"pix", "Graphics.paq", "Sound.paq"}) {
            fs::create_symlink(bin / asset, fs::path(dir) / asset);
        }
    }
    void TearDown() override { savedtest::removeTree(dir); }

    std::string savePath() const { return dir + "/Ornalis2.sav"; }

    // Runs the program copy on a script. Unprivileged, a root test runs it as the user "nobody",
    // so that file permissions apply to it; a file-size limit (bytes) makes its bigger writes fail.
    ScriptRun run(const std::string& script, bool unprivileged = false, rlim_t fileSizeLimit = RLIM_INFINITY) {
        savedtest::writeBytes(dir + "/script.txt", "answer no\ndesktop 1920 1080\n" + script);
        const std::string asNobody =
            unprivileged && geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const std::string command = asNobody + dir + "/ornalis2 --headless --script " + dir + "/script.txt";
        // The limit and the ignored signal pass to the program; this process only reads a pipe.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limited = before;
            limited.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ScriptRun result = testsupport::readScriptRun(command);
        setrlimit(RLIMIT_FSIZE, &before);
        return result;
    }

    std::string dir;
};

using testsupport::clickAt;
// Holds a key for one frame at the given frame.
constexpr auto key = testsupport::keyAt;

std::vector<int> seedRange(int first, int last) {
    std::vector<int> seeds;
    for (int k = first; k <= last; ++k) seeds.push_back(1000 + k);
    return seeds;
}

TEST_F(ProgramCopy, BrowseGalleryPickDeleteAndSave) {
    savedtest::writeBytes(savePath(), fileBytes(recipeLines(20)));
    const ScriptRun result = run(key(10, 38) +            // Up: the last saved screen
                           key(40, 34) +            // PgDn: the first page
                           key(400, 34) +           // PgDn: the page at 16
                           clickAt(700, 10, 250) +  // index 20: past the end
                           clickAt(720, 950, 10) +  // top-right cell: index 19
                           key(760, 68) +           // D: deletes it
                           key(800, 83) +           // S: saves the screen on display
                           key(840, 88));           // X
    ASSERT_EQ(result.exitCode, 0);

    EXPECT_EQ(result.messages(),
              (std::vector<std::string>{"Loaded screen 20", "Loaded screen 20", "Deleted screen 20", "Saved 20 of 20"}));
    std::vector<int> expected = {1019};
    for (int seed : seedRange(0, 15)) expected.push_back(seed);
    for (int seed : seedRange(16, 19)) expected.push_back(seed);
    expected.push_back(1019);
    EXPECT_EQ(loadedSeeds(result), expected);

    // The pick came with the click, not with the click past the end.
    for (const Event* e : result.named("message")) {
        if (e->member("text") == "Loaded screen 20" && e->frame > 100) {
            EXPECT_EQ(e->frame, 721);
        }
    }

    const auto saves = result.named("save");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0]->member("lines"), "19");
    EXPECT_EQ(saves[1]->member("lines"), "20");
    for (const Event* e : saves) {
        EXPECT_EQ(e->member("ok"), "true");
        EXPECT_EQ(fs::path(e->member("file")), fs::path(savePath()));
    }
    StringList written;
    ASSERT_TRUE(written.loadFromFile(savePath()));
    ASSERT_EQ(written.count(), 20);
    for (int k = 0; k < 19; ++k) EXPECT_EQ(written.text(k), recipeLine(k));
    EXPECT_EQ(written.text(19).substr(0, 13), "1019,7,11,13,");
    EXPECT_EQ(readBytes(savePath()).substr(readBytes(savePath()).size() - 2), "\r\n");
}

TEST_F(ProgramCopy, FirstSavesCreateTheFile) {
    const ScriptRun result = run(key(10, 83) + key(40, 83) + key(70, 68) + key(100, 88));
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages(), (std::vector<std::string>{"Saved 1 of 1", "Saved 2 of 2"}));
    const auto saves = result.named("save");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0]->member("lines"), "1");
    EXPECT_EQ(saves[1]->member("lines"), "2");
    StringList written;
    ASSERT_TRUE(written.loadFromFile(savePath()));
    ASSERT_EQ(written.count(), 2);
    // The same screen twice; it may have grown in between, so only its seeds must agree.
    const std::string seeds = written.text(0).substr(0, written.text(0).rfind(',', written.text(0).rfind(',') - 1));
    EXPECT_EQ(written.text(1).substr(0, seeds.size()), seeds);
}

// A file-size limit makes the write of the new file fail, as a full disk would (whoever runs
// the test); the old file stays, and the line stays in the list and can be browsed.
TEST_F(ProgramCopy, SaveThatCannotWriteSaysSoAndKeepsTheLine) {
    savedtest::writeBytes(savePath(), fileBytes(recipeLines(1)));
    const ScriptRun result = run(key(10, 83) + key(40, 38) + key(70, 88), false, 16);
    // Up loads the line that was not written: it is in the list, after the file's line.
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages(),
              (std::vector<std::string>{"Not saved: can't write Ornalis2.sav: file too large", "Loaded screen 2"}));
    const auto saves = result.named("save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->member("ok"), "false");
    EXPECT_EQ(saves[0]->member("lines"), "2");
    EXPECT_EQ(readBytes(savePath()), fileBytes(recipeLines(1)));
}

// A save file that exists but cannot be read: a file its user may not read, or a folder in its
// place. The start says so, S and D refuse, browsing and the gallery still work, and the file
// is left exactly as it was.
TEST_F(ProgramCopy, UnreadableSaveFileTurnsSavingOff) {
    for (const bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder in its place" : "mode 000");
        const std::string why = folderInItsPlace ? " (it is a folder)" : " (no permission)";
        const std::string canNotRead = "Can't read Ornalis2.sav" + why + ": saving is off";
        const std::string notSaved = "Not saved: can't read Ornalis2.sav" + why;
        savedtest::removeTree(savePath());
        const std::string old = fileBytes(recipeLines(3));
        if (folderInItsPlace) {
            ASSERT_TRUE(fs::create_directory(savePath()));
        } else {
            savedtest::writeBytes(savePath(), old);
            ASSERT_EQ(chmod(savePath().c_str(), 0), 0);
        }
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        const ScriptRun result = run(key(10, 83) + key(40, 68) + key(70, 38) + key(100, 34) + key(130, 78) +
                                         key(160, 83) + key(190, 88),
                                     true);
        ASSERT_EQ(result.exitCode, 0);
        // D (frame 40) stays silent: no saved screen is loaded.
        EXPECT_EQ(result.messages(), (std::vector<std::string>{canNotRead, notSaved, "First", notSaved}));
        const auto messages = result.named("message");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0]->frame, 0);
        EXPECT_TRUE(result.named("save").empty());
        EXPECT_EQ(result.named("screen").size(), 2u);  // the first screen and N's new one
        if (folderInItsPlace) {
            EXPECT_TRUE(fs::is_directory(savePath()));
            EXPECT_TRUE(fs::is_empty(savePath()));
        } else {
            EXPECT_EQ(readBytes(savePath()), old);
            EXPECT_EQ(fs::status(savePath()).permissions(), fs::perms::none);
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind(".Ornalis2.sav.tmp-", 0), 0u) << "a temporary was left: " << name;
        }
    }
}

// Saves killed midway leave temporaries named with their process; the next start removes those
// of processes that no longer run, and keeps every other file however alike its name: a
// person's backups, the temporaries of the form older versions made, and those of a copy that
// is saving right now.
TEST_F(ProgramCopy, StartRemovesStaleSaveTemporariesOnly) {
    savedtest::writeBytes(savePath(), fileBytes(recipeLines(2)));
    // A process that has ended, and one that runs (this test).
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended), alive = std::to_string(getpid());
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {".Ornalis2.sav.tmp-" + dead + "-aB3xY9", true},
        {".Ornalis2.sav.tmp-" + dead + "-000000", true},
        {".Ornalis2.sav.tmp-" + alive + "-aB3xY9", false},
        {".Ornalis2.sav.tmp-" + dead + "-aB3xY", false},
        {".Ornalis2.sav.tmp-" + dead + "-aB3xY9z", false},
        {".Ornalis2.sav.tmp-" + dead + "-aB3-Y9", false},
        {".Ornalis2.sav.tmp-" + dead + "aB3xY9", false},
        {".Ornalis2.sav.tmp--aB3xY9", false},
        {".Ornalis2.sav.tmp-0" + dead + "-aB3xY9", false},
        {".Ornalis2.sav.tmp-x" + dead + "-aB3xY9", false},
        {".Other.sav.tmp-" + dead + "-aB3xY9", false},
        {"Ornalis2.sav.tmp-" + dead + "-aB3xY9", false},
        {"Ornalis2.sav.backup", false},
        {"Ornalis2.sav.201224", false},
        {"Ornalis2.sav.aB3xY9", false},
        {"Ornalis2.sav.bak", false},
        {"ornalis2.sav.aB3xY9", false},
    };
    for (const auto& f : files) savedtest::writeBytes(dir + "/" + f.name, "1,2,3,4,5,1.000000\r\n");
    // Of the right name but no plain file: a folder and a link are not the save's.
    const std::string folderName = ".Ornalis2.sav.tmp-" + dead + "-DIR123";
    const std::string linkName = ".Ornalis2.sav.tmp-" + dead + "-LNK123";
    ASSERT_TRUE(fs::create_directory(dir + "/" + folderName));
    fs::create_symlink(savePath(), dir + "/" + linkName);

    const ScriptRun result = run(key(10, 88));
    ASSERT_EQ(result.exitCode, 0);
    for (const auto& f : files) EXPECT_EQ(fs::exists(dir + "/" + f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(dir + "/" + folderName));
    EXPECT_TRUE(fs::is_symlink(dir + "/" + linkName));
    EXPECT_EQ(readBytes(savePath()), fileBytes(recipeLines(2)));
}

// Lines that are no recipe (binary junk, a NUL, a megabyte of digits, an empty line) are passed
// over by browsing with a word, and the file keeps every byte of them.
TEST_F(ProgramCopy, GarbageSaveFileBrowsesWithoutHarm) {
    std::string junk;
    for (int i = 0; i < 256; ++i) {
        if (i != '\r' && i != '\n') junk += static_cast<char>(i);
    }
    const std::string bytes = junk + "\n" + recipeLine(1) + "\n" + std::string(1 << 20, '7') + "\n" + recipeLine(2) +
                              "\n\n" + "nan,inf,x,\"\",99999999999999999999,nan\n";
    savedtest::writeBytes(savePath(), bytes);

    std::string script;
    int frame = 10;
    for (int k = 0; k < 3; ++k, frame += 25) script += key(frame, 38);
    // Down twice, then the gallery over the same lines, its cells of lines that are no recipe empty.
    script += key(frame, 40) + key(frame + 25, 40) + key(frame + 50, 34) + key(frame + 200, 88);
    const ScriptRun result = run(script);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages(), (std::vector<std::string>{"Loaded screen 4 (skipped 2 lines that are no recipe)",
                                                           "Loaded screen 2 (skipped 1 line that is no recipe)",
                                                           "First (skipped 1 line that is no recipe)",
                                                           "Loaded screen 4 (skipped 1 line that is no recipe)",
                                                           "End (skipped 2 lines that are no recipe)"}));
    EXPECT_EQ(readBytes(savePath()), bytes);
}

}  // namespace
