// Threads over std::thread. Priorities are per-thread nice values: normal is the nice value of
// the process's main thread, each level below normal one step nicer. An unprivileged process
// may not make a thread less nice again, so a lowered thread can stay lowered.
#include "platform/OsThread.h"

#include "platform/AMThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace platform_detail {

struct OsThread {
    std::thread thread;
    std::mutex mutex;       // the fields below
    pid_t tid = 0;          // set when the thread has started; 0 again once it ends
    bool ended = false;     // the thread left its entry function
    bool detached = false;  // nobody joins: the thread frees this record itself
    int level = THREAD_PRIORITY_NORMAL;
    void (*entry)(void*) = nullptr;
    void* arg = nullptr;
};

namespace {

bool ApplyLevel(pid_t tid, int level) {
    int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    int nice = normal - level;
    nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

void Run(OsThread* t) {
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->tid = static_cast<pid_t>(syscall(SYS_gettid));
        // A thread inherits its creator's nice value; start at normal (or the level asked for
        // before the thread ran). Refusal leaves it where it is.
        ApplyLevel(t->tid, t->level);
    }
    t->entry(t->arg);
    bool freeSelf = false;
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->ended = true;
        t->tid = 0;  // the id may be reused by another thread from now on
        freeSelf = t->detached;
    }
    if (freeSelf) {
        delete t;
    }
}

}  // namespace

OsThread* StartOsThread(void (*entry)(void*), void* arg, int level) {
    auto* t = new (std::nothrow) OsThread;
    if (!t) {
        return nullptr;
    }
    t->entry = entry;
    t->arg = arg;
    t->level = level;
    try {
        t->thread = std::thread(Run, t);
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

void JoinOsThread(OsThread* thread) {
    if (thread->thread.joinable()) {
        thread->thread.join();
    }
    delete thread;
}

void DetachOsThread(OsThread* thread) {
    std::unique_lock<std::mutex> lock(thread->mutex);
    if (thread->ended) {
        lock.unlock();
        JoinOsThread(thread);
        return;
    }
    thread->detached = true;
    thread->thread.detach();
}

bool IsCurrentOsThread(const OsThread* thread) {
    return thread->thread.get_id() == std::this_thread::get_id();
}

bool SetOsThreadPriority(OsThread* thread, int level) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    thread->level = level;
    if (thread->ended) {
        return false;
    }
    if (thread->tid == 0) {
        return true;  // applied by the thread when it starts
    }
    return ApplyLevel(thread->tid, level);
}

}  // namespace platform_detail
