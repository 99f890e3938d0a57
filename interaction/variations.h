// V: a 4 by 4 grid of variations of the screen on display, built and shown as the gallery's
// pages are: cell 0 the screen itself, cells 1 to 15 the same parts mutated differently (or, on
// the colour page, the same parts and mutations in other palettes). PgUp and PgDn turn the page,
// a click takes a cell as the new screen, V on the colour page or Escape goes back unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace orn {

// The most items a cell grows to: the screen's own target, but no more, so a page stays quick.
constexpr int32_t variationItemCap = 300000;

enum VariationKind : int32_t { VARY_MUTATIONS = 0, VARY_PALETTES = 1 };

struct VariationsState {
    int32_t open;              // 1 while the grid is up (the gallery's page shows it)
    int32_t kind;              // VARY_MUTATIONS or VARY_PALETTES
    int32_t page;              // 0 for the first page; PgDn adds one, PgUp takes one
    std::string baseLine;      // the screen V was pressed on, as S would write it
    std::string cells[16];     // the line of each cell of the page
};

extern VariationsState variations;

// The lines of a page of variations of a line: the same on every run for the same line, kind
// and page. Cell 0 is the line itself; every cell's item target is capped at variationItemCap.
// partCount is the screen's number of parts (mutations between equal parts do nothing, so
// seeds whose mutations would repeat a cell's are passed over).
void variationPage(const std::string& baseLine, int32_t kind, int32_t page, int32_t partCount,
                   std::string cells[16]);

// True while the grid is what the gallery's page shows.
bool variationsShown();
// V, Escape and PgUp/PgDn on the grid; called before the gallery's paging, which the grid's keys
// take over while it is up.
void variationKeys();
// The thumbnail step's load of a cell of the grid.
void loadVariationCell(int32_t cell);
// A left click on the grid: the cell under the mouse becomes the screen.
void variationPick();

}  // namespace orn
