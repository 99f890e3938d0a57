// The desktop through SDL: the display's size and message boxes without an owner window, each
// bringing the video subsystem up only for as long as it needs it.
#include <SDL.h>

#include "platform/desktop.h"

namespace platform::desktop {

bool displaySize(int* width, int* height) {
    const bool wasInit = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!wasInit && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode mode;
    const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
    if (known) {
        *width = mode.w;
        *height = mode.h;
    }
    if (!wasInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return known;
}

bool askBox(const char* text, const char* caption, bool* yes, std::string& reason) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    // SDL shows its own boxes only with the video subsystem up.
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const int shown = SDL_ShowMessageBox(&box, &pressed);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (shown != 0) {
        reason = SDL_GetError();
        return false;
    }
    *yes = pressed == 1;
    return true;
}

bool errorBox(const char* text, const char* caption) {
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown == 0;
}

}  // namespace platform::desktop
