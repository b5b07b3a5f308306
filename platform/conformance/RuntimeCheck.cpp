// A self-check of the parts of the platform layer that differ between the builds (locks,
// events, threads and their priorities, text conversion, BSTR allocation), run where the unit
// tests cannot: the Windows build under wine. It also runs natively. Prints one line per failed
// check and a summary; the exit code is the number of failures.
#include "platform/AMThread.h"
#include "platform/MemAllocator.h"
#include "platform/Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// A limit for waits that should succeed at once, so its full length is only spent when a check is
// about to fail.
constexpr DWORD kGenerous = 10000;  // ms
// Plain integers are enough because Check runs on the main thread only; the other threads pass
// their results back as replies or members.
int g_checks = 0;
int g_failures = 0;

// A failure does not stop the run, so the code after a failed check still executes.
void Check(bool ok, const char* what) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        std::printf("FAILED: %s\n", what);
    }
}

class Worker : public CAMThread {
public:
    // Ends the thread while the Worker part still exists, since the thread runs ThreadProc and
    // uses the members below.
    ~Worker() override { Close(); }
    std::atomic<long> Counter{0};
    // Shared and SharedCount are borrowed and must be set before command 2 is sent.
    CCritSec* Shared = nullptr;
    long* SharedCount = nullptr;

protected:
    // CallWorker blocks until Reply, so each request must be answered exactly once.
    DWORD ThreadProc() override {
        for (;;) {
            DWORD command = GetRequest();
            switch (command) {
                case 0:
                    // Must come before the reply: the caller wakes on it and at once checks
                    // ThreadExists and calls Create again.
                    ClearThreadExists();
                    Reply(0);
                    return 0;
                case 1:  // report the thread's own priority level, offset to stay positive
                    Reply(static_cast<DWORD>(Level() + 100));
                    break;
                case 2:  // hammer the shared lock
                    for (int i = 0; i < 20000; ++i) {
                        CAutoLock lock(Shared);
                        // The second lock on the same thread would deadlock if the section were
                        // not re-entrant.
                        CAutoLock again(Shared);
                        ++*SharedCount;
                    }
                    Reply(2);
                    break;
                default:
                    Reply(command * 10);
            }
        }
    }

private:
    // Natively, a thread at nice 1 under a main thread at nice 0 gives 0 - 1 = -1, which command 1
    // reports as 99.
    static int Level() {
#ifdef _WIN32
        return GetThreadPriority(GetCurrentThread());
#else
        // Nice values grow as priority falls; report them as levels from the main thread's.
        return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) -
               getpriority(PRIO_PROCESS, 0);
#endif
    }
};

void Events() {
    CAMEvent autoEvent(FALSE), manual(TRUE);
    autoEvent.Set();
    // The first Wait consumes the signal, so the second must fail.
    Check(autoEvent.Wait(0) && !autoEvent.Wait(0), "auto-reset event resets after one wait");
    manual.Set();
    Check(manual.Wait(0) && manual.Wait(0), "manual-reset event stays set");
    manual.Reset();
    Check(!manual.Wait(20), "reset event times out");
}

void Threads() {
    Worker worker;
    Check(worker.CallWorker(5) == static_cast<DWORD>(E_FAIL), "no thread: CallWorker fails");
    // Repeated rounds, with no Close between them, show that Create works straight after a
    // thread's own exit.
    for (int round = 0; round < 50; ++round) {
        Check(worker.Create() == TRUE, "Create after the last thread ended");
        Check(worker.CallWorker(3) == 30, "CallWorker returns the reply");
        Check(worker.CallWorker(0) == 0, "exit is answered");
        Check(worker.ThreadExists() == FALSE, "the thread is gone after exit");
    }

    Check(worker.Create() == TRUE, "Create for priorities");
    Check(worker.CallWorker(1) == 100, "a new thread runs at normal priority");
    Check(worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL) == TRUE, "lowering is allowed");
    Check(worker.CallWorker(1) == 99, "the thread runs one step below normal");
    // Natively an unprivileged process may not be allowed to raise a priority again, so the level
    // is only checked when the call succeeds.
    if (worker.SetPriority(THREAD_PRIORITY_NORMAL)) {
        Check(worker.CallWorker(1) == 100, "raised back to normal");
    }
    Check(worker.RequestedPriority() == THREAD_PRIORITY_NORMAL, "the request is remembered");

    CCritSec shared;
    long count = 0;
    Worker other;
    worker.Shared = other.Shared = &shared;
    worker.SharedCount = other.SharedCount = &count;
    Check(other.Create() == TRUE, "a second worker starts");
    // Both workers hammer the lock at once: one is called from a thread of its own.
    CAMEvent firstDone(TRUE);
    // CallWorker blocks its caller, so a second calling thread is needed to have both workers busy
    // together.
    struct Caller : CAMThread {
        Worker* Target = nullptr;
        CAMEvent* Done = nullptr;
        DWORD ThreadProc() override {
            Target->CallWorker(2);
            Done->Set();
            return 0;
        }
    } caller;
    // Set before Create, because the new thread reads both pointers at once.
    caller.Target = &worker;
    caller.Done = &firstDone;
    Check(caller.Create() == TRUE, "a calling thread starts");
    other.CallWorker(2);
    Check(firstDone.Wait(kGenerous) == TRUE, "the other caller finished");
    caller.Close();
    {
        CAutoLock lock(&shared);
        // Two workers add 20000 each; a lost update would leave less than 40000.
        Check(count == 40000, "the critical section excludes other threads");
    }
    worker.CallWorker(0);
    other.CallWorker(0);
}

void Allocator() {
    HRESULT hr = S_OK;
    auto* object = new CMemAllocator("check", nullptr, &hr);
    IMemAllocator* allocator = nullptr;
    // A new object holds no reference. This call takes the first, and the final Release below
    // destroys the allocator.
    object->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
    // One buffer of 64 bytes, aligned to 16, with no prefix. With a single buffer, holding it is
    // enough to make the next GetBuffer block.
    ALLOCATOR_PROPERTIES want = {1, 64, 16, 0}, got = {};
    Check(allocator->SetProperties(&want, &got) == S_OK, "allocator takes its properties");
    Check(allocator->Commit() == S_OK, "allocator commits");
    IMediaSample* held = nullptr;
    Check(allocator->GetBuffer(&held, nullptr, nullptr, 0) == S_OK, "first buffer");
    struct Waiter : CAMThread {
        IMemAllocator* Allocator = nullptr;
        HRESULT Result = S_OK;
        CAMEvent Asking{TRUE};
        DWORD ThreadProc() override {
            IMediaSample* sample = nullptr;
            // Signals that the request is about to be made, not that it is blocked. Decommit may
            // come first, but GetBuffer returns VFW_E_NOT_COMMITTED either way.
            Asking.Set();
            Result = Allocator->GetBuffer(&sample, nullptr, nullptr, 0);
            if (sample) {
                sample->Release();
            }
            return 0;
        }
    } waiter;
    waiter.Allocator = allocator;
    Check(waiter.Create() == TRUE, "a waiting thread starts");
    Check(waiter.Asking.Wait(kGenerous) == TRUE, "the waiter asks");
    // Must come before waiter.Close, which would otherwise wait forever for a thread blocked on
    // the buffer held here.
    allocator->Decommit();
    waiter.Close();
    Check(waiter.Result == VFW_E_NOT_COMMITTED, "decommit releases a blocked GetBuffer");
    // The sample goes back before the allocator is released, because it keeps an unowned pointer
    // to it.
    held->Release();
    allocator->Release();
}

void Text() {
#ifdef _WIN32
    if (GetACP() != 1252) {
        std::printf("note: ANSI code page %u, not 1252: text checks skipped\n", GetACP());
        return;
    }
#endif
    // 0x80 and 0x9F move to other code points, 0xE9 keeps its value, and 0x81, unassigned in the
    // code page, passes through as U+0081.
    Check(AnsiToUtf16("\x80\x81\x9F\xE9") == u"\u20AC\u0081\u0178\u00E9",
          "ANSI text becomes UTF-16 with code page 1252");
    Check(WideToAnsi(AnsiToWide("\x80\x93z")) == "\x80\x93z", "round trip through wide text");
    Check(WideToAnsi(std::wstring(1, static_cast<wchar_t>(0x4E2D))) == "?",
          "characters outside the code page become '?'");
}

// The layout of a BSTR as the filter hands them out: a 4-byte byte length before the
// characters, and a 0 character after them.
void Strings() {
    // Has no terminator, so the copy must rely on the length 3 and add its own.
    const OLECHAR text[] = {'a', 0, 'b'};
    BSTR copy = SysAllocStringLen(text, 3);
    Check(copy != nullptr, "SysAllocStringLen allocates");
    if (copy) {
        DWORD bytes = 0;
        // The prefix lies just before the address a BSTR points to. It counts bytes, so three
        // two-byte characters give 6.
        std::memcpy(&bytes, reinterpret_cast<const BYTE*>(copy) - sizeof(bytes), sizeof(bytes));
        Check(bytes == 3 * sizeof(OLECHAR), "the prefix holds the byte length");
        Check(SysStringLen(copy) == 3, "the length counts an embedded zero");
        Check(copy[0] == 'a' && copy[1] == 0 && copy[2] == 'b' && copy[3] == 0,
              "the characters are copied and terminated");
    }
    SysFreeString(copy);
    // A null source with length 0 must still give a real, terminated string, unlike the null BSTR
    // checked below.
    BSTR blank = SysAllocStringLen(nullptr, 0);
    Check(blank != nullptr && SysStringLen(blank) == 0 && blank[0] == 0, "an empty BSTR");
    SysFreeString(blank);
    Check(SysStringLen(nullptr) == 0, "a null BSTR has no characters");
    SysFreeString(nullptr);
}

}  // namespace

int main() {
    Events();
    Threads();
    Allocator();
    Text();
    Strings();
    std::printf("%d of %d checks passed\n", g_checks - g_failures, g_checks);
    return g_failures;
}
