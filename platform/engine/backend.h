// The narrow interface between the engine and its two backends (SDL window, headless): open,
// poll input into an input record, present the screen surface, pace the frame, close; and what
// the engine's files share of sound and packs.
#pragma once

#include <string>

#include "platform/engine/engine_internal.h"

// Input as the engine reports it during one frame.
struct InputRecord {
    bool keys[256];    // held state by virtual-key code, mouse buttons 1 and 2 included
    float mouseX;      // window pixels
    float mouseY;
    int wheel;         // signed wheel steps of this frame
    bool mouseOver;    // pointer inside the window
};

struct BackendOps {
    // Opens what the backend needs for the engine's states; false with a reason otherwise.
    bool (*open)(EngineImpl* engine, std::string& error);
    // Starts a frame: waits for its time, fills the input record and the frame delta.
    void (*beginFrame)(EngineImpl* engine);
    // Ends a frame after the render callback: shows the screen surface; true ends the loop.
    bool (*endFrame)(EngineImpl* engine);
    void (*close)(EngineImpl* engine);
    // The desktop's clipboard as text: read (false when it holds no text or cannot be read; a
    // text too large to be read leaves its size in the engine's clipboardBytes) and written
    // (false when refused). Null in a build without a window.
    bool (*readClipboard)(EngineImpl* engine, std::string& text);
    bool (*writeClipboard)(EngineImpl* engine, const std::string& text);
};

struct Backend {
    const BackendOps* ops;  // the backend's operations
    void* data;             // the backend's own state
    InputRecord input;      // what keyState, mousePosition, mouseWheel and mouseOver report
    float frameDelta;       // seconds since the previous frame
};

// The window (window_backend.cpp; in the render-only build devices_none.cpp, whose open fails
// because that build has no window) and the headless backend.
extern const BackendOps windowBackendOps;
extern const BackendOps headlessBackendOps;

// Virtual-key code of an SDL key code (SDL_Keycode), 0 when the program has no use for it.
int virtualKeyFromSdl(int sdlKeycode);

// Sound bookkeeping shared by both backends (sound.cpp; the render-only build has no sound).
// soundOpen opens the mixer: on the real device when one works, else on SDL's dummy driver
// (always so when dummyOnly).
bool soundOpen(EngineImpl* engine, bool dummyOnly);
void soundClose(EngineImpl* engine);
void soundDestroy(EngineImpl* engine);

// Packs. A name inside the asset folder read from the packs with the disk behind them
// (packs_physfs.cpp), or from the disk alone in a build without packs.
void* packsRead(EngineImpl* engine, const std::string& path, uint32_t* size);
// Releases the mounts when the engine goes away.
void packsDestroy(EngineImpl* engine);
// A whole file into a malloc'd block (packs.cpp); null when it cannot be read.
void* readDiskFile(const std::string& path, uint32_t* size);

// The engine of the running program, null when none exists (engine.cpp).
EngineImpl* engineCurrent();
