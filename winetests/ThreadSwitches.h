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

// What happened between two snapshots: the switches of the threads in both, and all the switches
// of threads that began in between. The switches of a thread that ended in between are lost,
// so the ended threads are counted too.
struct SwitchDifference {
    unsigned long long Voluntary = 0;
    unsigned long long Involuntary = 0;
    size_t Threads = 0;  // in the later snapshot
    size_t Started = 0;
    size_t Ended = 0;
    std::vector<unsigned long long> PerThread;  // each thread's wakeups, the most first
};
SwitchDifference Difference(const SwitchSnapshot& from, const SwitchSnapshot& to);
