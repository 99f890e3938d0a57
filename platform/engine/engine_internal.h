// What the engine's parts share inside platform/engine: the implementation record behind HGE
// (the rasterizer's interface to the backends is platform/raster/draw.h). Not for program code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/hge.h"
#include "platform/raster/draw.h"

struct Backend;      // window or headless: defined by the backend files
struct SoundState;   // channels and effects: defined by sound.cpp
struct PackState;    // mounted packs: defined by packs.cpp

struct EngineImpl {
    int refs = 0;                         // references handed out by hgeCreate
    HgeCallback callbacks[HGE_STATE_COUNT] = {};  // states set with setCallback
    bool flags[HGE_STATE_COUNT] = {};     // states set with setFlag
    int numbers[HGE_STATE_COUNT] = {};    // states set with setNumber
    std::string texts[HGE_STATE_COUNT];   // states set with setText
    std::string error;                    // last failure text for errorMessage
    bool initiated = false;               // initiate succeeded and shutdown has not run
    Backend* backend = nullptr;           // the open backend, null before initiate
    DrawState* draw = nullptr;            // the shared software rasterizer
    SoundState* sound = nullptr;          // effects and channel bookkeeping
    PackState* packs = nullptr;           // PhysicsFS mounts
    std::string clipboard;                // the clipboard's text last read, for clipboardText
    int pressNextKey = 0;                 // key hgePressKeyNextFrame reports next frame, 0 none
    bool pressNextCtrl = false;           // Ctrl as that key is reported with
    bool pressNextShift = false;          // Shift as that key is reported with
    int pressedKey = 0;                   // key reported as pressed in this frame, 0 none
    bool pressedCtrl = false;             // Ctrl as reported in this frame while pressedKey
    bool pressedShift = false;            // Shift as reported in this frame while pressedKey
    size_t clipboardBytes = 0;            // its size, or that of a text too large to be read
};

// Between two frames: the key hgePressKeyNextFrame asked for becomes this frame's, once.
void engineNextFrameKeys(EngineImpl* impl);
