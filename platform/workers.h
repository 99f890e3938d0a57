// How many threads painting, growth and export may run on. The threads themselves are oneTBB's;
// this only caps them (the hardware's threads by default, fewer with --threads N).
#pragma once

#include <cstdio>

namespace orn {

// Threads the work may use from now on: the cap set by setWorkerThreads, else the hardware's,
// and no more than the task arena the caller runs in has.
int workerThreads();
// Caps the threads at n (1 .. 1024); false and no change for any other n.
bool setWorkerThreads(int n);

// While held, the cap lets one thread more run than workerThreads(): work handed to a task
// arena of its own (an export painting across frames) keeps all workerThreads() busy while the
// thread that draws frames, mostly waiting, goes on. Holds nest; each hold needs its release.
void holdFrameThread();
void releaseFrameThread();

// Removes every "--threads N" pair from argv (argc shrinks) and applies the last one. False,
// with a message on `err`, when N is not a whole number from 1 to 1024 or is missing.
bool takeThreadsOption(int& argc, char** argv, FILE* err);

}  // namespace orn
