// The tools' progress line on a pseudo-terminal: shown in place once the work has run a second,
// ended with a newline; nothing on a terminal before that second, nothing at all on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/progress.h"

namespace {

// Standard error on the slave side of a pseudo-terminal or on a pipe for the time of one case;
// what arrived on the other side afterwards.
class StderrCapture {
public:
    explicit StderrCapture(bool terminal) {
        if (terminal) {
            EXPECT_EQ(openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr), 0);
        } else {
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(writeEnd, STDERR_FILENO);
    }
    std::string finish() {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(readEnd);
        close(writeEnd);
        return text;
    }

private:
    int readEnd = -1, writeEnd = -1, saved = -1;
};

struct ProgressCase {
    const char* name;
    bool terminal;
    int waitMs;            // time the work has run before it shows its progress
    const char* expected;  // everything written to standard error (a terminal turns \n into \r\n)
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsOnATerminalAfterASecond) {
    const ProgressCase& c = GetParam();
    StderrCapture capture(c.terminal);
    orn::progressBegin("ornalis2 --render");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
    orn::progressShow("painting", 0.4);
    // At once again: within a tenth of a second the line is not written twice.
    orn::progressShow("painting", 0.5);
    orn::progressEnd();
    EXPECT_EQ(capture.finish(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    ::testing::Values(ProgressCase{"terminalAfterASecond", true, 1100, "\rornalis2 --render: painting 40%\033[K\r\n"},
                      ProgressCase{"terminalWithinASecond", true, 100, ""},
                      ProgressCase{"pipeAfterASecond", false, 1100, ""}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// A batch clears its line before a result is printed, then shows the next item's line.
TEST(ProgressBatch, ClearsTheLineForAResultAndRenamesTheItem) {
    StderrCapture capture(true);
    orn::progressBegin("ornalis2 --render-saved");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    orn::progressRename("ornalis2 --render-saved: screen 1 (1 of 2)");
    orn::progressShow("growing, 4096 items");
    orn::progressClear();
    orn::progressRename("ornalis2 --render-saved: screen 2 (2 of 2)");
    orn::progressShow("painting", 1.0);
    orn::progressEnd();
    EXPECT_EQ(capture.finish(),
              "\rornalis2 --render-saved: screen 1 (1 of 2): growing, 4096 items\033[K\r\033[K"
              "\rornalis2 --render-saved: screen 2 (2 of 2): painting 100%\033[K\r\n");
}

}  // namespace
