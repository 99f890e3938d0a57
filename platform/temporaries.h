// Temporary files beside the file they will become: named after the process writing them and
// locked (flock) for as long as they live, so that a later start, here or on another machine
// sharing the folder, removes only those nobody is writing.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// folder + "/" + prefix + this process's id + "-XXXXXX", a pattern for mkstemp.
std::string temporaryPattern(const std::string& folder, const std::string& prefix);
// Makes a temporary of that pattern and locks it. The descriptor holds the lock: keep it open
// until the file is renamed or unlinked, then close it. -1 with errno set when no file could be
// made. On a file system without locks the file is made all the same (see removeDeadTemporaries).
int createTemporary(const std::string& folder, const std::string& prefix, std::string& path);
// The descriptor of a temporary made by createTemporary, closed (its lock let go) when this goes:
// kept beside the path for as long as the temporary lives under its own name.
class TemporaryLock {
public:
    TemporaryLock() = default;
    explicit TemporaryLock(int fd) : fd(fd) {}
    TemporaryLock(TemporaryLock&& other) noexcept : fd(other.fd) { other.fd = -1; }
    TemporaryLock& operator=(TemporaryLock&& other) noexcept;
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;
    ~TemporaryLock();

private:
    int fd = -1;  // holds the lock; -1 for none
};

// True when name is prefix, a decimal process id, "-" and the six letters or digits mkstemp
// fills in; the id in pid.
bool isTemporaryName(const std::string& name, const std::string& prefix, pid_t& pid);
// Removes the plain files in folder with such names that nobody holds locked and whose process
// no longer runs here, and nothing else; the number removed. Where the file system takes no
// locks, a temporary must also be a day old untouched: a live writer in another machine's or
// container's process space is invisible to the process check.
int removeDeadTemporaries(const std::string& folder, const std::string& prefix);

}  // namespace platform
