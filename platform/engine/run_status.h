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

// Counts a failure that does not end the run but must fail it (a screenshot not written).
void hgeNoteRunFailure();
int hgeRunFailures();
