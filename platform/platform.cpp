// The desktop platform on Linux: program directory from /proc/self/exe, the file layout, desktop
// size and message boxes (hook or override first, then the desktop itself), a sorted wildcard
// folder search, the random source and the counter.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/desktop.h"
#include "platform/run_status.h"

namespace platform {

namespace {

struct PlatformState {
    std::string programDirectory;  // folder of the executable, filled on first use
    bool programDirectoryKnown;    // programDirectory is filled
    FileLayout layout;             // where assets, save file and log live, decided on first use
    bool layoutKnown;              // layout is decided for the current programDirectory
    std::string assetFolder;       // replaces the decided asset folder when not empty
    bool desktopOverride;          // desktopWidth/Height replace the real desktop
    int desktopWidth, desktopHeight;
    MessageBoxHook messageBoxHook;  // answers message boxes instead of the desktop when set
    std::mt19937 random;           // runtime random source
};
PlatformState state = {};

// The folder search's entries, read and sorted when the search starts.
struct SearchList {
    std::vector<FileEntry> entries;
    size_t next;  // index of the entry the next call of next() delivers
};

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

const std::string& programDirectory() {
    if (!state.programDirectoryKnown) {
        std::string exe = executablePath();
        size_t slash = exe.rfind('/');
        if (slash == std::string::npos) {
            state.programDirectory = ".";
        } else {
            state.programDirectory = exe.substr(0, slash == 0 ? 1 : slash);
        }
        state.programDirectoryKnown = true;
    }
    return state.programDirectory;
}

void setProgramDirectory(const std::string& folder) {
    state.programDirectory = folder;
    while (state.programDirectory.size() > 1 && state.programDirectory.back() == '/') state.programDirectory.pop_back();
    state.programDirectoryKnown = true;
    state.layoutKnown = false;
}

namespace {

bool holdsAssets(const std::string& folder) {
    struct stat info;
    return stat((folder + "/Graphics.paq").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// Where an installed program's assets are: share/ornalis2 beside the executable's bin folder.
std::string sharedAssetFolder(const std::string& programFolder) {
    const std::string folder = withoutTrailingSlashes(programFolder);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return folder.empty() ? "/share/ornalis2" : "share/ornalis2";
    return folder.substr(0, slash) + "/share/ornalis2";
}

// An XDG base folder: the variable when it is an absolute path, else the default under home.
// Empty when neither is usable.
std::string userFolder(const std::string& variable, const std::string& home, const char* fallback) {
    if (!variable.empty() && variable[0] == '/') return withoutTrailingSlashes(variable);
    if (!home.empty() && home[0] == '/') return withoutTrailingSlashes(home) + fallback;
    return std::string();
}

std::string environmentValue(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

}  // namespace

FileLayout decideLayout(const LayoutFacts& facts) {
    const std::string& beside = facts.programFolder;
    if (facts.assetsBeside && facts.besideWritable) return FileLayout{beside, beside, beside};
    if (!facts.assetsBeside && !facts.assetsShared) return FileLayout{beside, beside, beside};
    FileLayout layout;
    layout.assets = facts.assetsBeside ? beside : sharedAssetFolder(beside);
    const std::string data = userFolder(facts.dataHome, facts.home, "/.local/share");
    const std::string stateFolder = userFolder(facts.stateHome, facts.home, "/.local/state");
    // Without any home folder there is nowhere better than beside the program; saving there
    // may fail, and the program reports that.
    layout.save = data.empty() ? beside : data + "/ornalis2";
    layout.log = stateFolder.empty() ? beside : stateFolder + "/ornalis2";
    return layout;
}

LayoutFacts gatherLayoutFacts(const std::string& programFolder) {
    LayoutFacts facts = {};
    facts.programFolder = programFolder;
    facts.assetsBeside = holdsAssets(programFolder);
    // access() answers for the real user; root passes it on any folder of a writable file system.
    facts.besideWritable = access(programFolder.c_str(), W_OK) == 0;
    facts.assetsShared = holdsAssets(sharedAssetFolder(programFolder));
    facts.dataHome = environmentValue("XDG_DATA_HOME");
    facts.stateHome = environmentValue("XDG_STATE_HOME");
    facts.home = environmentValue("HOME");
    if (facts.home.empty()) {
        if (const passwd* account = getpwuid(getuid())) {
            if (account->pw_dir) facts.home = account->pw_dir;
        }
    }
    return facts;
}

const FileLayout& fileLayout() {
    if (!state.layoutKnown) {
        state.layout = decideLayout(gatherLayoutFacts(programDirectory()));
        if (!state.assetFolder.empty()) state.layout.assets = state.assetFolder;
        state.layoutKnown = true;
    }
    return state.layout;
}

void setAssetFolder(const std::string& folder) {
    state.assetFolder = folder;
    while (state.assetFolder.size() > 1 && state.assetFolder.back() == '/') state.assetFolder.pop_back();
    state.layoutKnown = false;
}

bool makeFolders(const std::string& folder) {
    struct stat info;
    if (folder.empty()) return false;
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

void desktopSize(int* width, int* height) {
    if (state.desktopOverride) {
        *width = state.desktopWidth;
        *height = state.desktopHeight;
        return;
    }
    // Without a display the program still starts, sized for the commonest desktop.
    if (!desktop::displaySize(width, height)) {
        *width = 1920;
        *height = 1080;
    }
}

void setDesktopSize(int width, int height) {
    state.desktopOverride = true;
    state.desktopWidth = width;
    state.desktopHeight = height;
}

bool hasDesktopOverride() { return state.desktopOverride; }

void setMessageBoxHook(MessageBoxHook hook) { state.messageBoxHook = hook; }

bool askYesNo(const char* text, const char* caption) {
    if (state.messageBoxHook) return state.messageBoxHook(text, caption, true);
    bool yes = false;
    std::string reason;
    // The desktop's box waits for an answer and never looks at the stop flag: a SIGTERM or
    // SIGINT while it is up ends the process there (nothing has started that could lose
    // anything). One that came before it is answered No, and the run ends at its first frame.
    hgeCatchStopSignals();
    if (hgeStopSignal() != 0) return false;
    hgeStopEndsProcess(true);
    const bool asked = desktop::askBox(text, caption, &yes, reason);
    hgeStopEndsProcess(false);
    if (asked) return yes;
    // No way to ask (no display): say so where a user can see it and take No.
    fprintf(stderr, "%s: %s (no message box: %s; answering No)\n", caption, text, reason.c_str());
    return false;
}

void showError(const char* text, const char* caption) {
    if (state.messageBoxHook) {
        state.messageBoxHook(text, caption, false);
        return;
    }
    if (!desktop::errorBox(text, caption)) fprintf(stderr, "%s: %s\n", caption, text);
}

std::string nativePath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string programPath(const std::string& relative) {
    std::string path = nativePath(relative);
    if (!path.empty() && path[0] == '/') return path;
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    const std::string& folder = fileLayout().assets;
    if (path.empty()) return folder;
    if (!folder.empty() && folder.back() == '/') return folder + path;
    return folder + "/" + path;
}

FileSearch::~FileSearch() { close(); }

bool FileSearch::first(const std::string& pattern, FileEntry& entry) {
    close();
    std::string native = nativePath(pattern);
    size_t slash = native.rfind('/');
    if (slash == std::string::npos) {
        folder = fileLayout().assets;
        mask = native;
    } else {
        folder = programPath(native.substr(0, slash + 1));
        mask = native.substr(slash + 1);
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    auto* list = new SearchList{};
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        // Names match regardless of case, as on the desktop platform the program came from.
        if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat info;
        bool isFolder = stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        list->entries.push_back(FileEntry{name, isFolder});
    }
    closedir(dir);
    // Sorted by name so that the same files are found in the same order on every machine.
    std::sort(list->entries.begin(), list->entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    handle = list;
    return next(entry);
}

bool FileSearch::next(FileEntry& entry) {
    auto* list = static_cast<SearchList*>(handle);
    if (!list || list->next >= list->entries.size()) return false;
    entry = list->entries[list->next++];
    return true;
}

void FileSearch::close() {
    delete static_cast<SearchList*>(handle);
    handle = nullptr;
}

void seedRandom(uint32_t seed) { state.random.seed(seed); }

int32_t randomValue() { return static_cast<int32_t>(state.random() >> 1); }

int64_t counterValue() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t counterFrequency() { return 1000000000; }

}  // namespace platform
