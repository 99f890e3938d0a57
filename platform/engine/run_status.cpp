// SIGTERM and SIGINT recorded in one async-signal-safe flag, and the count of a run's failures.
#include "platform/engine/run_status.h"

#include <signal.h>

#include <csignal>

namespace {

struct RunStatus {
    volatile std::sig_atomic_t stopSignal;  // written only by the handler: the signal, 0 for none
    int failures;                           // failures noted during the run
};
RunStatus status = {};

// Only a store: the loop and the tools end the run themselves at a safe point.
extern "C" void recordStop(int signal) { status.stopSignal = signal; }

}  // namespace

void hgeCatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress carry on; the stop is looked at between steps.
    action.sa_flags = SA_RESTART;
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

void hgeNoteRunFailure() { status.failures += 1; }

int hgeRunFailures() { return status.failures; }
