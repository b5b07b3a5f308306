// The commands posted to the framework's worker threads through CAMThread::CallWorker: the
// filter's streaming thread takes both, an output pin's delivery thread only the exit.
#pragma once

#include "platform/platform.h"

enum WorkerCommand : DWORD {
    CommandExit = 0,  // the thread ends
    CommandSeek = 1,  // the streaming thread ends its run and starts one at the pending start
};
