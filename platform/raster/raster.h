// The software rasterizer both backends draw with: premultiplied RGBA8 textures with mip
// chains, render targets whose surfaces are textures, and the clear, quad and line operations
// of a scene. Deterministic: integer and single-step float arithmetic only, no threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/large_memory.h"
#include "platform/raster/draw.h"
#include "platform/raster/quad.h"

// Pixels are 32-bit words holding the bytes R, G, B, A in memory order (premultiplied).
constexpr int rasterMaxSide = 32768;     // largest texture or target side accepted (a poster band's width)
constexpr int rasterMaxImageSide = 4096;  // largest side of a decoded image (sprites, fonts)
constexpr int rasterMaxLevels = 16;      // 1 + log2(rasterMaxSide) levels at most
constexpr int rasterMaxPictureSide = 65536;  // tallest picture a band target may be part of

struct RasterLevel {
    int width = 0;       // texels in a row (also the row stride)
    int height = 0;      // rows
    size_t offset = 0;   // first texel in RasterTexture::pixels
};

// The exposure the tone map picks for a light picture: reference brightness (greatest channel,
// in levels, of its brightest thousandth, or of a sparse picture its brightest twentieth of lit
// pixels), the factor applied to the light before the curve (automatic exposure times
// 2^(step / 2)), and the density response: how far the picture's darker parts are lifted
// towards the square root of their brightness under the level the reference is shown at (0 for
// a picture already lit well, more the further its exposure had to move), and how far the
// densest highlights of a saturated picture go towards white. Everything the curve needs: a
// picture toned with another's ToneExposure looks as that one does.
struct ToneExposure {
    float reference = 0;  // brightness of the brightest thousandth, in levels of light
    float exposure = 1;   // factor on the light before the curve
    float lift = 0;       // 0..0.6: share of the way towards the square root under the pivot
    float pivot = 255;    // level the density response is relative to
    float whiten = 0;     // 0..1: mix towards white of pixels at the reference and denser
};

struct RasterTexture {
    int width = 0;                            // level 0 size in texels
    int height = 0;
    int levelCount = 1;                       // 1 without mipmaps
    RasterLevel levels[rasterMaxLevels];      // level 0 is the image, or a target's surface
    orn::LargeVector<uint32_t> pixels;        // the levels back to back, then slack for bilinear reads
    bool target = false;                      // the surface of a render target, owned by it
    bool mipsStale = false;                   // target drawn into since its mips were built
    uint64_t version = 0;                     // drawing calls into the target so far
    // A light target keeps its picture here, four floats a pixel (R, G, B, A premultiplied, 255
    // a full channel, no upper bound), and its level 0 texels are the tone-mapped view of it.
    orn::LargeVector<float> light;            // empty for every other texture
    int lightStep = 0;                        // half stops over the automatic exposure
    bool lightStale = false;                  // light or step changed since the texels were toned
    ToneExposure tone;                        // the exposure the texels were last toned with
    bool toneFixed = false;                   // tone is given (another target's), not computed
    // A band target holds rows [firstRow, firstRow + height) of a picture pictureHeight rows
    // tall: scenes draw in the picture's coordinates and clip to the whole picture, so every
    // pixel gets what it gets when the picture is drawn whole.
    int firstRow = 0;                         // picture row of the surface's first row
    int pictureHeight = 0;                    // rows of the whole picture (height when not a band)

    uint32_t* level(int k) { return pixels.data() + levels[k].offset; }
};

// What the current scene draws with. Reset by every beginScene.
struct RasterScene {
    RasterTexture* surface = nullptr;  // target being drawn, null outside a scene
    float* light = nullptr;            // the surface's light when it is a light target
    int clipX0 = 0;                    // clip rectangle, half-open pixel bounds
    int clipY0 = 0;
    int clipX1 = 0;
    int clipY1 = 0;
    int firstRow = 0;                  // the surface's firstRow: picture row of its first row
    int writeY0 = 0;                   // rows drawing may change: the clip's rows within the
    int writeY1 = 0;                   // surface, or a band of them; decisions use the clip
    bool transformed = false;          // false: vertices are used as given
    bool rotated = false;              // the transform has a rotation
    float originX = 0, originY = 0;    // point scaled and rotated about
    float moveX = 0, moveY = 0;        // where the origin lands: origin + (dx, dy)
    float scaleX = 1, scaleY = 1;
    float cosR = 1, sinR = 0;
};

// One drawing call of a screen scene, kept so that a frame repeating the previous frame's calls
// over unchanged textures is neither drawn nor shown again. Compared byte for byte, so every
// record is made zero-filled before its fields are set.
struct ScreenCall {
    enum Kind : uint32_t { Clear, Clip, Transform, Line, DrawQuad } kind;
    uint32_t colour;    // clear and line colour (ARGB)
    int clip[4];        // setClipping x, y, width, height
    float values[7];    // setTransform arguments, or the line's two ends
    Quad quad;          // drawQuad's record
};

// What decides whether a screen scene needs drawing: its calls, those of the scene now on the
// screen, and a count of changes to anything a screen scene can sample.
struct ScreenRecord {
    std::vector<ScreenCall> calls;  // calls of the open screen scene, in order
    std::vector<ScreenCall> shown;  // calls of the scene the screen surface now holds
    uint64_t contentEpoch = 0;      // bumped whenever a texture or target is made or freed
    uint64_t shownEpoch = 0;        // contentEpoch when the screen surface was last drawn
    uint64_t shownSources = 0;      // versions of the textures the shown scene sampled, hashed
    bool recording = false;         // the open scene is the screen's: calls are kept, not drawn
    bool shownValid = false;        // the screen surface holds the result of `shown`
    bool changed = true;            // screen pixels changed since the backend last showed them
    bool verify = false;            // tests: draw skipped scenes anyway and count any difference
    std::vector<uint32_t> check;    // the screen before a verified skip
    long composed = 0;              // screen scenes drawn
    long skipped = 0;               // screen scenes left undrawn
    long wrongSkips = 0;            // verified skips whose scene would have changed the screen
};

// Quads waiting to be painted in bands (see rasterBatchQuads), and the lists binning fills.
struct QuadBatch {
    std::unique_ptr<Quad[]> quads;            // drawn since the last flush, in painting order;
    size_t count = 0;                         // the first count of capacity are waiting (room
    size_t capacity = 0;                      // handed out is not cleared: the caller fills it)
    std::vector<std::vector<uint32_t>> bins;  // per binning chunk and band: its quads, in order
    std::vector<int32_t> reach;               // per quad: the first and last+1 row it can change
    std::vector<int32_t> bandColumns;         // per band: first and last+1 column its quads can change
                                              // (then per chunk and band while binning)
    std::vector<int32_t> rowLoad;             // per chunk and row: quads reaching it (as differences)
    std::vector<int32_t> bandOfRow;           // per row of the write range: its band
    std::vector<int> bandStart;               // each band's first row in the write range, then its end
    size_t chunks = 0;                        // binning chunks of the quads waiting
    int bands = 0;                            // their bands, 0 when they are painted on one thread
    bool on = false;                          // drawQuad queues instead of painting at once
};

struct DrawState {
    std::vector<std::unique_ptr<RasterTexture>> textures;  // by handle - 1, null once freed
    std::vector<HTEXTURE> targets;                          // by target handle - 1: its texture, 0 once freed
    RasterTexture screen;                                   // target 0, the surface the backends show
    RasterTexture white;                                    // what texture 0 samples: one white texel
    RasterScene scene;                                      // the open scene
    std::vector<float> scratch;                             // reused by odd-sized mip reduction
    ScreenRecord record;                                    // the screen's calls, for skipping repeats
    QuadBatch batch;                                        // quads waiting for a band flush
    QuadBatch spares[2];                                    // the other slices of a run of made quads
    std::vector<RasterTexture*> borrowed;                   // a painter's: another state's textures
                                                            // by handle - 1 (its targets null); unused when empty
    const std::atomic<bool>* stop = nullptr;                // set: painting leaves the quads still to come
};

// Prepares a new state: texture 0 samples as one white texel; no screen yet.
void rasterInit(DrawState& draw);
// Makes (or remakes) the screen surface, cleared to opaque black; false on a bad size.
bool rasterSetScreen(DrawState& draw, int width, int height);

// Textures from memory. Straight (not premultiplied) RGBA bytes, rows top to bottom; the
// result is premultiplied, with a full mip chain when asked. 0 on a bad size.
HTEXTURE rasterTextureFromRgba(DrawState& draw, int width, int height, const uint8_t* rgba, bool mipmaps);
// Decodes a PNG file image held in memory; 0 when it is not a readable PNG.
HTEXTURE rasterTextureFromPng(DrawState& draw, const void* data, size_t size, bool mipmaps);
// The texture of a handle (texture 0 and unknown handles give null).
inline RasterTexture* rasterTexture(DrawState& draw, HTEXTURE texture) {
    if (!draw.borrowed.empty()) return texture == 0 || texture > draw.borrowed.size() ? nullptr : draw.borrowed[texture - 1];
    if (texture == 0 || texture > draw.textures.size()) return nullptr;
    return draw.textures[texture - 1].get();
}
// Prepares a painter: a state of its own that paints into a surface it is given, on any thread,
// sampling from's textures by the same handles (its targets excluded: they change as from
// draws). from must not free or change those textures while the painter paints.
void rasterInitPainter(DrawState& painter, DrawState& from);
void rasterFreeTexture(DrawState& draw, HTEXTURE texture);

HTARGET rasterCreateTarget(DrawState& draw, int width, int height);
// The surface of a light target of that size, cleared, made without touching any DrawState, so
// on any thread (the first touch of a large one's memory takes a while); null on a bad size.
std::unique_ptr<RasterTexture> rasterMakeLightSurface(int width, int height);
// Makes a target's surface (one made as above, or one handed out) a target of draw; 0 for none.
HTARGET rasterAdoptTarget(DrawState& draw, std::unique_ptr<RasterTexture> surface);
void rasterFreeTarget(DrawState& draw, HTARGET target);
HTEXTURE rasterTargetTexture(DrawState& draw, HTARGET target);
// The surface of a target, 0 for the screen; null when there is none.
RasterTexture* rasterSurface(DrawState& draw, HTARGET target);

// Makes a target a light target (true) or an 8-bit one again, cleared to transparent black.
// Quads, lines and clears then add into its light without rounding, and whatever samples or
// writes its texture sees the tone map of that light.
bool rasterSetLight(DrawState& draw, HTARGET target, bool light);
// Sets a light target's exposure in half stops over the automatic one (-8..8); the next sample
// of it shows the change without anything being drawn again.
void rasterSetLightStep(DrawState& draw, HTARGET target, int step);
// Tone-maps a light target's light into its 8-bit texels when it changed since the last time,
// with its fixed tone when it has one, else with the exposure computed from its light.
void rasterToneLight(RasterTexture& texture);
// Fixes the tone `to` is seen with to the one `from` is shown with now (its light step
// included), so a picture painted at another size is lit as the one on display; a null `from`
// gives `to` its automatic exposure back. Nothing happens unless `to` is a light target.
void rasterCopyTone(RasterTexture* from, RasterTexture& to);
// The same with a tone taken earlier (null: automatic exposure again).
void rasterFixTone(RasterTexture& to, const ToneExposure* tone);

ToneExposure rasterToneExposure(const float* light, size_t pixels, int step);
// One pixel of light through the tone curve: opaque premultiplied RGBA8 word.
uint32_t rasterTonePixel(const float* rgba, const ToneExposure& tone);

// Rebuilds a target's mip chain from its surface when it was drawn into since the last build.
void rasterPrepareMips(DrawState& draw, RasterTexture& texture);

bool rasterBeginScene(DrawState& draw, HTARGET target);
// A scene drawing into a surface that is no target of draw (a painter's); false without one.
bool rasterBeginSurface(DrawState& draw, RasterTexture* surface);
void rasterEndScene(DrawState& draw);
void rasterClear(DrawState& draw, uint32_t argb);
void rasterSetClipping(DrawState& draw, int x, int y, int width, int height);
void rasterSetTransform(DrawState& draw, float x, float y, float dx, float dy, float rotation, float hscale,
                        float vscale);
void rasterDrawLine(DrawState& draw, float x1, float y1, float x2, float y2, uint32_t argb);
void rasterDrawQuad(DrawState& draw, const Quad& quad);
// Paints one quad now with the kernels in use, changing only the scene's rows writeY0..writeY1;
// reads textures and scene, writes the surface alone. What rasterDrawQuad and the bands call.
void rasterPaintQuad(DrawState& draw, const RasterScene& scene, const Quad& quad);

// Where a quad can change the scene's surface: the rows [rowFrom, rowTo) of the write range and
// the columns [colFrom, colTo) of the clip. Its corners are moved by the scene transform as the
// kernels move them and widened by the reach of anti-aliasing (the margin also covers any
// rounding apart from the kernels'). Rows are empty when the quad lies outside them or has a
// coordinate that is not finite. Slices of a long run paint at once where their columns and rows
// keep apart, so the columns hold every pixel a kernel writes, even one it writes back unchanged
// (the small kernels blend four pixels at a time, past a row's end at zero weight): a quad of one
// tint that the small kernels take whole, or that is a rectangle, reaches a few pixels past its
// corners at most; any other (an anti-aliased span can reach far past a sharp corner, and tints
// that vary take other kernels) counts as reaching every column.
struct QuadReach {
    int32_t rowFrom, rowTo, colFrom, colTo;
};
QuadReach rasterQuadReach(const RasterScene& scene, const Quad& quad);

// Batching on: quads drawn from now on wait, in order, and are painted in bands of rows on the
// worker threads when the batch fills, at any change of scene, clip, transform or target, at a
// line, and at rasterFlushQuads. The picture is the same as with batching off, byte for byte,
// whatever the number of threads. Turning it off flushes.
void rasterBatchQuads(DrawState& draw, bool on);
// Paints the quads waiting, if any.
void rasterFlushQuads(DrawState& draw);
// Room for count more quads at the end of the batch, for the caller to fill, every one (a zero
// quad paints nothing), before the next drawing call.
Quad* rasterQueueQuads(DrawState& draw, size_t count);
// hgePaintMadeQuads on the rasterizer.
size_t rasterPaintMadeQuads(DrawState& draw, size_t count, QuadMaker maker);
// hgePaintRunInBands on the rasterizer.
bool rasterPaintRunInBands(DrawState& draw, const QuadRun& run, const int* bandStart, size_t bands);
// Flushes before anything that changes what waiting quads would paint or sample.
inline void rasterFlushPending(DrawState& draw) {
    if (draw.batch.count != 0) rasterFlushQuads(draw);
}

// Offset of a picture row's first pixel in the scene's surface (row within writeY0..writeY1).
inline size_t rasterRowAt(const RasterScene& scene, int row, size_t stride) {
    return static_cast<size_t>(row - scene.firstRow) * stride;
}

// Makes a target a band of a taller picture: it holds rows [firstRow, firstRow + its height)
// of a picture pictureHeight rows tall (pictureHeight 0: the target is the whole picture again).
// False, and no change, when the rows do not lie within the picture.
bool rasterSetTargetRows(DrawState& draw, HTARGET target, int firstRow, int pictureHeight);

// Moves a vertex by the scene transform: scaled and rotated about the origin, then shifted.
inline void rasterTransformPoint(const RasterScene& scene, float& x, float& y) {
    float ax = (x - scene.originX) * scene.scaleX;
    float ay = (y - scene.originY) * scene.scaleY;
    if (scene.rotated) {
        float rx = ax * scene.cosR - ay * scene.sinR;
        float ry = ax * scene.sinR + ay * scene.cosR;
        ax = rx;
        ay = ry;
    }
    x = ax + scene.moveX;
    y = ay + scene.moveY;
}

// The sets of vector operations quads can be drawn with: portable C++ on every processor, SSE2
// and AVX2 on x86-64. All give the same pixels (tests compare them); the best the processor
// has is used unless a test or benchmark picks another.
enum class RasterKernels { portable, sse2, avx2 };
// Draws with a set from now on; false, and no change, when this processor cannot run it.
bool rasterUseKernels(RasterKernels kernels);
RasterKernels rasterBestKernels();
const char* rasterKernelsName(RasterKernels kernels);

// Writes a surface as an opaque RGB PNG, composed on black (premultiplied: alpha dropped).
// False, and no file left behind, when the write fails or (with stopOnSignal, for the tools)
// when SIGTERM or SIGINT stops it between two rows; errorNumber (when given) then gets the errno
// of the failed step, EIO when there is none.
bool rasterWritePng(const RasterTexture& surface, const char* path, bool stopOnSignal = false,
                    int* errorNumber = nullptr);

// Premultiplied RGBA word of an ARGB colour.
uint32_t rasterPremultiply(uint32_t argb);
