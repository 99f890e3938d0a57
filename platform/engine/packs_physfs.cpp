// Resource packs through PhysicsFS: zip archives mounted in attach order, the asset folder
// mounted after them as the disk fallback; resources are read whole into malloc'd blocks.
#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/platform.h"

struct PackState {
    std::vector<std::string> packs;  // mounted archives, in search order
    std::string diskFolder;          // asset folder mounted last, empty when not mounted
};

namespace {

bool ensurePhysfs() {
    if (PHYSFS_isInit()) return true;
    std::string exe = platform::programDirectory() + "/ornalis2";
    if (!PHYSFS_init(exe.c_str())) {
        fprintf(stderr, "Can't start PhysicsFS: %s\n", PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        return false;
    }
    // Assets beside the program may be symbolic links.
    PHYSFS_permitSymbolicLinks(1);
    return true;
}

PackState* packsOf(EngineImpl* engine) {
    if (!engine->packs) engine->packs = new PackState;
    return engine->packs;
}

// Keeps the current asset folder mounted behind every pack.
bool mountDisk(PackState* packs) {
    const std::string& folder = platform::fileLayout().assets;
    if (packs->diskFolder == folder) return true;
    if (!packs->diskFolder.empty()) PHYSFS_unmount(packs->diskFolder.c_str());
    packs->diskFolder.clear();
    if (!PHYSFS_mount(folder.c_str(), nullptr, 1)) return false;
    packs->diskFolder = folder;
    return true;
}

}  // namespace

void packsDestroy(EngineImpl* engine) {
    PackState* packs = engine->packs;
    if (!packs) return;
    if (PHYSFS_isInit()) {
        for (const std::string& pack : packs->packs) PHYSFS_unmount(pack.c_str());
        if (!packs->diskFolder.empty()) PHYSFS_unmount(packs->diskFolder.c_str());
    }
    delete packs;
    engine->packs = nullptr;
}

bool HGE::attachPack(const char* file, const char*) {
    if (!file || !*file || !ensurePhysfs()) return false;
    PackState* packs = packsOf(impl);
    std::string path = platform::programPath(file);
    // The disk comes after every pack, so it is taken out while the pack is appended.
    if (!packs->diskFolder.empty()) {
        PHYSFS_unmount(packs->diskFolder.c_str());
        packs->diskFolder.clear();
    }
    bool ok = PHYSFS_mount(path.c_str(), nullptr, 1) != 0;
    if (ok) packs->packs.push_back(path);
    mountDisk(packs);
    return ok;
}

void* packsRead(EngineImpl* engine, const std::string& path, uint32_t* size) {
    if (!ensurePhysfs()) return readDiskFile(platform::programPath(path), size);
    mountDisk(packsOf(engine));
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file) return nullptr;
    PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0 || length > static_cast<PHYSFS_sint64>(UINT32_MAX)) {
        PHYSFS_close(file);
        return nullptr;
    }
    void* block = malloc(length > 0 ? static_cast<size_t>(length) : 1);
    if (!block) {
        PHYSFS_close(file);
        return nullptr;
    }
    PHYSFS_sint64 got = PHYSFS_readBytes(file, block, static_cast<PHYSFS_uint64>(length));
    PHYSFS_close(file);
    if (got != length) {
        free(block);
        return nullptr;
    }
    if (size) *size = static_cast<uint32_t>(length);
    return block;
}
