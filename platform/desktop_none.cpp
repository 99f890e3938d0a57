// The desktop of the render-only build, which has no display library: there is no display to
// measure and no message box to show, so questions are answered No where the user can read them.
#include "platform/desktop.h"

namespace platform::desktop {

bool displaySize(int*, int*) { return false; }

bool askBox(const char*, const char*, bool*, std::string& reason) {
    reason = "this build shows no message boxes";
    return false;
}

bool errorBox(const char*, const char*) { return false; }

}  // namespace platform::desktop
