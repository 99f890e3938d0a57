// Resources by name, in both builds: absolute paths and paths leaving the asset folder are
// plain files; every other name is looked up in the packs (packs_physfs.cpp) or, in a build
// without packs, read from the asset folder on disk. Blocks are malloc'd, freed by freeResource.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/platform.h"

namespace {

bool leavesFolder(const std::string& path) {
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

void* readDiskFile(const std::string& path, uint32_t* size) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    std::vector<char> bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || bytes.size() > UINT32_MAX) return nullptr;
    void* block = malloc(bytes.empty() ? 1 : bytes.size());
    if (!block) return nullptr;
    if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
    if (size) *size = static_cast<uint32_t>(bytes.size());
    return block;
}

void* HGE::loadResource(const char* name, uint32_t* size) {
    if (size) *size = 0;
    if (!name || !*name) return nullptr;
    std::string path = platform::nativePath(name);
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    // Absolute paths and paths leaving the program folder are plain files.
    if (path[0] == '/' || leavesFolder(path)) return readDiskFile(platform::programPath(path), size);
    return packsRead(impl, path, size);
}

void HGE::freeResource(void* block) { free(block); }
