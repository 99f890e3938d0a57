// The real program as a process: SIGTERM and SIGINT end a headless run and the tools cleanly,
// and a script run's exit code tells whether it did what the script asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/program_script.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A line whose growth and painting take seconds: two parts, 16,777,216 items.
const char* const bigLine = "665214984,163835205,153527124,124267521,16777216,4.038970";

struct Ended {
    bool exited = false;    // ended by exit, not by a signal
    int code = -1;          // exit code
    int signal = 0;         // signal that ended it
    bool hung = false;      // still running at the deadline (then killed)
    std::string output;     // standard output and error together
};

class Process : public ::testing::Test {
protected:
    // A folder of its own, so the save file and log beside the program are the test's.
    void SetUp() override {
        dir = testsupport::makeProgramCopy();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testsupport::removeProgramCopy(dir); }

    // Starts the program with these arguments, its output going to a file in the folder.
    pid_t start(const std::vector<std::string>& arguments) {
        const std::string program = dir + "/ornalis2";
        const std::string log = dir + "/output.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    // Waits up to the deadline for the process to end; a hung one is killed and says so.
    Ended wait(pid_t pid, double seconds) {
        Ended ended;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ended.hung = true;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended.exited = !ended.hung && WIFEXITED(status);
        ended.code = ended.exited ? WEXITSTATUS(status) : -1;
        ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ended.output = testsupport::readBytes(dir + "/output.txt");
        return ended;
    }

    Ended run(const std::vector<std::string>& arguments, double seconds = 120) {
        return wait(start(arguments), seconds);
    }

    std::string script(const std::string& text) {
        const std::string path = dir + "/script.txt";
        testsupport::writeBytes(path, text);
        return path;
    }

    // Sleeps until the file exists (true) or the process ends or time runs out (false).
    bool waitForFile(const std::string& path, pid_t pid, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (fs::exists(path)) return true;
            if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string dir;
};

const int stopSignals[] = {SIGTERM, SIGINT};

// A headless run with a script that would go on for hours ends at the signal, exit 0, and
// its shutdown runs (the frame after the signal never comes).
TEST_F(Process, HeadlessRunEndsCleanlyOnSigtermAndSigint) {
    for (int signal : stopSignals) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(dir + "/started.png");
        const std::string path = script("answer no\n3 shot " + dir + "/started.png\n100000000 quit\n");
        const pid_t pid = start({"--headless", "--script", path});
        ASSERT_TRUE(waitForFile(dir + "/started.png", pid, 60)) << testsupport::readBytes(dir + "/output.txt");
        ASSERT_EQ(kill(pid, signal), 0);
        const Ended ended = wait(pid, 30);
        EXPECT_FALSE(ended.hung) << "still running 30 s after the signal";
        EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
        EXPECT_EQ(ended.code, 0) << ended.output;
    }
}

// --render stopped while it grows a large screen: a non-zero exit, a message, no picture.
TEST_F(Process, RenderStopsOnSigtermAndSigintAndLeavesNoPicture) {
    for (int signal : stopSignals) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = dir + "/picture.png";
        const pid_t pid = start({"--render", bigLine, "--out", out});
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_EQ(kill(pid, signal), 0);
        const Ended ended = wait(pid, 60);
        EXPECT_FALSE(ended.hung);
        EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
        EXPECT_EQ(ended.code, 128 + signal) << ended.output;
        EXPECT_NE(ended.output.find("stopped"), std::string::npos) << ended.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

// --render-saved stopped during a screen: the screens before it stay, the one in progress
// is not written, and the exit is non-zero.
TEST_F(Process, RenderSavedStopsOnSigtermAndLeavesNoPartialPicture) {
    testsupport::writeBytes(dir + "/Ornalis2.sav", std::string("1,2,3,4,500,1.000000\n") + bigLine + "\n");
    const std::string folder = dir + "/pictures";
    const pid_t pid = start({"--render-saved", folder});
    ASSERT_TRUE(waitForFile(folder + "/001.png", pid, 60)) << testsupport::readBytes(dir + "/output.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const Ended ended = wait(pid, 60);
    EXPECT_FALSE(ended.hung);
    EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.output;
    EXPECT_TRUE(fs::exists(folder + "/001.png"));
    EXPECT_FALSE(fs::exists(folder + "/002.png"));
}

// A folder given as the script is refused at once instead of running as an empty script.
TEST_F(Process, ScriptThatIsAFolderIsRefused) {
    const Ended ended = run({"--headless", "--script", dir}, 30);
    EXPECT_FALSE(ended.hung) << "ran on with a folder as its script";
    EXPECT_EQ(ended.code, 2);
    EXPECT_NE(ended.output.find("is a folder"), std::string::npos) << ended.output;
}

// The exit code of a script run: 1 when any screenshot it asked for was not written.
TEST_F(Process, ScriptRunFailsWhenAShotFails) {
    struct Case {
        const char* shots;  // $ stands for the test's folder
        int code;
    };
    const Case cases[] = {
        {"2 shot $/a.png\n", 0},
        {"2 shot $/missing/a.png\n", 1},
        {"2 shot $/missing/a.png\n3 shot $/b.png\n", 1},  // a later good shot does not make up for it
    };
    for (const Case& c : cases) {
        std::string shots = c.shots;
        for (size_t at; (at = shots.find('$')) != std::string::npos;) shots.replace(at, 1, dir);
        SCOPED_TRACE(shots);
        const Ended ended = run({"--headless", "--script", script("answer no\n" + shots + "4 quit\n")});
        EXPECT_TRUE(ended.exited);
        EXPECT_EQ(ended.code, c.code) << ended.output;
    }
}

// A FIFO as the picture read, as --out or as the script, or a device as the script or --out:
// refused at once with exit code 2 and a reason, where opening a FIFO used to wait for a writer
// or a reader for good and /dev/zero grew the script without end.
TEST_F(Process, PathsThatAreNotRegularFilesAreRefused) {
    for (const char* name : {"in.png", "out.png", "script.txt"}) ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0);
    const std::string line = "665214984,163835205,153527124,124267521,500,4.038970";
    struct Case {
        std::vector<std::string> arguments;  // $ stands for the test's folder
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"--render", "$/in.png", "--out", "$/picture.png"}, "cannot read $/in.png: it is not a regular file"},
        {{"--describe", "$/in.png"}, "cannot read $/in.png: it is not a regular file"},
        {{"--render", line, "--out", "$/out.png"}, "cannot write $/out.png: it is not a regular file"},
        {{"--render", line, "--out", "/dev/null"}, "cannot write /dev/null: it is not a regular file"},
        {{"--headless", "--script", "$/script.txt"}, "script $/script.txt: it is not a regular file"},
        {{"--headless", "--script", "/dev/zero"}, "script /dev/zero: it is not a regular file"},
    };
    const auto withFolder = [this](std::string text) {
        for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, dir);
        return text;
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) arguments.push_back(withFolder(a));
        SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments.back());
        const Ended ended = run(arguments, 15);
        EXPECT_FALSE(ended.hung) << "still waiting after 15 s";
        EXPECT_EQ(ended.code, 2) << ended.output;
        EXPECT_NE(ended.output.find(withFolder(c.reason)), std::string::npos) << ended.output;
    }
    EXPECT_FALSE(fs::exists(dir + "/picture.png"));
}

// A script larger than the cap is refused before it is read; the sparse file costs no disk.
TEST_F(Process, ScriptLargerThanTheCapIsRefused) {
    const std::string path = dir + "/huge.txt";
    testsupport::writeBytes(path, "answer no\n1 quit\n");
    fs::resize_file(path, (16u << 20) + 1);
    const Ended ended = run({"--headless", "--script", path}, 30);
    EXPECT_FALSE(ended.hung);
    EXPECT_EQ(ended.code, 2) << ended.output;
    EXPECT_NE(ended.output.find("larger than 16 MiB"), std::string::npos) << ended.output;
}

}  // namespace
