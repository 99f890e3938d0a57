// The tools' progress line: carriage return, the text, and clearing the rest of the old line;
// a newline once the work ends. Nothing at all when standard error is not a terminal, so logs
// and pipes never see it.
#include "app/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace orn {

namespace {

using Clock = std::chrono::steady_clock;

struct ProgressState {
    std::string prefix;         // start of every line
    Clock::time_point start;    // progressBegin
    Clock::time_point shownAt;  // last line written
    bool terminal = false;      // standard error is a terminal
    bool shown = false;         // a line is on the terminal, not yet ended
} progress;

constexpr double quietSeconds = 1.0;   // work shorter than this shows nothing
constexpr double repeatSeconds = 0.1;  // at most ten lines a second

double since(Clock::time_point t, Clock::time_point now) { return std::chrono::duration<double>(now - t).count(); }

}  // namespace

void progressBegin(const std::string& prefix) {
    progressEnd();
    progress.prefix = prefix;
    progress.start = Clock::now();
    progress.terminal = isatty(STDERR_FILENO) == 1;
}

void progressShow(const char* what, double fraction) {
    if (!progress.terminal) return;
    const Clock::time_point now = Clock::now();
    if (since(progress.start, now) < quietSeconds) return;
    if (progress.shown && since(progress.shownAt, now) < repeatSeconds) return;
    if (fraction >= 0.0) {
        fprintf(stderr, "\r%s: %s %d%%\033[K", progress.prefix.c_str(), what,
                static_cast<int>(fraction * 100.0 + 1e-9));
    } else {
        fprintf(stderr, "\r%s: %s\033[K", progress.prefix.c_str(), what);
    }
    fflush(stderr);
    progress.shown = true;
    progress.shownAt = now;
}

void progressRename(const std::string& prefix) { progress.prefix = prefix; }

void progressClear() {
    if (!progress.shown) return;
    fputs("\r\033[K", stderr);
    fflush(stderr);
    progress.shown = false;
}

void progressEnd() {
    if (progress.shown) {
        fputc('\n', stderr);
        fflush(stderr);
    }
    progress.shown = false;
}

}  // namespace orn
