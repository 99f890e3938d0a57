// A log of frame times for measuring how smooth the program runs (for instance during an
// export): with ORN_FRAME_LOG naming a file, one line per frame is appended to it.
#pragma once

namespace orn {

// Called at the start of every frame: writes the previous frame's number, the milliseconds
// from its start to this one's, and the status message while an export is under way ("-"
// otherwise). Does nothing without ORN_FRAME_LOG.
void frameLogStep();

}  // namespace orn
