// What the backends see of the software rasterizer: a drawing state to create, its screen
// surface to size, show and write. The rest of the rasterizer is in raster.h.
#pragma once

#include <cstdint>

// Rasterizer state: textures, render targets, the screen surface, the current scene.
// Defined in raster.h; the backends only create it, size the screen and read its pixels.
struct DrawState;
DrawState* drawCreate();
void drawDestroy(DrawState* draw);
// Makes (or remakes) the screen surface, target 0, of the given size in pixels, cleared to black.
bool drawSetScreen(DrawState* draw, int width, int height);
// The screen surface as premultiplied RGBA, 4 bytes a pixel, rows top to bottom.
const uint8_t* drawScreenPixels(DrawState* draw, int* width, int* height);
// Writes the screen surface as an opaque RGB PNG (what the window shows); false on failure.
bool drawWriteScreenPng(DrawState* draw, const char* path);
// Draws a screen scene left open at the end of a frame (the loop calls it before showing).
void drawFinishFrame(DrawState* draw);
// True when the screen surface changed since the last call: a backend shows a frame only then.
bool drawTakeScreenChanged(DrawState* draw);
