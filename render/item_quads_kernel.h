// The eight-item quad kernel, included once per instruction set by render/item_quads.cpp. Lane g
// is item g; every operation is the one hgeSprite::transformedQuad and sinCosDouble perform, in
// the same order and precision. Lanes whose angle needs the long reduction (or is not a number)
// are made by transformedQuad itself. No header guard: included twice.

namespace {

#include "platform/trig_lanes.h"

// The quads of items[0..count-1] (count at most eight) into out[0..count-1].
inline void eightQuads(const Item* const* items, int count, const ItemQuadStyle& style, Quad* out) {
    // All eight lanes are filled. Lanes past count repeat the first item so the vector arithmetic
    // sees real values, and their results are never stored.
    const hgeSprite* sprites[lanes];
    VF x, y, angle, scale, anchorX, anchorY, width, height;
    for (int g = 0; g < lanes; ++g) {
        const Item& item = *items[g < count ? g : 0];
        const VOXA_GRAPHICS* graphic = registry->graphicAt(item.sprite);
        const hgeSprite* sprite = graphic ? graphic->sprite : nullptr;
        sprites[g] = sprite;
        x[g] = item.x;
        y[g] = item.y;
        angle[g] = item.angle;
        scale[g] = item.scale;
        // A lane without a sprite computes on zeros; its output becomes a zero quad below.
        anchorX[g] = sprite ? sprite->anchorX : 0.0f;
        anchorY[g] = sprite ? sprite->anchorY : 0.0f;
        width[g] = sprite ? sprite->sourceWidth : 0.0f;
        height[g] = sprite ? sprite->sourceHeight : 0.0f;
    }
    const VF px = x + style.originX;
    const VF py = y + style.originY;
    // The product is taken in double and rounded once to float. The same hscale also feeds the
    // fallback call, which receives vscale 0.
    const VF hscale = toFloat(toDouble(scale) * static_cast<double>(style.partScale));
    const VF a1 = -anchorX * hscale;
    // The vertical scale equals hscale here, as transformedQuad does when vscale is 0.
    const VF b1 = -anchorY * hscale;
    const VF a2 = (width - anchorX) * hscale;
    const VF b2 = (height - anchorY) * hscale;

    const VF size = absolute(angle);
    // A NaN angle fails the comparison, so its lane is marked slow too. Slow lanes feed 0 to the
    // core so it stays in range.
    const VI slow = ~(size <= static_cast<float>(trig::shortReductionLimit));
    VD sv, cv;
    sinCosCoreLanes(select(wide(slow), splat(0.0), toDouble(size)), sv, cv);
    // The sine is computed for the absolute angle, and the angle's sign bit is XORed back in
    // because sine is odd. Cosine is even and needs nothing.
    const VF s = reinterpret_cast<VF>(reinterpret_cast<VI>(toFloat(sv)) ^ signOf(angle));
    const VF c = toFloat(cv);
    // This is the same test as transformedQuad's rotation != 0; a NaN angle counts as rotated.
    const VI rotated = angle != 0.0f;
    const VF x0 = select(rotated, a1 * c - b1 * s + px, a1 + px);
    const VF y0 = select(rotated, a1 * s + b1 * c + py, b1 + py);
    const VF x1 = select(rotated, a2 * c - b1 * s + px, a2 + px);
    const VF y1 = select(rotated, a2 * s + b1 * c + py, b1 + py);
    const VF x2 = select(rotated, a2 * c - b2 * s + px, a2 + px);
    const VF y2 = select(rotated, a2 * s + b2 * c + py, b2 + py);
    const VF x3 = select(rotated, a1 * c - b2 * s + px, a1 + px);
    const VF y3 = select(rotated, a1 * s + b2 * c + py, b2 + py);

    for (int g = 0; g < count; ++g) {
        const hgeSprite* sprite = sprites[g];
        Quad& q = out[g];
        if (!sprite) {
            q = Quad{};
            continue;
        }
        // An angle of 0 is never slow, so only rotated lanes beyond the short reduction take the
        // scalar path.
        if (slow[g] && rotated[g]) {
            sprite->transformedQuad(q, px[g], py[g], angle[g], hscale[g], 0.0f);
        } else {
            // The copy brings the texture, texture coordinates and blend; the positions are
            // replaced next.
            q = sprite->quad;
            q.v[0].x = x0[g];
            q.v[0].y = y0[g];
            q.v[1].x = x1[g];
            q.v[1].y = y1[g];
            q.v[2].x = x2[g];
            q.v[2].y = y2[g];
            q.v[3].x = x3[g];
            q.v[3].y = y3[g];
        }
        // Masking to 255 keeps the index within the 256-entry palette.
        const uint32_t argb = style.colours[items[g]->colour & 255];
        for (QuadVertex& v : q.v) v.colour = argb;
    }
}

}  // namespace

// n is walked in groups of eight, and the last group may be shorter.
void makeQuads(const Item* items, const int32_t* at, size_t n, const ItemQuadStyle& style, Quad* out) {
    const Item* eight[lanes];
    for (size_t k = 0; k < n; k += lanes) {
        const int count = static_cast<int>(n - k < static_cast<size_t>(lanes) ? n - k : lanes);
        for (int g = 0; g < count; ++g) eight[g] = at ? items + at[k + static_cast<size_t>(g)] : items + k + static_cast<size_t>(g);
        eightQuads(eight, count, style, out + k);
    }
}
