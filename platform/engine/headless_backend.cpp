// The headless backend: no window and no sound device, a fixed frame delta, frames as fast as
// they come, and input, screenshots, the end of the run and message-box answers from a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sstream>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/engine/headless.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/run_status.h"

namespace {

enum class CommandKind { Key, Mouse, Wheel, Shot, Quit, Clipboard };

struct ScriptCommand {
    long frame;        // frame at which it acts
    CommandKind kind;
    int code;          // key code, or wheel steps
    bool down;         // key pressed or released
    float x, y;        // mouse position in window pixels
    std::string file;  // screenshot path, or the clipboard's new text
    bool done;         // already carried out
};

struct HeadlessState {
    bool selected;                        // the next initiate opens the headless backend
    bool answerYes;                       // answer to yes/no message boxes
    long frameLimit;                      // frames to run before the loop ends, 0 for no limit
    long frame;                           // number of the frame running, 0 during start-up
    bool tapped[256];                     // keys pressed and released within the frame before
    std::vector<ScriptCommand> commands;  // the script, ordered by frame
    std::string clipboard;                // the run's own clipboard
};
HeadlessState headless = {};

// Message boxes of a headless run are events, answered from the script.
bool answerMessageBox(const char* text, const char* caption, bool question) {
    platform::emitEvent("messagebox", "\"text\":" + platform::jsonString(text ? text : "") +
                                          ",\"caption\":" + platform::jsonString(caption ? caption : ""));
    return question && headless.answerYes;
}

float frameSeconds(const EngineImpl* engine) {
    int fps = engine->numbers[HGE_FPS];
    return fps > 0 ? 1.0f / static_cast<float>(fps) : 1.0f / 50.0f;
}

void updateMouseOver(EngineImpl* engine) {
    InputRecord& input = engine->backend->input;
    input.mouseOver = input.mouseX >= 0 && input.mouseY >= 0 &&
                      input.mouseX < static_cast<float>(engine->numbers[HGE_SCREENWIDTH]) &&
                      input.mouseY < static_cast<float>(engine->numbers[HGE_SCREENHEIGHT]);
}

bool openHeadless(EngineImpl* engine, std::string&) {
    engine->backend->input = InputRecord{};
    updateMouseOver(engine);
    engine->backend->frameDelta = frameSeconds(engine);
    headless.frame = 0;
    std::fill(std::begin(headless.tapped), std::end(headless.tapped), false);
    platform::setEventFrame(0);
    for (ScriptCommand& c : headless.commands) c.done = false;
    return true;
}

void beginHeadlessFrame(EngineImpl* engine) {
    headless.frame += 1;
    platform::setEventFrame(headless.frame);
    Backend* backend = engine->backend;
    backend->frameDelta = frameSeconds(engine);
    backend->input.wheel = 0;
    // A key pressed and released in one frame reads as held for that frame, and as up after it.
    bool pressedNow[256] = {};
    for (int k = 0; k < 256; ++k) {
        if (headless.tapped[k]) backend->input.keys[k] = false;
        headless.tapped[k] = false;
    }
    for (ScriptCommand& c : headless.commands) {
        if (c.frame > headless.frame) break;
        if (c.done) continue;
        switch (c.kind) {
            case CommandKind::Key:
                if (c.down) {
                    pressedNow[c.code] = true;
                    headless.tapped[c.code] = false;
                    backend->input.keys[c.code] = true;
                } else if (pressedNow[c.code]) {
                    headless.tapped[c.code] = true;
                } else {
                    backend->input.keys[c.code] = false;
                }
                break;
            case CommandKind::Mouse:
                backend->input.mouseX = c.x;
                backend->input.mouseY = c.y;
                updateMouseOver(engine);
                break;
            case CommandKind::Wheel:
                // Only a wheel command of this very frame turns the wheel.
                if (c.frame == headless.frame) backend->input.wheel += c.code;
                break;
            case CommandKind::Clipboard: headless.clipboard = c.file; break;
            case CommandKind::Shot:
            case CommandKind::Quit: continue;  // after the render callback
        }
        c.done = true;
    }
}

bool endHeadlessFrame(EngineImpl* engine) {
    bool quit = false;
    for (ScriptCommand& c : headless.commands) {
        if (c.frame > headless.frame) break;
        if (c.done) continue;
        if (c.kind == CommandKind::Shot) {
            bool ok = drawWriteScreenPng(engine->draw, c.file.c_str());
            if (!ok) fprintf(stderr, "Can't write the screenshot %s\n", c.file.c_str());
            if (!ok) hgeNoteRunFailure();
            platform::emitEvent("shot", "\"file\":" + platform::jsonString(c.file) + ",\"ok\":" + (ok ? "true" : "false"));
            c.done = true;
        } else if (c.kind == CommandKind::Quit) {
            quit = true;
            c.done = true;
        }
    }
    if (headless.frameLimit > 0 && headless.frame >= headless.frameLimit) quit = true;
    // SIGTERM or SIGINT: the frame that ran is the last.
    if (hgeStopSignal() != 0) quit = true;
    return quit;
}

void closeHeadless(EngineImpl*) {}

// The clipboard of a headless run is the process's own; what the program puts there is also
// reported as a "clipboard" event.
bool readHeadlessClipboard(EngineImpl*, std::string& text) {
    text = headless.clipboard;
    return true;
}

bool writeHeadlessClipboard(EngineImpl*, const std::string& text) {
    headless.clipboard = text;
    platform::emitEvent("clipboard", "\"text\":" + platform::jsonString(text));
    return true;
}

// A whole number within the 64-bit range. One beyond it is refused, not read as the range's
// end: a frame number there would be a frame the run never reaches.
bool parseLong(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

bool parseFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = strtof(text.c_str(), &end);
    return *end == '\0';
}

// One script line; false with a reason when it is not a command.
bool parseLine(const std::vector<std::string>& words, std::vector<ScriptCommand>& commands, bool& answerYes,
               int& desktopWidth, int& desktopHeight, std::string& reason) {
    if (words[0] == "answer") {
        if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
            reason = "expected: answer yes|no";
            return false;
        }
        answerYes = words[1] == "yes";
        return true;
    }
    if (words[0] == "desktop") {
        long w = 0, h = 0;
        if (words.size() != 3 || !parseLong(words[1], w) || !parseLong(words[2], h) || w <= 0 || h <= 0 ||
            w > 65536 || h > 65536) {
            reason = "expected: desktop WIDTH HEIGHT (positive)";
            return false;
        }
        desktopWidth = static_cast<int>(w);
        desktopHeight = static_cast<int>(h);
        return true;
    }
    ScriptCommand c = {};
    if (!parseLong(words[0], c.frame) || c.frame < 0) {
        reason = "expected a frame number, answer or desktop";
        return false;
    }
    if (words.size() < 2) {
        reason = "a command must follow the frame number";
        return false;
    }
    const std::string& verb = words[1];
    long n = 0;
    if (verb == "key") {
        c.kind = CommandKind::Key;
        if (words.size() != 4 || !parseLong(words[2], n) || n < 0 || n > 255 ||
            (words[3] != "down" && words[3] != "up")) {
            reason = "expected: F key CODE down|up (CODE 0..255)";
            return false;
        }
        c.code = static_cast<int>(n);
        c.down = words[3] == "down";
    } else if (verb == "mouse") {
        c.kind = CommandKind::Mouse;
        if (words.size() != 4 || !parseFloat(words[2], c.x) || !parseFloat(words[3], c.y)) {
            reason = "expected: F mouse X Y";
            return false;
        }
    } else if (verb == "wheel") {
        c.kind = CommandKind::Wheel;
        if (words.size() != 3 || !parseLong(words[2], n) || n < -1000000 || n > 1000000) {
            reason = "expected: F wheel STEPS";
            return false;
        }
        c.code = static_cast<int>(n);
    } else if (verb == "shot") {
        c.kind = CommandKind::Shot;
        if (words.size() != 3) {
            reason = "expected: F shot FILE.png";
            return false;
        }
        c.file = words[2];
    } else if (verb == "quit") {
        c.kind = CommandKind::Quit;
        if (words.size() != 2) {
            reason = "expected: F quit";
            return false;
        }
    } else {
        reason = "unknown command \"" + verb + "\"";
        return false;
    }
    commands.push_back(c);
    return true;
}

}  // namespace

const BackendOps headlessBackendOps = {openHeadless,  beginHeadlessFrame,    endHeadlessFrame,
                                       closeHeadless, readHeadlessClipboard, writeHeadlessClipboard};

void hgeUseHeadless(bool on) {
    headless.selected = on;
    if (on) {
        platform::setMessageBoxHook(answerMessageBox);
        // A headless run sees the same desktop on every machine unless told otherwise.
        if (!platform::hasDesktopOverride()) platform::setDesktopSize(1920, 1080);
    } else {
        platform::setMessageBoxHook(nullptr);
    }
}

bool hgeHeadless() { return headless.selected; }

namespace {

// The whole script file in text; false with a message when it is not a regular file (a FIFO
// would wait for a writer for good, /dev/zero never ends), is larger than hgeScriptMaxBytes, or
// a read fails. A failed read is never taken as an empty or shorter script.
bool readScriptFile(const char* path, std::string& text, std::string& error) {
    const std::string prefix = std::string("Can't read the script ") + path + ": ";
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = prefix + std::strerror(errno);
        return false;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = prefix + (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        close(fd);
        return false;
    }
    const std::string tooLarge = prefix + "it is larger than " + std::to_string(hgeScriptMaxBytes >> 20) + " MiB";
    if (static_cast<unsigned long long>(info.st_size) > hgeScriptMaxBytes) {
        error = tooLarge;
        close(fd);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = prefix + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        // A file that grows while it is read is held to the same cap.
        if (text.size() + static_cast<size_t>(got) > hgeScriptMaxBytes) {
            error = tooLarge;
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

}  // namespace

bool hgeLoadScript(const char* path, std::string& error) {
    std::string text;
    if (!readScriptFile(path, text, error)) return false;
    std::istringstream in(text);
    std::vector<ScriptCommand> commands;
    bool answerYes = false;
    int desktopWidth = 1920, desktopHeight = 1080;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> list;
        std::string word;
        while (words >> word) list.push_back(word);
        if (list.empty() || list[0][0] == '#') continue;
        std::string reason;
        // "F clipboard TEXT": the text is the rest of the line as written, spaces and all.
        if (list.size() >= 2 && list[1] == "clipboard") {
            ScriptCommand c = {};
            const size_t at = line.find("clipboard");
            size_t start = at + 9;
            if (start < line.size() && line[start] == ' ') ++start;
            if (!parseLong(list[0], c.frame) || c.frame < 0) {
                error = std::string(path) + ":" + std::to_string(number) + ": expected a frame number";
                return false;
            }
            c.kind = CommandKind::Clipboard;
            c.file = line.substr(std::min(start, line.size()));
            commands.push_back(c);
            continue;
        }
        if (!parseLine(list, commands, answerYes, desktopWidth, desktopHeight, reason)) {
            error = std::string(path) + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    // Commands of one frame act in the order written.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
    headless.commands = std::move(commands);
    headless.answerYes = answerYes;
    platform::setDesktopSize(desktopWidth, desktopHeight);
    platform::enableEvents(true);
    hgeUseHeadless(true);
    return true;
}

void hgeHeadlessFrameLimit(long frames) { headless.frameLimit = frames; }

void hgeHeadlessKey(int code, bool down) {
    EngineImpl* engine = engineCurrent();
    if (!engine || !engine->backend || code < 0 || code > 255) return;
    engine->backend->input.keys[code] = down;
}

void hgeHeadlessMouse(float x, float y) {
    EngineImpl* engine = engineCurrent();
    if (!engine || !engine->backend) return;
    engine->backend->input.mouseX = x;
    engine->backend->input.mouseY = y;
    updateMouseOver(engine);
}

void hgeHeadlessWheel(int steps) {
    EngineImpl* engine = engineCurrent();
    if (!engine || !engine->backend) return;
    engine->backend->input.wheel += steps;
}

void hgeHeadlessSetClipboard(const std::string& text) { headless.clipboard = text; }

const std::string& hgeHeadlessClipboard() { return headless.clipboard; }

void hgeHeadlessEndFrame() {
    EngineImpl* engine = engineCurrent();
    if (engine && engine->backend) engine->backend->input.wheel = 0;
    if (engine) engineNextFrameKeys(engine);
    headless.frame += 1;
    platform::setEventFrame(headless.frame);
}
