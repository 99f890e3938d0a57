// The variations grid: its pages of recipes, derived from the screen's line by a small hash so
// the same screen always offers the same variations, and its keys and pick. The cells are built,
// painted and shown by the gallery's thumbnail step and render pass.
#include "interaction/variations.h"

#include <cmath>
#include <cstdio>

#include "app/config.h"
#include "interaction/browse.h"
#include "interaction/frame.h"
#include "interaction/history.h"
#include "model/generator.h"
#include "model/items.h"
#include "model/screen.h"
#include "platform/events.h"
#include "render/picture_export.h"
#include "render/render.h"
#include "saved/saved_file.h"

namespace orn {

VariationsState variations{};

namespace {

// FNV-1a over the line and the numbers, then a 64-bit finaliser: a seed from 1 to 2^31 - 1, the
// range of the seeds fresh screens get.
int32_t variationSeed(const std::string& line, int32_t kind, int32_t page, int32_t cell, int32_t attempt) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (char c : line) mix(static_cast<uint8_t>(c));
    for (int32_t n : {kind, page, cell, attempt}) {
        for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return static_cast<int32_t>(1 + h % 2147483646ull);
}

// What a mutation seed does to parts of this count: the mutations that change something, as
// the screen builder draws them (a mutation of a part with itself does nothing).
std::string mutationsOf(int32_t seed, int32_t partCount) {
    SeededGenerator g;
    g.draw(static_cast<int32_t>(0u - static_cast<uint32_t>(seed)));
    std::string what;
    const int32_t count = g.draw(10);
    for (int32_t j = 0; j < count; ++j) {
        const int32_t a = g.draw(partCount - 1);
        const int32_t b = g.draw(partCount - 1);
        if (a == b) continue;
        const int32_t kind = g.draw(13);
        what += std::to_string(a) + ":" + std::to_string(b) + ":" + std::to_string(kind) + ";";
    }
    return what;
}

void emitPage() {
    if (!platform::eventsEnabled()) return;
    std::string lines;
    for (int i = 0; i < galleryCells; ++i) lines += (i ? "," : "") + platform::jsonString(variations.cells[i]);
    platform::emitEvent("variations", std::string("\"kind\":\"") +
                                          (variations.kind == VARY_MUTATIONS ? "mutations" : "palettes") +
                                          "\",\"page\":" + std::to_string(variations.page) + ",\"lines\":[" +
                                          lines + "]");
}

// Shows a page: its lines worked out, the gallery's page built again from its first cell.
void showPage() {
    variationPage(variations.baseLine, variations.kind, variations.page, screenModel.partCount, variations.cells);
    galleryFirst = 0;
    galleryLoaded = -1;
    showGuides = 0;
    emitPage();
    playClick();
    renewKeyLock();
}

void closeUnchanged() {
    variations.open = 0;
    galleryFirst = -1;
    historyShowKept();
    playClick();
    renewKeyLock();
}

// The cell under a window-pixel coordinate along one side, or -1 outside the page.
int32_t cellAlong(float position, double side) {
    const double cell = std::floor(static_cast<double>(position) / (side * 0.25 * displayScale));
    return cell >= 0 && cell < 4 ? static_cast<int32_t>(cell) : -1;
}

}  // namespace

void variationPage(const std::string& baseLine, int32_t kind, int32_t page, int32_t partCount,
                   std::string cells[16]) {
    ScreenRecipe base{};
    lineToRecipe(baseLine, base);
    if (base.itemTarget > variationItemCap) base.itemTarget = variationItemCap;
    cells[0] = recipeToLine(base);
    std::string seen[16];
    seen[0] = mutationsOf(base.mutationSeed, partCount);
    for (int32_t cell = 1; cell < 16; ++cell) {
        ScreenRecipe r = base;
        for (int32_t attempt = 0; attempt < 64; ++attempt) {
            const int32_t seed = variationSeed(baseLine, kind, page, cell, attempt);
            if (kind == VARY_PALETTES) {
                // Equal to the colour seed, a palette seed means "the palette follows the parts".
                if (seed == base.colourSeed || seed == base.paletteSeed) continue;
                r.paletteSeed = seed;
                break;
            }
            // A mutation seed whose mutations repeat another cell's would show the same picture.
            const std::string what = mutationsOf(seed, partCount);
            bool repeated = false;
            for (int32_t k = 0; k < cell; ++k) repeated = repeated || seen[k] == what;
            r.mutationSeed = seed;
            seen[cell] = what;
            if (!repeated) break;
        }
        cells[cell] = recipeToLine(r);
    }
}

bool variationsShown() { return variations.open && galleryFirst >= 0; }

void variationKeys() {
    // Whatever closed the gallery (N, Up, Down, a paste) closed the grid too.
    if (galleryFirst < 0) variations.open = 0;
    if (!keyLockPassed()) return;
    if (!variationsShown()) {
        // V alone opens it (Ctrl+V pastes), on the screen on display, not from the gallery.
        if (!engine->keyState(KEY_V) || engine->keyState(KEY_CTRL) || galleryFirst >= 0) return;
        variations.baseLine = currentRecipeLine();
        historyGalleryOpens();
        variations.open = 1;
        variations.kind = VARY_MUTATIONS;
        variations.page = 0;
        showPage();
        return;
    }
    if (engine->keyState(KEY_ESCAPE)) {
        closeUnchanged();
    } else if (engine->keyState(KEY_V) && !engine->keyState(KEY_CTRL)) {
        if (variations.kind == VARY_PALETTES) {
            closeUnchanged();
            return;
        }
        variations.kind = VARY_PALETTES;
        variations.page = 0;
        showPage();
    } else if (engine->keyState(KEY_PGUP) || engine->keyState(KEY_PGDN)) {
        if (engine->keyState(KEY_PGUP)) {
            variations.page = variations.page > 0 ? variations.page - 1 : 0;
        } else if (variations.page < 1000000) {
            variations.page += 1;
        }
        showPage();
    }
}

void loadVariationCell(int32_t cell) {
    if (cell < 0 || cell >= galleryCells) return;
    lineToRecipe(variations.cells[cell], screenRecipe);
    resetScreenState();
    buildScreen(31, true);
}

void variationPick() {
    if (!variationsShown() || !engine->keyState(KEY_LBUTTON)) return;
    float x = 0, y = 0;
    engine->mousePosition(&x, &y);
    const int32_t column = cellAlong(x, screenWidth);
    const int32_t row = cellAlong(y, screenHeight);
    if (column < 0 || row < 0) return;
    const int32_t cell = column + 4 * row;
    variations.open = 0;
    galleryFirst = -1;
    // The screen V was pressed on is in the history already; the taken one follows it.
    historyKeepShown();
    loadVariationCell(cell);
    savedIndex = savedCount();
    char text[48];
    snprintf(text, sizeof text, "Variation %d taken", static_cast<int>(cell + 1));
    showMessage(text);
    if (platform::eventsEnabled()) platform::emitEvent("taken", "\"line\":" + platform::jsonString(variations.cells[cell]));
    playClick();
    renewKeyLock();
}

}  // namespace orn
