/*
 * Ties Windows thread ids to Linux ones by giving each thread a recognisable name and reading it
 * back from the other side. IdentifyThreads first labels this process's threads through Label,
 * which also records the start module and offset, and then walks the Linux tasks that TakeSwitches
 * lists, matching each task's name to a label. The labelling has to come first, since the Linux
 * pass finds nothing to match otherwise. The names stay on the threads afterwards.
 */
#include "winetests/ThreadOwners.h"

#include "winetests/ThreadSwitches.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using QueryThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);

template <typename Function>
Function Export(const wchar_t* module, const char* name) {
    // GetModuleHandleW loads nothing, so the result is null when the module is not already loaded
    // or lacks the export.
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name)));
}

std::vector<DWORD> WindowsThreads() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system whatever process id it is given, hence the
        // filter.
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ids.push_back(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

// The module that holds `address` and the offset in it; none when it lies in none.
void ModuleOf(const void* address, ThreadOwner& owner) {
    MEMORY_BASIC_INFORMATION region{};
    char path[MAX_PATH];
    // For a mapped module the allocation base is also its HMODULE; for other memory the name
    // lookup fails and `owner` keeps its defaults.
    if (!address || !VirtualQuery(address, &region, sizeof region) || !region.AllocationBase ||
        !GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), path, sizeof path)) {
        return;
    }
    const std::string name = path;
    owner.Module = name.substr(name.find_last_of("\\/") + 1);
    owner.Offset =
        reinterpret_cast<ULONG_PTR>(address) - reinterpret_cast<ULONG_PTR>(region.AllocationBase);
}

// Names thread `id` "w<id>" and tells where it started; false when it cannot be named.
bool Label(DWORD id, SetDescription describe, QueryThread query, ThreadOwner& owner) {
    HANDLE thread =
        OpenThread(THREAD_QUERY_INFORMATION | THREAD_SET_LIMITED_INFORMATION, FALSE, id);
    if (!thread) {
        return false;
    }
    void* start = nullptr;
    // A negative NTSTATUS is a failure; the thread is still named, just without a module.
    if (query(thread, static_cast<THREADINFOCLASS>(ThreadQuerySetWin32StartAddress), &start,
              sizeof start, nullptr) < 0) {
        start = nullptr;
    }
    owner.WindowsId = id;
    ModuleOf(start, owner);
    const bool named = SUCCEEDED(describe(thread, (L"w" + std::to_wstring(id)).c_str()));
    CloseHandle(thread);
    return named;
}

}  // namespace

std::map<unsigned long, ThreadOwner> IdentifyThreads(unsigned long pid) {
    std::map<unsigned long, ThreadOwner> owners;
    const auto describe = Export<SetDescription>(L"kernel32.dll", "SetThreadDescription");
    const auto query = Export<QueryThread>(L"ntdll.dll", "NtQueryInformationThread");
    if (!describe || !query) {
        return owners;
    }
    std::map<DWORD, ThreadOwner> labelled;
    for (DWORD id : WindowsThreads()) {
        // labelled[id] creates the entry before Label runs, so a failure has to erase it.
        if (!Label(id, describe, query, labelled[id])) {
            labelled.erase(id);
        }
    }
    SwitchSnapshot tasks;
    TakeSwitches(pid, tasks);
    for (const auto& [tid, unused] : tasks) {
        std::string name;
        if (!ReadTaskFile(pid, tid, L"comm", name) || name.size() < 2 || name[0] != 'w') {
            continue;
        }
        // "w312" gives 312; a name such as "worker" gives 0, which is no labelled thread's id.
        const auto found = labelled.find(std::strtoul(name.c_str() + 1, nullptr, 10));
        if (found != labelled.end()) {
            owners[tid] = found->second;
        }
    }
    return owners;
}
