// Which of this process's threads are which, for a Windows program under Wine: the module each
// thread was started in (the file its start address lies in: the splitter's module for the
// filter's own threads, quartz.dll for the graph's, the clock's and the File Source's) and, tied
// to it, its Linux thread id, under which ThreadSwitches.h counts its wakeups. Windows and Linux
// number threads apart, and nothing in the Windows API gives one from the other; Wine writes a
// thread's description (SetThreadDescription) to its Linux thread's name, though, so every
// thread is named after its Windows id and the Linux name is read back. Not available on
// Windows itself (IdentifyThreads then finds no Linux thread).
#pragma once

#include <windows.h>

#include <map>
#include <string>

struct ThreadOwner {
    DWORD WindowsId = 0;
    std::string Module;  // file name, as "quartz.dll"; "" when the start address is in none
    // The start address's offset in the module: which of the module's threads this is (the
    // same function across runs).
    ULONG_PTR Offset = 0;
};

// By Linux thread id, every thread of process `pid` (this one, its Linux id) that runs now but
// the first; a thread whose name could not be set or read is missing.
std::map<unsigned long, ThreadOwner> IdentifyThreads(unsigned long pid);
