// The saved-screens file: read whole into savedScreens at start-up, one recipe per line in six
// comma-separated fields and an optional seventh, the light. Every running copy shares it: each
// save and delete locks it, reads it as it is on disk, applies its one change and replaces it
// through a temporary file.
#include "saved/saved_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <vector>

#include "app/config.h"
#include "platform/platform.h"
#include "platform/temporaries.h"
#include "saved/codec.h"

namespace orn {

StringList* savedScreens = nullptr;

namespace {

// Which file a read or write saw: a replaced file has another inode, size or time.
struct FileStamp {
    bool exists;        // false: there was no file
    dev_t device;       // st_dev
    ino_t inode;        // st_ino
    off_t size;         // st_size
    timespec modified;  // st_mtim
};

// One pass over the file (lock, read, apply the changes, replace), or a read alone. It touches
// no state of this process, so it runs off the frame thread.
struct FilePass {
    SaveOutcome outcome;  // how it ended
    int error;            // errno of a failed write, 0
    std::string problem;  // why the file could not be read
    StringList lines;     // the file's lines after the pass (as read when nothing was written)
    FileStamp stamp;      // the file as the pass left it
    std::vector<SaveChange> changes;  // the changes it carried (none: a read alone), fileAt set
};

// What this process knows of the save file.
struct SaveFileState {
    bool unreadable;                  // it existed at start but could not be read: never written over
    std::string problem;              // why it could not be read
    FileStamp seen;                   // the file as last read or written here
    std::vector<SaveChange> pending;  // changes in savedScreens not yet in the file, in order
    std::future<FilePass> pass;       // the pass under way off the frame thread, when valid
    int64_t retryAt;                  // counter ticks before which a busy lock is not tried again
    std::future<void> release;        // a replaced list being freed off the frame thread
};
SaveFileState saveFileState = {};

// How long a change made at once waits for another copy's change to the file before it gives up.
constexpr int lockWaitMilliseconds = 2000;
// How soon a pass that found the lock held tries again.
constexpr int busyRetryMilliseconds = 150;
// Far above any real list (a million lines take 58 MB): a larger file, or a device that never
// ends, is refused rather than read until memory runs out.
constexpr off_t saveFileMaxBytes = off_t{256} << 20;

constexpr char fieldSeparator = ',';
constexpr char fieldQuote = '"';

// The "C" locale, so that numbers read with a full stop whatever the process locale says.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A part scale beyond the float range (or NaN, infinite) reads as 0, the value that lets the
// end-of-generation fit choose the scale itself: lines already saved keep loading.
float narrowPartScale(double value) {
    float narrowed = 0.0f;
    return narrowToFloat(value, narrowed) ? narrowed : 0.0f;
}

std::string integerText(int32_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<long>(value));
    return std::string(text, result.ptr);
}

// Six decimals with a full stop, as "%f" writes them in the "C" locale.
std::string fixedText(double value) {
    char text[400];  // room for the largest double written in full
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(text, result.ptr);
}

}  // namespace

std::string saveFilePath() { return programDirectory + "/" + saveFileName; }

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the save path names, symbolic links followed: a save file linked into a synced
// folder or onto another disk stays a link, and the file it points to gets the saves. A loop
// of links is left as it is, and opening it fails.
std::string targetSavePath() {
    std::string path = platform::nativePath(saveFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

// The list settings of savedScreens: unsorted, case-sensitive, hashed, duplicates accepted.
StringList emptySavedList() { return StringList(false, true, true, true); }

FileStamp stampOf(const struct stat& info) {
    return FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

FileStamp stampOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? stampOf(info) : FileStamp{};
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}

// Why bytes are no list of lines at all, or empty when they are one: a file an editor saved as
// UTF-16 or UTF-32, or one mostly of zero bytes. Stray bytes in a text file are no reason: such
// lines are kept as they are.
std::string notTextReason(const std::string& bytes) {
    auto startsWith = [&bytes](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
    if (startsWith("\xFF\xFE\0\0", 4) || startsWith("\0\0\xFE\xFF", 4)) return "it is UTF-32 text, not plain text";
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) return "it is UTF-16 text, not plain text";
    const size_t zeros = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
    if (zeros > 0 && zeros * 4 >= bytes.size()) return "it is not a text file";
    return std::string();
}

}  // namespace

std::string saveErrorWords(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "disk full";
        case EFBIG: return "file too large";
        case EACCES:
        case EPERM: return "no permission";
        case EROFS: return "read-only file system";
        case ELOOP: return "a loop of links";
        case EISDIR: return "it is a folder";
        case ENOMEM: return "out of memory";
        default: return std::strerror(error);
    }
}

namespace {

// Reads the file at path as it is on disk into list; a missing file is an empty list. False
// with the reason in problem when the file exists but is no list of lines that can be read: not
// a regular file (a FIFO would block, a device never ends), too large, not text, or unreadable.
bool readSaveFile(const std::string& path, StringList& list, FileStamp& stamp, std::string& problem) {
    list = emptySavedList();
    stamp = FileStamp{};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        problem = saveErrorWords(errno);
        return false;
    }
    struct stat info;
    std::string bytes;
    if (fstat(fd, &info) != 0) {
        problem = saveErrorWords(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = "it is a folder";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
    } else if (info.st_size > saveFileMaxBytes) {
        problem = "it is larger than 256 MB";
    } else {
        stamp = stampOf(info);
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
            size_t got = 0;
            // Up to one byte past the size it had, so that a file growing meanwhile is noticed.
            for (;;) {
                if (got == bytes.size()) {
                    if (bytes.size() > static_cast<size_t>(saveFileMaxBytes)) break;
                    bytes.resize(bytes.size() + 65536);
                }
                const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    problem = saveErrorWords(errno);
                    break;
                }
                if (n == 0) break;
                got += static_cast<size_t>(n);
            }
            bytes.resize(got);
            if (problem.empty() && bytes.size() > static_cast<size_t>(saveFileMaxBytes)) {
                problem = "it is larger than 256 MB";
            }
            if (problem.empty()) problem = notTextReason(bytes);
            if (problem.empty()) list.loadFromText(bytes.data(), bytes.size());
        } catch (const std::bad_alloc&) {
            problem = "out of memory";
        }
    }
    close(fd);
    if (!problem.empty()) {
        list.clear();
        return false;
    }
    return true;
}

// The entry with this text nearest index (the earlier one on a tie), or -1.
int32_t nearestLine(const StringList& list, const std::string& text, int32_t index) {
    int32_t best = -1;
    for (int32_t i = 0; i < list.count(); ++i) {
        if (list.text(i) != text) continue;
        const int64_t distance = std::llabs(static_cast<int64_t>(i) - index);
        if (best < 0 || distance < std::llabs(static_cast<int64_t>(best) - index)) best = i;
    }
    return best;
}

// A change applied to a list; a removal gives the index the line had, or -1 when it is gone.
int32_t applyChange(StringList& list, const SaveChange& change) {
    if (change.adds) return list.add(change.text);
    const int32_t at = nearestLine(list, change.text, change.index);
    if (at >= 0) list.remove(at);
    return at;
}

// The advisory lock every running copy takes around its change: a lock file beside the file
// (the file itself is replaced by each change, so it cannot carry the lock). Returns the
// descriptor holding the lock, -1 when no lock file can be made there (a folder that takes no
// files: the write fails anyway), or -2 when another copy held the lock longer than waitMs.
int lockSaveFile(const std::string& path, int waitMs) {
    const std::string lockPath = folderOf(path) + "/." + nameOf(path) + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= waitMs) {
            close(fd);
            return -2;
        }
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // A file system without flock: go on as a single copy would.
    close(fd);
    return -1;
}

void unlockSaveFile(int fd) {
    if (fd >= 0) close(fd);  // closing the only descriptor releases the lock
}

// Locks the file, reads it as it is on disk, applies the changes and replaces it; without
// changes, reads it alone (no lock: every writer replaces it whole by a rename).
FilePass passOverFile(std::vector<SaveChange> changes, int waitMs) {
    FilePass pass{SaveOutcome::written, 0, std::string(), emptySavedList(), FileStamp{}, std::move(changes)};
    const std::string path = targetSavePath();
    const bool writes = !pass.changes.empty();
    const int lock = writes ? lockSaveFile(path, waitMs) : -1;
    if (lock == -2) {
        pass.outcome = SaveOutcome::busy;
        return pass;
    }
    if (!readSaveFile(path, pass.lines, pass.stamp, pass.problem)) {
        unlockSaveFile(lock);
        pass.outcome = SaveOutcome::cannotRead;
        return pass;
    }
    if (writes) {
        try {
            for (SaveChange& change : pass.changes) change.fileAt = applyChange(pass.lines, change);
            if (pass.lines.saveToFile(path, &pass.error)) {
                pass.stamp = stampOf(path);
            } else {
                pass.outcome = SaveOutcome::cannotWrite;
            }
        } catch (const std::bad_alloc&) {
            pass.outcome = SaveOutcome::cannotWrite;
            pass.error = ENOMEM;
        }
    }
    unlockSaveFile(lock);
    return pass;
}

int64_t millisecondsFromNow(int ms) {
    return platform::counterValue() + platform::counterFrequency() * ms / 1000;
}

// Takes in what a pass found: the changes it wrote leave the queue, and savedScreens becomes
// the file's lines with the changes still queued applied again. A pass that found the lock held
// or could not write keeps every change queued (the list keeps them too).
SaveNews absorbPass(FilePass&& pass) {
    SaveNews news{};
    news.outcome = pass.outcome;
    news.error = pass.error;
    news.problem = std::move(pass.problem);
    news.lastAddedAt = -1;
    const size_t carried = std::min(pass.changes.size(), saveFileState.pending.size());
    news.changes = std::move(pass.changes);
    switch (pass.outcome) {
        case SaveOutcome::busy:
            saveFileState.retryAt = millisecondsFromNow(busyRetryMilliseconds);
            return news;
        case SaveOutcome::cannotRead:
            // Tried again with the next change, as a person would try again.
            saveFileState.retryAt = INT64_MAX;
            return news;
        case SaveOutcome::written:
            saveFileState.pending.erase(saveFileState.pending.begin(),
                                        saveFileState.pending.begin() + static_cast<std::ptrdiff_t>(carried));
            for (const SaveChange& change : news.changes) {
                if (change.adds) news.lastAddedAt = change.fileAt;
            }
            break;
        case SaveOutcome::cannotWrite: saveFileState.retryAt = INT64_MAX; break;
    }
    saveFileState.seen = pass.stamp;
    // The pass's lines hold the changes it carried, written or not; those queued since go on top.
    const size_t skip = pass.outcome == SaveOutcome::written ? 0 : carried;
    for (size_t i = skip; i < saveFileState.pending.size(); ++i) applyChange(pass.lines, saveFileState.pending[i]);
    news.previous = std::make_unique<StringList>(std::move(*savedScreens));
    *savedScreens = std::move(pass.lines);
    news.listChanged = true;
    return news;
}

}  // namespace

bool loadSavedScreens() {
    // Read once at start-up (and by tests again and again): a pass still under way ends first.
    if (saveFileState.pass.valid()) saveFileState.pass.wait();
    delete savedScreens;
    savedScreens = new StringList(emptySavedList());
    saveFileState = SaveFileState{};
    if (!readSaveFile(targetSavePath(), *savedScreens, saveFileState.seen, saveFileState.problem)) {
        saveFileState.unreadable = true;
        return false;
    }
    return true;
}

const std::string& saveFileProblem() { return saveFileState.problem; }

bool queueSavedLine(const std::string& line) {
    if (savedScreens == nullptr || saveFileState.unreadable) return false;
    for (const SaveChange& change : saveFileState.pending) {
        if (change.adds && change.text == line) return false;
    }
    saveFileState.pending.push_back(SaveChange{true, line, 0, -1});
    savedScreens->add(line);
    saveFileState.retryAt = 0;
    return true;
}

int32_t queueDeletedLine(const std::string& text, int32_t index) {
    if (savedScreens == nullptr || saveFileState.unreadable) return -1;
    SaveChange change{false, text, index, -1};
    const int32_t at = applyChange(*savedScreens, change);
    if (at < 0) return -1;
    change.index = at;
    saveFileState.pending.push_back(std::move(change));
    saveFileState.retryAt = 0;
    return at;
}

bool saveStep(double waitMs, SaveNews& news) {
    SaveFileState& state = saveFileState;
    if (!state.pass.valid()) {
        if (state.pending.empty() || state.unreadable || platform::counterValue() < state.retryAt) return false;
        // The queue as it stands goes to the file; changes queued meanwhile wait for the next pass.
        state.pass = std::async(std::launch::async, passOverFile, state.pending, 0);
    }
    if (waitMs < 0) {
        state.pass.wait();
    } else if (state.pass.wait_for(std::chrono::duration<double, std::milli>(waitMs)) != std::future_status::ready) {
        return false;
    }
    news = absorbPass(state.pass.get());
    return true;
}

void releaseList(std::unique_ptr<StringList> list) {
    if (!list) return;
    // A million lines take tens of milliseconds to free: a frame's worth, so not on the frame.
    // The one before is freed by now; assigning waits for it all the same.
    saveFileState.release = std::async(std::launch::async, [old = std::move(list)]() mutable { old.reset(); });
}

void finishSaving() {
    if (saveFileState.pass.valid()) absorbPass(saveFileState.pass.get());
    if (saveFileState.pending.empty() || saveFileState.unreadable || savedScreens == nullptr) return;
    absorbPass(passOverFile(saveFileState.pending, lockWaitMilliseconds));
}

namespace {

// A change made at once: queued, then written with every change before it, waiting for the lock
// as long as a person would wait for a key.
SaveOutcome changeNow(const SaveChange& change, int32_t& deletedAt) {
    deletedAt = -1;
    if (savedScreens == nullptr) return SaveOutcome::cannotWrite;
    if (saveFileState.unreadable) return SaveOutcome::cannotRead;
    if (saveFileState.pass.valid()) absorbPass(saveFileState.pass.get());
    if (change.adds) {
        saveFileState.pending.push_back(change);
        savedScreens->add(change.text);
    } else {
        deletedAt = queueDeletedLine(change.text, change.index);
    }
    if (saveFileState.pending.empty()) {
        // A removal of a line that is gone already: the file may still have changed meanwhile.
        refreshSavedScreens();
        return SaveOutcome::written;
    }
    return absorbPass(passOverFile(saveFileState.pending, lockWaitMilliseconds)).outcome;
}

}  // namespace

SaveOutcome appendSavedLine(const std::string& line) {
    int32_t deletedAt = -1;
    return changeNow(SaveChange{true, line, 0, -1}, deletedAt);
}

SaveOutcome deleteSavedLine(const std::string& text, int32_t index, int32_t& deletedAt) {
    return changeNow(SaveChange{false, text, index, -1}, deletedAt);
}

bool refreshSavedScreens() {
    if (savedScreens == nullptr || saveFileState.unreadable || saveFileState.pass.valid()) return false;
    if (sameStamp(stampOf(targetSavePath()), saveFileState.seen)) return false;
    // A file that cannot be read now keeps the list as it is.
    FilePass pass = passOverFile({}, 0);
    if (pass.outcome != SaveOutcome::written) return false;
    releaseList(absorbPass(std::move(pass)).previous);
    return true;
}

int32_t findSavedLine(const std::string& text, int32_t index) {
    return savedScreens ? nearestLine(*savedScreens, text, index) : -1;
}

bool copySaveFileFrom(const std::string& folder) {
    const std::string target = platform::nativePath(saveFilePath());
    const std::string source = platform::nativePath(folder + "/" + saveFileName);
    if (source == target) return false;
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;  // the user's own file rules
    StringList lines = emptySavedList();
    FileStamp stamp;
    std::string problem;
    if (stat(source.c_str(), &info) != 0 || !readSaveFile(source, lines, stamp, problem) || !stamp.exists) return false;
    // Under the lock, so that of two copies starting at once only one copies, and never over a
    // file that appeared meanwhile; written through a temporary file as every save is.
    const int lock = lockSaveFile(target, lockWaitMilliseconds);
    bool copied = false;
    if (lock != -2) {
        copied = lstat(target.c_str(), &info) != 0 && errno == ENOENT && lines.saveToFile(target);
    }
    unlockSaveFile(lock);
    return copied;
}

int removeStaleTemporaries() {
    if (saveFileState.unreadable) return 0;
    const std::string path = targetSavePath();
    return platform::removeDeadTemporaries(folderOf(path), StringList::temporaryPrefix(nameOf(path)));
}

bool savingIsOff() { return saveFileState.unreadable; }

bool writeSavedScreens() {
    // The list is empty in place of lines that could not be read; writing it would replace them.
    if (savedScreens == nullptr || saveFileState.unreadable) return false;
    return savedScreens->saveToFile(targetSavePath());
}


std::string recipeToLine(const ScreenRecipe& recipe) {
    std::string line;
    setField(line, fieldSeparator, integerText(recipe.shapeSeed), 0, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.mutationSeed), 1, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.colourSeed), 2, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.paletteSeed), 3, fieldQuote);
    setField(line, fieldSeparator, integerText(recipe.itemTarget), 4, fieldQuote);
    setField(line, fieldSeparator, fixedText(static_cast<double>(recipe.partScale)), 5, fieldQuote);
    // Automatic light writes the six fields of old, so such lines stay as every reader knows them.
    if (recipe.lightStep != 0) setField(line, fieldSeparator, integerText(recipe.lightStep), 6, fieldQuote);
    return line;
}

void lineToRecipe(const std::string& line, ScreenRecipe& recipe) {
    auto integerField = [&line](int index) {
        return static_cast<int32_t>(textToInteger(getField(line, fieldSeparator, index, fieldQuote)));
    };
    recipe.shapeSeed = integerField(0);
    recipe.mutationSeed = integerField(1);
    recipe.colourSeed = integerField(2);
    recipe.paletteSeed = integerField(3);
    recipe.itemTarget = integerField(4);
    recipe.partScale = narrowPartScale(textToFloat(getField(line, fieldSeparator, 5, fieldQuote)));
    // Absent or not a number: automatic; beyond the range: its nearest end.
    recipe.lightStep = clampLightStep(textToInteger(getField(line, fieldSeparator, 6, fieldQuote)));
}

bool narrowToFloat(double value, float& narrowed) {
    // Halfway between the largest float and 2^128: from there on, rounding to nearest gives
    // infinity (and converting such a double to float is undefined).
    constexpr double overflow = 0x1.ffffffp127;
    if (!std::isfinite(value) || std::fabs(value) >= overflow) return false;
    narrowed = static_cast<float>(value);
    return true;
}

long textToInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Values beyond 32 bits saturate at the nearest end of the int32 range.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;
    }
    return static_cast<long>(negative ? -value : value);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at the start of text: white space, an optional sign, digits
// with an optional fraction (at least one digit in all), and an exponent only when it has a
// digit. Hexadecimal and spelled-out infinities and not-a-numbers are no part of it.
size_t decimalPrefix(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

double textToFloat(const std::string& text) {
    // Only the decimal number at the start is converted; no number gives 0. Out-of-range values
    // come back as infinity or a tiny value, which the caller narrows.
    const std::string number = text.substr(0, decimalPrefix(text));
    if (number.empty()) return 0.0;
    const locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::strtod(number.c_str(), nullptr);
    return strtod_l(number.c_str(), nullptr, locale);
}

}  // namespace orn
