// The splitter in a real DirectShow graph, made by the system's graph manager, for
// scripts/wine-graph-tests.sh. Every command prints JSON lines: the connections, then per output
// pin (in GetPin order) the samples its Sample Grabber saw, in the sample format of
// `rmsplit dump --json`, with {"pin":N,"event":"mark","name":...} lines where the program acted
// on the whole graph.
//   rms-wine-graph dump FILE CLSID          run to EC_COMPLETE
//   rms-wine-graph seek FILE CLSID AT TO    run in real time; when output pin 0 reaches AT
//                                           seconds, mark "seek" and seek the graph to TO
//                                           seconds; run to EC_COMPLETE
//   rms-wine-graph pausedseek FILE CLSID AT TO
//                                           run; pause when output pin 0 reaches AT seconds;
//                                           mark "seek", seek to TO seconds, run to EC_COMPLETE
//   rms-wine-graph startat FILE CLSID TO    seek the stopped graph to TO seconds, as a player
//                                           seeks a file it has just opened, and run to
//                                           EC_COMPLETE: the first run starts there
// A seek's mark comes before the seek: samples already on their way to a grabber may still
// arrive after it (a pause does not stop them, and the grabber hands its callback samples even
// while it is flushing); the new run begins with a discontinuity on every pin.
//   rms-wine-graph cycles FILE CLSID        pauses mid-stream, a stop mid-stream (mark "stop";
//                                           pin 0's grabber in one-shot mode across it), a run
//                                           to EC_COMPLETE with a pause on the way, a stop (mark
//                                           "stop") and a run to EC_COMPLETE again
//   rms-wine-graph render FILE CLSID        IGraphBuilder::Render on the File Source's output,
//                                           watching for the splitter's class
//   rms-wine-graph length FILE CLSID EVENTS run to EC_COMPLETE; mark "seek", seek to the duration
//                                           the splitter gave before the run and run to
//                                           EC_COMPLETE again; with EVENTS 1, wait for the
//                                           EC_LENGTH_CHANGED of the index scan's end; then
//                                           {"event":"length","before":D,"after":D,
//                                           "length_changed":N}: the splitter's durations and
//                                           the EC_LENGTH_CHANGED events the graph's queue held
// Every command takes the system's File Source (Async.) for the file; with --add-source-filter
// before the command it takes the source filter that the graph manager's AddSourceFilter chooses
// for the file, as a player's RenderFile does.
// Errors print {"event":"error","what":...,"result":...}; the exit status is then 1 (2 for a
// usage error).
#include "winetests/GrabberGraph.h"
#include "winetests/JsonText.h"
#include "winetests/RenderCheck.h"

#include <evcode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Generous: a run of these files takes well under a second, a Wine start-up a few.
constexpr DWORD kLimit = 60000;

class Outcome {
public:
    // False, with an error line, when the result is a failure.
    bool Check(HRESULT hr, const std::string& what) {
        if (FAILED(hr)) {
            Fail(what, hr);
        }
        return SUCCEEDED(hr);
    }
    void Fail(const std::string& what, HRESULT hr = E_FAIL) {
        std::printf("{\"event\":\"error\",\"what\":%s,\"result\":\"%s\"}\n",
                    JsonString(what).c_str(), HResultText(hr).c_str());
        Failed = true;
    }
    int Status() const { return Failed ? 1 : 0; }

private:
    bool Failed = false;
};

void Print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

void PrintLogs(CGrabberGraph& graph, Outcome& outcome) {
    for (size_t pin = 0; pin < graph.PinCount(); ++pin) {
        Print(graph.Log(pin).Lines());
        if (!graph.Log(pin).HoldKeptItsLimit()) {
            outcome.Fail("pin " + std::to_string(pin) + " was held past the limit");
        }
    }
}

bool RunToCompletion(CGrabberGraph& graph, Outcome& outcome) {
    if (!outcome.Check(graph.Run(), "run")) {
        return false;
    }
    std::string what;
    return outcome.Check(graph.WaitComplete(kLimit, what), what);
}

// With pin 0 armed to hold and the graph running: waits for the hold, pauses the graph, lets the
// held sample go on and waits until the graph is paused. Mid-stream: the paused renderers keep
// the rest of the stream back (a sample already on its way may still reach its grabber).
bool PauseAtHold(CGrabberGraph& graph, Outcome& outcome) {
    const bool held = graph.Log(0).WaitHeld(kLimit);
    if (!held) {
        outcome.Fail("output pin 0 did not reach the hold time");
    }
    const bool paused = outcome.Check(graph.Pause(), "pause");
    graph.ReleaseAllHolds();
    return held && paused && outcome.Check(graph.WaitState(State_Paused, kLimit), "wait paused");
}

bool StopAndMark(CGrabberGraph& graph, Outcome& outcome) {
    const bool stopped = outcome.Check(graph.Stop(), "stop") &&
                         outcome.Check(graph.WaitState(State_Stopped, kLimit), "wait stopped");
    graph.MarkAll("stop");
    return stopped;
}

REFERENCE_TIME Seconds(const char* text) {
    return static_cast<REFERENCE_TIME>(std::llround(std::atof(text) * 1e7));
}

int Dump(CGrabberGraph& graph, Outcome& outcome) {
    RunToCompletion(graph, outcome);
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    return outcome.Status();
}

// In real time, so the renderers are still waiting on the clock with most of the stream ahead
// when the seek comes; the flush is what must release them.
int Seek(CGrabberGraph& graph, REFERENCE_TIME at, REFERENCE_TIME target, Outcome& outcome) {
    if (outcome.Check(graph.Run(), "run")) {
        if (!graph.Log(0).WaitReached(at, kLimit)) {
            outcome.Fail("output pin 0 did not reach the time of the seek");
        }
        graph.MarkAll("seek");
        outcome.Check(graph.Seek(target), "seek through the graph manager");
        std::string what;
        outcome.Check(graph.WaitComplete(kLimit, what), what);
    }
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    return outcome.Status();
}

// The same from a graph paused mid-stream, the renderers keeping the stream back.
int PausedSeek(CGrabberGraph& graph, REFERENCE_TIME at, REFERENCE_TIME target, Outcome& outcome) {
    graph.Log(0).HoldFrom(at);
    if (outcome.Check(graph.Run(), "run") && PauseAtHold(graph, outcome)) {
        graph.MarkAll("seek");
        if (outcome.Check(graph.Seek(target), "seek through the graph manager")) {
            RunToCompletion(graph, outcome);
        }
    }
    graph.ReleaseAllHolds();
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    return outcome.Status();
}

// A seek on a file the scan has not finished does not wait for it, so the scan may still read
// after the runs: where the caller expects the scan to change the duration, the wait for its
// event ends as soon as it is queued. What the queue holds after that is counted too.
int Length(CGrabberGraph& graph, bool changes, Outcome& outcome) {
    REFERENCE_TIME before = 0;
    REFERENCE_TIME after = 0;
    outcome.Check(graph.SplitterDuration(before), "the splitter's duration before the run");
    if (RunToCompletion(graph, outcome)) {
        graph.MarkAll("seek");
        std::string what;
        if (outcome.Check(graph.Seek(before), "seek to the announced end")) {
            outcome.Check(graph.WaitComplete(kLimit, what), what);
        }
    }
    if (changes) {
        graph.WaitForEvent(EC_LENGTH_CHANGED, kLimit);
    }
    outcome.Check(graph.SplitterDuration(after), "the splitter's duration after the runs");
    graph.TakeQueuedEvents();
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    std::printf("{\"event\":\"length\",\"before\":%lld,\"after\":%lld,\"length_changed\":%d}\n",
                static_cast<long long>(before), static_cast<long long>(after),
                graph.EventsTaken(EC_LENGTH_CHANGED));
    return outcome.Status();
}

// From a graph paused with pin 0 held back mid-stream by its renderer. The graph manager stops
// the renderers before the splitter, and a Null Renderer's Stop lets go of the sample it holds
// before it counts as stopped; until it does, it takes whatever follows at once. On a busy
// machine the Stop call can lose the processor there for long enough that pin 0 runs to its end
// before the stop reaches the splitter. Pin 0's grabber, put into one-shot mode once the pause
// is complete, ends its stream with the sample its renderer holds (S_FALSE to the splitter's
// pin), so the splitter still holds the rest of pin 0 when it stops, however long that lasts.
bool StopMidStream(CGrabberGraph& graph, Outcome& outcome) {
    const bool armed = outcome.Check(graph.SetOneShot(0, true), "one-shot mode on pin 0");
    const bool stopped = armed && StopAndMark(graph, outcome);
    return outcome.Check(graph.SetOneShot(0, false), "one-shot mode off on pin 0") && stopped;
}

// A seek while stopped, as a player's first seek on a file it has just opened.
int StartAt(CGrabberGraph& graph, REFERENCE_TIME target, Outcome& outcome) {
    if (outcome.Check(graph.Seek(target), "seek through the graph manager")) {
        RunToCompletion(graph, outcome);
    }
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    return outcome.Status();
}

int Cycles(CGrabberGraph& graph, Outcome& outcome) {
    constexpr REFERENCE_TIME kSecond = 10000000;
    // Paused twice mid-stream, then stopped there.
    graph.Log(0).HoldFrom(1 * kSecond);
    bool ok = outcome.Check(graph.Run(), "run") && PauseAtHold(graph, outcome);
    graph.Log(0).HoldFrom(2 * kSecond);
    ok = ok && outcome.Check(graph.Run(), "run after pause") && PauseAtHold(graph, outcome) &&
         StopMidStream(graph, outcome);
    // From stopped: paused once on the way, then to the end.
    graph.Log(0).HoldFrom(1 * kSecond);
    ok = ok && outcome.Check(graph.Run(), "run after stop") && PauseAtHold(graph, outcome) &&
         RunToCompletion(graph, outcome) && StopAndMark(graph, outcome);
    // Stopped after the end, and run once more.
    if (ok) {
        RunToCompletion(graph, outcome);
    }
    graph.ReleaseAllHolds();
    outcome.Check(graph.Stop(), "stop");
    PrintLogs(graph, outcome);
    return outcome.Status();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: rms-wine-graph [--add-source-filter] dump FILE CLSID |"
                 " seek FILE CLSID AT TO |"
                 " pausedseek FILE CLSID AT TO | startat FILE CLSID TO |"
                 " cycles FILE CLSID | render FILE CLSID | length FILE CLSID EVENTS\n");
    return 2;
}

int RunCommand(const std::string& command, char** argv, SourceBy by) {
    const std::wstring file = Wide(argv[2]);
    CLSID splitter{};
    if (FAILED(CLSIDFromString(Wide(argv[3]).c_str(), &splitter))) {
        return Usage();
    }
    if (command == "render") {
        std::vector<std::string> lines;
        const bool ok = RenderFile(file, splitter, by, lines);
        Print(lines);
        return ok ? 0 : 1;
    }
    Outcome outcome;
    CGrabberGraph graph;
    std::string step;
    const auto timing =
        command == "seek" ? CGrabberGraph::Timing::RealTime : CGrabberGraph::Timing::NoClock;
    if (!outcome.Check(graph.Build(file, splitter, by, timing, step), step)) {
        return outcome.Status();
    }
    Print(graph.DescribeConnections());
    if (command == "dump") {
        return Dump(graph, outcome);
    }
    if (command == "seek") {
        return Seek(graph, Seconds(argv[4]), Seconds(argv[5]), outcome);
    }
    if (command == "pausedseek") {
        return PausedSeek(graph, Seconds(argv[4]), Seconds(argv[5]), outcome);
    }
    if (command == "startat") {
        return StartAt(graph, Seconds(argv[4]), outcome);
    }
    if (command == "length") {
        return Length(graph, std::string(argv[4]) == "1", outcome);
    }
    return Cycles(graph, outcome);
}

}  // namespace

int main(int argc, char** argv) {
    SourceBy by = SourceBy::Class;
    if (argc > 1 && std::string(argv[1]) == "--add-source-filter") {
        by = SourceBy::GraphManager;
        --argc;
        ++argv;  // the command's own arguments keep their places
    }
    const std::string command = argc > 1 ? argv[1] : "";
    const bool valid =
        ((command == "dump" || command == "cycles" || command == "render") && argc == 4) ||
        ((command == "startat" || command == "length") && argc == 5) ||
        ((command == "seek" || command == "pausedseek") && argc == 6);
    if (!valid) {
        return Usage();
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::printf(
            "{\"event\":\"error\",\"what\":\"CoInitializeEx\",\"result\":\"0x80004005\"}\n");
        return 1;
    }
    const int status = RunCommand(command, argv, by);
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
