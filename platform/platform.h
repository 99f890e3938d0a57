// What stands in for the desktop platform: program directory, desktop size, message boxes,
// file search, the runtime random source and the high-resolution counter. Tests and the
// headless backend can override the desktop size and answer message boxes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Folder of the executable, without a trailing separator.
const std::string& programDirectory();
void setProgramDirectory(const std::string& folder);  // for tests and tools

// The primary desktop's size in pixels (an override wins when set); 1920 by 1080 without a
// display, as always in the render-only build.
void desktopSize(int* width, int* height);
void setDesktopSize(int width, int height);
bool hasDesktopOverride();

// Message boxes without an owner window. A hook, when set, answers instead of a real box
// (the headless backend records the question and gives its scripted answer). Where no box can
// be shown (no display, or the render-only build) the text goes to standard error and a
// question is answered No.
using MessageBoxHook = bool (*)(const char* text, const char* caption, bool question);
void setMessageBoxHook(MessageBoxHook hook);
bool askYesNo(const char* text, const char* caption);  // true for yes
void showError(const char* text, const char* caption);

// Where the program's files live. A portable copy (the build folder, an unpacked folder the
// user owns) keeps everything beside the executable; an installed copy finds its assets in
// ../share/ornalis2 and keeps the save file and the log in the user's XDG folders.
struct FileLayout {
    std::string assets;  // folder holding pix/, Graphics.paq and Sound.paq
    std::string save;    // folder of the save file
    std::string log;     // folder of the log
};
// What the layout is decided from: the file system around the executable and the environment.
struct LayoutFacts {
    std::string programFolder;  // the executable's folder
    bool assetsBeside;          // programFolder holds Graphics.paq
    bool besideWritable;        // the user may create files in programFolder (access W_OK)
    bool assetsShared;          // programFolder/../share/ornalis2 holds Graphics.paq
    std::string dataHome;       // $XDG_DATA_HOME, empty when unset
    std::string stateHome;      // $XDG_STATE_HOME, empty when unset
    std::string home;           // $HOME, else the home folder of the user's account
};
// Assets beside a writable executable: everything there. Assets beside a read-only one, or in
// ../share/ornalis2: save file under $XDG_DATA_HOME/ornalis2 (default ~/.local/share), log
// under $XDG_STATE_HOME/ornalis2 (default ~/.local/state); relative XDG values are ignored,
// as the XDG rules ask. No assets found: everything beside the executable, as before.
FileLayout decideLayout(const LayoutFacts& facts);
LayoutFacts gatherLayoutFacts(const std::string& programFolder);
// The layout of this run, decided from programDirectory() on first use (and again after
// setProgramDirectory).
const FileLayout& fileLayout();
// Takes folder as the asset folder of this run in place of the decided one (a tool told where
// the assets are); empty goes back to the decided one.
void setAssetFolder(const std::string& folder);
// Creates a folder and its missing parents (new ones private to the user); true when it exists.
bool makeFolders(const std::string& folder);

// Converts the program's backslash paths to this system's separators.
std::string nativePath(const std::string& path);
// A relative path is taken from the asset folder (the program directory unless installed).
std::string programPath(const std::string& relative);

// File-system search over a wildcard pattern such as "pix\*.png" (relative to the program
// directory), giving each entry's name and whether it is a folder.
struct FileEntry {
    std::string name;
    bool isFolder = false;
};
class FileSearch {
public:
    ~FileSearch();
    bool first(const std::string& pattern, FileEntry& entry);  // false: nothing matched
    bool next(FileEntry& entry);                                // false: the end
    void close();
private:
    void* handle = nullptr;  // open directory stream
    std::string folder;      // folder searched
    std::string mask;        // wildcard for the names
};

// Runtime pseudo-random source: nonnegative 31-bit values.
void seedRandom(uint32_t seed);
int32_t randomValue();

// High-resolution counter and its frequency (ticks per second).
int64_t counterValue();
int64_t counterFrequency();

}  // namespace platform
