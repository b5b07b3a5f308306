/*
 * Reads per-thread files below Z:\proc and compares the counts found there. TakeSwitches lists a
 * process's task folder and has ReadThread parse each status file into a snapshot; Difference then
 * works on two such snapshots alone, without touching the files again. The other readers fetch
 * single files of one thread through the same ReadWhole. Threads may end at any moment between
 * listing and reading, so a failed read is an ordinary result here.
 */
#include "winetests/ThreadSwitches.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// A whole file that reports no size, as /proc files do.
bool ReadWhole(const std::wstring& path, std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    text.clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    // An empty file counts as unreadable, just like one that cannot be opened.
    return !text.empty();
}

// The number after "NAME:" in a status file; false when the field is missing.
bool Field(const std::string& text, const char* name, unsigned long long& value) {
    // The leading newline ties the name to the start of a line; without it
    // "voluntary_ctxt_switches" would also match inside "nonvoluntary_ctxt_switches". The text
    // gets one too, so that its first line can match.
    const std::string key = std::string("\n") + name + ":";
    const size_t at = ("\n" + text).find(key);
    if (at == std::string::npos) {
        return false;
    }
    // `at` counts the added newline, hence the -1: for "A:5" and the name "A", at is 0 and the key
    // has 3 characters, so parsing starts at index 2, the "5".
    value = std::strtoull(text.c_str() + at + key.size() - 1, nullptr, 10);
    return true;
}

std::wstring TaskPath(unsigned long pid) {
    return L"Z:\\proc\\" + std::to_wstring(pid) + L"\\task\\";
}

bool ReadThread(const std::wstring& status, ThreadSwitches& switches) {
    std::string text;
    return ReadWhole(status, text) && Field(text, "voluntary_ctxt_switches", switches.Voluntary) &&
           Field(text, "nonvoluntary_ctxt_switches", switches.Involuntary);
}

}  // namespace

bool TakeSwitches(unsigned long pid, SwitchSnapshot& snapshot) {
    // Cleared first, so a failure never leaves counts of an earlier call behind.
    snapshot.clear();
    const std::wstring task = TaskPath(pid);
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((task + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        // "." and ".." parse to 0 and are dropped below.
        const unsigned long id = std::wcstoul(entry.cFileName, nullptr, 10);
        ThreadSwitches switches;
        // A thread that ended since the listing has no file left: it is not in the snapshot.
        if (id != 0 && id != pid && ReadThread(task + entry.cFileName + L"\\status", switches)) {
            snapshot[id] = switches;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return !snapshot.empty();
}

bool TakeThreadSwitches(unsigned long pid, unsigned long tid, ThreadSwitches& switches) {
    return ReadThread(TaskPath(pid) + std::to_wstring(tid) + L"\\status", switches);
}

bool ReadTaskFile(unsigned long pid, unsigned long tid, const wchar_t* name, std::string& text) {
    if (!ReadWhole(TaskPath(pid) + std::to_wstring(tid) + L"\\" + name, text)) {
        return false;
    }
    // Trailing line ends and NULs go, so names compare cleanly; the text may end up empty and the
    // result is still true.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return true;
}

ThreadWait WaitOf(unsigned long pid, unsigned long tid) {
    ThreadWait wait;
    // Results are ignored because a failed read leaves the field empty.
    ReadTaskFile(pid, tid, L"wchan", wait.Wchan);
    ReadTaskFile(pid, tid, L"syscall", wait.Syscall);
    ReadTaskFile(pid, tid, L"stack", wait.Stack);
    return wait;
}

SwitchDifference Difference(const SwitchSnapshot& from, const SwitchSnapshot& to) {
    SwitchDifference difference;
    difference.Threads = to.size();
    for (const auto& [id, later] : to) {
        const auto earlier = from.find(id);
        // A thread id reused by a new thread shows as counts that went back.
        const bool same = earlier != from.end() && earlier->second.Voluntary <= later.Voluntary &&
                          earlier->second.Involuntary <= later.Involuntary;
        // A reused id starts from zero: with 10 voluntary switches earlier and 3 later, all 3 are
        // added, and the id counts as one thread started and one ended.
        const ThreadSwitches before = same ? earlier->second : ThreadSwitches{};
        difference.Started += same ? 0 : 1;
        difference.Ended += earlier != from.end() && !same ? 1 : 0;
        difference.Voluntary += later.Voluntary - before.Voluntary;
        difference.Involuntary += later.Involuntary - before.Involuntary;
        difference.PerThread.push_back(
            {id, later.Voluntary - before.Voluntary + later.Involuntary - before.Involuntary});
    }
    // Stable, so threads with equal wakeups stay in ascending id order, as the map gave them.
    std::stable_sort(difference.PerThread.begin(), difference.PerThread.end(),
                     [](const auto& a, const auto& b) { return a.Wakeups > b.Wakeups; });
    // Adds the ids that are gone; reused ones are in `to` and were counted above.
    for (const auto& [id, earlier] : from) {
        difference.Ended += to.count(id) == 0 ? 1 : 0;
    }
    return difference;
}
