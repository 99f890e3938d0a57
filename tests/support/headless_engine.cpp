// Test support: starting the program's engine on the headless backend.
#include "support/headless_engine.h"

#include "app/assets.h"
#include "app/config.h"
#include "interaction/frame.h"
#include "platform/engine/headless.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "render/render.h"
#include "saved/saved_file.h"

namespace orn {

std::string startHeadlessEngine(int width, int height) {
    // Called before hgeCreate, so the choice of the headless backend is already in place when the
    // engine is made.
    hgeUseHeadless(true);
    engine = hgeCreate(HGE_VERSION);
    // Without an engine there is nothing to ask for an error message, so a fixed text is returned.
    if (!engine) return "cannot create the engine";
    engine->setCallback(HGE_FRAMEFUNC, frameFunction);
    engine->setCallback(HGE_RENDERFUNC, renderFunction);
    engine->setFlag(HGE_WINDOWED, true);
    engine->setNumber(HGE_SCREENWIDTH, width);
    engine->setNumber(HGE_SCREENHEIGHT, height);
    engine->setNumber(HGE_SCREENBPP, 32);
    engine->setNumber(HGE_FPS, framesPerSecond);
    // The engine's own error text is passed on when initiate fails. The empty string returned next
    // is the success value callers test with empty().
    if (!engine->initiate()) return engine->errorMessage();
    return "";
}

std::string startProgramWithGraphics(const char* binFolder, int width, int height) {
    platform::setProgramDirectory(binFolder);
    // The desktop is always 1920 by 1080, whatever window size the test asks for.
    platform::setDesktopSize(1920, 1080);
    programDirectory = binFolder;
    const std::string error = startHeadlessEngine(width, height);
    // An engine failure returns before savedScreens, registry or the graphics are touched.
    if (!error.empty()) return error;
    savedScreens = new StringList(false, true, true, true);
    registry = new VOXA();
    // The pack is attached before loadGraphics, which reports failure by returning true.
    engine->attachPack("Graphics.paq");
    if (loadGraphics()) return "cannot load the graphics";
    return "";
}

}  // namespace orn
