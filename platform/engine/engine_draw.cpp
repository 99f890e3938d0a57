// The engine's drawing operations (textures, targets, scenes, quads, lines) on the shared
// software rasterizer, and what the backends use of it: the screen surface and its PNG.
// Calls into a screen scene are recorded and drawn at the scene's end, and only when they would
// give other pixels than the screen already holds: a still picture costs no composing.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/engine/engine_internal.h"
#include "platform/engine/headless.h"
#include "platform/engine/target_handoff.h"
#include "platform/raster/raster.h"

namespace {

// The rasterizer of the engine instance, for writing targets without an engine reference.
DrawState* currentDraw = nullptr;

// A zero-filled record of one screen call, so that records compare byte for byte.
ScreenCall& recordCall(DrawState& draw, ScreenCall::Kind kind) {
    // Zeroing after emplace_back clears padding bytes as well, so the memcmp in finishScreenScene
    // compares only the recorded values. ScreenCall must stay a plain type for memset and memcmp
    // to hold.
    ScreenCall& call = draw.record.calls.emplace_back();
    std::memset(&call, 0, sizeof call);
    call.kind = kind;
    return call;
}

// A texture or target was made or freed: whatever a handle samples may be another image now.
void contentChanged(DrawState& draw) { draw.record.contentEpoch += 1; }

// A target was drawn into: screen scenes that sample it show something else now.
void targetDrawn(DrawState& draw) {
    // Only the surface the current scene draws into gets a new version. With no scene surface
    // nothing changes.
    if (draw.scene.surface) draw.scene.surface->version += 1;
}

// The versions of the textures a recorded scene samples, in the order it samples them.
uint64_t sourceVersions(DrawState& draw, const std::vector<ScreenCall>& calls) {
    // Folds each quad's texture version, in call order, into a 64-bit hash by xor and multiply. A
    // handle with no texture counts as version 0. Clears, clips, transforms and lines sample
    // nothing and add nothing.
    uint64_t hash = 1469598103934665603ull;
    for (const ScreenCall& call : calls) {
        if (call.kind != ScreenCall::DrawQuad) continue;
        const RasterTexture* texture = rasterTexture(draw, call.quad.texture);
        hash = (hash ^ (texture ? texture->version : 0)) * 1099511628211ull;
    }
    return hash;
}

// Replays one recorded call with the same arguments the HGE method received, so a replayed scene
// equals a directly drawn one.
void replay(DrawState& draw, const ScreenCall& call) {
    switch (call.kind) {
        case ScreenCall::Clear: rasterClear(draw, call.colour); break;
        case ScreenCall::Clip: rasterSetClipping(draw, call.clip[0], call.clip[1], call.clip[2], call.clip[3]); break;
        case ScreenCall::Transform: {
            const float* v = call.values;
            rasterSetTransform(draw, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
            break;
        }
        case ScreenCall::Line: {
            const float* v = call.values;
            rasterDrawLine(draw, v[0], v[1], v[2], v[3], call.colour);
            break;
        }
        case ScreenCall::DrawQuad: rasterDrawQuad(draw, call.quad); break;
    }
}

// Draws the recorded calls into the screen surface as one scene.
void drawRecorded(DrawState& draw) {
    // Target 0 is the screen surface.
    rasterBeginScene(draw, 0);
    for (const ScreenCall& call : draw.record.calls) replay(draw, call);
    rasterEndScene(draw);
}

// Ends a recorded screen scene. The scene is drawn unless the screen already holds exactly its
// result: the same calls as the scene shown, nothing they sample changed since, and a clear
// among them, so that the result does not depend on what the screen held before.
void finishScreenScene(DrawState& draw) {
    ScreenRecord& record = draw.record;
    // Runs only once per recorded scene. beginScene, endScene, drawSetScreen and drawFinishFrame
    // all call this, and only the first call after recording started does anything.
    if (!record.recording) return;
    record.recording = false;
    bool clears = false;
    // A scene without a clear builds on whatever the screen held before, so it is never skipped.
    // Being stored with shownValid false, it also keeps the next identical scene from being
    // skipped.
    for (const ScreenCall& call : record.calls) clears = clears || call.kind == ScreenCall::Clear;
    const uint64_t sources = sourceVersions(draw, record.calls);
    // Any change breaks the match. Epoch covers textures or targets made or freed, sources covers
    // redrawn targets, and size plus memcmp cover the calls themselves. Example: the same clear
    // and quads, but one sampled target drawn into since, gives a different sources hash and a
    // redraw.
    const bool same = clears && record.shownValid && record.shownEpoch == record.contentEpoch &&
                      record.shownSources == sources &&
                      record.calls.size() == record.shown.size() &&
                      std::memcmp(record.calls.data(), record.shown.data(), record.calls.size() * sizeof(ScreenCall)) == 0;
    // With verification on, a skippable scene is drawn anyway and compared to the pixels held
    // before. A mismatch counts in wrongSkips, which hgeScreenStats exposes.
    if (same && record.verify) {
        const uint32_t* pixels = draw.screen.level(0);
        const size_t count = static_cast<size_t>(draw.screen.width) * draw.screen.height;
        record.check.assign(pixels, pixels + count);
        drawRecorded(draw);
        if (!std::equal(record.check.begin(), record.check.end(), draw.screen.level(0))) record.wrongSkips += 1;
    }
    if (same) {
        record.skipped += 1;
    } else {
        drawRecorded(draw);
        // The swap keeps the drawn calls as the shown record and reuses the old buffer for the
        // next recording, which is cleared below.
        record.shown.swap(record.calls);
        record.shownEpoch = record.contentEpoch;
        record.shownSources = sources;
        record.shownValid = clears;
        // Read once through drawTakeScreenChanged, which reports that there is a new picture.
        record.changed = true;
        record.composed += 1;
    }
    record.calls.clear();
}

}  // namespace

// The newest DrawState becomes the one used by the hge* functions that take no engine.
DrawState* drawCreate() {
    auto* draw = new DrawState;
    rasterInit(*draw);
    currentDraw = draw;
    return draw;
}

void drawDestroy(DrawState* draw) {
    if (currentDraw == draw) currentDraw = nullptr;
    delete draw;
}

// Any open screen recording is finished first, on the old surface. The next screen scene is then
// always drawn, since the new surface holds no shown picture.
bool drawSetScreen(DrawState* draw, int width, int height) {
    if (!draw) return false;
    finishScreenScene(*draw);
    draw->record.shownValid = false;
    draw->record.changed = true;
    return rasterSetScreen(*draw, width, height);
}

void drawFinishFrame(DrawState* draw) {
    if (draw) finishScreenScene(*draw);
}

// Reads and clears the flag, so each change is reported once.
bool drawTakeScreenChanged(DrawState* draw) {
    if (!draw) return false;
    const bool changed = draw->record.changed;
    draw->record.changed = false;
    return changed;
}

// With no surface, both sizes read 0 and the result is null. Otherwise it points into the
// surface's own pixel storage, four bytes per pixel.
const uint8_t* drawScreenPixels(DrawState* draw, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!draw || draw->screen.pixels.empty()) return nullptr;
    if (width) *width = draw->screen.width;
    if (height) *height = draw->screen.height;
    return reinterpret_cast<const uint8_t*>(draw->screen.pixels.data());
}

bool drawWriteScreenPng(DrawState* draw, const char* path) {
    if (!draw) return false;
    return rasterWritePng(draw->screen, path);
}

// Forces the next screen scene to be drawn even if it matches the one shown.
void hgeRecomposeScreen() {
    if (currentDraw) currentDraw->record.shownValid = false;
}

void hgeVerifyScreenSkips(bool on) {
    if (currentDraw) currentDraw->record.verify = on;
}

HgeScreenStats hgeScreenStats() {
    HgeScreenStats stats;
    if (!currentDraw) return stats;
    stats.composed = currentDraw->record.composed;
    stats.skipped = currentDraw->record.skipped;
    stats.wrongSkips = currentDraw->record.wrongSkips;
    return stats;
}

// errorNumber starts as EINVAL so that early failures report it. Batched quads are flushed and the
// light toned first, so the PNG holds the whole current picture.
bool hgeWriteTargetPng(HTARGET target, const char* path, bool stopOnSignal, int* errorNumber) {
    if (errorNumber) *errorNumber = EINVAL;
    if (!currentDraw) return false;
    rasterFlushPending(*currentDraw);
    RasterTexture* surface = rasterSurface(*currentDraw, target);
    if (!surface) return false;
    rasterToneLight(*surface);
    return rasterWritePng(*surface, path, stopOnSignal, errorNumber);
}

bool hgeSetTargetLight(HGE* engine, HTARGET target, bool light) {
    if (!engine || !engine->impl || !engine->impl->draw) return false;
    rasterFlushPending(*engine->impl->draw);
    return rasterSetLight(*engine->impl->draw, target, light);
}

bool hgeSetTargetRows(HGE* engine, HTARGET target, int firstRow, int pictureHeight) {
    if (!engine || !engine->impl || !engine->impl->draw) return false;
    return rasterSetTargetRows(*engine->impl->draw, target, firstRow, pictureHeight);
}

void hgeBatchQuads(HGE* engine, bool on) {
    if (!engine || !engine->impl || !engine->impl->draw) return;
    rasterBatchQuads(*engine->impl->draw, on);
}

// Refused (null) when batching is off, while a screen scene is recording, or with no target scene.
// Screen records hold only single calls, never batches.
Quad* hgeQueueQuads(HGE* engine, size_t count) {
    if (!engine || !engine->impl || !engine->impl->draw) return nullptr;
    DrawState& draw = *engine->impl->draw;
    if (!draw.batch.on || draw.record.recording || !draw.scene.surface) return nullptr;
    targetDrawn(draw);
    return rasterQueueQuads(draw, count);
}

// Same refusal as queuing, except that batching need not be on. The target's version is bumped
// before painting.
size_t hgePaintMadeQuads(HGE* engine, size_t count, QuadMaker maker) {
    if (!engine || !engine->impl || !engine->impl->draw || !maker.make) return 0;
    DrawState& draw = *engine->impl->draw;
    if (draw.record.recording || !draw.scene.surface) return 0;
    targetDrawn(draw);
    return rasterPaintMadeQuads(draw, count, maker);
}

bool hgePaintRunInBands(HGE* engine, const QuadRun& run, const int* bandStart, size_t bands) {
    if (!engine || !engine->impl || !engine->impl->draw) return false;
    DrawState& draw = *engine->impl->draw;
    if (draw.record.recording || !draw.scene.surface) return false;
    targetDrawn(draw);
    return rasterPaintRunInBands(draw, run, bandStart, bands);
}

void hgeFlushQuads(HGE* engine) {
    if (!engine || !engine->impl || !engine->impl->draw) return;
    rasterFlushQuads(*engine->impl->draw);
}

void hgeSetTargetLightStep(HGE* engine, HTARGET target, int step) {
    if (!engine || !engine->impl || !engine->impl->draw) return;
    rasterFlushPending(*engine->impl->draw);
    rasterSetLightStep(*engine->impl->draw, target, step);
}

void hgeCopyTargetTone(HGE* engine, HTARGET from, HTARGET to) {
    // A target handle of 0 does nothing. A source of 0 passes null to rasterCopyTone.
    if (!engine || !engine->impl || !engine->impl->draw || to == 0) return;
    DrawState& draw = *engine->impl->draw;
    // Quads still waiting in a batch are part of the picture whose tone is taken.
    rasterFlushPending(draw);
    RasterTexture* target = rasterSurface(draw, to);
    if (!target) return;
    rasterCopyTone(from == 0 ? nullptr : rasterSurface(draw, from), *target);
}

// Moves a target's surface out of the engine. Handles are 1-based indexes, and both the texture
// slot and the target slot are emptied. If the current scene draws into it, the scene loses its
// surface so later drawing cannot reach it. The epoch bump keeps screen skips from relying on the
// old image.
std::unique_ptr<RasterTexture> hgeTakeTarget(HGE* engine, HTARGET target) {
    if (!engine || !engine->impl || !engine->impl->draw || target == 0) return nullptr;
    DrawState& draw = *engine->impl->draw;
    const HTEXTURE texture = rasterTargetTexture(draw, target);
    if (texture == 0) return nullptr;
    contentChanged(draw);
    if (draw.scene.surface == rasterTexture(draw, texture)) {
        draw.scene.surface = nullptr;
        draw.scene.light = nullptr;
    }
    std::unique_ptr<RasterTexture> surface = std::move(draw.textures[texture - 1]);
    draw.targets[target - 1] = 0;
    return surface;
}

// False for target 0, a missing surface or one without light data. Otherwise the light is toned
// and its exposure copied into tone.
bool hgeTargetTone(HGE* engine, HTARGET target, ToneExposure& tone) {
    if (!engine || !engine->impl || !engine->impl->draw || target == 0) return false;
    DrawState& draw = *engine->impl->draw;
    rasterFlushPending(draw);
    RasterTexture* surface = rasterSurface(draw, target);
    if (!surface || surface->light.empty()) return false;
    rasterToneLight(*surface);
    tone = surface->tone;
    return true;
}

// The painter gets its own rasterizer state, initialised from the engine's, so it paints its
// surface apart from the engine's scenes.
std::unique_ptr<HgePainter> hgeMakePainter(HGE* engine, std::unique_ptr<RasterTexture> surface, int lightStep) {
    if (!engine || !engine->impl || !engine->impl->draw || !surface) return nullptr;
    auto painter = std::make_unique<HgePainter>();
    rasterInitPainter(painter->draw, *engine->impl->draw);
    hgePainterUseSurface(*painter, std::move(surface), lightStep);
    return painter;
}

// lightStep is clamped to -8..8, so 12 becomes 8. A surface with light data is marked stale.
// Returns the surface the painter held before, null on its first use.
std::unique_ptr<RasterTexture> hgePainterUseSurface(HgePainter& painter, std::unique_ptr<RasterTexture> surface,
                                                    int lightStep) {
    if (surface) {
        surface->lightStep = std::clamp(lightStep, -8, 8);
        surface->lightStale = !surface->light.empty();
    }
    std::swap(painter.surface, surface);
    return surface;
}

// Each paint is a scene of its own on the painter's surface, with only a zoom in the transform.
// Returns 0 when no surface can be begun.
size_t hgePainterPaint(HgePainter& painter, float zoom, size_t count, QuadMaker maker) {
    DrawState& draw = painter.draw;
    if (!rasterBeginSurface(draw, painter.surface.get())) return 0;
    rasterSetTransform(draw, 0, 0, 0, 0, 0, zoom, zoom);
    const size_t painted = rasterPaintMadeQuads(draw, count, maker);
    rasterEndScene(draw);
    return painted;
}

bool hgePainterPaintRunInBands(HgePainter& painter, float zoom, const QuadRun& run, const int* bandStart,
                               size_t bands) {
    DrawState& draw = painter.draw;
    if (!rasterBeginSurface(draw, painter.surface.get())) return false;
    rasterSetTransform(draw, 0, 0, 0, 0, 0, zoom, zoom);
    const bool whole = rasterPaintRunInBands(draw, run, bandStart, bands);
    rasterEndScene(draw);
    return whole;
}

// Bumps the content epoch, since the new handle may sample something other than what a recorded
// screen scene saw.
HTARGET hgeAdoptTarget(HGE* engine, std::unique_ptr<RasterTexture> surface) {
    if (!engine || !engine->impl || !engine->impl->draw || !surface) return 0;
    contentChanged(*engine->impl->draw);
    return rasterAdoptTarget(*engine->impl->draw, std::move(surface));
}

// With a size, file points at a PNG image of that many bytes in memory; otherwise it names a
// resource, read from the attached packs or the disk.
HTEXTURE HGE::loadTexture(const char* file, uint32_t size, bool mipmaps) {
    // Returns 0 for a null file, an unreadable resource or a failed decode. The read resource is
    // freed after decoding either way.
    if (!impl || !impl->draw || !file) return 0;
    contentChanged(*impl->draw);
    if (size > 0) return rasterTextureFromPng(*impl->draw, file, size, mipmaps);
    uint32_t length = 0;
    void* data = loadResource(file, &length);
    if (!data) return 0;
    HTEXTURE texture = rasterTextureFromPng(*impl->draw, data, length, mipmaps);
    freeResource(data);
    return texture;
}

void HGE::freeTexture(HTEXTURE texture) {
    if (!impl || !impl->draw) return;
    contentChanged(*impl->draw);
    rasterFreeTexture(*impl->draw, texture);
}

// Textures are kept at their image's own size, so both flags give the same answer.
int HGE::textureWidth(HTEXTURE texture, bool) {
    RasterTexture* t = impl && impl->draw ? rasterTexture(*impl->draw, texture) : nullptr;
    return t ? t->width : 0;
}

int HGE::textureHeight(HTEXTURE texture, bool) {
    RasterTexture* t = impl && impl->draw ? rasterTexture(*impl->draw, texture) : nullptr;
    return t ? t->height : 0;
}

// Targets never have a depth buffer: depth is ignored by all drawing.
HTARGET HGE::createTarget(int width, int height, bool) {
    if (!impl || !impl->draw) return 0;
    contentChanged(*impl->draw);
    return rasterCreateTarget(*impl->draw, width, height);
}

void HGE::freeTarget(HTARGET target) {
    if (!impl || !impl->draw) return;
    contentChanged(*impl->draw);
    rasterFreeTarget(*impl->draw, target);
}

HTEXTURE HGE::targetTexture(HTARGET target) {
    return impl && impl->draw ? rasterTargetTexture(*impl->draw, target) : 0;
}

bool HGE::beginScene(HTARGET target) {
    if (!impl || !impl->draw) return false;
    DrawState& draw = *impl->draw;
    // Any unfinished screen recording is drawn before a new scene begins. Only a scene on target 0
    // records; target scenes draw immediately.
    finishScreenScene(draw);
    if (!rasterBeginScene(draw, target)) return false;
    draw.record.recording = target == 0;
    return true;
}

void HGE::endScene() {
    if (!impl || !impl->draw) return;
    // For a screen scene, the recorded calls are drawn or skipped here, after the rasterizer's
    // scene ends.
    rasterEndScene(*impl->draw);
    finishScreenScene(*impl->draw);
}

void HGE::clear(uint32_t colour) {
    if (!impl || !impl->draw) return;
    DrawState& draw = *impl->draw;
    // While recording, the call is only appended. Otherwise it draws at once and bumps the
    // target's version.
    if (draw.record.recording) {
        recordCall(draw, ScreenCall::Clear).colour = colour;
        return;
    }
    targetDrawn(draw);
    rasterClear(draw, colour);
}

void HGE::setClipping(int x, int y, int width, int height) {
    if (!impl || !impl->draw) return;
    DrawState& draw = *impl->draw;
    // Clipping and transforms draw no pixels, so outside a recording they bump no target version.
    if (draw.record.recording) {
        ScreenCall& call = recordCall(draw, ScreenCall::Clip);
        call.clip[0] = x;
        call.clip[1] = y;
        call.clip[2] = width;
        call.clip[3] = height;
        return;
    }
    rasterSetClipping(draw, x, y, width, height);
}

void HGE::setTransform(float x, float y, float dx, float dy, float rotation, float hscale, float vscale) {
    if (!impl || !impl->draw) return;
    DrawState& draw = *impl->draw;
    if (draw.record.recording) {
        float* v = recordCall(draw, ScreenCall::Transform).values;
        v[0] = x;
        v[1] = y;
        v[2] = dx;
        v[3] = dy;
        v[4] = rotation;
        v[5] = hscale;
        v[6] = vscale;
        return;
    }
    rasterSetTransform(draw, x, y, dx, dy, rotation, hscale, vscale);
}

// Depth is ignored: there is no depth buffer.
void HGE::drawLine(float x1, float y1, float x2, float y2, uint32_t colour, float) {
    if (!impl || !impl->draw) return;
    DrawState& draw = *impl->draw;
    if (draw.record.recording) {
        ScreenCall& call = recordCall(draw, ScreenCall::Line);
        call.colour = colour;
        call.values[0] = x1;
        call.values[1] = y1;
        call.values[2] = x2;
        call.values[3] = y2;
        return;
    }
    targetDrawn(draw);
    rasterDrawLine(draw, x1, y1, x2, y2, colour);
}

void HGE::drawQuad(const Quad* quad) {
    if (!impl || !impl->draw || !quad) return;
    DrawState& draw = *impl->draw;
    if (draw.record.recording) {
        // The quad is copied, so the caller may reuse its own Quad right away.
        recordCall(draw, ScreenCall::DrawQuad).quad = *quad;
        return;
    }
    targetDrawn(draw);
    rasterDrawQuad(draw, *quad);
}
