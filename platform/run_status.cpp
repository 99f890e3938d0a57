// SIGTERM and SIGINT recorded in one async-signal-safe flag, and the count of a run's failures.
#include "platform/run_status.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

struct RunStatus {
    volatile std::sig_atomic_t stopSignal;  // written only by the handler: the signal, 0 for none
    volatile std::sig_atomic_t endAtOnce;   // set while a wait that never looks at the flag runs
    int failures;                           // failures noted during the run
};
RunStatus status = {};

// Only a store: the loop and the tools end the run themselves at a safe point. While a wait
// that cannot look at the flag is up (the desktop's question box), the process ends here.
extern "C" void recordStop(int signal) {
    if (status.endAtOnce) _exit(0);
    status.stopSignal = signal;
}

}  // namespace

void hgeCatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked on a pipe or a terminal returns (EINTR) instead of waiting on,
    // and the stop is looked at right after it.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int hgeStopSignal() { return status.stopSignal; }

const char* hgeStopSignalName() {
    switch (status.stopSignal) {
        case 0: return "";
        case SIGINT: return "SIGINT";
        default: return "SIGTERM";
    }
}

void hgeClearStop() { status.stopSignal = 0; }

void hgeStopEndsProcess(bool on) { status.endAtOnce = on ? 1 : 0; }

void hgeNoteRunFailure() { status.failures += 1; }

int hgeRunFailures() { return status.failures; }
