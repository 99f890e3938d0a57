// Temporary files named after their process, and the removal of those whose process has ended.
#include "platform/temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool isAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Only a process that is certainly gone: one of another user answers EPERM and still runs.
bool processEnded(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

}  // namespace

std::string temporaryPattern(const std::string& folder, const std::string& prefix) {
    return folder + "/" + prefix + std::to_string(static_cast<long>(getpid())) + "-XXXXXX";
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
        // Only plain files: the writers never make links or folders of that name.
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (unlink(candidate.c_str()) == 0) ++removed;
    }
    closedir(directory);
    return removed;
}

}  // namespace platform
