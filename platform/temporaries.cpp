// Temporary files named after their process and locked while they live, and the removal of
// those nobody holds.
#include "platform/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Without locks, how long a temporary must lie untouched before it counts as left behind.
constexpr time_t unlockedStaleSeconds = 24 * 60 * 60;

bool isAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Only a process that is certainly gone: one of another user answers EPERM and still runs.
bool processEnded(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a lock attempt on a temporary says of it.
enum class LockAnswer { free, held, noLocks };

LockAnswer tryLock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAnswer::free;
    return errno == EWOULDBLOCK || errno == EINTR ? LockAnswer::held : LockAnswer::noLocks;
}

}  // namespace

std::string temporaryPattern(const std::string& folder, const std::string& prefix) {
    return folder + "/" + prefix + std::to_string(static_cast<long>(getpid())) + "-XXXXXX";
}

int createTemporary(const std::string& folder, const std::string& prefix, std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        path = temporaryPattern(folder, prefix);
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        if (tryLock(fd) == LockAnswer::held) {
            // Someone else locked it between its making and this lock: not ours to write.
            close(fd);
            continue;
        }
        // A clean-up elsewhere may have taken the file in the moment before the lock: the name
        // must still be this file.
        struct stat mine, named;
        if (fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 && sameFile(mine, named)) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

TemporaryLock& TemporaryLock::operator=(TemporaryLock&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

TemporaryLock::~TemporaryLock() {
    if (fd >= 0) close(fd);
}

bool isTemporaryName(const std::string& name, const std::string& prefix, pid_t& pid) {
    if (name.size() < prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t dash = name.size() - 7;
    if (name[dash] != '-') return false;
    for (size_t i = dash + 1; i < name.size(); ++i) {
        if (!isAlphanumeric(name[i])) return false;
    }
    // A process id: decimal digits without a leading zero, above 0 and within pid_t.
    const size_t first = prefix.size();
    if (dash == first || dash - first > 9 || name[first] == '0') return false;
    long value = 0;
    for (size_t i = first; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + (name[i] - '0');
    }
    pid = static_cast<pid_t>(value);
    return true;
}

int removeDeadTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        pid_t pid = 0;
        if (!isTemporaryName(name, prefix, pid) || !processEnded(pid)) continue;
        // Only plain files: the writers never make links or folders of that name. Opened for
        // writing, as a lock over NFS needs.
        const std::string candidate = folder + "/" + name;
        const int fd = open(candidate.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat locked, named;
        bool stale = fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode);
        if (stale) {
            switch (tryLock(fd)) {
                case LockAnswer::free: break;
                case LockAnswer::held: stale = false; break;
                case LockAnswer::noLocks: stale = time(nullptr) - locked.st_mtime > unlockedStaleSeconds; break;
            }
        }
        // Still the file that was found free under that name.
        stale = stale && lstat(candidate.c_str(), &named) == 0 && sameFile(locked, named);
        if (stale && unlink(candidate.c_str()) == 0) ++removed;
        close(fd);
    }
    closedir(directory);
    return removed;
}

}  // namespace platform
