// The frame function and the command keys: one pass per frame over time, mouse and keys, then
// one slice of the iteration and one fit step.
#include "interaction/frame.h"

#include <cstdio>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/clipboard.h"
#include "interaction/export_key.h"
#include "interaction/frame_log.h"
#include "interaction/history.h"
#include "interaction/variations.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "model/view.h"
#include "platform/events.h"
#include "render/render.h"

namespace orn {

double clock = 0;
double keyLockUntil = 0;
std::string message;
double messageUntil = 0;
double infoUntil = 0;
int32_t showGuides = 0;
int32_t iterationAutoOff = 0;
TIX frameStopwatch;

bool keyLockPassed() { return keyLockUntil < clock; }

void renewKeyLock() { keyLockUntil = clock + keyDelay; }

void showMessage(const std::string& text) {
    message = text;
    messageUntil = clock + 5 * keyDelay;
    if (platform::eventsEnabled()) platform::emitEvent("message", "\"text\":" + platform::jsonString(text));
}

void playClick() { engine->playEffect(clickEffect, 70, 0, 1.0f, false); }

namespace {

bool galleryClosed() { return galleryFirst < 0; }

// A command acts while its key is held, once the lock-out has passed.
bool commandKey(int code) { return engine->keyState(code) && keyLockPassed(); }

// The light keys: + (=) brighter, - darker, each a step until the end of the range, 0 back to
// automatic, on the main keyboard or the keypad. The picture is not painted again: the light
// acts where the painted picture is composed, so the screen is composed anew at once, also when
// the picture is finished and nothing else would change it.
void lightKeys() {
    if (galleryFirst >= 0) return;
    int32_t step = screenModel.lightStep;
    if (commandKey(KEY_PLUS) || commandKey(KEY_ADD)) {
        step = clampLightStep(static_cast<long>(step) + 1);
    } else if (commandKey(KEY_MINUS) || commandKey(KEY_SUBTRACT)) {
        step = clampLightStep(static_cast<long>(step) - 1);
    } else if (commandKey(KEY_0) || commandKey(KEY_NUMPAD0)) {
        step = 0;
    } else {
        return;
    }
    if (step != screenModel.lightStep) {
        screenModel.lightStep = step;
        hgeRecomposeScreen();
    }
    char text[32] = "Light auto";
    if (step != 0) snprintf(text, sizeof text, "Light %+d", static_cast<int>(step));
    showMessage(text);
    if (platform::eventsEnabled()) platform::emitEvent("light", "\"step\":" + std::to_string(step));
    renewKeyLock();
}

}  // namespace

bool frameFunction() {
    frameLogStep();
    float dt = engine->frameDelta();
    // Started before everything else, so the iteration's budget includes this frame's commands.
    frameStopwatch.reset();

    float mouseX = 0, mouseY = 0;
    engine->mousePosition(&mouseX, &mouseY);
    applyViewInput(mouseX / displayScale, mouseY / displayScale);

    // Quitting is never held back by an export: the export ends as the program does.
    if (commandKey(KEY_X) || (exportKeyBusy() && engine->keyState(KEY_X))) return true;
    exportKeyStep();
    clipboardKeys();

    if (commandKey(KEY_N)) {
        historyKeepShown();
        galleryFirst = -1;
        resetScreenState();
        buildScreen(127, false);
        renewKeyLock();
    }
    if (commandKey(KEY_A) && galleryClosed()) {
        screenModel.autoFit = 1;
        renewKeyLock();
    }
    if (commandKey(KEY_SPACE) && galleryClosed()) {
        drawCursor = 0;
        showGuides = (showGuides + 1) % 2;
        renewKeyLock();
    }

    // The gallery and browsing steps test their own keys and conditions.
    variationKeys();
    galleryPaging();
    thumbnailLoading();
    galleryPick();
    variationPick();
    saveFileFrame();
    if (commandKey(KEY_S) && galleryClosed()) saveScreenCommand();
    deleteSavedScreen();
    browseSavedScreens();
    historyKeys();

    if (commandKey(KEY_R) && galleryClosed()) {
        resetScreenState();
        buildScreen(0, false);
        screenModel.autoFit = 0;
        iterationAutoOff = (iterationAutoOff + 1) % 2;
        expandCursor = 0;
        drawCursor = 0;
        // With automatic iteration off the first generation already meets the target.
        screenModel.itemTarget = iterationAutoOff == 0 ? autoItemTarget : screenModel.partCount;
        playClick();
        renewKeyLock();
    }
    if (commandKey(KEY_B) && galleryClosed()) {
        historyKeepShown();
        resetScreenState();
        buildScreen(2, false);
        screenModel.autoFit = 0;
        drawCursor = 0;
        playClick();
        renewKeyLock();
    }

    lightKeys();

    // No new generation replaces the one an export is painting.
    if (!exportKeyBusy()) runIteration();
    fitView();
    clock = clock + dt / secondsPerFrame;
    exportKeyReplay();
    return false;
}

}  // namespace orn
