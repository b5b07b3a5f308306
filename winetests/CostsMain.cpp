// What the splitter costs a player under Wine: the graph a player builds (CRendererGraph: File
// Source, the splitter, one Null Renderer per output pin, the default clock), measured while it
// is stopped, while it sits paused and while it plays in real time, for
// scripts/wine-cost-tests.sh.
//   rms-wine-costs FILE CLSID STOPPED PAUSED PLAYING
// The three numbers are the seconds of each measured window. The first line of standard input
// is the process's Linux id (the script that starts the program knows it; the program cannot). The
// paused window begins once the graph reports the pause complete (every renderer holds its first
// sample) and the process has settled (see Settle); the playing window begins when Run returns.
// Each window prints
//   {"event":"cost","state":"paused","seconds":S,"wakeups":N,"voluntary":N,"involuntary":N,
//    "threads":N,"threads_started":N,"threads_ended":N,"cpu_seconds":S,"from":T,"to":T,
//    "per_thread":[{"tid":N,"thread":N,"module":M,"start":"0xN","wakeups":N,"wchan":W,
//                   "syscall":C,"stack":K},...]}
// with the wakeups of every thread of the process but the measuring one (ThreadSwitches.h), the
// process's CPU time (GetProcessTimes), the graph's positions at the window's ends (100 ns) and
// each thread's wakeups, the most first (which threads make them shows where a cost lies): its
// Linux and Windows ids, the module it started in and the start's offset in it (ThreadOwners.h;
// "" and 0 for a thread that could not be told), and what it waited in at the window's end.
// Before the windows, while stopped, it reads the file through the File Source the way the
// splitter does, in SyncReads of 2048 bytes, and prints what one costs the reading thread:
//   {"event":"source_reads","reads":N,"wakeups":N}
// (the splitter reads each byte of the file in such pieces, so this is the floor of what its
// reading costs under Wine, whatever the splitter does besides). Errors print
// {"event":"error","what":...,"result":...}; the exit status is then 1 (2 for a usage error).
#include "winetests/JsonText.h"
#include "winetests/RendererGraph.h"
#include "winetests/ThreadOwners.h"
#include "winetests/ThreadSwitches.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr DWORD kLimit = 60000;  // for state changes: generous under a loaded Wine

struct Sample {
    SwitchSnapshot Switches;
    double CpuSeconds = 0;
    double At = 0;  // seconds on the performance counter
    REFERENCE_TIME Position = 0;
};

double Now() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Seconds(const FILETIME& time) {
    return static_cast<double>((ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}

double CpuSeconds() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return -1;
    }
    return Seconds(kernel) + Seconds(user);
}

unsigned long LinuxPid = 0;

bool Take(CRendererGraph& graph, Sample& sample) {
    sample.CpuSeconds = CpuSeconds();
    sample.Position = 0;
    graph.Position(sample.Position);
    sample.At = Now();
    return TakeSwitches(LinuxPid, sample.Switches);
}

unsigned long long Wakeups(const SwitchDifference& difference) {
    return difference.Voluntary + difference.Involuntary;
}

// One thread's entry of a cost line: its ids, the module it started in, its wakeups in the window
// and what it waited in at the window's end.
std::string ThreadEntry(const SwitchDifference::Thread& thread,
                        const std::map<unsigned long, ThreadOwner>& owners) {
    const auto found = owners.find(thread.Id);
    const ThreadOwner owner = found == owners.end() ? ThreadOwner{} : found->second;
    const ThreadWait wait = WaitOf(LinuxPid, thread.Id);
    char start[32];
    std::snprintf(start, sizeof start, "0x%llx", static_cast<unsigned long long>(owner.Offset));
    return "{\"tid\":" + std::to_string(thread.Id) +
           ",\"thread\":" + std::to_string(owner.WindowsId) +
           ",\"module\":" + JsonString(owner.Module) + ",\"start\":\"" + start +
           "\",\"wakeups\":" + std::to_string(thread.Wakeups) +
           ",\"wchan\":" + JsonString(wait.Wchan) + ",\"syscall\":" + JsonString(wait.Syscall) +
           ",\"stack\":" + JsonString(wait.Stack) + "}";
}

std::string CostLine(const char* state, const Sample& from, const Sample& to) {
    const SwitchDifference d = Difference(from.Switches, to.Switches);
    const std::map<unsigned long, ThreadOwner> owners = IdentifyThreads(LinuxPid);
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"event\":\"cost\",\"state\":\"%s\",\"seconds\":%.3f,\"wakeups\":%llu,"
                  "\"voluntary\":%llu,\"involuntary\":%llu,\"threads\":%u,"
                  "\"threads_started\":%u,\"threads_ended\":%u,\"cpu_seconds\":%.6f,"
                  "\"from\":%lld,\"to\":%lld,\"per_thread\":[",
                  state, to.At - from.At, Wakeups(d), d.Voluntary, d.Involuntary,
                  static_cast<unsigned>(d.Threads), static_cast<unsigned>(d.Started),
                  static_cast<unsigned>(d.Ended), to.CpuSeconds - from.CpuSeconds,
                  static_cast<long long>(from.Position), static_cast<long long>(to.Position));
    std::string text = line;
    for (size_t i = 0; i < d.PerThread.size(); ++i) {
        text += (i ? "," : "") + ThreadEntry(d.PerThread[i], owners);
    }
    return text + "]}";
}

bool Fail(const std::string& what, HRESULT hr) {
    std::printf("{\"event\":\"error\",\"what\":%s,\"result\":\"%s\"}\n", JsonString(what).c_str(),
                HResultText(hr).c_str());
    return false;
}

// The wakeups of this thread (the process's first) while it makes `reads` SyncReads of 2048
// bytes front to back through `reader`, less those of reading the counts themselves.
bool ReadingWakeups(IAsyncReader* reader, int reads, unsigned long long& wakeups) {
    ThreadSwitches before;
    ThreadSwitches after;
    BYTE buffer[2048];
    bool read = TakeThreadSwitches(LinuxPid, LinuxPid, before);
    for (int i = 0; read && i < reads; ++i) {
        read = reader->SyncRead(LONGLONG{i} * sizeof buffer, sizeof buffer, buffer) == S_OK;
    }
    read = read && TakeThreadSwitches(LinuxPid, LinuxPid, after);
    wakeups = after.Voluntary + after.Involuntary - before.Voluntary - before.Involuntary;
    return read;
}

bool MeasureSourceReads(CRendererGraph& graph) {
    constexpr int kReads = 400;
    ComRef<IAsyncReader> reader;
    HRESULT hr = graph.SourceOutput()->QueryInterface(IID_IAsyncReader,
                                                      reinterpret_cast<void**>(reader.Out()));
    if (FAILED(hr)) {
        return Fail("IAsyncReader of the File Source", hr);
    }
    unsigned long long reading = 0;
    unsigned long long counting = 0;
    if (!ReadingWakeups(reader.Get(), kReads, reading) ||
        !ReadingWakeups(reader.Get(), 0, counting)) {
        return Fail("SyncRead of the File Source", E_FAIL);
    }
    std::printf("{\"event\":\"source_reads\",\"reads\":%d,\"wakeups\":%llu}\n", kReads,
                reading > counting ? reading - counting : 0);
    return true;
}

// Measures `seconds` of the graph as it is, printing the cost line of `state` (with `settled`,
// the seconds Settle waited before, when given).
bool Measure(CRendererGraph& graph, const char* state, double seconds, double settled = -1) {
    Sample from;
    Sample to;
    if (!Take(graph, from)) {
        return Fail("read Z:\\proc\\" + std::to_string(LinuxPid) + "\\task", E_FAIL);
    }
    Sleep(static_cast<DWORD>(std::lround(seconds * 1000)));
    if (!Take(graph, to)) {
        return Fail("read Z:\\proc\\" + std::to_string(LinuxPid) + "\\task", E_FAIL);
    }
    std::string line = CostLine(state, from, to);
    if (settled >= 0) {
        line.insert(line.size() - 1, ",\"settled\":" + std::to_string(settled));
    }
    std::printf("%s\n", line.c_str());
    return true;
}

// A paused graph has work left when its pause completes: the splitter fills its queues after the
// renderers have their first samples, and under Wine every signal of that costs a round trip to
// the Wine server (a thousand wakeups or more in the first second). The paused window begins once
// half a second passes with no more wakeups than the goal allows (5 a second), or after
// kSettleLimit; what it shows is then what the graph costs while it stays paused. Returns the
// seconds it waited.
double Settle(CRendererGraph& graph) {
    constexpr DWORD kStep = 500;
    constexpr DWORD kSettleLimit = 20000;  // a filter that never settles fails the check anyway
    const double start = Now();
    for (DWORD waited = 0; waited < kSettleLimit; waited += kStep) {
        Sample from;
        Sample to;
        if (!Take(graph, from)) {
            break;
        }
        Sleep(kStep);
        if (!Take(graph, to) || Wakeups(Difference(from.Switches, to.Switches)) <= 2) {
            break;
        }
    }
    return Now() - start;
}

bool Costs(CRendererGraph& graph, double stopped, double paused, double playing) {
    if (!MeasureSourceReads(graph) || !Measure(graph, "stopped", stopped)) {
        return false;
    }
    HRESULT hr = graph.Pause();
    if (FAILED(hr) || FAILED(hr = graph.WaitState(State_Paused, kLimit))) {
        return Fail("pause", hr);
    }
    if (!Measure(graph, "paused", paused, Settle(graph))) {
        return false;
    }
    if (FAILED(hr = graph.Run())) {
        return Fail("run", hr);
    }
    if (!Measure(graph, "playing", playing)) {
        return false;
    }
    if (FAILED(hr = graph.Stop()) || FAILED(hr = graph.WaitState(State_Stopped, kLimit))) {
        return Fail("stop", hr);
    }
    return true;
}

// A window length: a number of seconds above 0, up to an hour.
bool ParseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && seconds > 0 && seconds <= 3600;
}

int Usage() {
    std::fprintf(stderr, "usage: rms-wine-costs FILE CLSID STOPPED PAUSED PLAYING (seconds)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLSID splitter{};
    double stopped = 0;
    double paused = 0;
    double playing = 0;
    if (argc != 6 || FAILED(CLSIDFromString(Wide(argv[2]).c_str(), &splitter)) ||
        !ParseSeconds(argv[3], stopped) || !ParseSeconds(argv[4], paused) ||
        !ParseSeconds(argv[5], playing)) {
        return Usage();
    }
    char line[32] = {};
    char* end = nullptr;
    if (!std::fgets(line, sizeof line, stdin) || (LinuxPid = std::strtoul(line, &end, 10)) == 0 ||
        (*end != '\n' && *end != '\r')) {
        std::fprintf(stderr, "rms-wine-costs: the first line of input is the Linux process id\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        Fail("CoInitializeEx", E_FAIL);
        return 1;
    }
    bool ok = false;
    {
        CRendererGraph graph;
        std::string step;
        const HRESULT hr = graph.Build(Wide(argv[1]), splitter, step);
        if (FAILED(hr)) {
            Fail(step, hr);
        } else {
            std::printf("{\"event\":\"graph\",\"pins\":%u}\n",
                        static_cast<unsigned>(graph.PinCount()));
            ok = Costs(graph, stopped, paused, playing);
        }
    }
    std::fflush(stdout);
    CoUninitialize();
    return ok ? 0 : 1;
}
