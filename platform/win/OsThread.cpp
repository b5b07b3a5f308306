// Threads over the Win32 thread API; priorities are the Windows levels themselves.
#include "platform/OsThread.h"

#include <new>

namespace platform_detail {

struct OsThread {
    HANDLE handle = nullptr;
    DWORD id = 0;
    void (*entry)(void*) = nullptr;
    void* arg = nullptr;
};

namespace {

DWORD WINAPI Run(LPVOID param) {
    auto* t = static_cast<OsThread*>(param);
    t->entry(t->arg);
    return 0;
}

}  // namespace

OsThread* StartOsThread(void (*entry)(void*), void* arg) {
    auto* t = new (std::nothrow) OsThread;
    if (!t) {
        return nullptr;
    }
    t->entry = entry;
    t->arg = arg;
    t->handle = CreateThread(nullptr, 0, Run, t, 0, &t->id);
    if (!t->handle) {
        delete t;
        return nullptr;
    }
    return t;
}

void JoinOsThread(OsThread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

void DetachOsThread(OsThread* thread) {
    // The thread no longer reads the record once it runs its entry function.
    CloseHandle(thread->handle);
    delete thread;
}

bool IsCurrentOsThread(const OsThread* thread) {
    return thread->id == GetCurrentThreadId();
}

bool SetOsThreadPriority(OsThread* thread, int level) {
    return SetThreadPriority(thread->handle, level) != FALSE;
}

}  // namespace platform_detail
