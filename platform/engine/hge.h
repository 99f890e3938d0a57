// The engine layer the program draws, loads and plays through: one instance from hgeCreate,
// reference counted, with a window backend (SDL2; none in the render-only build) and a headless
// backend behind it.
// Handles are 32-bit, 0 meaning none. Nothing here throws; failures are return values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/quad.h"

using HEFFECT = uint32_t;
using HCHANNEL = uint32_t;

constexpr int HGE_VERSION = 0x160;

// State numbers the program sets before initiate.
enum HgeState : int {
    HGE_FRAMEFUNC = 1,
    HGE_RENDERFUNC = 2,
    HGE_TITLE = 7,
    HGE_SCREENWIDTH = 8,
    HGE_SCREENHEIGHT = 9,
    HGE_SCREENBPP = 10,
    HGE_WINDOWED = 11,
    HGE_ZBUFFER = 12,
    HGE_TEXTUREFILTER = 13,
    HGE_USESOUND = 18,
    HGE_FPS = 23,
    HGE_HIDEMOUSE = 24,
    HGE_SHOWSPLASH = 25,
    HGE_STATE_COUNT = 32
};

using HgeCallback = bool (*)();

// Virtual-key codes keyState takes (Windows numbering).
enum HgeKey : int {
    KEY_LBUTTON = 1, KEY_RBUTTON = 2, KEY_TAB = 9, KEY_SHIFT = 16, KEY_CTRL = 17, KEY_SPACE = 32,
    KEY_PGUP = 33, KEY_PGDN = 34, KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40,
    KEY_ESCAPE = 27, KEY_0 = 48, KEY_A = 65, KEY_B = 66, KEY_C = 67, KEY_D = 68, KEY_E = 69, KEY_I = 73, KEY_N = 78, KEY_R = 82,
    KEY_S = 83, KEY_V = 86, KEY_X = 88,
    // The keypad's 0, + and -, and the main keyboard's =/+ and - keys.
    KEY_NUMPAD0 = 0x60, KEY_ADD = 0x6B, KEY_SUBTRACT = 0x6D, KEY_PLUS = 0xBB, KEY_MINUS = 0xBD
};

struct EngineImpl;

// The most clipboard text the engine hands over.
constexpr size_t hgeClipboardMaxBytes = size_t{16} << 20;

class HGE {
public:
    // Drops one reference; the last one destroys the engine.
    void release();

    bool initiate();
    // Runs the frame loop until the frame callback returns true.
    bool start();
    void shutdown();
    const char* errorMessage();
    // Appends one formatted line to the log file in the program directory.
    void log(const char* format, ...);

    void setCallback(int state, HgeCallback fn);
    void setFlag(int state, bool value);
    void setNumber(int state, int value);
    void setText(int state, const char* value);
    HgeCallback callbackState(int state);
    bool flagState(int state);
    int numberState(int state);
    const char* textState(int state);

    // Packs: zip archives mounted in the search path, searched before the disk.
    bool attachPack(const char* file, const char* password = nullptr);
    void* loadResource(const char* name, uint32_t* size = nullptr);
    void freeResource(void* block);

    HTEXTURE loadTexture(const char* file, uint32_t size = 0, bool mipmaps = false);
    void freeTexture(HTEXTURE texture);
    // original true: the image's size; false: the size texture coordinates refer to.
    int textureWidth(HTEXTURE texture, bool original = false);
    int textureHeight(HTEXTURE texture, bool original = false);

    HTARGET createTarget(int width, int height, bool zbuffer);
    void freeTarget(HTARGET target);
    HTEXTURE targetTexture(HTARGET target);

    HEFFECT loadEffect(const char* file, uint32_t size = 0);
    HCHANNEL playEffect(HEFFECT effect, int volume = 100, int pan = 0, float pitch = 1.0f, bool loop = false);
    bool isPlaying(HCHANNEL channel);
    void stopChannel(HCHANNEL channel);

    float frameDelta();
    void mousePosition(float* x, float* y);
    int mouseWheel();
    bool mouseOver();
    bool keyState(int key);

    bool beginScene(HTARGET target = 0);
    void endScene();
    void clear(uint32_t colour);
    // All zero means the whole current target.
    void setClipping(int x = 0, int y = 0, int width = 0, int height = 0);
    void setTransform(float x = 0, float y = 0, float dx = 0, float dy = 0, float rotation = 0,
                      float hscale = 0, float vscale = 0);
    void drawLine(float x1, float y1, float x2, float y2, uint32_t colour = 0xFFFFFFFF, float z = 0.5f);
    void drawQuad(const Quad* quad);

    // The clipboard as text (the desktop's in the window, one of the process's own headless).
    // clipboardText is empty when it holds no text; the text stays valid until the next call.
    // At most hgeClipboardMaxBytes of it: a larger text is empty here, its size below.
    const char* clipboardText();
    // The size in bytes of the text on the clipboard at the last clipboardText: also when the
    // desktop holds a text too large to hand over whole, for which clipboardText is empty.
    size_t clipboardTextBytes();
    bool setClipboardText(const char* text);

    EngineImpl* impl = nullptr;  // backend, rasterizer, packs, sound and input state
};

// Hands out the one engine instance and counts references; null for an unknown version.
HGE* hgeCreate(int version);

// The next screen scene is drawn and shown even when its calls repeat the scene on the screen:
// for a change to how the screen is composed that the calls themselves do not carry (the
// picture's light).
void hgeRecomposeScreen();

// Reports key as pressed in the next frame, with Ctrl and Shift as given (the keys actually
// held are reported as they are), for input the program held back and acts on later. One key
// a frame: a second call before that frame replaces the first.
void hgePressKeyNextFrame(HGE* engine, int key, bool ctrl, bool shift);

// Light targets: a target made one accumulates its picture without rounding or an upper bound
// (additive piles count on past white) and is seen, sampled and written through a tone map with
// automatic exposure. False when the target does not exist. Making or unmaking one clears it.
bool hgeSetTargetLight(HGE* engine, HTARGET target, bool light);
// The light target's exposure in half stops over the automatic one, -8..8 (0: automatic);
// takes effect at the next use of its texture, nothing drawn again.
void hgeSetTargetLightStep(HGE* engine, HTARGET target, int step);

// Band targets, for pictures painted a band of rows at a time: the target holds rows
// [firstRow, firstRow + its height) of a picture pictureHeight rows tall and as wide as the
// target. Scenes on it draw in the whole picture's coordinates and clip to the whole picture
// (only which rows are kept differs), so painting the same calls into successive band targets
// gives exactly the rows of painting the picture at once. Takes effect at the next beginScene;
// firstRow 0 and pictureHeight 0 make it a whole picture again. False, and no change, when the
// target does not exist or the rows do not lie within the picture (at most 65536 rows). A light
// band's tone map sees only its own band's light.
bool hgeSetTargetRows(HGE* engine, HTARGET target, int firstRow, int pictureHeight);

// Batched painting: while on, drawQuad calls into a target (not the screen) wait in order and
// are painted in bands of rows on the worker threads, byte for byte as if painted one by one,
// when the batch fills, at any other drawing or scene call, at hgeFlushQuads and when turned
// off. The caller flushes before it reads the clock for a time budget.
void hgeBatchQuads(HGE* engine, bool on);
void hgeFlushQuads(HGE* engine);
// While batching into a target: room for count quads after those waiting, for the caller to
// fill, every one (a zero Quad paints nothing; the room is not cleared), from several threads if
// it likes, before its next engine call; they paint as count drawQuad calls in that order. Null
// when not batching.
Quad* hgeQueueQuads(HGE* engine, size_t count);

// Paints count quads that maker makes, in order, into the open scene's target: byte for byte
// as count drawQuad calls. While one slice is painted in bands, the workers make the next, so
// making and painting overlap. Returns how many were painted: fewer when maker stopped, 0 when
// the scene is on the screen (which records its calls: draw those one by one).
size_t hgePaintMadeQuads(HGE* engine, size_t count, QuadMaker maker);

// Paints the run into the open scene's target (not the screen) in the bands of rows
// bandStart[b] .. bandStart[b + 1] - 1, all at once on the worker threads: each band makes the
// pieces that reach it and paints their quads in order, changing its own rows only, so the
// picture is byte for byte the run painted whole. The quads may sample textures, and targets
// other than the scene's own whose mips and light are up to date; a band stops at a quad that
// samples any other. False when a band stopped early (its maker refused a piece, or such a quad).
bool hgePaintRunInBands(HGE* engine, const QuadRun& run, const int* bandStart, size_t bands);

// The light target `to` is seen from now on with the tone `from` is shown with now (its
// exposure, light step included), not an exposure of its own: a picture painted at another size
// is lit as the one on display. A `from` of 0 gives `to` its automatic exposure back.
void hgeCopyTargetTone(HGE* engine, HTARGET from, HTARGET to);
