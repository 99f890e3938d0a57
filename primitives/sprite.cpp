// hgeSprite: one tinted, textured quad cut from a texture. The quad is built once; drawing
// only rewrites its four positions and hands the sprite's own record to the engine.
#include "primitives/sprite.h"

#include <cmath>

#include "platform/trig.h"

namespace orn {

// Shared by every sprite: each constructor overwrites it with the result of its own hgeCreate
// call, and each destructor releases through it.
HGE* hgeSprite::spriteEngine = nullptr;

namespace {

// Texture coordinates of a rectangle, clockwise from the top-left as the quad expects.
void setTextureRect(Quad& quad, float left, float top, float right, float bottom) {
    quad.v[0].tx = left;
    quad.v[0].ty = top;
    quad.v[1].tx = right;
    quad.v[1].ty = top;
    quad.v[2].tx = right;
    quad.v[2].ty = bottom;
    quad.v[3].tx = left;
    quad.v[3].ty = bottom;
}

// The size texture coordinates are fractions of; a sprite without texture works in pixels.
void sheetSize(HTEXTURE texture, float& width, float& height) {
    // Without a texture, or before any engine exists, the divisor stays 1, so texture coordinates
    // are the source rectangle in pixels.
    if (texture != 0 && hgeSprite::spriteEngine != nullptr) {
        width = static_cast<float>(hgeSprite::spriteEngine->textureWidth(texture, false));
        height = static_cast<float>(hgeSprite::spriteEngine->textureHeight(texture, false));
    } else {
        width = 1.0f;
        height = 1.0f;
    }
}

}  // namespace

// Example: x 32 and width 16 on a 256-pixel-wide sheet give left 0.125 and right 0.1875.
hgeSprite::hgeSprite(HTEXTURE texture, float x, float y, float width, float height)
    : quad{}, sourceX(x), sourceY(y), sourceWidth(width), sourceHeight(height), sheetWidth(1.0f),
      sheetHeight(1.0f), anchorX(0.0f), anchorY(0.0f) {
    // The destructor's release is paired with this call.
    spriteEngine = hgeCreate(HGE_VERSION);
    sheetSize(texture, sheetWidth, sheetHeight);
    quad.texture = texture;

    const float left = x / sheetWidth;
    const float top = y / sheetHeight;
    const float right = (x + width) / sheetWidth;
    const float bottom = (y + height) / sheetHeight;
    setTextureRect(quad, left, top, right, bottom);

    for (QuadVertex& v : quad.v) {
        // Opaque white until tint changes it; z is fixed at 0.5.
        v.z = 0.5f;
        v.colour = 0xFFFFFFFF;
    }
    quad.blend = BLEND_ALPHA;
}

hgeSprite::~hgeSprite() {
    if (spriteEngine != nullptr) spriteEngine->release();
}

void hgeSprite::assignTexture(HTEXTURE texture) {
    quad.texture = texture;
    float newWidth = 1.0f, newHeight = 1.0f;
    sheetSize(texture, newWidth, newHeight);
    // The texture is already stored; with the same sheet size the coordinates need no change.
    if (newWidth == sheetWidth && newHeight == sheetHeight) return;

    // Back to pixels with the old sheet, forward with the new one: the rectangle stays put.
    const float left = quad.v[0].tx * sheetWidth / newWidth;
    const float top = quad.v[0].ty * sheetHeight / newHeight;
    const float right = quad.v[2].tx * sheetWidth / newWidth;
    const float bottom = quad.v[2].ty * sheetHeight / newHeight;
    // The scaling above must read the old sheet size before it is replaced. Example: tx 0.5 on a
    // 256-wide sheet moved to a 512-wide one becomes 0.25, which is pixel 128 both times.
    sheetWidth = newWidth;
    sheetHeight = newHeight;
    setTextureRect(quad, left, top, right, bottom);
}

void hgeSprite::tint(uint32_t colour, int vertex) {
    // -1 tints all four corners; any other index outside 0..3 is ignored.
    if (vertex == -1) {
        for (QuadVertex& v : quad.v) v.colour = colour;
    } else if (vertex >= 0 && vertex < 4) {
        quad.v[vertex].colour = colour;
    }
}

void hgeSprite::setBlend(int32_t value) { quad.blend = value; }

void hgeSprite::setAnchor(float x, float y) {
    anchorX = x;
    anchorY = y;
}

// Places the source rectangle unscaled, with the anchor at (x, y). Example: anchor (8, 8), size 16
// by 16, drawn at (100, 100) covers 92..108. It writes the sprite's own quad, so two draws of one
// sprite must not overlap in time.
void hgeSprite::drawAt(float x, float y) {
    const float x1 = x - anchorX;
    const float y1 = y - anchorY;
    const float x2 = x + sourceWidth - anchorX;
    const float y2 = y + sourceHeight - anchorY;
    quad.v[0].x = x1;
    quad.v[0].y = y1;
    quad.v[1].x = x2;
    quad.v[1].y = y1;
    quad.v[2].x = x2;
    quad.v[2].y = y2;
    quad.v[3].x = x1;
    quad.v[3].y = y2;
    spriteEngine->drawQuad(&quad);
}

void hgeSprite::drawTransformed(float x, float y, float rotation, float hscale, float vscale) {
    transformedQuad(quad, x, y, rotation, hscale, vscale);
    spriteEngine->drawQuad(&quad);
}

void hgeSprite::transformedQuad(Quad& out, float x, float y, float rotation, float hscale, float vscale) const {
    // When out is the sprite's own quad, as from drawTransformed, the copy is skipped and only the
    // positions are rewritten. Otherwise out also takes the texture, coordinates, colours and
    // blend.
    if (&out != &quad) out = quad;
    // A vscale of 0 means the horizontal scale applies to both axes.
    if (vscale == 0.0f) vscale = hscale;
    const float a1 = -anchorX * hscale;
    const float b1 = -anchorY * vscale;
    const float a2 = (sourceWidth - anchorX) * hscale;
    const float b2 = (sourceHeight - anchorY) * vscale;

    // Rotation 0 skips the trigonometry, so unrotated quads get exact sums. The lane kernel
    // chooses between these same two forms.
    if (rotation != 0.0f) {
        double sine, cosine;
        sinCosDouble(static_cast<double>(rotation), sine, cosine);
        const float c = static_cast<float>(cosine);
        const float s = static_cast<float>(sine);
        // Each corner, taken relative to the anchor, is rotated by the angle and then moved to (x,
        // y).
        out.v[0].x = a1 * c - b1 * s + x;
        out.v[0].y = a1 * s + b1 * c + y;
        out.v[1].x = a2 * c - b1 * s + x;
        out.v[1].y = a2 * s + b1 * c + y;
        out.v[2].x = a2 * c - b2 * s + x;
        out.v[2].y = a2 * s + b2 * c + y;
        out.v[3].x = a1 * c - b2 * s + x;
        out.v[3].y = a1 * s + b2 * c + y;
    } else {
        out.v[0].x = a1 + x;
        out.v[0].y = b1 + y;
        out.v[1].x = a2 + x;
        out.v[1].y = b1 + y;
        out.v[2].x = a2 + x;
        out.v[2].y = b2 + y;
        out.v[3].x = a1 + x;
        out.v[3].y = b2 + y;
    }
}

}  // namespace orn
