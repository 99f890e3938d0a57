// How a run ends for the process: a stop asked for by SIGTERM or SIGINT, read where stopping
// loses nothing, and failures of a run that its exit code reports.
#pragma once

// Installs the SIGTERM and SIGINT handlers that record a stop instead of ending the process.
// Called when the frame loop or a tool starts; calling it again changes nothing.
void hgeCatchStopSignals();
// The signal that asked the process to stop, 0 while none did.
int hgeStopSignal();
// "SIGTERM" or "SIGINT" for the recorded stop, "" while none was asked for.
const char* hgeStopSignalName();
// Forgets a recorded stop.
void hgeClearStop();
// While on, SIGTERM and SIGINT end the process at once with exit code 0 (as a stop of the window
// does), for waits that never look at the flag, such as the desktop's question box before
// anything has started. Needs the handlers of hgeCatchStopSignals.
void hgeStopEndsProcess(bool on);

// Counts a failure that does not end the run but must fail it (a screenshot not written).
void hgeNoteRunFailure();
int hgeRunFailures();
