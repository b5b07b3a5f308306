// The operating system's side of CAMThread: starting, joining and prioritising one thread.
// Internal to the platform layer; platform/native and platform/win each implement it.
#pragma once
#include "platform/platform.h"

namespace platform_detail {

struct OsThread;

// Starts entry(arg) on a new thread at priority `level` (THREAD_PRIORITY_*), applied before entry
// runs; a level the system refuses leaves the thread at normal. Null when the system refuses the
// thread. The caller owns the result and must hand it to JoinOsThread exactly once.
OsThread* StartOsThread(void (*entry)(void*), void* arg, int level);
// Waits for the thread to end and frees it.
void JoinOsThread(OsThread* thread);
// Frees the record without waiting, for a thread that cannot be joined (its own owner is
// being destroyed on it). The thread runs on to its end.
void DetachOsThread(OsThread* thread);
// True on the thread itself.
bool IsCurrentOsThread(const OsThread* thread);
// Applies a Windows priority level (THREAD_PRIORITY_*). False when the system refused.
bool SetOsThreadPriority(OsThread* thread, int level);

}  // namespace platform_detail
