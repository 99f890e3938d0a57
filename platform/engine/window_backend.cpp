// The window backend: an SDL2 window showing the screen surface whenever it changed, real keyboard
// and mouse state as virtual-key codes, and frames paced to the frame rate by sleeping.
#include <SDL.h>
#include <SDL_syswm.h>
#include <png.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/platform.h"
#include "platform/run_status.h"

namespace {

struct WindowState {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;   // streaming copy of the screen surface
    int width, height;      // screen surface size in pixels (states 8 and 9)
    bool keys[256];         // keys held according to the key events
    bool pressed[256];      // pressed since the previous frame: a tap between frames still counts
    bool reshow;            // the window's contents were lost or resized: show the surface again
    bool closeRequested;    // the window manager asked to close: X stays held
    bool mouseOver;         // pointer inside the window
    int wheel;              // wheel steps gathered since the previous frame
    int64_t lastStart;      // counter at the start of the previous frame, 0 before the first
    int64_t deadline;       // counter at which the next frame may start
};

WindowState* stateOf(EngineImpl* engine) { return static_cast<WindowState*>(engine->backend->data); }

void destroyWindow(WindowState* w) {
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    if (w->window) SDL_DestroyWindow(w->window);
    delete w;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The window's icon: icon.png in the asset folder (the build grows it beside the assets, the
// install copies it there). Without it, or with a picture that does not read, the window keeps
// the window manager's generic icon.
void setWindowIcon(SDL_Window* window) {
    const std::string path = platform::programPath("icon.png");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return;
    // An icon is small; anything larger is not ours and is not worth the memory.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        png_image_free(&image);
        return;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(image.width),
                                                           static_cast<int>(image.height), 32,
                                                           static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// True for OpenGL that runs on the processor (as under a virtual display): presenting through it
// costs several times what SDL's own software path does.
bool softwareOpenGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    return name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software"));
}

// No vertical sync: the frame rate is paced here, and vsync at another rate would halve it.
SDL_Renderer* createRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer && softwareOpenGl(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer) {
        // The window's own pixel buffer, put on the display directly.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

bool openWindow(EngineImpl* engine, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("Can't open the display: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL quietly falls back to a driver that shows nothing, and the program
    // would run unseen with no way to end it: only take such a driver when it was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        error = "Can't open the display: no display is available.";
        return false;
    }
    auto* w = new WindowState{};
    w->width = engine->numbers[HGE_SCREENWIDTH];
    w->height = engine->numbers[HGE_SCREENHEIGHT];
    if (w->width <= 0 || w->height <= 0) {
        error = "The window size " + std::to_string(w->width) + "x" + std::to_string(w->height) + " is not valid.";
        destroyWindow(w);
        return false;
    }
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (!engine->flags[HGE_WINDOWED]) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Made ready for OpenGL at once, so that trying the OpenGL renderer does not make it anew.
    w->window = SDL_CreateWindow(engine->texts[HGE_TITLE].c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 w->width, w->height, flags | SDL_WINDOW_OPENGL);
    if (!w->window) {
        w->window = SDL_CreateWindow(engine->texts[HGE_TITLE].c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, w->width, w->height, flags);
    }
    if (!w->window) {
        error = std::string("Can't create the window: ") + SDL_GetError();
        destroyWindow(w);
        return false;
    }
    setWindowIcon(w->window);
    w->renderer = createRenderer(w->window);
    if (w->renderer) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w->width,
                                       w->height);
    }
    if (!w->renderer || !w->texture) {
        error = std::string("Can't draw into the window: ") + SDL_GetError();
        destroyWindow(w);
        return false;
    }
    // The screen surface is opaque as shown: its colour is what would be painted on black.
    SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
    w->mouseOver = SDL_GetMouseFocus() == w->window;
    engine->backend->data = w;
    engine->backend->frameDelta = 0;
    if (engine->flags[HGE_USESOUND]) soundOpen(engine, false);
    return true;
}

void sleepUntil(int64_t deadline) {
    timespec until;
    until.tv_sec = static_cast<time_t>(deadline / 1000000000);
    until.tv_nsec = static_cast<long>(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

// Waits for the frame's turn: frames start one period apart, and after a long frame the
// schedule restarts from now instead of rushing to catch up.
void pace(EngineImpl* engine, WindowState* w) {
    int fps = engine->numbers[HGE_FPS];
    int64_t now = platform::counterValue();
    if (fps > 0 && w->lastStart != 0) {
        if (now < w->deadline) {
            sleepUntil(w->deadline);
            now = platform::counterValue();
        }
    }
    int64_t period = fps > 0 ? platform::counterFrequency() / fps : 0;
    if (w->lastStart == 0 || now - w->deadline > period) {
        w->deadline = now + period;
    } else {
        w->deadline += period;
    }
    engine->backend->frameDelta =
        w->lastStart == 0 ? 0.0f : static_cast<float>(static_cast<double>(now - w->lastStart) / 1e9);
    w->lastStart = now;
}

void pollEvents(WindowState* w) {
    w->wheel = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: w->closeRequested = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                int key = virtualKeyFromSdl(event.key.keysym.sym);
                if (key > 0) w->keys[key] = event.type == SDL_KEYDOWN;
                if (key > 0 && event.type == SDL_KEYDOWN) w->pressed[key] = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) w->pressed[KEY_LBUTTON] = true;
                if (event.button.button == SDL_BUTTON_RIGHT) w->pressed[KEY_RBUTTON] = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: w->reshow = true; break;
            case SDL_MOUSEWHEEL: {
                int steps = event.wheel.y;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
                w->wheel += steps;
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_ENTER) w->mouseOver = true;
                if (event.window.event == SDL_WINDOWEVENT_LEAVE) w->mouseOver = false;
                // Keys released while another window has the focus never report it here.
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) memset(w->keys, 0, sizeof w->keys);
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) w->closeRequested = true;
                // Frames that change nothing are not shown, so what the display lost is shown anew.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESTORED)
                    w->reshow = true;
                break;
            default: break;
        }
    }
}

void beginWindowFrame(EngineImpl* engine) {
    WindowState* w = stateOf(engine);
    pace(engine, w);
    pollEvents(w);
    InputRecord& input = engine->backend->input;
    // A key reads as held while it is down, and for one frame after a press released before it.
    for (int k = 0; k < 256; ++k) input.keys[k] = w->keys[k] || w->pressed[k];
    // CTRL, SHIFT and ALT are held when either of their keys is.
    SDL_Keymod mods = SDL_GetModState();
    input.keys[16] = (mods & KMOD_SHIFT) != 0;
    input.keys[17] = (mods & KMOD_CTRL) != 0;
    input.keys[18] = (mods & KMOD_ALT) != 0;
    int x = 0, y = 0;
    Uint32 buttons = SDL_GetMouseState(&x, &y);
    input.keys[KEY_LBUTTON] = (buttons & SDL_BUTTON_LMASK) != 0 || w->pressed[KEY_LBUTTON];
    input.keys[KEY_RBUTTON] = (buttons & SDL_BUTTON_RMASK) != 0 || w->pressed[KEY_RBUTTON];
    memset(w->pressed, 0, sizeof w->pressed);
    // The window closes only through the program's own X command, also on SIGTERM or SIGINT.
    if (w->closeRequested || hgeStopSignal() != 0) input.keys[KEY_X] = true;
    // Mouse positions are reported in screen-surface pixels, also when the window was resized.
    int realWidth = w->width, realHeight = w->height;
    SDL_GetWindowSize(w->window, &realWidth, &realHeight);
    input.mouseX = realWidth > 0 ? static_cast<float>(x) * static_cast<float>(w->width) / static_cast<float>(realWidth)
                                 : static_cast<float>(x);
    input.mouseY = realHeight > 0
                       ? static_cast<float>(y) * static_cast<float>(w->height) / static_cast<float>(realHeight)
                       : static_cast<float>(y);
    input.wheel = w->wheel;
    input.mouseOver = w->mouseOver;
}

bool endWindowFrame(EngineImpl* engine) {
    WindowState* w = stateOf(engine);
    // A frame that left the screen surface as it was is not shown again: a still picture costs
    // no copying and no presenting.
    const bool changed = drawTakeScreenChanged(engine->draw);
    if (!changed && !w->reshow) return false;
    w->reshow = false;
    int width = 0, height = 0;
    const uint8_t* pixels = drawScreenPixels(engine->draw, &width, &height);
    if (pixels && width == w->width && height == w->height) {
        SDL_UpdateTexture(w->texture, nullptr, pixels, width * 4);
    }
    // The renderer scales only when the window's real size differs from the surface.
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    SDL_RenderPresent(w->renderer);
    return false;
}

void closeWindow(EngineImpl* engine) {
    auto* w = static_cast<WindowState*>(engine->backend->data);
    if (!w) return;
    engine->backend->data = nullptr;
    destroyWindow(w);
}

// X11 events for the clipboard read below: the answer to its request, and each new increment
// of a large text on its property.
struct ClipboardWait {
    Window window;  // the program's window, where the text arrives
    Atom property;  // the property it arrives in
};

Bool isSelectionAnswer(Display*, XEvent* event, XPointer pointer) {
    const auto* wait = reinterpret_cast<const ClipboardWait*>(pointer);
    return event->type == SelectionNotify && event->xselection.requestor == wait->window;
}

Bool isNewIncrement(Display*, XEvent* event, XPointer pointer) {
    const auto* wait = reinterpret_cast<const ClipboardWait*>(pointer);
    return event->type == PropertyNotify && event->xproperty.window == wait->window &&
           event->xproperty.atom == wait->property && event->xproperty.state == PropertyNewValue;
}

// Waits up to a second for an event the predicate picks; false when none came.
bool waitForEvent(Display* display, XEvent& event, Bool (*picks)(Display*, XEvent*, XPointer), ClipboardWait& wait) {
    const Uint32 start = SDL_GetTicks();
    XFlush(display);
    while (!XCheckIfEvent(display, &event, picks, reinterpret_cast<XPointer>(&wait))) {
        if (SDL_GetTicks() - start > 1000) return false;
        SDL_Delay(2);
    }
    return true;
}

// The X11 clipboard's UTF-8 text, read on the window's connection: SDL reads a text only when
// it comes in one piece, and an owner sends a large one in increments (ICCCM's INCR), which SDL
// takes for no text. Texts past maxBytes are not kept, only counted into bytes. 0: not on X11,
// and SDL reads the clipboard; -1: no text; 1: text read.
int readX11Clipboard(SDL_Window* window, std::string& text, size_t maxBytes, size_t& bytes) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return 0;
    Display* display = wm.info.x11.display;
    ClipboardWait wait = {wm.info.x11.window, XInternAtom(display, "ORNALIS2_CLIPBOARD", False)};
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None) return -1;
    // Increments are announced by property changes: added to what SDL listens for.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, wait.window, &attributes) && !(attributes.your_event_mask & PropertyChangeMask)) {
        XSelectInput(display, wait.window, attributes.your_event_mask | PropertyChangeMask);
    }
    XConvertSelection(display, clipboard, XInternAtom(display, "UTF8_STRING", False), wait.property, wait.window,
                      CurrentTime);
    XEvent event;
    if (!waitForEvent(display, event, isSelectionAnswer, wait) || event.xselection.property == None) return -1;
    const Atom incr = XInternAtom(display, "INCR", False);
    bytes = 0;
    text.clear();
    // Each read takes the whole property and deletes it, which tells an owner sending
    // increments to send the next; an empty increment ends the text.
    for (bool incremental = false;;) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, wait.window, wait.property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                               &format, &items, &after, &data) != Success) {
            return -1;
        }
        const size_t size = static_cast<size_t>(items) * static_cast<size_t>(format / 8);
        const bool announcement = type == incr && !incremental;
        if (!announcement && data && bytes + size <= maxBytes) text.append(reinterpret_cast<const char*>(data), size);
        if (!announcement) bytes += size;
        if (data) XFree(data);
        if (announcement) {
            incremental = true;
        } else if (!incremental || size == 0) {
            break;
        }
        if (!waitForEvent(display, event, isNewIncrement, wait)) break;
    }
    if (bytes > maxBytes) text.clear();
    return bytes > 0 ? 1 : -1;
}

// The desktop's clipboard: under X11 read here, elsewhere through SDL; UTF-8 text both ways.
// A text beyond hgeClipboardMaxBytes is not handed over, only its size.
bool readWindowClipboard(EngineImpl* engine, std::string& text) {
    const auto* w = static_cast<const WindowState*>(engine->backend->data);
    size_t bytes = 0;
    const int x11 = readX11Clipboard(w ? w->window : nullptr, text, hgeClipboardMaxBytes, bytes);
    if (x11 != 0) {
        engine->clipboardBytes = bytes;
        return x11 > 0 && !text.empty();
    }
    if (!SDL_HasClipboardText()) return false;
    char* copy = SDL_GetClipboardText();
    if (!copy) return false;
    text = copy;
    SDL_free(copy);
    return true;
}

bool writeWindowClipboard(EngineImpl*, const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

}  // namespace

const BackendOps windowBackendOps = {openWindow,  beginWindowFrame,    endWindowFrame,
                                     closeWindow, readWindowClipboard, writeWindowClipboard};

int virtualKeyFromSdl(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    switch (key) {
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 17;
        case SDLK_LALT:
        case SDLK_RALT: return 18;
        case SDLK_PAUSE: return 19;
        case SDLK_ESCAPE: return KEY_ESCAPE;
        case SDLK_SPACE: return 32;
        case SDLK_PAGEUP: return 33;
        case SDLK_PAGEDOWN: return 34;
        case SDLK_END: return 35;
        case SDLK_HOME: return 36;
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_INSERT: return 45;
        case SDLK_DELETE: return 46;
        // Brighter and darker: the main keyboard's + (=) and - keys, wherever a layout puts +.
        case SDLK_EQUALS:
        case SDLK_PLUS: return KEY_PLUS;
        case SDLK_MINUS: return KEY_MINUS;
        case SDLK_KP_0: return KEY_NUMPAD0;
        case SDLK_KP_PLUS: return KEY_ADD;
        case SDLK_KP_MINUS: return KEY_SUBTRACT;
        default: return 0;
    }
}
