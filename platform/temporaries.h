// Temporary files that carry the id of the process writing them, so that a later start can
// tell the ones a killed process left behind from those another running copy is writing.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// folder + "/" + prefix + this process's id + "-XXXXXX", a pattern for mkstemp.
std::string temporaryPattern(const std::string& folder, const std::string& prefix);
// True when name is prefix, a decimal process id, "-" and the six letters or digits mkstemp
// fills in; the id in pid.
bool isTemporaryName(const std::string& name, const std::string& prefix, pid_t& pid);
// Removes the plain files in folder with such names whose process no longer runs, and nothing
// else; the number removed.
int removeDeadTemporaries(const std::string& folder, const std::string& prefix);

}  // namespace platform
