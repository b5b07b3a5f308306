// The context switches of this process's threads as Linux counts them, for a Windows program
// running under Wine: every Windows thread is a Linux thread of the Wine process, and Wine's Z:
// drive shows the Linux file system, so Z:\proc\PID\task\TID\status has each thread's
// voluntary (blocked and woken again) and involuntary (preempted) switches. The Linux process id
// must come from outside: the Wine server opens files on the process's behalf, so /proc/self
// would be the server's. Not available on Windows itself (TakeSwitches then fails).
//
// The process's first thread (TID = PID), which runs main, is left out: it is the one that
// measures, reading the files is the measurement's own cost (each open is a round trip to the
// Wine server), and between readings it sleeps.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct ThreadSwitches {
    unsigned long long Voluntary = 0;
    unsigned long long Involuntary = 0;
};

using SwitchSnapshot = std::map<unsigned long, ThreadSwitches>;  // by Linux thread id

// Every thread of process `pid` but its first; false when /proc cannot be read.
bool TakeSwitches(unsigned long pid, SwitchSnapshot& snapshot);
// The switches of one thread of process `pid` (its first included); false when unreadable.
bool TakeThreadSwitches(unsigned long pid, unsigned long tid, ThreadSwitches& switches);

// The text of file `name` (as L"comm") of thread `tid` of process `pid`; false when unreadable.
bool ReadTaskFile(unsigned long pid, unsigned long tid, const wchar_t* name, std::string& text);

// What Linux says thread `tid` of `pid` waits in: its wchan (the kernel function it sleeps in,
// "0" while it runs), its syscall line (the call's number and arguments, the stack pointer and
// the program counter) and its kernel stack (one frame a line, innermost first; readable for a
// privileged Wine server only), each "" when unreadable.
struct ThreadWait {
    std::string Wchan;
    std::string Syscall;
    std::string Stack;
};
ThreadWait WaitOf(unsigned long pid, unsigned long tid);

// What happened between two snapshots: the switches of the threads in both, and all the switches
// of threads that began in between. The switches of a thread that ended in between are lost,
// so the ended threads are counted too.
struct SwitchDifference {
    unsigned long long Voluntary = 0;
    unsigned long long Involuntary = 0;
    size_t Threads = 0;  // in the later snapshot
    size_t Started = 0;
    size_t Ended = 0;
    struct Thread {
        unsigned long Id = 0;  // Linux thread id
        unsigned long long Wakeups = 0;
    };
    std::vector<Thread> PerThread;  // the threads of the later snapshot, the most wakeups first
};
SwitchDifference Difference(const SwitchSnapshot& from, const SwitchSnapshot& to);
