// Selecting the headless backend and feeding it a script of input, for tests, benchmarks and
// the command-line export tools.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/hge.h"

// The next initiate opens the headless backend (true) or the SDL window (false, the default).
// Headless, message boxes become "messagebox" events answered No (or as a script says), and the
// desktop is 1920 by 1080 unless a desktop size was set before.
void hgeUseHeadless(bool headless);
bool hgeHeadless();
// Reads a script of "F key CODE down|up", "F mouse X Y", "F wheel N", "F shot FILE.png",
// "F quit", "F clipboard TEXT" (the rest of the line becomes the clipboard's text), "answer yes|no", "desktop W H" (a key down and up in the same frame reads as held
// for that frame, as a quick tap between two frames does in the window); selects the headless backend, switches the JSON
// events on and answers message boxes from it. False with a message on a bad script, on a path
// that is not a regular file, on a script larger than hgeScriptMaxBytes and on a failed read.
constexpr unsigned long long hgeScriptMaxBytes = 16ull << 20;
bool hgeLoadScript(const char* path, std::string& error);
// Stops the headless frame loop after this many frames (0: no limit); used by export tools.
void hgeHeadlessFrameLimit(long frames);

// Input for tests that run frameFunction and renderFunction themselves on an initiated
// headless engine: the state holds until changed. The wheel counts for the next frame only.
void hgeHeadlessKey(int code, bool down);
void hgeHeadlessMouse(float x, float y);
void hgeHeadlessWheel(int steps);
// The headless run's own clipboard, set and read by tests.
void hgeHeadlessSetClipboard(const std::string& text);
const std::string& hgeHeadlessClipboard();
// Ends the current frame as the headless loop does between frames (wheel reset, frame count).
void hgeHeadlessEndFrame();

// Screen scenes drawn and left undrawn because they repeated the scene on the screen. With
// verification on (tests), a skipped scene is drawn anyway and counted when it changed a pixel.
struct HgeScreenStats {
    long composed = 0;
    long skipped = 0;
    long wrongSkips = 0;
};
void hgeVerifyScreenSkips(bool on);
HgeScreenStats hgeScreenStats();

// Writes a render target (0: the screen surface) as an opaque PNG, as if composed on black.
// With stopOnSignal (the tools) a SIGTERM or SIGINT ends the write between two rows: false, and
// the file begun is removed. On failure errorNumber (when given) gets the errno of the failed
// step (EIO when none).
bool hgeWriteTargetPng(HTARGET target, const char* path, bool stopOnSignal = false, int* errorNumber = nullptr);

// Every state call (setCallback, setFlag, setNumber, setText) of the newest engine in order, as
// "setNumber 8 960"; kept after the engine is released so a test can check a whole start-up.
const std::vector<std::string>& hgeStateLog();
