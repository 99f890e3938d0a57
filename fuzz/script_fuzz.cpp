// Fuzzes the headless script parser: any file either loads or is refused with a message that
// names the script. The script is only read, never run (a shot command would write files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/engine/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::privateFolder() + "/script.txt";
    fuzzsupport::writeFile(path, data, size);
    std::string error;
    const bool loaded = hgeLoadScript(path.c_str(), error);
    if (!loaded && error.compare(0, path.size(), path) != 0) abort();
    // An empty script releases what a loaded one holds, so that every run frees what it took
    // and the leak check stays meaningful (and quick).
    static const std::string empty = [] {
        const std::string emptyPath = fuzzsupport::privateFolder() + "/empty.txt";
        fuzzsupport::writeFile(emptyPath, nullptr, 0);
        return emptyPath;
    }();
    if (!hgeLoadScript(empty.c_str(), error)) abort();
    return 0;
}
