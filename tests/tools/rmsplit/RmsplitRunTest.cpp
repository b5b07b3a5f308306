// rmsplit dump, play and extract on the sample file of the test writer: what every sink receives
// is checked against what the writer put in the file, so the whole road through the filter
// (streaming thread, queues, delivery threads, frame reassembly, AAC splitting) is under test.
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "realmedia/writer/SampleFile.h"
#include "host/Md5.h"
#include "host/graph/SinkEvent.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;

constexpr int kVideoPin = 0;
constexpr int kCookPin = 1;
constexpr int kAacPin = 2;
constexpr int kSubtitlePin = 3;
constexpr int64_t kDuration = 40000000;
constexpr int64_t kAacUnitDuration = 232199;  // 1024 samples at 44100 Hz in 100 ns
constexpr size_t kVideoSubPacketHeader = 7;   // kinds 0 and 2 with 14-bit numbers
constexpr size_t kWholeFrameHeader = 2;       // kind 1
const std::string kSubtitleData =
    "1\r\n00:00:00,500 --> 00:00:02,000\r\nHello.\r\n\r\n2\r\n00:00:02,500 --> "
    "00:00:03,500\r\nGoodbye.\r\n";

// A sample as a sink should receive it.
struct ExpectedSample {
    int64_t Start = 0;
    int64_t Stop = 0;
    bool Sync = false;
    bool Discontinuity = false;
    Bytes Data;
};

Bytes PayloadOf(const Bytes& file, const rmtest::WrittenPacket& packet) {
    const size_t length = (size_t{file[packet.Offset + 2]} << 8) | file[packet.Offset + 3];
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(packet.Offset + 12),
                 file.begin() + static_cast<std::ptrdiff_t>(packet.Offset + length));
}

void PutU32LE(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// What each pin of the sample should deliver for a run that starts at the data packet `first`
// (an index position) with segment start `segment` and rate `rate`. Built from the file's own
// packets and the layouts the filter promises: assembled frames, AAC units, GAB2.
class SampleExpectation {
public:
    SampleExpectation(const rmtest::SampleFile& sample, size_t first, int64_t segment, double rate)
        : Segment(segment), Rate(rate) {
        for (size_t i = first; i < sample.Packets.size(); ++i) {
            const rmtest::WrittenPacket& packet = sample.Packets[i];
            const Bytes payload = PayloadOf(sample.File, packet);
            const int64_t time = int64_t{packet.TimestampMs} * 10000;
            const bool key = (packet.Flags & rmtest::kKeyFrame) != 0;
            if (packet.StreamNumber == 0) {
                AddVideo(time, key, payload);
            } else if (packet.StreamNumber == 1) {
                Add(kCookPin, time, time + 1, key, payload);
            } else {
                AddAac(time, payload);
            }
        }
        Bytes gab2 = {'G', 'A', 'B', '2', 0, 2, 0};
        PutU32LE(gab2, 16);  // "English" and its terminator in UTF-16
        for (char c : std::string("English")) {
            gab2.push_back(static_cast<BYTE>(c));
            gab2.push_back(0);
        }
        gab2.insert(gab2.end(), {0, 0, 4, 0});
        PutU32LE(gab2, static_cast<uint32_t>(kSubtitleData.size()));
        gab2.insert(gab2.end(), kSubtitleData.begin(), kSubtitleData.end());
        Pins[kSubtitlePin].insert(Pins[kSubtitlePin].begin(),
                                  {Scaled(-Segment), Scaled(1 - Segment), true, true, gab2});
    }

    std::map<int, std::vector<ExpectedSample>> Pins;

private:
    // Times go out relative to the segment, divided by the rate, truncated toward zero.
    int64_t Scaled(int64_t relative) const {
        return static_cast<int64_t>(static_cast<double>(relative) / Rate);
    }
    void Add(int pin, int64_t start, int64_t stop, bool sync, Bytes data) {
        std::vector<ExpectedSample>& samples = Pins[pin];
        samples.push_back(
            {Scaled(start - Segment), Scaled(stop - Segment), sync, samples.empty(), data});
    }
    // Key frames come as a first part (kind 0) and a last part (kind 2); the other frames whole.
    void AddVideo(int64_t time, bool key, const Bytes& payload) {
        const BYTE kind = payload[0] >> 6;
        if (kind == 0) {
            FirstPart.assign(payload.begin() + kVideoSubPacketHeader, payload.end());
            return;
        }
        Bytes frame;
        if (kind == 2) {
            frame = {1};
            PutU32LE(frame, 1);
            PutU32LE(frame, 0);
            PutU32LE(frame, 1);
            PutU32LE(frame, static_cast<uint32_t>(FirstPart.size()));
            frame.insert(frame.end(), FirstPart.begin(), FirstPart.end());
            frame.insert(frame.end(), payload.begin() + kVideoSubPacketHeader, payload.end());
        } else {
            frame = {0};
            PutU32LE(frame, 1);
            PutU32LE(frame, 0);
            frame.insert(frame.end(), payload.begin() + kWholeFrameHeader, payload.end());
        }
        Add(kVideoPin, time, time + 1, key, frame);
    }
    void AddAac(int64_t time, const Bytes& payload) {
        const size_t units = ((size_t{payload[0]} << 8) | payload[1]) / 16;
        size_t at = 2 + 2 * units;
        for (size_t u = 0; u < units; ++u) {
            const size_t size = (size_t{payload[2 + 2 * u]} << 8) | payload[3 + 2 * u];
            const int64_t start = time + static_cast<int64_t>(u) * kAacUnitDuration;
            Add(kAacPin, start, start + kAacUnitDuration, true,
                Bytes(payload.begin() + static_cast<std::ptrdiff_t>(at),
                      payload.begin() + static_cast<std::ptrdiff_t>(at + size)));
            at += size;
        }
    }

    int64_t Segment;
    double Rate;
    Bytes FirstPart;
};

// Checks one pin's events: connect, segment, the samples, one end of stream.
void ExpectPinEvents(const std::vector<JsonValue>& events, const std::vector<ExpectedSample>& want,
                     int64_t segmentStart, int64_t segmentStop, double rate, bool withData) {
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"].Text, "connect");
    EXPECT_EQ(events[1]["event"].Text, "segment");
    EXPECT_EQ(events[1]["start"].Number, static_cast<double>(segmentStart));
    EXPECT_EQ(events[1]["stop"].Number, static_cast<double>(segmentStop));
    EXPECT_EQ(events[1]["rate"].Number, rate);
    EXPECT_EQ(events.back()["event"].Text, "eos");
    const std::vector<JsonValue> samples = SamplesOf(events);
    EXPECT_EQ(events.size(), samples.size() + 3) << "nothing but connect, segment, samples, eos";
    ASSERT_EQ(samples.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const JsonValue& got = samples[i];
        const ExpectedSample& w = want[i];
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got["start"].Number, static_cast<double>(w.Start));
        EXPECT_EQ(got["stop"].Number, static_cast<double>(w.Stop));
        EXPECT_EQ(got["sync"].Boolean, w.Sync);
        EXPECT_EQ(got["discontinuity"].Boolean, w.Discontinuity);
        EXPECT_EQ(got["preroll"].Boolean, w.Start < 0);
        EXPECT_EQ(got["size"].Number, static_cast<double>(w.Data.size()));
        EXPECT_EQ(got["md5"].Text, Md5Hex(w.Data.data(), w.Data.size()));
        if (withData) {
            EXPECT_EQ(FromHex(got["data"].Text), w.Data);
        } else {
            EXPECT_EQ(got["data"].Type, JsonValue::Kind::Null);
        }
    }
}

class RmsplitRun : public Rmsplit {
protected:
    void SetUp() override {
        Rmsplit::SetUp();
        Path = Write("sample.rm", Sample.File);
    }
    // The data packet an index seek to `ms` starts at: the latest video key frame at or before.
    size_t IndexPosition(DWORD ms) const {
        size_t position = 0;
        for (size_t i = 0; i < Sample.Packets.size(); ++i) {
            const rmtest::WrittenPacket& p = Sample.Packets[i];
            if (p.StreamNumber == 0 && (p.Flags & rmtest::kKeyFrame) && p.TimestampMs <= ms &&
                (i == 0 || Sample.Packets[i - 1].StreamNumber != 0 ||
                 Sample.Packets[i - 1].TimestampMs != p.TimestampMs)) {
                position = i;
            }
        }
        return position;
    }

    const rmtest::SampleFile Sample = rmtest::BuildSampleFile();
    std::string Path;
};

TEST_F(RmsplitRun, DumpShowsEveryCallEachSinkReceives) {
    const std::vector<JsonValue> lines = DumpJson(Path, "--data");
    const SampleExpectation want(Sample, 0, 0, 1.0);
    for (int pin : {kVideoPin, kCookPin, kAacPin, kSubtitlePin}) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        ExpectPinEvents(EventsOfPin(lines, pin), want.Pins.at(pin), 0, kDuration, 1.0, true);
    }
    EXPECT_EQ(EventsOfPin(lines, 4).size(), 0u) << "the input pin has no sink";

    // The connect events carry the name and the type info lists first for each pin.
    const Outcome info = Exec("info " + Path + " --json");
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(info.Out, doc));
    for (int pin : {kVideoPin, kCookPin, kAacPin, kSubtitlePin}) {
        const JsonValue connect = EventsOfPin(lines, pin).front();
        const JsonValue& offered = doc["filter"]["pins"][static_cast<size_t>(pin)];
        EXPECT_EQ(connect["name"].Text, offered["name"].Text);
        EXPECT_EQ(connect["major"].Text, offered["types"][0]["major"].Text);
        EXPECT_EQ(connect["subtype"].Text, offered["types"][0]["subtype"].Text);
        EXPECT_EQ(connect["format"].Text, offered["types"][0]["format"].Text);
        EXPECT_EQ(connect["format_size"].Number, offered["types"][0]["formatSize"].Number);
        EXPECT_EQ(connect["format_data"].Text, offered["types"][0]["formatData"].Text);
    }
}

TEST_F(RmsplitRun, StartAndRateChangeTheTimesAsTheFilterDefines) {
    struct Case {
        const char* Args;
        DWORD StartMs;
        double Rate;
    };
    for (const Case& c :
         {Case{"--start 2.5", 2500, 1.0}, Case{"--rate 2", 0, 2.0},
          Case{"--start 1.5 --rate 0.5", 1500, 0.5}, Case{"--start=3", 3000, 1.0}}) {
        SCOPED_TRACE(c.Args);
        const std::vector<JsonValue> lines = DumpJson(Path, c.Args);
        // Reading starts at the key frame at or before the start; the segment starts at the
        // start itself, so the samples before it go out with negative times, as preroll.
        const int64_t segment = int64_t{c.StartMs} * 10000;
        const SampleExpectation want(Sample, IndexPosition(c.StartMs), segment, c.Rate);
        for (int pin : {kVideoPin, kCookPin, kAacPin, kSubtitlePin}) {
            SCOPED_TRACE("pin " + std::to_string(pin));
            ExpectPinEvents(EventsOfPin(lines, pin), want.Pins.at(pin), segment, kDuration, c.Rate,
                            false);
        }
    }
}

TEST_F(RmsplitRun, StopTravelsInTheSegmentOnly) {
    const std::vector<JsonValue> lines = DumpJson(Path, "--start 1 --stop 2.25");
    const SampleExpectation want(Sample, IndexPosition(1000), 10000000, 1.0);
    for (int pin : {kVideoPin, kCookPin, kAacPin, kSubtitlePin}) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        ExpectPinEvents(EventsOfPin(lines, pin), want.Pins.at(pin), 10000000, 22500000, 1.0, false);
    }
}

TEST_F(RmsplitRun, ATypeChoiceConnectsThatTypeAndItsHandling) {
    // RAAC connected as itself is still cut into access units; its format block is the
    // RealAudio one, whose cbSize of 0 keeps the unit duration.
    const std::vector<JsonValue> lines = DumpJson(Path, "--type 2=1");
    const std::vector<JsonValue> aac = EventsOfPin(lines, kAacPin);
    ASSERT_FALSE(aac.empty());
    EXPECT_EQ(aac.front()["subtype"].Text, "{43414152-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(aac.front()["format"].Text, GuidText(FORMAT_WaveFormatEx));
    const SampleExpectation want(Sample, 0, 0, 1.0);
    ExpectPinEvents(aac, want.Pins.at(kAacPin), 0, kDuration, 1.0, false);
}

TEST_F(RmsplitRun, TextDumpHasOneReadableLinePerCall) {
    const std::vector<JsonValue> lines = DumpJson(Path);
    const Outcome text = Exec("dump " + Path);
    ASSERT_EQ(text.Status, 0) << text.Err;
    std::istringstream in(text.Out);
    std::string line;
    std::map<int, std::vector<std::string>> byPin;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.rfind("pin ", 0), 0u) << line;
        byPin[std::stoi(line.substr(4))].push_back(line);
    }
    for (int pin : {kVideoPin, kCookPin, kAacPin, kSubtitlePin}) {
        const std::vector<JsonValue> events = EventsOfPin(lines, pin);
        const std::vector<std::string>& readable = byPin[pin];
        ASSERT_EQ(readable.size(), events.size()) << "pin " << pin;
        EXPECT_EQ(readable.back(), "pin " + std::to_string(pin) + " end of stream");
        EXPECT_EQ(readable[1], "pin " + std::to_string(pin) + " segment 0..40000000 rate 1");
        // Every sample line names its MD5.
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]["event"].Text == "sample") {
                EXPECT_NE(readable[i].find(" md5 " + events[i]["md5"].Text), std::string::npos)
                    << readable[i];
            }
        }
    }
    EXPECT_NE(byPin[kVideoPin][2].find("sample 0..1 sync discontinuity size 2417"),
              std::string::npos)
        << byPin[kVideoPin][2];
    EXPECT_EQ(
        byPin[kVideoPin][0].rfind("pin 0 connect \"Output 0 (Video)\": MEDIATYPE_Video RV40 ", 0),
        0u);
}

// The lines of `rmsplit play`, by pin.
struct PlayLine {
    uint64_t Samples = 0;
    uint64_t Bytes = 0;
    std::string First;
    std::string Last;
};

// What --realtime and --pause add: the measured period and its cost.
struct PlayCost {
    std::string Period;  // "run" or "paused"
    double Seconds = -1;
    uint64_t Samples = 0;
    uint64_t Wakeups = 0;
    uint64_t Voluntary = 0;
    uint64_t Involuntary = 0;
    double CpuSeconds = -1;
};

// What a user waits for: the first sample any sink received.
struct FirstSampleLine {
    double Seconds = -1;  // after opening the file
    uint64_t Bytes = 0;   // read from the file by then
    uint64_t ByOneThread = 0;
};

// How late a --realtime run's samples came, in milliseconds.
struct LatenessLine {
    double Latest = 0;
    int LatestPin = -1;
    double Worst = 0;
    uint64_t Late = 0;
    uint64_t Samples = 0;
};

struct PlayOutput {
    std::map<int, PlayLine> Pins;
    double OpenSeconds = -1;
    std::string Period;  // of the wall time line: "run" or "paused"
    double PeriodSeconds = -1;
    std::optional<PlayCost> Cost;
    std::optional<FirstSampleLine> First;
    std::optional<LatenessLine> Lateness;
};

bool ParseWaitLine(const std::string& line, PlayOutput& play) {
    FirstSampleLine first;
    unsigned long long bytes = 0;
    unsigned long long byOne = 0;
    if (std::sscanf(line.c_str(),
                    "first sample: %lf s after opening, %llu bytes read from the file by then "
                    "(%llu by one thread)",
                    &first.Seconds, &bytes, &byOne) == 3) {
        first.Bytes = bytes;
        first.ByOneThread = byOne;
        play.First = first;
        return true;
    }
    LatenessLine lateness;
    unsigned long long late = 0;
    unsigned long long samples = 0;
    if (std::sscanf(line.c_str(),
                    "lateness: latest %lf ms (pin %d), worst %lf ms, %llu of %llu samples late",
                    &lateness.Latest, &lateness.LatestPin, &lateness.Worst, &late, &samples) == 5) {
        lateness.Late = late;
        lateness.Samples = samples;
        play.Lateness = lateness;
        return true;
    }
    return false;
}

bool ParseCostLine(const std::string& line, PlayCost& cost) {
    char period[16] = {};
    unsigned long long samples = 0;
    if (std::sscanf(line.c_str(), "measured: %15s %lf s, %llu samples", period, &cost.Seconds,
                    &samples) == 3) {
        cost.Period = period;
        cost.Samples = samples;
        return true;
    }
    unsigned long long wakeups = 0;
    unsigned long long voluntary = 0;
    unsigned long long involuntary = 0;
    if (std::sscanf(line.c_str(), "wakeups: %llu (voluntary %llu, involuntary %llu): ", &wakeups,
                    &voluntary, &involuntary) == 3) {
        cost.Wakeups = wakeups;
        cost.Voluntary = voluntary;
        cost.Involuntary = involuntary;
        return true;
    }
    return std::sscanf(line.c_str(), "cpu time: %lf s ", &cost.CpuSeconds) == 1;
}

PlayOutput ParsePlay(const std::string& out) {
    PlayOutput play;
    PlayCost cost;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        char period[16] = {};
        if (std::sscanf(line.c_str(), "wall time: open %lf s, %15s %lf s", &play.OpenSeconds,
                        period, &play.PeriodSeconds) == 3) {
            play.Period = period;
            continue;
        }
        if (ParseWaitLine(line, play)) {
            continue;
        }
        if (ParseCostLine(line, cost)) {
            play.Cost = cost;
            continue;
        }
        const size_t colon = line.find("\": ");
        if (line.rfind("pin ", 0) != 0 || colon == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        PlayLine p;
        char first[32] = {};
        char last[32] = {};
        unsigned long long samples = 0;
        unsigned long long bytes = 0;
        if (std::sscanf(line.c_str() + colon + 3,
                        "%llu samples, %llu bytes, first start %31[^,], last start %31s", &samples,
                        &bytes, first, last) != 4) {
            ADD_FAILURE() << line;
            continue;
        }
        p.Samples = samples;
        p.Bytes = bytes;
        p.First = first;
        p.Last = last;
        play.Pins[std::stoi(line.substr(4))] = p;
    }
    return play;
}

// The first sample came after the pins were connected, and the reader had read at least the
// headers before the first data packet by then. No thread had read more than the file: each
// thread's window is larger than this file, so a thread reads no byte twice. (Together they may:
// the thread that connected read the headers, and the streaming thread may have filled its
// window from there on before the first sample reached its sink.)
void ExpectFirstSample(const PlayOutput& output, const rmtest::SampleFile& sample) {
    ASSERT_TRUE(output.First);
    const FirstSampleLine& first = *output.First;
    EXPECT_GE(first.Seconds, output.OpenSeconds);
    EXPECT_GE(first.Bytes, sample.Packets.front().Offset);
    EXPECT_GT(first.ByOneThread, 0u);
    EXPECT_LE(first.ByOneThread, sample.File.size());
    EXPECT_LE(first.ByOneThread, first.Bytes);
}

TEST_F(RmsplitRun, PlayCountsWhatDumpShows) {
    for (const char* args : {"", "--start 2.5", "--rate 4"}) {
        SCOPED_TRACE(args);
        const Outcome play = Exec("play " + Path + " " + args);
        ASSERT_EQ(play.Status, 0) << play.Err;
        const PlayOutput output = ParsePlay(play.Out);
        EXPECT_EQ(output.Period, "run") << play.Out;
        EXPECT_FALSE(output.Cost) << "only a measured play prints its cost";
        EXPECT_FALSE(output.Lateness) << "only a real-time play prints its lateness";
        ExpectFirstSample(output, Sample);
        // Printed with microseconds: the first sample came before the run's end.
        EXPECT_LE(output.First->Seconds, output.OpenSeconds + output.PeriodSeconds + 2e-6);
        const std::map<int, PlayLine>& counted = output.Pins;
        const std::vector<JsonValue> lines = DumpJson(Path, args);
        ASSERT_EQ(counted.size(), 4u) << play.Out;
        for (const auto& [pin, line] : counted) {
            const std::vector<JsonValue> samples = SamplesOf(EventsOfPin(lines, pin));
            ASSERT_FALSE(samples.empty());
            uint64_t bytes = 0;
            for (const JsonValue& sample : samples) {
                bytes += static_cast<uint64_t>(sample["size"].Number);
            }
            EXPECT_EQ(line.Samples, samples.size()) << "pin " << pin;
            EXPECT_EQ(line.Bytes, bytes) << "pin " << pin;
            EXPECT_EQ(line.First,
                      std::to_string(static_cast<int64_t>(samples.front()["start"].Number)));
            EXPECT_EQ(line.Last,
                      std::to_string(static_cast<int64_t>(samples.back()["start"].Number)));
        }
    }
    const std::map<int, PlayLine> whole = ParsePlay(Exec("play " + Path).Out).Pins;
    EXPECT_EQ(whole.at(kVideoPin).Samples, 40u) << "one sample per frame: 4 s at 10 fps";
    EXPECT_EQ(whole.at(kVideoPin).Last, "39000000");
}

// A measured play's cost lines are all there and add up.
void ExpectCost(const PlayOutput& output, const std::string& period) {
    ASSERT_TRUE(output.Cost);
    const PlayCost& cost = *output.Cost;
    EXPECT_EQ(cost.Period, period);
    EXPECT_EQ(output.Period, period);
    EXPECT_GE(cost.Seconds, 0);
    EXPECT_EQ(cost.Wakeups, cost.Voluntary + cost.Involuntary);
    EXPECT_GE(cost.CpuSeconds, 0);
}

uint64_t TotalSamples(const std::map<int, PlayLine>& pins) {
    uint64_t total = 0;
    for (const auto& [pin, line] : pins) {
        total += line.Samples;
    }
    return total;
}

// The samples a real-time run measures the lateness of: those that arrived while the graph ran
// (every pin's first one arrived while it was paused) with a start time, preroll ones left out.
uint64_t MeasuredSamples(const std::vector<JsonValue>& lines, const std::map<int, PlayLine>& pins) {
    uint64_t measured = 0;
    for (const auto& [pin, line] : pins) {
        const std::vector<JsonValue> samples = SamplesOf(EventsOfPin(lines, pin));
        for (size_t i = 1; i < samples.size(); ++i) {
            const bool timed = samples[i]["start"].Type == JsonValue::Kind::Number;
            measured += timed && !samples[i]["preroll"].Boolean ? 1 : 0;
        }
    }
    return measured;
}

// A sample arrives after the run began and before it ended, so its lateness lies between minus
// its due time and the run's length.
void ExpectLateness(const PlayOutput& output, uint64_t measured, double lastDue) {
    ASSERT_TRUE(output.Lateness);
    const LatenessLine& lateness = *output.Lateness;
    EXPECT_EQ(lateness.Samples, measured);
    EXPECT_LE(lateness.Late, lateness.Samples);
    EXPECT_GE(lateness.Worst, lateness.Latest);
    EXPECT_GE(lateness.Latest, -lastDue * 1e3);
    EXPECT_LE(lateness.Worst, output.PeriodSeconds * 1e3);
    EXPECT_EQ(output.Pins.count(lateness.LatestPin), 1u) << lateness.LatestPin;
}

TEST_F(RmsplitRun, RealtimePlaysEverySampleNoSoonerThanItsTime) {
    // Fast rates keep the runs short; the filter divides the times the sinks see by the rate.
    for (const char* args : {"--rate 10", "--rate 8 --start 2.5"}) {
        SCOPED_TRACE(args);
        const Outcome play = Exec("play " + Path + " --realtime " + args);
        ASSERT_EQ(play.Status, 0) << play.Err;
        const PlayOutput output = ParsePlay(play.Out);
        ExpectCost(output, "run");
        const std::map<int, PlayLine> plain = ParsePlay(Exec("play " + Path + " " + args).Out).Pins;
        ASSERT_EQ(output.Pins.size(), 4u) << play.Out;
        double lastDue = 0;
        for (const auto& [pin, line] : output.Pins) {
            EXPECT_EQ(line.Samples, plain.at(pin).Samples) << "pin " << pin;
            EXPECT_EQ(line.Bytes, plain.at(pin).Bytes) << "pin " << pin;
            EXPECT_EQ(line.First, plain.at(pin).First) << "pin " << pin;
            EXPECT_EQ(line.Last, plain.at(pin).Last) << "pin " << pin;
            lastDue = std::max(lastDue, std::stod(line.Last) / 1e7);
        }
        // The clock starts with the run: its last sample cannot have gone before its time.
        EXPECT_GE(output.PeriodSeconds, lastDue);
        EXPECT_GE(output.Cost->Seconds, lastDue);
        // Each pin's first sample arrived while the graph was paused, before the measured run.
        EXPECT_EQ(output.Cost->Samples, TotalSamples(output.Pins) - output.Pins.size());
        ExpectFirstSample(output, Sample);
        ExpectLateness(output, MeasuredSamples(DumpJson(Path, args), output.Pins), lastDue);
    }
}

TEST_F(RmsplitRun, RealtimeForEndsTheRunAtItsTime) {
    const Outcome play = Exec("play " + Path + " --realtime --for 0.5");
    ASSERT_EQ(play.Status, 0) << play.Err;
    const PlayOutput output = ParsePlay(play.Out);
    ExpectCost(output, "run");
    EXPECT_GE(output.Cost->Seconds, 0.5);
    ASSERT_EQ(output.Pins.size(), 4u) << play.Out;
    // Half a second of a 4-second file at 10 frames a second, each pin a sample or two ahead.
    EXPECT_LT(output.Pins.at(kVideoPin).Samples, 20u) << play.Out;
    ASSERT_TRUE(output.Lateness) << play.Out;
    EXPECT_EQ(output.Lateness->Samples, output.Cost->Samples);
}

TEST_F(RmsplitRun, PauseHoldsEachPinsFirstSampleAndNothingMore) {
    for (const char* args : {"", "--start 2.5"}) {
        SCOPED_TRACE(args);
        const Outcome play = Exec("play " + Path + " --pause 0.2 " + args);
        ASSERT_EQ(play.Status, 0) << play.Err;
        const PlayOutput output = ParsePlay(play.Out);
        ExpectCost(output, "paused");
        EXPECT_GE(output.Cost->Seconds, 0.2);
        EXPECT_EQ(output.Cost->Samples, 0u);
        ExpectFirstSample(output, Sample);
        EXPECT_FALSE(output.Lateness) << "only a real-time play prints its lateness";
        const std::vector<JsonValue> lines = DumpJson(Path, args);
        ASSERT_EQ(output.Pins.size(), 4u) << play.Out;
        for (const auto& [pin, line] : output.Pins) {
            SCOPED_TRACE("pin " + std::to_string(pin));
            const std::vector<JsonValue> samples = SamplesOf(EventsOfPin(lines, pin));
            ASSERT_FALSE(samples.empty());
            const std::string first =
                std::to_string(static_cast<int64_t>(samples.front()["start"].Number));
            EXPECT_EQ(line.Samples, 1u);
            EXPECT_EQ(line.Bytes, static_cast<uint64_t>(samples.front()["size"].Number));
            EXPECT_EQ(line.First, first);
            EXPECT_EQ(line.Last, first);
        }
    }
}

}  // namespace
