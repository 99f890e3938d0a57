// The texts over the picture, drawn at the end of the screen scene while the gallery is closed:
// the help while the left button is held, the info text while a generation grows and for a
// while after TAB, I or R, and the status message until its time runs out.
#include "render/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "model/items.h"
#include "model/iteration.h"
#include "model/screen.h"
#include "render/render.h"

namespace orn {

const char* const helpText =
    "Ornalis 2 version " ORN_VERSION ", made by the Ornalis developers\n"
    "\n"
    "\n"
    "_____ Control _____\n"
    "N - New screen\n"
    "B - New colors\n"
    "MouseWheel - Zoom screen\n"
    "MouseRightButton+Move - Position\n"
    "MouseWheel+CTRL - Zoom parts\n"
    "TAB - Next iteration\n"
    "A - Auto mode on\n"
    "I - Info\n"
    "R - Iteration auto on/off\n"
    "SPACE - Show next iteration\n"
    "S - Save screen\n"
    "Arrow UP, DOWN - View saved\n"
    "D - Delete screen\n"
    "PageUP, PageDOWN - Views saved in the gallery\n"
    "X - Exits application\n"
    "E - Export picture\n"
    "Arrow LEFT, RIGHT - Previous, next screen\n"
    "+, -, 0 - Light brighter, darker, auto\n"
    "V - Variations: V again colors, click one to take it, Esc back\n"
    "Ctrl+C, Ctrl+V - Copy, paste the screen's recipe\n"
    "\n"
    "\n"
    "Thanks to everyone who shares the free libraries this program stands on.\n"
    "\n"
    "Graphics: our own engine on SDL2, libpng for the pictures, and PhysicsFS for the packs\n"
    "Sound: SDL2_mixer; fonts made with FreeType from the DejaVu fonts\n"
    "Sprites, music and sounds: made by the program's own generator tools\n"
    "Program: the Ornalis developers\n"
    "\n"
    "Ornalis 2 is free to use and to share.";

namespace {

constexpr uint32_t shadowColour = 0xFF000000;
constexpr uint32_t textWhite = 0xFFFFFFFF;
// The panel behind each text: dark and translucent, so a text reads over any picture and the
// picture still shows through; it reaches this far (logical pixels) past the letters.
constexpr uint32_t backingColour = 0xC0000000;
constexpr double backingMargin = 6;

// The extent of a text as the font lays it out from logical row y: its widest line and its
// lines, in window pixels.
struct TextBlock {
    float width;
    float height;
};

TextBlock blockOf(hgeFont* font, const char* text) {
    font->setScale(1.0f);
    TextBlock block{0.0f, 0.0f};
    int lines = 1;
    for (const char* line = text; line != nullptr;) {
        const float w = font->textWidth(line);
        if (w > block.width) block.width = w;
        line = std::strchr(line, '\n');
        if (line) {
            ++line;
            ++lines;
        }
    }
    block.height = static_cast<float>(lines) * std::trunc(font->height * 1.0f);
    return block;
}

// A translucent dark rectangle in window pixels, centred on the vertical centre line.
void drawBacking(float halfWidth, float top, float bottom) {
    if (halfWidth <= 0.0f || bottom <= top) return;
    const float centre = static_cast<float>(screenWidth * 0.5 * displayScale);
    const float margin = static_cast<float>(backingMargin * displayScale);
    const float xs[4] = {centre - halfWidth - margin, centre + halfWidth + margin, centre + halfWidth + margin,
                         centre - halfWidth - margin};
    const float ys[4] = {top - margin, top - margin, bottom + margin, bottom + margin};
    Quad quad = {};
    for (int i = 0; i < 4; ++i) quad.v[i] = {xs[i], ys[i], 0.5f, backingColour, 0.0f, 0.0f};
    quad.texture = 0;
    quad.blend = BLEND_ALPHA;
    engine->drawQuad(&quad);
}

// The backing of one text drawn at logical row y.
void backText(hgeFont* font, const char* text, double y) {
    if (!font) return;
    const TextBlock block = blockOf(font, text);
    const float top = static_cast<float>(y * displayScale);
    drawBacking(block.width * 0.5f, top, top + block.height);
}

// One text at logical row y, centred on the vertical centre line: two black copies offset by
// one pixel down-right and up-left, then the text in its colour. The text is drawn as it is,
// never used as a format.
void drawShadowed(hgeFont* font, const char* text, double y, uint32_t colour) {
    if (!font) return;
    const double centre = screenWidth * 0.5;
    font->setScale(1.0f);
    font->setColor(shadowColour);
    font->renderText(static_cast<float>((centre + 1) * displayScale), static_cast<float>((y + 1) * displayScale),
                     alignCenter, text);
    font->renderText(static_cast<float>((centre - 1) * displayScale), static_cast<float>((y - 1) * displayScale),
                     alignCenter, text);
    font->setColor(colour);
    font->renderText(static_cast<float>(centre * displayScale), static_cast<float>(y * displayScale), alignCenter,
                     text);
}

}  // namespace

const char* infoText() {
    // Formatted into a fixed buffer: the text is redrawn every frame and must not allocate.
    static char text[96];
    const int32_t capacity = bufferCapacity(1);
    const bool atLimit = static_cast<int64_t>(capacity) * screenModel.partCount > maxGenerationItems;
    snprintf(text, sizeof text, "Number of parts: %ld\nIteration auto: %s%s", static_cast<long>(capacity),
             iterationAutoOff ? "Off" : "On", atLimit ? " (max items)" : "");
    return text;
}

void renderOverlay() {
    const bool galleryClosed = galleryFirst < 0;
    if (engine->keyState(KEY_LBUTTON) && galleryClosed) {
        // One panel behind title and body together, so they do not darken each other twice.
        if (fontLarge && fontSmall) {
            const TextBlock title = blockOf(fontLarge, productTitle);
            const TextBlock body = blockOf(fontSmall, helpText);
            drawBacking(std::max(title.width, body.width) * 0.5f, static_cast<float>(150 * displayScale),
                        static_cast<float>(190 * displayScale) + body.height);
        }
        drawShadowed(fontLarge, productTitle, 150, textColorHighlight);
        drawShadowed(fontSmall, helpText, 190, textColorHighlight);
    }
    // Armed also while the gallery is open, so the text can show as soon as it closes.
    if (engine->keyState(KEY_TAB) || engine->keyState(KEY_I) || engine->keyState(KEY_R) ||
        bufferCapacity(1) > drawCursor) {
        infoUntil = clock + 5 * keyDelay;
    }
    if (infoUntil > clock && galleryClosed) {
        const char* info = infoText();
        backText(fontSmall, info, 50);
        drawShadowed(fontSmall, info, 50, textWhite);
    }
    if (messageUntil > clock && galleryClosed && !message.empty()) {
        backText(fontSmall, message.c_str(), 110);
        drawShadowed(fontSmall, message.c_str(), 110, textWhite);
    }
}

}  // namespace orn
