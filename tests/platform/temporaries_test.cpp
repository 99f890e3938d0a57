// Temporaries beside the files they become: a clean-up removes those nobody holds, and never one
// a live run holds, however its process looks from here (another machine, another container).
#include "platform/temporaries.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

TEST(Temporaries, OnlyThoseNobodyHoldsAreRemoved) {
    char pattern[] = "/tmp/orn-temporaries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string prefix = ".Ornalis2.sav.tmp-";
    // A process id that ran and ended: as a live run in another process space looks from here.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);

    // Ours, made and held as a writer holds it.
    std::string mine;
    const int held = platform::createTemporary(dir, prefix, mine);
    ASSERT_GE(held, 0);
    EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);  // the lock is ours already

    const struct {
        std::string name;
        bool locked;   // another descriptor holds a lock on it, as a live run elsewhere does
        bool removed;
    } files[] = {
        {prefix + dead + "-aB3xY9", false, true},
        {prefix + dead + "-Live01", true, false},
    };
    int lockFds[2] = {-1, -1};
    for (size_t i = 0; i < 2; ++i) {
        testsupport::writeBytes(dir + "/" + files[i].name, "1,2,3,4,5,1.000000\r\n");
        if (!files[i].locked) continue;
        lockFds[i] = open((dir + "/" + files[i].name).c_str(), O_RDWR);
        ASSERT_EQ(flock(lockFds[i], LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(platform::removeDeadTemporaries(dir, prefix), 1);
    for (const auto& f : files) EXPECT_EQ(fs::exists(dir + "/" + f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::exists(mine));

    // Let go, the live one's temporary is one a killed run left; ours names a live process here.
    close(lockFds[1]);
    close(held);
    EXPECT_EQ(platform::removeDeadTemporaries(dir, prefix), 1);
    EXPECT_FALSE(fs::exists(dir + "/" + files[1].name));
    EXPECT_TRUE(fs::exists(mine));
    fs::remove_all(dir);
}

}  // namespace
