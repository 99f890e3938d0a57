// The first start: without a save file the first screen says how to see the controls, for a few
// seconds; with one (even an empty one) it says nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_script.h"

namespace {

using testsupport::keyAt;

TEST(FirstStart, OnlyWithoutASaveFileTheFirstScreenShowsTheHint) {
    const std::string dir = testsupport::makeProgramCopy();
    ASSERT_FALSE(dir.empty());
    const struct {
        const char* name;
        bool saveFile;
        std::vector<std::string> messages;
    } cases[] = {
        {"no save file", false, {"Hold the left mouse button to see the controls"}},
        {"an empty save file", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/Ornalis2.sav").c_str());
        if (c.saveFile) testsupport::writeBytes(dir + "/Ornalis2.sav", "");
        const testsupport::ScriptRun r = testsupport::runProgramScript(dir, keyAt(20, 88));
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> messages;
        for (const auto* e : r.named("message")) {
            messages.push_back(e->member("text"));
            EXPECT_EQ(e->frame, 0);
        }
        EXPECT_EQ(messages, c.messages);
    }
    testsupport::removeProgramCopy(dir);
}

}  // namespace
