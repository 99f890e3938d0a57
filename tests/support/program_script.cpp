// Test support: the real program run from a headless script in a temporary copy of its folder.
#include "support/program_script.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/files.h"

namespace testsupport {

namespace fs = std::filesystem;

// The first "key": in the line is used. A quoted value runs to the next unescaped quote, and each
// backslash is dropped while the character after it is kept as is. An unquoted value runs to the
// next ',' or '}', or to the line's end. For example, {"frame":12,"event":"message"} gives "12"
// for frame.
std::string ScriptEvent::member(const std::string& key) const {
    const std::string tag = "\"" + key + "\":";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    size_t from = at + tag.size();
    if (line[from] == '"') {
        std::string text;
        for (size_t i = from + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            text += line[i];
        }
        return text;
    }
    const size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

// Events other than "message" are skipped, and the text of each message is kept in order.
std::vector<std::string> ScriptRun::messages() const {
    std::vector<std::string> texts;
    for (const ScriptEvent& e : events) {
        if (e.name != "message") continue;
        // A copy without a save file starts as a first start, with its hint at frame 0.
        if (e.frame == 0 && e.member("text") == "Hold the left mouse button to see the controls") continue;
        texts.push_back(e.member("text"));
    }
    return texts;
}

// Each unbroken run of "Exporting N%" messages becomes one "Exporting" entry, and other texts pass
// through. The result is true only if every run starts at 0 and rises strictly while staying below
// 100. For example, 0%, 40%, then Done gives Exporting and Done with true. A run of 0% then 100%
// gives false.
bool ScriptRun::exportMessages(std::vector<std::string>& texts) const {
    texts.clear();
    bool orderly = true;
    int last = -1;  // the figure of the run under way, -1 outside one
    for (const std::string& text : messages()) {
        int percent = -1;
        char end = 0;
        // The text is rebuilt from the parsed figure, so only an exact "Exporting N%" counts.
        // "Exporting 05%" fails this and is kept as plain text.
        const bool progress = std::sscanf(text.c_str(), "Exporting %d%c", &percent, &end) == 2 && end == '%' &&
                              text == "Exporting " + std::to_string(percent) + "%";
        if (!progress) {
            // Any other message ends the run, so the next progress message must start again at 0.
            last = -1;
            texts.push_back(text);
            continue;
        }
        if (last < 0) {
            orderly = orderly && percent == 0;
            texts.push_back("Exporting");
        } else {
            orderly = orderly && percent > last && percent < 100;
        }
        last = percent;
    }
    return orderly;
}

// The pointers aim into events, so they are only valid while this ScriptRun and its events stay
// unchanged.
std::vector<const ScriptEvent*> ScriptRun::named(const std::string& name) const {
    std::vector<const ScriptEvent*> found;
    for (const ScriptEvent& e : events)
        if (e.name == name) found.push_back(&e);
    return found;
}

std::string makeProgramCopy() {
    char pattern[] = "/tmp/orn-program-XXXXXX";
    // mkdtemp replaces the XXXXXX in the pattern in place. Failure gives an empty path.
    if (!mkdtemp(pattern)) return "";
    const fs::path dir = pattern;
    const fs::path bin = ORN_BIN_DIR;
    fs::copy_file(bin / "ornalis2", dir / "ornalis2");
    // The binary is copied, but the asset folders and packs are symlinked to the build's own. Both
    // filesystem calls throw on error.
    for (const char* asset : {"pix", "Graphics.paq", "Sound.paq"}) fs::create_symlink(bin / asset, dir / asset);
    fs::create_directory(dir / "home");
    return dir.string();
}

void removeProgramCopy(const std::string& dir) {
    std::error_code ec;
    // The error_code overload keeps removal from throwing, and an empty path from a failed copy is
    // skipped.
    if (!dir.empty()) fs::remove_all(dir, ec);
}

namespace {

std::string homeEnvironment(const std::string& dir) {
    // HOME and XDG_CONFIG_HOME point into the copy, so whatever the program writes under them
    // stays in the temporary folder.
    return "HOME='" + dir + "/home' XDG_CONFIG_HOME='" + dir + "/home/.config' ";
}

}  // namespace

// Output is read one character at a time, and each newline-terminated line becomes an event. A
// final line without a newline is dropped. Without popen, or on abnormal exit, the result is no
// events or exit code -1.
ScriptRun readScriptRun(const std::string& command) {
    ScriptRun result;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return result;
    std::string line;
    for (int c; (c = fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        ScriptEvent e;
        e.line = line;
        const std::string frame = e.member("frame");
        // A line without a frame member keeps the default frame. A non-numeric value makes stol
        // throw.
        if (!frame.empty()) e.frame = std::stol(frame);
        e.name = e.member("event");
        result.events.push_back(e);
        line.clear();
    }
    const int status = pclose(out);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ScriptRun runProgramScript(const std::string& dir, const std::string& script, const std::string& environment) {
    // The script is prefixed with answer no and a 1920 by 1080 desktop, ahead of the test's own
    // lines.
    writeBytes(dir + "/script.txt", "answer no\ndesktop 1920 1080\n" + script);
    return readScriptRun(homeEnvironment(dir) + environment + " '" + dir + "/ornalis2' --headless --script '" + dir +
                         "/script.txt'");
}

int runProgramCommand(const std::string& dir, const std::string& arguments, std::string& output) {
    // Standard error is merged into output. The result is -1 when popen fails or the program does
    // not exit normally.
    const std::string command = homeEnvironment(dir) + "'" + dir + "/ornalis2' " + arguments + " 2>&1";
    output.clear();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    for (int c; (c = fgetc(out)) != EOF;) output += static_cast<char>(c);
    const int status = pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// keyAt(5, 38) gives "5 key 38 down\n6 key 38 up\n".
std::string keyAt(int frame, int code) {
    return std::to_string(frame) + " key " + std::to_string(code) + " down\n" + std::to_string(frame + 1) + " key " +
           std::to_string(code) + " up\n";
}

// The mouse moves at frame, and key code 1 goes down at frame+1 and up at frame+2. For example,
// clickAt(10, 100, 200) gives "10 mouse 100 200\n11 key 1 down\n12 key 1 up\n".
std::string clickAt(int frame, int x, int y) {
    return std::to_string(frame) + " mouse " + std::to_string(x) + " " + std::to_string(y) + "\n" + keyAt(frame + 1, 1);
}

}  // namespace testsupport
