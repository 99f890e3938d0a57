// String lists: the text-file rules in both directions, lookup (hashed, sorted, plain),
// ordering with duplicates, and saving that never damages the old file.
#include "platform/string_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies the texts in index order so that whole lists can be compared in one EXPECT_EQ.
std::vector<std::string> entriesOf(const StringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.text(i));
    return out;
}

// Reads in binary mode so the CR LF pairs come back exactly as they were written.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        char name[] = "/tmp/orn_strlist_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// Raw bytes to load, and the entries they should produce.
struct ReadCase {
    std::string bytes;
    std::vector<std::string> entries;
};

// The s suffix keeps embedded NUL bytes in both the input and the expected entries; a plain
// literal would stop at the first NUL.
TEST(StringListText, LineBreaksOfEveryKindEndALine) {
    using namespace std::string_literals;
    const ReadCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},                        // a final break adds no entry
        {"a\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},                    // lone CR
        {"a\r\n\r\nb", {"a", "", "b"}},          // empty middle line stays
        {"a\r\n\r\n", {"a", ""}},                // only the last break is dropped
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},              // LF then CR: two breaks
        {"a\r\r\nb", {"a", "", "b"}},            // CR, then CR LF
        {"a\0b\r\nc"s, {"a\0b"s, "c"}},          // a NUL is a byte of its line
        {"\0a"s, {"\0a"s}},
        {" x ,y\t\r\n", {" x ,y\t"}},            // spaces and tabs belong to the line
        {"1,2,3,4,20000,1.000000\r\n5,6,7,8,9,0.5\r\n", {"1,2,3,4,20000,1.000000", "5,6,7,8,9,0.5"}},
    };
    for (const ReadCase& c : cases) {
        StringList list;
        // A stale entry is added first to check that loading replaces the list instead of adding
        // to it.
        list.add("left over");
        // The length is passed explicitly, so a NUL byte does not end the input.
        list.loadFromText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(entriesOf(list), c.entries) << "bytes: " << testing::PrintToString(c.bytes);
    }
}

// Every entry is followed by CR LF, the last one too, and an empty list writes nothing. Because a
// final break adds no entry, {""} writes "\r\n" and reads back as one empty entry.
TEST(StringListText, EveryEntryIsWrittenWithCrLf) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"a"}, "a\r\n"},
        {{"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {{""}, "\r\n"},
        {{"1,2,3,4,20000,1.000000"}, "1,2,3,4,20000,1.000000\r\n"},
    };
    for (const auto& [entries, bytes] : cases) {
        StringList list;
        for (const std::string& e : entries) list.add(e);
        EXPECT_EQ(list.saveToText(), bytes);
        // What is written reads back as the same entries.
        StringList back;
        std::string written = list.saveToText();
        back.loadFromText(written.data(), written.size());
        EXPECT_EQ(entriesOf(back), entries);
    }
}

TEST(StringListFile, SavesAndLoadsThroughAFile) {
    TempFolder folder;
    fs::path file = folder.path / "list.sav";
    StringList list;
    list.add("one");
    list.add("");
    list.add("three");
    // Exactly one entry left in the folder afterwards shows that whatever the save writes on the
    // way is gone once it succeeds.
    ASSERT_TRUE(list.saveToFile(file.string()));
    EXPECT_EQ(readFile(file), "one\r\n\r\nthree\r\n");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    StringList back;
    ASSERT_TRUE(back.loadFromFile(file.string()));
    EXPECT_EQ(entriesOf(back), entriesOf(list));

    // Saving again replaces the whole file.
    list.remove(0);
    // With "one" removed the file shrinks to "\r\nthree\r\n", so the old tail is not left behind.
    ASSERT_TRUE(list.saveToFile(file.string()));
    EXPECT_EQ(readFile(file), "\r\nthree\r\n");
}

TEST(StringListFile, MissingFileLeavesTheListAsItWas) {
    TempFolder folder;
    StringList list;
    list.add("kept");
    // Loading a missing file returns false and leaves the entries already in the list untouched.
    EXPECT_FALSE(list.loadFromFile((folder.path / "absent.sav").string()));
    EXPECT_EQ(entriesOf(list), std::vector<std::string>{"kept"});
}

TEST(StringListFile, AFailedSaveLeavesTheOldFileWhole) {
    TempFolder folder;
    fs::path file = folder.path / "list.sav";
    writeFile(file, "old line\r\n");
    StringList list;
    // About 1000 lines of 52 bytes plus CR LF, roughly 54 KB, far above the 100-byte limit set
    // below.
    for (int i = 0; i < 1000; ++i) list.add("a new line that makes the file longer than the limit");

    // The file system refuses to write more than 100 bytes per file.
    signal(SIGXFSZ, SIG_IGN);
    // The old limits are saved so they can be restored; with SIGXFSZ ignored, a write past the
    // limit fails with an error instead of ending the test process.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit drops to 100 bytes; the hard limit is kept, which lets setrlimit raise
    // it back afterwards.
    rlimit limit = {100, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool saved = list.saveToFile(file.string());
    // The limit is restored straight after the save, before any checks, so reading the file and
    // the later saves work normally.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(file), "old line\r\n");
    // Still one entry in the folder: the failed save leaves no partial file next to the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    // A folder that does not exist, or a folder in the file's place, fails cleanly too.
    EXPECT_FALSE(list.saveToFile((folder.path / "no" / "list.sav").string()));
    fs::create_directory(folder.path / "dir.sav");
    // The folder in the file's place gets a child of its own, so it is not empty.
    fs::create_directory(folder.path / "dir.sav" / "inside");
    EXPECT_FALSE(list.saveToFile((folder.path / "dir.sav").string()));
    // Only list.sav and dir.sav exist, so neither failed save left anything behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

TEST(StringListFile, BackslashPathsWork) {
    TempFolder folder;
    StringList list;
    list.add("x");
    // The path joins the folder and the file name with a backslash, and the file still lands
    // inside the folder.
    std::string path = folder.path.string() + "\\list.sav";
    ASSERT_TRUE(list.saveToFile(path));
    EXPECT_EQ(readFile(folder.path / "list.sav"), "x\r\n");
}

TEST(StringListLookup, HashedLookupFindsTheFirstEntryAndFollowsChanges) {
    // Per the kinds table below, the first three arguments are sorted, caseSensitive and hashed.
    // Trace: after remove(0) the list is a, b; insert gives c, a, b; add d puts d at 3; loading
    // the text replaces everything with x, b.
    StringList list(false, true, true, true);
    list.add("b");
    list.add("a");
    list.add("b");
    EXPECT_EQ(list.indexOf("b"), 0);
    EXPECT_EQ(list.indexOf("a"), 1);
    EXPECT_EQ(list.indexOf("B"), -1);  // case-sensitive
    EXPECT_EQ(list.indexOf("c"), -1);
    list.remove(0);
    EXPECT_EQ(list.indexOf("b"), 1);
    list.insert(0, "c");
    EXPECT_EQ(list.indexOf("c"), 0);
    EXPECT_EQ(list.indexOf("a"), 1);
    list.add("d");
    EXPECT_EQ(list.indexOf("d"), 3);
    std::string bytes = "x\r\nb\r\n";
    list.loadFromText(bytes.data(), bytes.size());
    EXPECT_EQ(list.indexOf("b"), 1);
    EXPECT_EQ(list.indexOf("a"), -1);
    list.clear();
    EXPECT_EQ(list.indexOf("x"), -1);
}

// Six combinations of sorted, case-sensitive and hashed must give the same lookup results as a
// plain list.
TEST(StringListLookup, EveryKindOfListFindsTheSameEntries) {
    // sorted, caseSensitive, hashed
    const bool kinds[][3] = {{false, false, false}, {false, false, true}, {true, false, false},
                             {true, false, true},   {false, true, false}, {true, true, true}};
    for (const auto& k : kinds) {
        StringList list(k[0], k[1], k[2], true);
        list.add("Pear");
        list.add("apple");
        list.add("fig");
        SCOPED_TRACE(testing::Message() << "sorted " << k[0] << " case " << k[1] << " hashed " << k[2]);
        int pear = list.indexOf("Pear");
        ASSERT_GE(pear, 0);
        EXPECT_EQ(list.text(pear), "Pear");
        // Only the case-insensitive kinds find "pear" and "APPLE".
        EXPECT_EQ(list.indexOf("pear") >= 0, !k[1]);
        EXPECT_EQ(list.indexOf("APPLE") >= 0, !k[1]);
        EXPECT_EQ(list.indexOf("plum"), -1);
    }
}

TEST(StringListOrder, SortedListsKeepTextOrderWithDuplicates) {
    // Sorted lists place each new entry by its text. The second "c" goes in front of the first, so
    // the objects read x2, then x1.
    StringList list(true, true, true, true);
    int x1 = 1, x2 = 2;
    list.add("m");
    list.add("c", &x1);
    list.add("x");
    list.add("c", &x2);  // a duplicate goes before the equal text already there
    EXPECT_EQ(entriesOf(list), (std::vector<std::string>{"c", "c", "m", "x"}));
    EXPECT_EQ(list.object(0), &x2);
    EXPECT_EQ(list.object(1), &x1);
    EXPECT_EQ(list.indexOf("c"), 0);
    EXPECT_EQ(list.indexOfObject(&x1), 1);
    // Inserting into a sorted list ignores the requested index: "z" ends up last, at index 4.
    list.insert(0, "z");  // a sorted list stays sorted
    EXPECT_EQ(list.text(4), "z");

    StringList nocase(true, false, false, true);
    nocase.add("b");
    nocase.add("A");
    nocase.add("c");
    EXPECT_EQ(entriesOf(nocase), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(StringListOrder, DuplicatesCanBeRefused) {
    // With the fourth argument false, adding a text that is already there returns -1 and adds
    // nothing; new texts still get the next index.
    StringList list(false, true, false, false);
    EXPECT_EQ(list.add("a"), 0);
    EXPECT_EQ(list.add("a"), -1);
    EXPECT_EQ(list.add("b"), 1);
    EXPECT_EQ(list.count(), 2);
}

// The object pointers move with their entries on insert and remove. Removing an index outside the
// list, 7 or -1, changes nothing.
TEST(StringListObjects, ObjectsStayWithTheirEntries) {
    StringList list;
    int a = 0, b = 0;
    list.add("a", &a);
    list.add("b");
    list.setObject(1, &b);
    list.insert(0, "first");
    EXPECT_EQ(list.object(0), nullptr);
    EXPECT_EQ(list.object(1), &a);
    EXPECT_EQ(list.object(2), &b);
    list.remove(1);
    EXPECT_EQ(list.indexOfObject(&a), -1);
    EXPECT_EQ(list.indexOfObject(&b), 1);
    list.remove(7);  // outside: nothing happens
    list.remove(-1);
    EXPECT_EQ(list.count(), 2);
}

}  // namespace
