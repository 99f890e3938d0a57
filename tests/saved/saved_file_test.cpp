// The saved-screens file: reading its lines, turning lines into recipes and back, and writing
// it so that a failed write leaves the old file as it was.
#include "saved/saved_file.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "support/files.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

using testsupport::readBytes;
using testsupport::writeBytes;

std::vector<std::string> savedLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < savedScreens->count(); ++i) lines.push_back(savedScreens->text(i));
    return lines;
}

// Each test gets a folder of its own as the program directory.
class SavedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orn-saved-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        programDirectory = folder;
    }
    void TearDown() override {
        delete savedScreens;
        savedScreens = nullptr;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

TEST_F(SavedFileTest, PathIsBesideTheProgram) { EXPECT_EQ(saveFilePath(), folder + "/Ornalis2.sav"); }

TEST_F(SavedFileTest, MissingFileGivesAnEmptyList) {
    EXPECT_TRUE(loadSavedScreens());
    ASSERT_NE(savedScreens, nullptr);
    EXPECT_EQ(savedScreens->count(), 0);
}

TEST_F(SavedFileTest, UnreadableFileFailsAndLeavesTheListEmpty) {
    fs::create_directory(saveFilePath());  // exists, but no file can be read from it
    EXPECT_FALSE(loadSavedScreens());
    ASSERT_NE(savedScreens, nullptr);
    EXPECT_EQ(savedScreens->count(), 0);
    EXPECT_TRUE(savingIsOff());
    EXPECT_FALSE(writeSavedScreens());
    EXPECT_TRUE(fs::is_directory(saveFilePath()));
}

// Runs `body` in a child process that cannot read what its owner made unreadable: when this
// process is root, the child first becomes the unprivileged user "nobody". Returns the child's
// exit code, or -1 when it could not be run that way.
template <typename Body>
int runUnprivileged(Body body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                setresuid(nobody, nobody, nobody) != 0) {
                _exit(100);
            }
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A file its user may not read (mode 000, in a folder where anyone may create files): the list
// starts empty, saving is off, and a write never replaces the file, whose lines would be lost.
TEST_F(SavedFileTest, UnreadableFileIsNeverWrittenOver) {
    const std::string old = "1,2,3,4,20000,1.000000\r\n5,6,7,8,20000,1.000000\r\n";
    writeBytes(saveFilePath(), old);
    ASSERT_EQ(chmod(saveFilePath().c_str(), 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const int code = runUnprivileged([] {
        // Each check that fails sets its own bit of the exit code.
        int failures = 0;
        if (loadSavedScreens()) failures |= 1;
        if (savedScreens == nullptr || savedScreens->count() != 0) failures |= 2;
        if (!savingIsOff()) failures |= 4;
        if (savedScreens != nullptr) savedScreens->add("9,9,9,9,9,9.000000");
        if (writeSavedScreens()) failures |= 8;
        return failures;
    });
    EXPECT_EQ(code, 0) << "bits: 1 read, 2 list not empty, 4 saving on, 8 written; 100 no privilege drop";
    EXPECT_EQ(readBytes(saveFilePath()), old);
    struct stat info {};
    ASSERT_EQ(stat(saveFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary

    // A missing file is no such case: the list starts empty and saving works.
    fs::remove(saveFilePath());
    EXPECT_TRUE(loadSavedScreens());
    EXPECT_FALSE(savingIsOff());
    savedScreens->add("9,9,9,9,9,9.000000");
    EXPECT_TRUE(writeSavedScreens());
    EXPECT_EQ(readBytes(saveFilePath()), "9,9,9,9,9,9.000000\r\n");
}

struct ReadCase {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST_F(SavedFileTest, ReadsEveryKindOfLineEnd) {
    const ReadCase cases[] = {
        {"CR LF", "1,2\r\n3,4\r\n", {"1,2", "3,4"}},
        {"lone CR", "1,2\r3,4\r", {"1,2", "3,4"}},
        {"lone LF", "1,2\n3,4\n", {"1,2", "3,4"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"no final line break", "1,2\r\n3,4", {"1,2", "3,4"}},
        {"empty middle lines stay", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"a NUL stays in its line", std::string("a\r\nb\0c\r\nd\r\n", 10), {"a", std::string("b\0c", 3), "d"}},
        {"only a line break", "\r\n", {""}},
        {"empty file", "", {}},
    };
    for (const ReadCase& c : cases) {
        writeBytes(saveFilePath(), c.bytes);
        EXPECT_TRUE(loadSavedScreens()) << c.label;
        EXPECT_EQ(savedLines(), c.lines) << c.label;
    }
}

struct RecipeCase {
    const char* line;
    ScreenRecipe recipe;
};

TEST_F(SavedFileTest, ReadsLinesIntoRecipes) {
    const RecipeCase cases[] = {
        {"1,2,3,4,20000,1.000000", {1, 2, 3, 4, 20000, 1.0f}},
        {" 12 , -7,+3,\t4x,5 6,0.5 ", {12, -7, 3, 4, 5, 0.5f}},  // white space before, junk after
        {"1,2,3", {1, 2, 3, 0, 0, 0.0f}},                            // missing fields read 0
        {"", {0, 0, 0, 0, 0, 0.0f}},
        {"\"1\",\"2,9\",3,4,5,\"2.5\"", {1, 2, 3, 4, 5, 2.5f}},     // quoted fields are unquoted
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6.0f, 7}},               // past the light ignored
        {"x,-,+,--1,1e3,abc", {0, 0, 0, 0, 1, 0.0f}},                // no digits read 0
        {"1,2,3,4,5,1e-2", {1, 2, 3, 4, 5, 0.01f}},
        {"1,2,3,4,5,-.25", {1, 2, 3, 4, 5, -0.25f}},
        {"2147483647,-2147483648,0,0,0,0", {INT32_MAX, INT32_MIN, 0, 0, 0, 0.0f}},
        // Beyond 32 bits the integers saturate.
        {"2147483648,-2147483649,99999999999999999999999,-99999999999999999999,0,0",
         {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0.0f}},
        // A part scale that is no finite float reads as 0.
        {"1,1,1,1,1,1e999", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,-1e999", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,1e39", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,nan", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,-inf", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,3e38", {1, 1, 1, 1, 1, 3e38f}},
        // Narrowed as a float rounds: up to halfway past the largest float it is the largest.
        {"1,1,1,1,1,3.4028235e38", {1, 1, 1, 1, 1, FLT_MAX}},
        {"1,1,1,1,1,-3.4028235677e38", {1, 1, 1, 1, 1, -FLT_MAX}},
        {"1,1,1,1,1,340282356779733661637539395458142568448", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,3.5e38", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,0x10", {1, 1, 1, 1, 1, 0.0f}},
        {"1,1,1,1,1,1e-50", {1, 1, 1, 1, 1, 0.0f}},
        // The seventh field, the light: read as an integer and brought into -8..8; the six before
        // it read as without it.
        {"1,2,3,4,32768,4.038970,2", {1, 2, 3, 4, 32768, 4.03897f, 2}},
        {"1,2,3,4,5,0.5,-8", {1, 2, 3, 4, 5, 0.5f, -8}},
        {"1,2,3,4,5,0.5,\" -3 \"", {1, 2, 3, 4, 5, 0.5f, -3}},
        {"1,2,3,4,5,0.5,9", {1, 2, 3, 4, 5, 0.5f, 8}},
        {"1,2,3,4,5,0.5,-99999999999", {1, 2, 3, 4, 5, 0.5f, -8}},
        {"1,2,3,4,5,0.5,bright", {1, 2, 3, 4, 5, 0.5f, 0}},
        {"1,2,3,4,5,0.5,2.9", {1, 2, 3, 4, 5, 0.5f, 2}},
        {"1,2,3,4,5,0.5,", {1, 2, 3, 4, 5, 0.5f, 0}},
    };
    for (const RecipeCase& c : cases) {
        ScreenRecipe recipe{9, 9, 9, 9, 9, 9.0f, 9};
        lineToRecipe(c.line, recipe);
        EXPECT_EQ(recipe.shapeSeed, c.recipe.shapeSeed) << c.line;
        EXPECT_EQ(recipe.mutationSeed, c.recipe.mutationSeed) << c.line;
        EXPECT_EQ(recipe.colourSeed, c.recipe.colourSeed) << c.line;
        EXPECT_EQ(recipe.paletteSeed, c.recipe.paletteSeed) << c.line;
        EXPECT_EQ(recipe.itemTarget, c.recipe.itemTarget) << c.line;
        EXPECT_EQ(recipe.partScale, c.recipe.partScale) << c.line;
        EXPECT_EQ(recipe.lightStep, c.recipe.lightStep) << c.line;
    }
}

TEST_F(SavedFileTest, NumberConversionsFollowTheTextRules) {
    const std::pair<const char*, long> integers[] = {
        {"42", 42}, {"  \t\n42", 42}, {"-42", -42}, {"+42", 42}, {"4 2", 4}, {"", 0},
        {"- 4", 0}, {"0x10", 0}, {"007", 7}, {"4294967296", INT32_MAX}, {"-4294967296", INT32_MIN},
    };
    for (const auto& [text, value] : integers) EXPECT_EQ(textToInteger(text), value) << text;

    const std::pair<const char*, double> floats[] = {
        {"1.5", 1.5}, {"  -2.25e1x", -22.5}, {"+.5", 0.5}, {"5.", 5.0}, {"", 0.0}, {"abc", 0.0},
        {"1,5", 1.0}, {"1e", 1.0}, {"0.000001", 0.000001}, {"1e+2", 100.0}, {"1e+", 1.0}, {"1E-1x", 0.1},
        {".", 0.0}, {"-.e1", 0.0}, {"+", 0.0},
        // Only decimal digits: no hexadecimal, and no spelled-out infinities or not-a-numbers.
        {"0x10", 0.0}, {"0X1p4", 0.0}, {" -0x1.8p1", 0.0}, {"1x10", 1.0}, {"inf", 0.0}, {"-Infinity", 0.0},
        {"nan", 0.0}, {"NAN(123)", 0.0},
    };
    for (const auto& [text, value] : floats) EXPECT_DOUBLE_EQ(textToFloat(text), value) << text;
    // A decimal number beyond the range is still a number: the caller narrows it.
    EXPECT_TRUE(std::isinf(textToFloat("1e400")));
}

struct WriteCase {
    ScreenRecipe recipe;
    const char* line;
};

// Six fields, and the light as a seventh only when it is not automatic: a screen in automatic
// light is written exactly as before there was a light.
TEST_F(SavedFileTest, WritesRecipesAsSixFieldsAndTheLightWhenSet) {
    const WriteCase cases[] = {
        {{1, 2, 3, 4, 32768, 1.0f}, "1,2,3,4,32768,1.000000"},
        {{0, 0, 0, 0, 0, 0.0f}, "0,0,0,0,0,0.000000"},
        {{-1, INT32_MIN, INT32_MAX, 7, 20000, 0.25f}, "-1,-2147483648,2147483647,7,20000,0.250000"},
        {{1, 1, 1, 1, 1, 0.0000004f}, "1,1,1,1,1,0.000000"},   // below the sixth decimal
        {{1, 1, 1, 1, 1, 0.1f}, "1,1,1,1,1,0.100000"},         // the float widened, then rounded
        {{1, 1, 1, 1, 1, 1234567.875f}, "1,1,1,1,1,1234567.875000"},
        {{1, 1, 1, 1, 1, -3.5f}, "1,1,1,1,1,-3.500000"},
        {{1, 2, 3, 4, 32768, 4.03897f, 0}, "1,2,3,4,32768,4.038970"},
        {{1, 2, 3, 4, 32768, 4.03897f, 2}, "1,2,3,4,32768,4.038970,2"},
        {{1, 2, 3, 4, 32768, 4.03897f, -8}, "1,2,3,4,32768,4.038970,-8"},
        {{1, 2, 3, 4, 32768, 4.03897f, 8}, "1,2,3,4,32768,4.038970,8"},
    };
    for (const WriteCase& c : cases) EXPECT_EQ(recipeToLine(c.recipe), c.line);
}

TEST_F(SavedFileTest, WrittenLinesReadBackAsTheRecipe) {
    const ScreenRecipe recipes[] = {
        {1, 2, 3, 4, 32768, 1.0f}, {-5, INT32_MIN, INT32_MAX, 0, 20000, 0.125f}, {7, 7, 7, 7, 7, 2.5f},
        {7, 7, 7, 7, 7, 2.5f, 1}, {7, 7, 7, 7, 7, 2.5f, -8}, {7, 7, 7, 7, 7, 2.5f, 8}};
    for (const ScreenRecipe& written : recipes) {
        ScreenRecipe read{};
        lineToRecipe(recipeToLine(written), read);
        EXPECT_EQ(read.shapeSeed, written.shapeSeed);
        EXPECT_EQ(read.mutationSeed, written.mutationSeed);
        EXPECT_EQ(read.colourSeed, written.colourSeed);
        EXPECT_EQ(read.paletteSeed, written.paletteSeed);
        EXPECT_EQ(read.itemTarget, written.itemTarget);
        EXPECT_EQ(read.partScale, written.partScale);
        EXPECT_EQ(read.lightStep, written.lightStep);
    }
}

TEST_F(SavedFileTest, WritesTheWholeListWithCrLf) {
    ASSERT_TRUE(loadSavedScreens());
    savedScreens->add(recipeToLine({1, 2, 3, 4, 32768, 1.0f}));
    savedScreens->add(recipeToLine({1, 2, 3, 4, 32768, 1.0f}));  // duplicates stay
    savedScreens->add("");
    ASSERT_TRUE(writeSavedScreens());
    EXPECT_EQ(readBytes(saveFilePath()), "1,2,3,4,32768,1.000000\r\n1,2,3,4,32768,1.000000\r\n\r\n");
    ASSERT_TRUE(loadSavedScreens());
    EXPECT_EQ(savedScreens->count(), 3);

    savedScreens->clear();
    ASSERT_TRUE(writeSavedScreens());
    EXPECT_TRUE(fs::exists(saveFilePath()));
    EXPECT_EQ(readBytes(saveFilePath()), "");
    // Nothing but the save file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SavedFileTest, WriteWithoutAListFails) { EXPECT_FALSE(writeSavedScreens()); }

// The program folder's path runs through a regular file, so nothing can be created there,
// even by root (for whom permission bits do not block writes).
TEST_F(SavedFileTest, UnwritableFolderFailsAndKeepsTheList) {
    ASSERT_TRUE(loadSavedScreens());
    savedScreens->add("1,2,3,4,5,1.000000");
    writeBytes(folder + "/plain", "not a folder");
    programDirectory = folder + "/plain";
    EXPECT_FALSE(writeSavedScreens());
    EXPECT_EQ(savedLines(), std::vector<std::string>{"1,2,3,4,5,1.000000"});
    EXPECT_EQ(readBytes(folder + "/plain"), "not a folder");
}

// A file-size limit makes every write beyond a few bytes fail, as a full disk would.
TEST_F(SavedFileTest, FailedWriteLeavesTheOldFileIntact) {
    const std::string old = "1,2,3,4,5,1.000000\r\n";
    writeBytes(saveFilePath(), old);
    ASSERT_TRUE(loadSavedScreens());
    for (int i = 0; i < 100; ++i) savedScreens->add(recipeToLine({i, i, i, i, 20000, 1.0f}));

    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = writeSavedScreens();
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(saveFilePath()), old);
    EXPECT_EQ(savedScreens->count(), 101);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(SavedFileTest, GarbageLoadsAndEveryLineReadsIntoARecipe) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);  // every byte but NUL
    bytes += "\r\n";
    bytes += std::string(1 << 20, '7') + "," + std::string(1 << 20, '-') + "\n";  // megabyte-long fields
    bytes += "-2147483649,99999999999999999999,-0,1e309,-1,-1e-400\r\n";
    bytes += "\"\"\"\",\",,,\",\"unterminated\r\n";
    bytes += std::string(300000, ',') + "\r";
    bytes += "\xff\xfe\x80,\x01,\x7f\n";
    writeBytes(saveFilePath(), bytes);

    ASSERT_TRUE(loadSavedScreens());
    // The byte run itself breaks at its LF and its CR: three lines, then five more.
    EXPECT_EQ(savedScreens->count(), 8);
    for (int i = 0; i < savedScreens->count(); ++i) {
        ScreenRecipe recipe{};
        lineToRecipe(savedScreens->text(i), recipe);
        EXPECT_TRUE(std::isfinite(recipe.partScale)) << "line " << i;
    }
    ScreenRecipe recipe{};
    lineToRecipe(savedScreens->text(3), recipe);
    EXPECT_EQ(recipe.shapeSeed, INT32_MAX);  // the megabyte of sevens saturates
    EXPECT_EQ(recipe.mutationSeed, 0);
    lineToRecipe(savedScreens->text(4), recipe);
    EXPECT_EQ(recipe.shapeSeed, INT32_MIN);
    EXPECT_EQ(recipe.mutationSeed, INT32_MAX);
    EXPECT_EQ(recipe.paletteSeed, 1);
    EXPECT_EQ(recipe.itemTarget, -1);
    EXPECT_EQ(recipe.partScale, 0.0f);
}

}  // namespace
}  // namespace orn

namespace orn {
namespace {

// Files other than the save file and its lock file: temporaries left behind.
std::vector<std::string> strayFilesIn(const std::string& dir, const std::string& saveName) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != saveName && name != "." + saveName + ".lock" && !entry.is_directory() && !entry.is_symlink()) {
            names.push_back(name);
        }
    }
    return names;
}

// Stray bytes in a text file are kept in their lines: every line survives a save, byte for byte.
TEST_F(SavedFileTest, StrayBytesStayInTheirLinesThroughASave) {
    const std::string junk("\x01\xFF\x00\x7F\x80\xC3\x28\x00\x00\x1B[0m", 12);
    const struct {
        const char* label;
        std::string bytes;  // CR LF lines, so that the file after a save is these bytes and the new line
        int lines;
    } cases[] = {
        {"a NUL in the middle", std::string("1,2,3,4,5,1.000000\r\n6,7\0,8,9,10,1.000000\r\n11,12,13,14,15,1.000000\r\n", 67), 3},
        {"a NUL first", std::string("\0" "1,2,3,4,5,1.000000\r\n6,7,8,9,10,1.000000\r\n", 42), 2},
        {"a block of binary junk", "1,2,3,4,5,1.000000\r\n" + junk + "\r\n6,7,8,9,10,1.000000\r\n", 3},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" "1,2,3,4,5,1.000000\r\n6,7,8,9,10,1.000000\r\n", 2},
    };
    for (const auto& c : cases) {
        writeBytes(saveFilePath(), c.bytes);
        ASSERT_TRUE(loadSavedScreens()) << c.label;
        EXPECT_EQ(savedScreens->count(), c.lines) << c.label;
        EXPECT_FALSE(savingIsOff()) << c.label;
        ASSERT_EQ(appendSavedLine("9,9,9,9,9,1.000000"), SaveOutcome::written) << c.label;
        EXPECT_EQ(readBytes(saveFilePath()), c.bytes + "9,9,9,9,9,1.000000\r\n") << c.label;
        EXPECT_EQ(savedScreens->count(), c.lines + 1) << c.label;
    }
}

// A file that is no list of lines at all, or no file: saving off, the file untouched, the reason.
TEST_F(SavedFileTest, FilesThatAreNoTextTurnSavingOffAndStayUntouched) {
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    const std::string lines = "1,2,3,4,5,1.000000\r\n6,7,8,9,10,1.000000\r\n";
    const struct {
        const char* label;
        std::string bytes;  // written as the save file; empty: made by make below
        int make;           // 0 a file, 1 a FIFO, 2 a link to /dev/zero, 3 a sparse file past the size limit
        const char* problem;
    } cases[] = {
        {"UTF-16 little-endian", utf16(lines, false), 0, "it is UTF-16 text, not plain text"},
        {"UTF-16 big-endian", utf16(lines, true), 0, "it is UTF-16 text, not plain text"},
        {"UTF-32", std::string("\xFF\xFE\0\0" "1\0\0\0", 8), 0, "it is UTF-32 text, not plain text"},
        {"mostly NULs", std::string(4096, '\0') + lines, 0, "it is not a text file"},
        {"a FIFO", "", 1, "it is not a regular file"},
        {"a link to /dev/zero", "", 2, "it is not a regular file"},
        {"larger than any list", "", 3, "it is larger than 256 MB"},
    };
    for (const auto& c : cases) {
        fs::remove(saveFilePath());
        if (c.make == 0) writeBytes(saveFilePath(), c.bytes);
        if (c.make == 1) ASSERT_EQ(mkfifo(saveFilePath().c_str(), 0600), 0);
        if (c.make == 2) fs::create_symlink("/dev/zero", saveFilePath());
        if (c.make == 3) {
            writeBytes(saveFilePath(), lines);
            fs::resize_file(saveFilePath(), (uintmax_t{256} << 20) + 1);
        }
        EXPECT_FALSE(loadSavedScreens()) << c.label;
        EXPECT_TRUE(savingIsOff()) << c.label;
        EXPECT_EQ(saveFileProblem(), c.problem) << c.label;
        EXPECT_EQ(savedScreens->count(), 0) << c.label;
        EXPECT_EQ(appendSavedLine("9,9,9,9,9,1.000000"), SaveOutcome::cannotRead) << c.label;
        EXPECT_FALSE(writeSavedScreens()) << c.label;
        if (c.make == 0) EXPECT_EQ(readBytes(saveFilePath()), c.bytes) << c.label;
        if (c.make == 1) EXPECT_EQ(fs::status(saveFilePath()).type(), fs::file_type::fifo) << c.label;
        if (c.make == 2) EXPECT_TRUE(fs::is_symlink(saveFilePath())) << c.label;
        if (c.make == 3) EXPECT_EQ(fs::file_size(saveFilePath()), (uintmax_t{256} << 20) + 1) << c.label;
        EXPECT_TRUE(strayFilesIn(folder, saveFileName).empty()) << c.label;
    }
}

// A save file that is a link (into a synced folder, onto another disk) stays a link: the file it
// points to gets every save and delete, replaced whole through a temporary beside it.
TEST_F(SavedFileTest, ASaveFileThatIsALinkStaysALinkAndItsTargetGetsTheSaves) {
    const std::string elsewhere = folder + "/synced";
    fs::create_directory(elsewhere);
    const std::string line1 = "1,2,3,4,5,1.000000", line2 = "6,7,8,9,10,1.000000";
    const struct {
        const char* label;
        std::string link;         // what the save file points to
        std::string middle;       // a second link between, when not empty
        std::string target;       // the file that must get the lines
        bool targetExists;
    } cases[] = {
        {"absolute", elsewhere + "/screens.sav", "", elsewhere + "/screens.sav", true},
        {"relative", "synced/screens.sav", "", elsewhere + "/screens.sav", true},
        {"a chain of two", elsewhere + "/hop.sav", "screens.sav", elsewhere + "/screens.sav", true},
        {"dangling", elsewhere + "/new.sav", "", elsewhere + "/new.sav", false},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(elsewhere)) fs::remove(entry.path());
        fs::remove(saveFilePath());
        if (c.targetExists) writeBytes(c.target, line1 + "\r\n");
        if (!c.middle.empty()) fs::create_symlink(c.middle, c.link);
        fs::create_symlink(c.link, saveFilePath());
        ASSERT_TRUE(loadSavedScreens()) << c.label;
        EXPECT_EQ(savedScreens->count(), c.targetExists ? 1 : 0) << c.label;
        ASSERT_EQ(appendSavedLine(line2), SaveOutcome::written) << c.label;
        int32_t deletedAt = -1;
        if (c.targetExists) ASSERT_EQ(deleteSavedLine(line1, 0, deletedAt), SaveOutcome::written) << c.label;
        EXPECT_TRUE(fs::is_symlink(saveFilePath())) << c.label;
        EXPECT_EQ(readBytes(c.target), line2 + "\r\n") << c.label;
        EXPECT_TRUE(strayFilesIn(elsewhere, fs::path(c.target).filename().string()).empty()) << c.label;
        EXPECT_TRUE(strayFilesIn(folder, saveFileName).empty()) << c.label;
    }
}

}  // namespace
}  // namespace orn
