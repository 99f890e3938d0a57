// The status line after E: where the picture went, with the home folder as "~", measured with
// the program's real small font so that it fits the window it is shown in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/assets.h"
#include "app/config.h"
#include "interaction/export_key.h"
#include "support/headless_engine.h"

namespace orn {
namespace {

// Valid UTF-8: no character cut in two.
bool wholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST(ExportedMessage, SaysTheFolderWithTheHomeAsTildeAndFitsTheWindow) {
    ASSERT_EQ(startProgramWithGraphics(ORN_BIN_DIR, 600, 600), "");
    ASSERT_NE(fontSmall, nullptr);
    screenWidth = 960;
    displayScale = 0.625;  // the 600-pixel window of a 1366 by 768 desktop
    const float room = 600 - 32;
    const std::string name = "ornalis2-20261213-021500.png";
    const std::string deep = "/home/ann/" + std::string(120, 'd') + "/\xC3\xA9" + std::string(60, 'e') + "/Ornalis 2";

    struct Case {
        const char* home;
        std::string folder;
        std::string says;  // empty: shortened, checked below
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann/Pictures/Ornalis 2", "Exported ~/Pictures/Ornalis 2/" + name},
        {"/home/ann/", "/home/ann/Bilder/Ornalis 2", "Exported ~/Bilder/Ornalis 2/" + name},
        // Only a whole folder name is the home: /home/anna is not under /home/ann.
        {"/home/ann", "/home/anna/Pictures/Ornalis 2", "Exported /home/anna/Pictures/Ornalis 2/" + name},
        {"", "/srv/pictures/Ornalis 2", "Exported /srv/pictures/Ornalis 2/" + name},
        {"/home/ann", deep, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        setenv("HOME", c.home, 1);
        const std::string said = exportedMessage(c.folder + "/" + name);
        EXPECT_LE(fontSmall->textWidth(said.c_str()), room) << said;
        EXPECT_TRUE(wholeUtf8(said)) << said;
        if (!c.says.empty()) {
            EXPECT_EQ(said, c.says);
            continue;
        }
        // Too wide: the beginning of the folder gives way, the end of it and the name stay.
        EXPECT_EQ(said.rfind("Exported ...", 0), 0u) << said;
        EXPECT_EQ(said.substr(said.size() - name.size() - 11), "/Ornalis 2/" + name) << said;
        EXPECT_GT(fontSmall->textWidth(said.c_str()), room - 30) << "cut more than needed: " << said;
    }
}

}  // namespace
}  // namespace orn
