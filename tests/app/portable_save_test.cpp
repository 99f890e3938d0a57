// A portable copy whose folder its user cannot write keeps its save file in the user's data
// folder: the first start there takes over the save file beside the program, says so, and
// leaves the original as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_script.h"

namespace {

namespace fs = std::filesystem;
using testsupport::keyAt;
using testsupport::readBytes;
using testsupport::writeBytes;

constexpr int keyS = 83, keyX = 88, keyUp = 38;
const char* const copiedMessage = "Copied Ornalis2.sav from the program's folder";

class PortableSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
        // The program's folder is one its user cannot write: root's folder for the user "nobody"
        // (root itself may write anywhere), else a folder without write permission.
        asRoot = geteuid() == 0;
        ASSERT_EQ(chmod(dir.c_str(), asRoot ? 0755 : 0555), 0);
        if (asRoot) ASSERT_EQ(chown((dir + "/home").c_str(), 65534, 65534), 0);
    }
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        testsupport::removeProgramCopy(dir);
    }
    testsupport::ScriptRun run(const std::string& script) {
        // The script is written while the folder may be written, the program runs when it may not.
        chmod(dir.c_str(), 0755);
        writeBytes(dir + "/script.txt", "answer no\ndesktop 1920 1080\n" + script);
        chmod(dir.c_str(), asRoot ? 0755 : 0555);
        const std::string user = asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        return testsupport::readScriptRun("env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME='" + dir + "/home' " + user +
                                          "'" + dir + "/ornalis2' --headless --script '" + dir + "/script.txt'");
    }
    std::string beside() const { return dir + "/Ornalis2.sav"; }
    std::string perUser() const { return dir + "/home/.local/share/ornalis2/Ornalis2.sav"; }
    void writeBeside(const std::string& bytes) {
        chmod(dir.c_str(), 0755);
        writeBytes(beside(), bytes);
        chmod(dir.c_str(), asRoot ? 0755 : 0555);
    }

    std::string dir;
    bool asRoot = false;
};

const std::string threeLines = "5,6,7,8,200,1.000000\r\n9,10,11,12,300,0.500000\r\n13,14,15,16,400,2.000000\r\n";

TEST_F(PortableSave, FirstStartCopiesTheFileBesideTheProgramOnce) {
    writeBeside(threeLines);
    const auto first = run(keyAt(10, keyUp) + keyAt(40, keyX));
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.messages(), (std::vector<std::string>{copiedMessage, "Loaded screen 3"}));
    EXPECT_EQ(readBytes(perUser()), threeLines);
    EXPECT_EQ(readBytes(beside()), threeLines);

    // The next start reads the user's file and copies nothing; saves go there, and the file
    // beside the program stays as it was.
    const auto second = run(keyAt(10, keyS) + keyAt(40, keyX));
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.messages(), (std::vector<std::string>{"Saved 4 of 4"}));
    const std::string saved = readBytes(perUser());
    EXPECT_EQ(saved.substr(0, threeLines.size()), threeLines);
    EXPECT_GT(saved.size(), threeLines.size());
    EXPECT_EQ(readBytes(beside()), threeLines);
}

TEST_F(PortableSave, TheUsersOwnFileIsNeverReplaced) {
    writeBeside(threeLines);
    const std::string own = "1,2,3,4,500,1.000000\r\n";
    fs::create_directories(fs::path(perUser()).parent_path());
    writeBytes(perUser(), own);
    if (asRoot) {
        for (const fs::path p : {fs::path(dir) / "home/.local", fs::path(dir) / "home/.local/share",
                                 fs::path(perUser()).parent_path(), fs::path(perUser())}) {
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << p;
        }
    }
    const auto run1 = run(keyAt(10, keyUp) + keyAt(40, keyX));
    ASSERT_EQ(run1.exitCode, 0);
    EXPECT_EQ(run1.messages(), (std::vector<std::string>{"Loaded screen 1"}));
    EXPECT_EQ(readBytes(perUser()), own);
    EXPECT_EQ(readBytes(beside()), threeLines);
}

}  // namespace
