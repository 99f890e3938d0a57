// The engine instance: reference counting, states, initiate/start/shutdown, the frame loop,
// input queries and the log. Drawing, packs and sound live in their own files.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/engine/headless.h"
#include "platform/engine/hge.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/run_status.h"

namespace {

// Process-wide engine bookkeeping. hgeCreate hands every caller the same instance. The state log
// holds each accepted state call made since that instance was built, and hgeStateLog reads it
// back.
struct EngineGlobals {
    HGE* instance;                      // the one engine, null when none exists
    std::vector<std::string> stateLog;  // state calls of the newest engine, in order
};
EngineGlobals globals = {};

// Values the engine starts with, before the program sets its states.
void setDefaultStates(EngineImpl* impl) {
    // These defaults are written directly rather than through the setters, so the state log never
    // holds them and records only the program's own calls.
    impl->numbers[HGE_SCREENWIDTH] = 800;
    impl->numbers[HGE_SCREENHEIGHT] = 600;
    impl->numbers[HGE_SCREENBPP] = 32;
    impl->numbers[HGE_FPS] = 0;
    impl->flags[HGE_WINDOWED] = true;
    impl->flags[HGE_USESOUND] = true;
    impl->texts[HGE_TITLE] = "";
}

// Every state accessor checks through this. A setter given an out-of-range state ignores it, and a
// read of one gives null, false, 0 or an empty text.
bool validState(int state) { return state >= 0 && state < HGE_STATE_COUNT; }

// An entry reads as the call's kind, the state number and the value as text, separated by spaces,
// for example "setNumber 3 640".
void logState(const char* kind, int state, const std::string& value) {
    globals.stateLog.push_back(std::string(kind) + " " + std::to_string(state) + " " + value);
}

}  // namespace

const std::vector<std::string>& hgeStateLog() { return globals.stateLog; }

EngineImpl* engineCurrent() { return globals.instance ? globals.instance->impl : nullptr; }

// Only a matching version gets an engine. The first call builds it with default states and a
// rasterizer and starts an empty state log. Later calls return the same instance with one more
// reference, so each call needs its own release.
HGE* hgeCreate(int version) {
    if (version != HGE_VERSION) return nullptr;
    if (!globals.instance) {
        HGE* hge = new HGE;
        hge->impl = new EngineImpl;
        setDefaultStates(hge->impl);
        hge->impl->draw = drawCreate();
        globals.stateLog.clear();
        globals.instance = hge;
    }
    globals.instance->impl->refs += 1;
    return globals.instance;
}

// Only the release that brings the count to zero tears down. shutdown closes the backend and
// sound, then sound, packs and drawing are destroyed and the instance deletes itself. Clearing
// globals.instance lets a later hgeCreate build a fresh engine.
void HGE::release() {
    if (--impl->refs > 0) return;
    shutdown();
    soundDestroy(impl);
    packsDestroy(impl);
    drawDestroy(impl->draw);
    delete impl;
    if (globals.instance == this) globals.instance = nullptr;
    delete this;
}

bool HGE::initiate() {
    // A second call after success does nothing, so the backend is opened at most once per
    // initiate/shutdown pair.
    if (impl->initiated) return true;
    impl->error.clear();
    auto* backend = new Backend{};
    // The backend is chosen from hgeHeadless at this moment, not when the engine was created.
    backend->ops = hgeHeadless() ? &headlessBackendOps : &windowBackendOps;
    impl->backend = backend;
    std::string error;
    // On each failure no backend is left attached and errorMessage gives the reason, so initiate
    // can be called again.
    if (!backend->ops->open(impl, error)) {
        impl->error = error;
        impl->backend = nullptr;
        delete backend;
        return false;
    }
    // The screen surface is the window in window pixels.
    if (!drawSetScreen(impl->draw, impl->numbers[HGE_SCREENWIDTH], impl->numbers[HGE_SCREENHEIGHT])) {
        impl->error = "Can't create the screen surface of " + std::to_string(impl->numbers[HGE_SCREENWIDTH]) + "x" +
                      std::to_string(impl->numbers[HGE_SCREENHEIGHT]) + " pixels.";
        // The backend was already opened here, so it is closed before it is freed.
        backend->ops->close(impl);
        impl->backend = nullptr;
        delete backend;
        return false;
    }
    impl->initiated = true;
    return true;
}

// Needs a successful initiate and a frame callback; the render callback is optional. The loop ends
// when frame returns true, before that frame renders, or when endFrame reports the end. The
// backend stays open afterwards until shutdown.
bool HGE::start() {
    if (!impl->initiated || !impl->backend) {
        impl->error = "The engine is not initiated.";
        return false;
    }
    HgeCallback frame = impl->callbacks[HGE_FRAMEFUNC];
    HgeCallback render = impl->callbacks[HGE_RENDERFUNC];
    if (!frame) {
        impl->error = "No frame function.";
        return false;
    }
    Backend* backend = impl->backend;
    // From here SIGTERM and SIGINT end the loop through the backend instead of the process.
    hgeCatchStopSignals();
    for (;;) {
        backend->ops->beginFrame(impl);
        // Between beginFrame and the frame callback, so a key queued by hgePressKeyNextFrame is
        // seen for exactly this frame.
        engineNextFrameKeys(impl);
        if (frame()) break;
        if (render) render();
        // Finishes the screen scene the render callback recorded, drawing it only when its pixels
        // would differ.
        drawFinishFrame(impl->draw);
        if (backend->ops->endFrame(impl)) break;
    }
    return true;
}

void HGE::shutdown() {
    // With no backend open only sound is closed, so shutdown may be called repeatedly, and
    // initiate may open a backend again afterwards.
    if (impl->backend) {
        impl->backend->ops->close(impl);
        delete impl->backend;
        impl->backend = nullptr;
    }
    soundClose(impl);
    impl->initiated = false;
}

const char* HGE::errorMessage() { return impl->error.c_str(); }

// Formats into a stack buffer first. When vsnprintf reports more characters than fit, the
// arguments are started over and formatted into a string of the exact size. A formatting error
// (negative n) leaves the line empty. Each call opens the log file, appends one line and closes
// it.
void HGE::log(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string line;
    if (n >= static_cast<int>(sizeof buffer)) {
        line.resize(static_cast<size_t>(n) + 1);
        va_start(args, format);
        vsnprintf(line.data(), line.size(), format, args);
        va_end(args);
        // Drops the terminating null that vsnprintf wrote into the extra byte.
        line.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        line.assign(buffer, static_cast<size_t>(n));
    }
    const std::string& folder = platform::fileLayout().log;
    const std::string path = folder + "/ornalis2.log";
    FILE* file = fopen(path.c_str(), "ab");
    // A per-user log folder is made on the first line written.
    if (!file && platform::makeFolders(folder)) file = fopen(path.c_str(), "ab");
    if (!file) return;
    line += "\n";
    fwrite(line.data(), 1, line.size(), file);
    fclose(file);
}

// Each setter ignores invalid states and logs every accepted call. For a callback the log records
// only whether it was set or cleared.
void HGE::setCallback(int state, HgeCallback fn) {
    if (!validState(state)) return;
    impl->callbacks[state] = fn;
    logState("setCallback", state, fn ? "set" : "null");
}

void HGE::setFlag(int state, bool value) {
    if (!validState(state)) return;
    impl->flags[state] = value;
    logState("setFlag", state, value ? "true" : "false");
}

void HGE::setNumber(int state, int value) {
    if (!validState(state)) return;
    impl->numbers[state] = value;
    logState("setNumber", state, std::to_string(value));
}

void HGE::setText(int state, const char* value) {
    if (!validState(state)) return;
    // A null text is stored as empty, and the log shows the stored value.
    impl->texts[state] = value ? value : "";
    logState("setText", state, impl->texts[state]);
}

HgeCallback HGE::callbackState(int state) { return validState(state) ? impl->callbacks[state] : nullptr; }
bool HGE::flagState(int state) { return validState(state) && impl->flags[state]; }
int HGE::numberState(int state) { return validState(state) ? impl->numbers[state] : 0; }
const char* HGE::textState(int state) { return validState(state) ? impl->texts[state].c_str() : ""; }

// The input queries report zero or false while no backend is open, that is before initiate or
// after shutdown.
float HGE::frameDelta() { return impl->backend ? impl->backend->frameDelta : 0.0f; }

void HGE::mousePosition(float* x, float* y) {
    const InputRecord* input = impl->backend ? &impl->backend->input : nullptr;
    if (x) *x = input ? input->mouseX : 0.0f;
    if (y) *y = input ? input->mouseY : 0.0f;
}

int HGE::mouseWheel() { return impl->backend ? impl->backend->input.wheel : 0; }

bool HGE::mouseOver() { return impl->backend && impl->backend->input.mouseOver; }

// Returns a pointer into the engine's own buffer, which the next call overwrites. The byte count
// is the larger of the size the backend reported for an unreadable text and the size it read. A
// text over hgeClipboardMaxBytes is dropped, but its size is still counted: a 5 MB text over the
// limit returns "" while clipboardTextBytes gives 5 MB.
const char* HGE::clipboardText() {
    impl->clipboard.clear();
    impl->clipboardBytes = 0;
    if (impl->backend && impl->backend->ops->readClipboard) impl->backend->ops->readClipboard(impl, impl->clipboard);
    impl->clipboardBytes = std::max(impl->clipboardBytes, impl->clipboard.size());
    if (impl->clipboard.size() > hgeClipboardMaxBytes) impl->clipboard.clear();
    return impl->clipboard.c_str();
}

size_t HGE::clipboardTextBytes() { return impl->clipboardBytes; }

bool HGE::setClipboardText(const char* text) {
    if (!impl->backend || !impl->backend->ops->writeClipboard) return false;
    return impl->backend->ops->writeClipboard(impl, text ? text : "");
}

// Codes outside 0..255 and a missing backend give false.
bool HGE::keyState(int key) {
    if (!impl->backend || key < 0 || key >= 256) return false;
    // A key pressed on the program's behalf this frame, with its own Ctrl and Shift.
    if (impl->pressedKey != 0) {
        if (key == impl->pressedKey) return true;
        if (key == KEY_CTRL) return impl->pressedCtrl;
        if (key == KEY_SHIFT) return impl->pressedShift;
    }
    return impl->backend->input.keys[key];
}

// Codes outside 1..255 are ignored. A second call before the next frame replaces the first.
void hgePressKeyNextFrame(HGE* engine, int key, bool ctrl, bool shift) {
    if (!engine || !engine->impl || key <= 0 || key >= 256) return;
    engine->impl->pressNextKey = key;
    engine->impl->pressNextCtrl = ctrl;
    engine->impl->pressNextShift = shift;
}

// The pending key becomes this frame's key and the queue empties, so a press lasts one frame
// unless it is queued again. The pending modifiers are not reset, but they matter only together
// with a key.
void engineNextFrameKeys(EngineImpl* impl) {
    impl->pressedKey = impl->pressNextKey;
    impl->pressedCtrl = impl->pressNextCtrl;
    impl->pressedShift = impl->pressNextShift;
    impl->pressNextKey = 0;
}
