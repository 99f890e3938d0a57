// The engine's devices in the render-only build, which links neither SDL2, SDL2_mixer nor
// PhysicsFS: no window (only the headless backend opens), no sound (effects do not load and
// playing does nothing, as with sound switched off) and no packs (resources come from the disk).
#include <string>

#include "platform/engine/backend.h"
#include "platform/platform.h"

namespace {

bool openNoWindow(EngineImpl*, std::string& error) {
    error = "This build has no window: it only paints pictures on the headless backend.";
    return false;
}

void noFrame(EngineImpl*) {}
bool endNoFrame(EngineImpl*) { return true; }

}  // namespace

const BackendOps windowBackendOps = {openNoWindow, noFrame, endNoFrame, noFrame};

bool soundOpen(EngineImpl*, bool) { return false; }
void soundClose(EngineImpl*) {}
void soundDestroy(EngineImpl*) {}

HEFFECT HGE::loadEffect(const char*, uint32_t) { return 0; }
HCHANNEL HGE::playEffect(HEFFECT, int, int, float, bool) { return 0; }
bool HGE::isPlaying(HCHANNEL) { return false; }
void HGE::stopChannel(HCHANNEL) {}

bool HGE::attachPack(const char* file, const char*) {
    impl->error = std::string("Can't attach ") + (file ? file : "(no name)") + ": this build reads no packs.";
    return false;
}

void* packsRead(EngineImpl*, const std::string& path, uint32_t* size) {
    return readDiskFile(platform::programPath(path), size);
}

void packsDestroy(EngineImpl*) {}
