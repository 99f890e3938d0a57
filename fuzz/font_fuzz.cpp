// Fuzzes the font description parser on the headless engine: any description gives a font
// whose glyphs lie within their bitmap's reach and whose texts measure and draw without fault.
// The description is written beside a copy of a real glyph bitmap, which Bitmap lines may name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "primitives/font.h"

namespace {

HGE* startEngine() {
    const std::string& folder = fuzzsupport::privateFolder();
    platform::setProgramDirectory(folder);
    std::filesystem::copy_file(std::string(ORN_TEST_DATA) + "/font/glyphs.png", folder + "/glyphs.png",
                               std::filesystem::copy_options::overwrite_existing);
    hgeUseHeadless(true);
    HGE* hge = hgeCreate(HGE_VERSION);
    if (hge == nullptr) abort();
    hge->setFlag(HGE_WINDOWED, true);
    hge->setNumber(HGE_SCREENWIDTH, 64);
    hge->setNumber(HGE_SCREENHEIGHT, 64);
    hge->setNumber(HGE_SCREENBPP, 32);
    if (!hge->initiate()) abort();
    return hge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HGE* hge = startEngine();
    const std::string path = fuzzsupport::privateFolder() + "/font.fnt";
    fuzzsupport::writeFile(path, data, size);
    // A rejected description is logged: start each run with an empty log, so it stays small.
    std::filesystem::remove(fuzzsupport::privateFolder() + "/ornalis2.log");

    orn::hgeFont font(path.c_str());
    if (!(font.height >= 0.0f) || !std::isfinite(font.height)) abort();
    const char text[] = "Ornalis 2\n0123456789 ?!\x01\xff";
    const float width = font.textWidth(text);
    if (!std::isfinite(width)) abort();
    font.setScale(1.5f);
    font.setColor(0xffc08040);
    if (hge->beginScene(0)) {
        font.renderText(32.0f, 8.0f, orn::alignCenter, text);
        font.renderFormatted(0.0f, 40.0f, orn::alignRight, "%d items", 16777216);
        hge->endScene();
    }
    return 0;
}
