// The records the rasterizer draws: texture and target handles, a quad's corners, its blend,
// and quads made a slice at a time for long runs. The engine's interface hands them through.
#pragma once

#include <cstddef>
#include <cstdint>

using HTEXTURE = uint32_t;
using HTARGET = uint32_t;

// One corner of a quad as the sprite fills it: position in target pixels, depth (ignored),
// ARGB tint and texture coordinates as fractions of the texture's sheet size.
struct QuadVertex {
    float x, y, z;
    uint32_t colour;
    float tx, ty;
};

// The record drawQuad takes. Vertices run top-left, top-right, bottom-right, bottom-left.
// blend 2 is source-over, blend 0 adds the tinted source weighted by its alpha.
struct Quad {
    QuadVertex v[4];
    uint32_t texture;
    int32_t blend;
};
static_assert(sizeof(QuadVertex) == 24, "QuadVertex layout is shared with saved drawing code");
static_assert(sizeof(Quad) == 104, "Quad layout is shared between the sprite and the engine");

constexpr int32_t BLEND_ADD = 0;
constexpr int32_t BLEND_ALPHA = 2;

// Makes the quads of a long run, a slice at a time: make(context, first, n, room) fills room
// with quads first..first+n-1 (every one, from several threads if it likes) and returns true,
// or false to stop the run before that slice. It must not call the engine.
struct QuadMaker {
    const void* context;
    bool (*make)(const void* context, size_t first, size_t n, Quad* room);
};
// A long run of made quads to be painted in bands of rows: maker makes them (as above) a piece
// of `piece` quads at a time, and pieceRows, when given, holds for every piece the first and
// last+1 row of the picture its quads can change (where the caller knows it beforehand).
struct QuadRun {
    size_t count;
    size_t piece;
    const int32_t* pieceRows;
    QuadMaker maker;
};
