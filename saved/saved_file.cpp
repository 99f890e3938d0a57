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

// A delete whose write failed: the line's text and where it was.
struct PendingDelete {
    std::string text;  // the line to remove
    int32_t index;     // its index then, to choose among equal lines
};

// What this process knows of the save file.
struct SaveFileState {
    bool unreadable;                             // it existed at start but could not be read: never written over
    FileStamp seen;                              // the file as last read or written here
    std::vector<std::string> unwrittenLines;     // saves not yet in the file (their write failed), in order
    std::vector<PendingDelete> undeletedLines;   // deletes not yet in the file (their write failed)
};
SaveFileState saveFileState = {};

// How long a change waits for another copy's change to the file before it gives up.
constexpr int lockWaitMilliseconds = 2000;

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

std::string nativeSavePath() { return platform::nativePath(saveFilePath()); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The list settings of savedScreens: unsorted, case-sensitive, hashed, duplicates accepted.
StringList emptySavedList() { return StringList(false, true, true, true); }

FileStamp stampOf(const std::string& path) {
    FileStamp stamp = {};
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}

// Reads the file as it is on disk into list; a missing file is an empty list. False when the
// file exists but cannot be read. The stamp is taken first, so a file replaced meanwhile is
// read again at the next look.
bool readSaveFile(StringList& list, FileStamp& stamp) {
    const std::string path = nativeSavePath();
    stamp = stampOf(path);
    list = emptySavedList();
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        stamp = FileStamp{};
        return true;
    }
    if (!list.loadFromFile(path)) {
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

// The changes whose write failed, applied again to what the file holds now.
void applyPendingChanges(StringList& list) {
    for (const std::string& line : saveFileState.unwrittenLines) list.add(line);
    for (const PendingDelete& pending : saveFileState.undeletedLines) {
        const int32_t at = nearestLine(list, pending.text, pending.index);
        if (at >= 0) list.remove(at);
    }
}

// The advisory lock every running copy takes around its change: a lock file beside the save
// file (the save file itself is replaced by each change, so it cannot carry the lock). Returns
// the descriptor holding the lock, -1 when no lock file can be made there (a folder that takes
// no files: the write fails anyway), or -2 when another copy held the lock too long.
int lockSaveFile() {
    const std::string path = nativeSavePath();
    const std::string lockPath = folderOf(path) + "/." + nameOf(path) + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= lockWaitMilliseconds) {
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

// What one command does to the lines.
struct SaveChange {
    const std::string* added;    // the line to append, or null
    const std::string* deleted;  // the text of the line to remove, or null
    int32_t deletedIndex;        // where that line was when it was loaded
};

// Locks, reads the file, applies the changes still pending and this one, and replaces the file;
// savedScreens then holds what the file holds (or would hold, when the write failed: the change
// stays pending for the next one). deletedAt gets the removed line's index, or -1.
SaveOutcome changeSaveFile(const SaveChange& change, int32_t& deletedAt) {
    deletedAt = -1;
    const int lock = lockSaveFile();
    StringList lines = emptySavedList();
    FileStamp stamp = {};
    SaveOutcome outcome = SaveOutcome::written;
    if (lock == -2) {
        outcome = SaveOutcome::cannotWrite;
    } else if (!readSaveFile(lines, stamp)) {
        outcome = SaveOutcome::cannotRead;
    }
    if (outcome != SaveOutcome::written) {
        // The file is not to be touched: the change goes to the list as it is here.
        unlockSaveFile(lock);
        lines = *savedScreens;
    } else {
        applyPendingChanges(lines);
    }
    if (change.added) lines.add(*change.added);
    if (change.deleted) {
        deletedAt = nearestLine(lines, *change.deleted, change.deletedIndex);
        if (deletedAt >= 0) lines.remove(deletedAt);
    }
    if (outcome == SaveOutcome::written) {
        if (lines.saveToFile(saveFilePath())) {
            saveFileState.seen = stampOf(nativeSavePath());
            saveFileState.unwrittenLines.clear();
            saveFileState.undeletedLines.clear();
        } else {
            saveFileState.seen = stamp;
            outcome = SaveOutcome::cannotWrite;
        }
        unlockSaveFile(lock);
    }
    if (outcome != SaveOutcome::written) {
        if (change.added) saveFileState.unwrittenLines.push_back(*change.added);
        if (change.deleted && deletedAt >= 0) saveFileState.undeletedLines.push_back({*change.deleted, deletedAt});
    }
    *savedScreens = lines;
    return outcome;
}

}  // namespace

bool loadSavedScreens() {
    delete savedScreens;
    savedScreens = new StringList(emptySavedList());
    saveFileState = SaveFileState{};
    if (!readSaveFile(*savedScreens, saveFileState.seen)) {
        saveFileState.unreadable = true;
        return false;
    }
    return true;
}

SaveOutcome appendSavedLine(const std::string& line) {
    if (savedScreens == nullptr) return SaveOutcome::cannotWrite;
    if (saveFileState.unreadable) return SaveOutcome::cannotRead;
    int32_t deletedAt = -1;
    return changeSaveFile(SaveChange{&line, nullptr, 0}, deletedAt);
}

SaveOutcome deleteSavedLine(const std::string& text, int32_t index, int32_t& deletedAt) {
    deletedAt = -1;
    if (savedScreens == nullptr) return SaveOutcome::cannotWrite;
    if (saveFileState.unreadable) return SaveOutcome::cannotRead;
    return changeSaveFile(SaveChange{nullptr, &text, index}, deletedAt);
}

bool refreshSavedScreens() {
    if (savedScreens == nullptr || saveFileState.unreadable) return false;
    if (sameStamp(stampOf(nativeSavePath()), saveFileState.seen)) return false;
    StringList lines = emptySavedList();
    FileStamp stamp = {};
    // A file that cannot be read now keeps the list as it is.
    if (!readSaveFile(lines, stamp)) return false;
    applyPendingChanges(lines);
    saveFileState.seen = stamp;
    *savedScreens = lines;
    return true;
}

int32_t findSavedLine(const std::string& text, int32_t index) {
    return savedScreens ? nearestLine(*savedScreens, text, index) : -1;
}

bool copySaveFileFrom(const std::string& folder) {
    const std::string target = nativeSavePath();
    const std::string source = platform::nativePath(folder + "/" + saveFileName);
    if (source == target) return false;
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;  // the user's own file rules
    if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    StringList lines = emptySavedList();
    if (!lines.loadFromFile(source)) return false;
    // Under the lock, so that of two copies starting at once only one copies, and never over a
    // file that appeared meanwhile; written through a temporary file as every save is.
    const int lock = lockSaveFile();
    bool copied = false;
    if (lock != -2) {
        copied = lstat(target.c_str(), &info) != 0 && errno == ENOENT && lines.saveToFile(saveFilePath());
    }
    unlockSaveFile(lock);
    return copied;
}

int removeStaleTemporaries() {
    if (saveFileState.unreadable) return 0;
    const std::string path = nativeSavePath();
    return platform::removeDeadTemporaries(folderOf(path), StringList::temporaryPrefix(nameOf(path)));
}

bool savingIsOff() { return saveFileState.unreadable; }

bool writeSavedScreens() {
    // The list is empty in place of lines that could not be read; writing it would replace them.
    if (savedScreens == nullptr || saveFileState.unreadable) return false;
    return savedScreens->saveToFile(saveFilePath());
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
