// Test support: the real program run from a headless script in a temporary copy of its folder,
// with a home of its own, and the JSON events it reports read back.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One JSON event line, with its members read as text.
struct ScriptEvent {
    std::string line;
    long frame = -1;
    std::string name;

    // The raw value of a member: a number, true/false, or a string without its quotes.
    std::string member(const std::string& key) const;
};

struct ScriptRun {
    std::vector<ScriptEvent> events;
    int exitCode = -1;

    // The status messages in order, less the first start's hint (named("message") has it).
    std::vector<std::string> messages() const;
    std::vector<const ScriptEvent*> named(const std::string& name) const;
    // messages() with each run of an export's progress ("Exporting 0%", "Exporting 45%", ...)
    // as one "Exporting"; false (and such a run kept as it is) where a run does not start at 0%
    // or its figures go back.
    bool exportMessages(std::vector<std::string>& texts) const;
};

// A temporary folder with a copy of the program beside links to the build's assets, and an
// empty folder "home" in it. Removed by removeProgramCopy.
std::string makeProgramCopy();
void removeProgramCopy(const std::string& dir);

// Runs a shell command that prints the program's JSON events; the events and its exit code.
ScriptRun readScriptRun(const std::string& command);
// Runs the copy in dir from a script (after "answer no" and a 1920 by 1080 desktop, so a 960 by
// 960 window). HOME is dir/home and XDG_CONFIG_HOME dir/home/.config, unless environment says
// otherwise: it is put before the command as it stands (e.g. "env -u HOME").
ScriptRun runProgramScript(const std::string& dir, const std::string& script, const std::string& environment = "");
// Runs the program copy in dir with arguments (quoted by the caller); the exit code, and what it
// printed to both streams in output.
int runProgramCommand(const std::string& dir, const std::string& arguments, std::string& output);

// Holds a key for one frame at the given frame.
std::string keyAt(int frame, int code);
// Moves the mouse there, then clicks the left button in the next frame.
std::string clickAt(int frame, int x, int y);

}  // namespace testsupport
