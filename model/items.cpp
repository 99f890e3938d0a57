// The double buffer of item generations, addressed by role through activeBuffer, and the reset
// that runs before every screen build.
#include "model/items.h"

#include <cstdint>

#include "interaction/frame.h"
#include "model/screen.h"
#include "platform/large_memory.h"
#include "registry/owning_lists.h"
#include "registry/registry.h"

namespace orn {

ItemBuffer itemBuffers[2] = {};
int32_t activeBuffer = 0;
int64_t itemArrayLimitBytes = INT64_MAX;

namespace {

size_t arrayBytes(int32_t n) { return static_cast<size_t>(n) * sizeof(Item); }

}  // namespace

// Role 0 gives itemBuffers[activeBuffer] and any other role gives the other buffer: with
// activeBuffer 1, role 1 selects itemBuffers[0].
ItemBuffer& selectBuffer(int role) { return itemBuffers[role == 0 ? activeBuffer : 1 - activeBuffer]; }

// Big arrays come in huge pages, so that the first fill of a big generation does not stall on
// a page fault every 4 KiB.
Item* newItemArray(int32_t n) {
    if (n <= 0) return nullptr;
    const size_t bytes = arrayBytes(n);
    // Item is 24 bytes, so n = 1000 asks for 24000 bytes; any request over itemArrayLimitBytes
    // returns null as if memory ran out.
    if (static_cast<int64_t>(bytes) > itemArrayLimitBytes) return nullptr;
    return static_cast<Item*>(allocateLarge(bytes));
}

void freeItemArray(Item* items, int32_t n) {
    if (items != nullptr) freeLarge(items, arrayBytes(n));
}

Item* regrowItemArray(int role, int32_t n) {
    ItemBuffer& b = selectBuffer(role);
    Item* old = b.items;
    const int32_t oldCapacity = b.capacity;
    // The buffer is emptied before the size check, so on success or failure it holds no array and
    // the caller owns whatever is returned.
    b = ItemBuffer{};
    if (n <= 0 || static_cast<int64_t>(arrayBytes(n)) > itemArrayLimitBytes) {
        freeItemArray(old, oldCapacity);
        return nullptr;
    }
    // The old byte size goes along so the large-memory layer can reuse the old pages.
    return static_cast<Item*>(regrowLarge(old, arrayBytes(oldCapacity), arrayBytes(n)));
}

void releaseBuffer(int role) {
    ItemBuffer& b = selectBuffer(role);
    freeItemArray(b.items, b.capacity);
    b = ItemBuffer{};
}

void adoptItemArray(int role, Item* items, int32_t n) {
    // Any array the role held is freed first; a null array leaves the buffer empty with capacity
    // 0.
    releaseBuffer(role);
    if (items == nullptr) return;
    ItemBuffer& b = selectBuffer(role);
    b.items = items;
    b.capacity = n;
}

bool allocateBuffer(int role, int32_t n) {
    releaseBuffer(role);
    // Zero or negative n needs no array and counts as success, leaving the buffer empty.
    if (n <= 0) return true;
    Item* items = newItemArray(n);
    if (items == nullptr) return false;
    adoptItemArray(role, items, n);
    return true;
}

void appendItem(int role, float x, float y, int32_t sprite, float angle, float scale, int32_t colour) {
    ItemBuffer& b = selectBuffer(role);
    // Once count reaches capacity, further items are dropped without notice.
    if (b.count >= b.capacity) return;
    b.items[b.count] = Item{sprite, x, y, angle, scale, colour};
    // Bounds are widened with the count from before this item, so the first item sets both ends.
    widenBounds(b.minScale, b.maxScale, scale, b.count);
    widenBounds(b.minX, b.maxX, x, b.count);
    widenBounds(b.minY, b.maxY, y, b.count);
    b.count += 1;
}

int32_t bufferCapacity(int role) { return selectBuffer(role).capacity; }

Item& itemAt(int role, int32_t i) { return selectBuffer(role).items[i]; }

void resetScreenState() {
    if (registry != nullptr) registry->clearObjects(false);
    screenModel.deleteAll();
    namedObjects.deleteAll();
    // The clock and the key, info and message deadlines go back to 0, so none carries over to the
    // new screen.
    clock = 0;
    keyLockUntil = 0;
    infoUntil = 0;
    messageUntil = 0;
}

}  // namespace orn
