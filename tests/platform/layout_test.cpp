// Where the program's files live: the decision from the facts as a table, the facts read from
// real folders and the environment, and the creation of the per-user folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Each instance makes a fresh, uniquely named folder under /tmp and deletes it with everything
// inside when it goes out of scope, so every test works in an empty folder of its own.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable char
        // array rather than a string literal.
        char name[] = "/tmp/orn_layout_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// Creates the missing parent folders first, so a nested path such as
// prefix/share/ornalis2/Graphics.paq can be made in one call; one byte of content makes it an
// ordinary file.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Table of facts in, layout out. Fact fields in order: program folder, assets beside it, that
// folder writable, assets in the shared place, data home, state home, home; expected fields:
// assets, save, log.
TEST(FileLayout, DecidedFromTheFacts) {
    struct Case {
        const char* name;
        platform::LayoutFacts facts;
        platform::FileLayout expected;
    };
    const std::string home = "/home/u";
    // Example, the XDG case: program /usr/bin gives assets /usr/share/ornalis2, and data home
    // "/x/data/" with its trailing slash still gives "/x/data/ornalis2". With the state home empty
    // and only a relative home, the log falls back to the program folder.
    const Case cases[] = {
        {"portable: assets beside a writable executable",
         {"/opt/orn", true, true, false, "", "", home},
         {"/opt/orn", "/opt/orn", "/opt/orn"}},
        {"portable wins over a shared copy and ignores XDG",
         {"/opt/orn", true, true, true, "/x/data", "/x/state", home},
         {"/opt/orn", "/opt/orn", "/opt/orn"}},
        {"assets beside a read-only executable: per-user files",
         {"/opt/orn", true, false, false, "", "", home},
         {"/opt/orn", "/home/u/.local/share/ornalis2", "/home/u/.local/state/ornalis2"}},
        {"installed: assets in ../share/ornalis2, even when bin is writable",
         {"/usr/local/bin", false, true, true, "", "", home},
         {"/usr/local/share/ornalis2", "/home/u/.local/share/ornalis2", "/home/u/.local/state/ornalis2"}},
        {"installed with XDG folders set",
         {"/usr/bin", false, false, true, "/x/data/", "/x/state", home},
         {"/usr/share/ornalis2", "/x/data/ornalis2", "/x/state/ornalis2"}},
        {"relative XDG values are ignored",
         {"/usr/bin", false, false, true, "data", "./state", "/home/u/"},
         {"/usr/share/ornalis2", "/home/u/.local/share/ornalis2", "/home/u/.local/state/ornalis2"}},
        {"installed without any home: beside the program",
         {"/usr/bin", false, false, true, "", "", ""},
         {"/usr/share/ornalis2", "/usr/bin", "/usr/bin"}},
        {"installed with only the data folder set",
         {"/usr/bin", false, false, true, "/x/data", "", "relative/home"},
         {"/usr/share/ornalis2", "/x/data/ornalis2", "/usr/bin"}},
        {"no assets anywhere: everything beside, as before",
         {"/opt/orn", false, true, false, "/x/data", "/x/state", home},
         {"/opt/orn", "/opt/orn", "/opt/orn"}},
    };
    // The three paths are compared one by one and tagged with the case name, so a failure shows
    // which case and which path differ.
    for (const Case& c : cases) {
        const platform::FileLayout got = platform::decideLayout(c.facts);
        EXPECT_EQ(got.assets, c.expected.assets) << c.name;
        EXPECT_EQ(got.save, c.expected.save) << c.name;
        EXPECT_EQ(got.log, c.expected.log) << c.name;
    }
}

// Checks that the facts come from the real folders and the environment, not from the folder's
// name.
TEST(FileLayout, FactsFromTheFoldersAndTheEnvironment) {
    TempFolder root;
    const fs::path portable = root.path / "portable";
    touch(portable / "Graphics.paq");
    const fs::path prefix = root.path / "prefix";
    fs::create_directories(prefix / "bin");
    touch(prefix / "share" / "ornalis2" / "Graphics.paq");
    // A folder below a regular file can be written by nobody, root included.
    touch(root.path / "file");
    const fs::path unwritable = root.path / "file" / "bin";
    // A folder named Graphics.paq is not the pack.
    const fs::path decoy = root.path / "decoy";
    // A directory carrying the pack's name must not count as assets beside the program, so the
    // check has to look for a regular file.
    fs::create_directories(decoy / "Graphics.paq");

    // These changes to the environment affect the whole test process; XDG_STATE_HOME is unset so
    // that the state home is read as empty.
    setenv("XDG_DATA_HOME", "/x/data", 1);
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/u", 1);
    struct Case {
        fs::path folder;
        bool assetsBeside, besideWritable, assetsShared;
    };
    const Case cases[] = {
        {portable, true, true, false},
        {prefix / "bin", false, true, true},
        {unwritable, false, false, false},
        {decoy, false, true, false},
    };
    for (const Case& c : cases) {
        // Each case also checks that the environment values are copied through unchanged, whatever
        // folder is examined.
        const platform::LayoutFacts facts = platform::gatherLayoutFacts(c.folder.string());
        EXPECT_EQ(facts.programFolder, c.folder.string());
        EXPECT_EQ(facts.assetsBeside, c.assetsBeside) << c.folder;
        EXPECT_EQ(facts.besideWritable, c.besideWritable) << c.folder;
        EXPECT_EQ(facts.assetsShared, c.assetsShared) << c.folder;
        EXPECT_EQ(facts.dataHome, "/x/data");
        EXPECT_EQ(facts.stateHome, "");
        EXPECT_EQ(facts.home, "/home/u");
    }

    // The layout of the run follows the program directory and finds the installed assets.
    platform::setProgramDirectory((prefix / "bin").string());
    // prefix/bin is writable but has no pack beside it while ../share/ornalis2 has one, so the run
    // counts as installed: shared assets and a save folder under the XDG data home.
    EXPECT_EQ(platform::fileLayout().assets, (prefix / "share" / "ornalis2").string());
    EXPECT_EQ(platform::fileLayout().save, "/x/data/ornalis2");
    // The backslash in the asset name becomes a path separator, and the name is resolved against
    // the assets folder.
    EXPECT_EQ(platform::programPath("pix\\a.png"), (prefix / "share" / "ornalis2" / "pix" / "a.png").string());
    platform::setProgramDirectory(portable.string());
    // Switching to the portable folder moves the save file beside the program again, so the layout
    // is decided afresh on each setProgramDirectory.
    EXPECT_EQ(platform::fileLayout().save, portable.string());
}

// A tool told where the assets are takes them from there, also after the program directory
// changes; the save file and the log stay where the layout puts them.
TEST(FileLayout, AnAssetFolderReplacesTheDecidedOneUntilCleared) {
    setenv("XDG_DATA_HOME", "/x/data", 1);
    platform::setProgramDirectory("/opt/orn");
    // The trailing slashes are dropped, as the next check shows: "/work/here//" becomes
    // "/work/here".
    platform::setAssetFolder("/work/here//");
    EXPECT_EQ(platform::fileLayout().assets, "/work/here");
    EXPECT_EQ(platform::fileLayout().save, "/opt/orn");
    EXPECT_EQ(platform::programPath("pix\\a.png"), "/work/here/pix/a.png");
    platform::setProgramDirectory("/opt/other");
    EXPECT_EQ(platform::fileLayout().assets, "/work/here");
    // The log follows the new program directory while the asset override stays in place.
    EXPECT_EQ(platform::fileLayout().log, "/opt/other");
    // An empty folder clears the override, and the assets go back to the decided place.
    platform::setAssetFolder("");
    EXPECT_EQ(platform::fileLayout().assets, "/opt/other");
}

TEST(FileLayout, MakeFoldersCreatesMissingParentsOnly) {
    TempFolder root;
    const fs::path deep = root.path / "a" / "b" / "ornalis2";
    EXPECT_TRUE(platform::makeFolders(deep.string()));
    EXPECT_TRUE(fs::is_directory(deep));
    // New folders are the user's own.
    struct stat info;
    ASSERT_EQ(stat(deep.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so other mode bits do not affect the
    // comparison.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform::makeFolders(deep.string()));  // already there
    touch(root.path / "file");
    // A path that is a regular file, a path below a regular file, and an empty path all return
    // false.
    EXPECT_FALSE(platform::makeFolders((root.path / "file").string()));
    EXPECT_FALSE(platform::makeFolders((root.path / "file" / "below").string()));
    EXPECT_FALSE(platform::makeFolders(""));
}

}  // namespace
