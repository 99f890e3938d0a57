// What the fuzz targets share: a private folder for the files some parsers must read from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzsupport {

// A folder of this process's own, made on first use and removed at exit (a crash leaves it:
// fuzz.sh points ORN_FUZZ_TMP at a folder it removes itself). In memory where /dev/shm is
// there, since every input is written to it and a disk makes that the slowest step.
inline const std::string& privateFolder() {
    static const std::string folder = [] {
        const char* parent = getenv("ORN_FUZZ_TMP");
        std::string given = std::string(parent != nullptr ? parent : "") + "/orn-fuzz-XXXXXX";
        char memory[] = "/dev/shm/orn-fuzz-XXXXXX";
        char disk[] = "/tmp/orn-fuzz-XXXXXX";
        const char* pattern = parent != nullptr ? mkdtemp(given.data()) : nullptr;
        if (pattern == nullptr) pattern = mkdtemp(memory);
        if (pattern == nullptr) pattern = mkdtemp(disk);
        if (pattern == nullptr) abort();
        static std::string made = pattern;
        atexit([] { std::system(("rm -rf '" + made + "'").c_str()); });
        return made;
    }();
    return folder;
}

// Writes the bytes into the file at path, replacing it; aborts when it cannot (the run would
// otherwise test nothing).
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    if (fclose(file) != 0) abort();
}

}  // namespace fuzzsupport
