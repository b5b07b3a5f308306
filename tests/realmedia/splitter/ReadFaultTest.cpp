// Read-fault injection: the k-th SyncRead of opening and playing a file fails (after scribbling
// over the caller's buffer, as a source failing half-way may) or comes back short, for every k
// from the first call to the last. Every run must end cleanly: a clean result from the connection,
// an end of stream on every pin, no reference left on the source; and each pin must receive what
// the clean run gave it less the packets the failure cost: a read error abandons the rest of its
// data chunk (the next one is read from its start, its first packets marked discontinuous), so a
// pin's samples are the clean ones with at most one run of them missing, and with one data chunk
// (or a RealAudio file) they are a prefix.
#include "tests/support/TestStreams.h"
#include "tests/support/FfmpegFile.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RAWriter.h"
#include "realmedia/writer/SampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace {

using rmrobust::Playback;
using rmtest::Bytes;

// HRESULT_FROM_WIN32(ERROR_READ_FAULT): what a file source reports for a bad sector.
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001EL);

enum class Fault { Fail, Short };

struct FileCase {
    const char* Name;
    std::function<std::optional<Bytes>()> Make;
    bool OneDataChunk;
};

// Whole frames and COOK over three data chunks, indexed.
Bytes ThreeDataChunks() {
    rmtest::RMWriter w;
    w.FileHeader({})
        .Properties({.DurationMs = 900})
        .MediaProperties(rmsplittest::VideoStream(0))
        .MediaProperties(rmsplittest::AudioStream(1));
    for (DWORD chunk = 0; chunk < 3; ++chunk) {
        std::vector<rmtest::PacketParams> packets;
        for (DWORD i = 0; i < 6; ++i) {
            const DWORD ms = chunk * 300 + i * 50;
            packets.push_back(
                rmsplittest::WholeFrame(0, ms, rmtest::Filler(700, ms + 1), i % 3 == 0));
            packets.push_back(rmsplittest::AudioPacket(1, ms, rmtest::Filler(900, ms + 2)));
        }
        w.Data({.Packets = packets});
    }
    w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
    return w.Build();
}

struct Counted {
    Playback Played;
    size_t OpenCalls = 0;
    size_t AllCalls = 0;
    ULONG ReaderRefsAfter = 0;
};

// One playback over a memory source, with the fault (if any) at call `k`.
Counted PlayWithFault(const Bytes& file, std::optional<Fault> fault, size_t k) {
    Counted counted;
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    if (fault == Fault::Fail) {
        reader->FailSyncRead(k, kReadFault, true);
    } else if (fault == Fault::Short) {
        reader->ShortenSyncRead(k, 1);
    }
    // The calls up to the end of the connection are counted by a first, connection-only pass.
    counted.Played = rmrobust::PlayToEnd(reader.Get());
    counted.AllCalls = reader->CallCount();
    counted.ReaderRefsAfter = reader->RefCount();
    return counted;
}

size_t OpeningCalls(const Bytes& file) {
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    Graph graph;
    EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
    EXPECT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    return reader->CallCount();
}

std::vector<SinkEvent> Samples(const std::vector<SinkEvent>& events) {
    return OfKind(events, SinkEventKind::Sample);
}

// The sample with its discontinuity flag cleared: after lost data the next packet of every pin is
// marked discontinuous, whether that pin lost samples or not, so the flag is counted apart.
SinkEvent Unflagged(SinkEvent e) {
    e.IsDiscontinuity = false;
    return e;
}

size_t FlaggedCount(const std::vector<SinkEvent>& samples) {
    return static_cast<size_t>(std::count_if(samples.begin(), samples.end(),
                                             [](const SinkEvent& e) { return e.IsDiscontinuity; }));
}

// `got` is `clean` with one contiguous run of samples left out (possibly empty, possibly the end),
// and with at most one more sample marked discontinuous than the clean run: the first after the
// data the failure cost.
bool IsCleanWithOneGap(std::vector<SinkEvent> got, std::vector<SinkEvent> clean, bool prefixOnly) {
    if (got.size() > clean.size() || FlaggedCount(got) > FlaggedCount(clean) + 1) {
        return false;
    }
    std::transform(got.begin(), got.end(), got.begin(), Unflagged);
    std::transform(clean.begin(), clean.end(), clean.begin(), Unflagged);
    const size_t head = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), clean.begin()).first - got.begin());
    if (head == got.size()) {
        return true;
    }
    if (prefixOnly) {
        return false;
    }
    // What follows the gap is the end of the clean run.
    const size_t tail = got.size() - head;
    const size_t from = clean.size() - tail;
    return std::equal(got.begin() + static_cast<std::ptrdiff_t>(head), got.end(),
                      clean.begin() + static_cast<std::ptrdiff_t>(from));
}

// Nothing but flushes (from Stop) after the end of stream, and exactly one end of stream.
void ExpectOneEndOfStreamLast(const std::vector<SinkEvent>& events) {
    EXPECT_EQ(OfKind(events, SinkEventKind::EndOfStream).size(), 1u);
    const auto eos = std::find_if(events.begin(), events.end(), [](const SinkEvent& e) {
        return e.Kind == SinkEventKind::EndOfStream;
    });
    for (auto it = eos; it != events.end(); ++it) {
        EXPECT_TRUE(it->Kind == SinkEventKind::EndOfStream ||
                    it->Kind == SinkEventKind::BeginFlush || it->Kind == SinkEventKind::EndFlush)
            << Describe(*it);
    }
}

class ReadFaults : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadFaults, EveryFailedOrShortReadEndsCleanly) {
    const std::optional<Bytes> file = GetParam().Make();
    ASSERT_TRUE(file && !file->empty()) << "the file could not be made (is ffmpeg installed?)";
    const Counted clean = PlayWithFault(*file, std::nullopt, 0);
    ASSERT_EQ(clean.Played.Connected, S_OK);
    ASSERT_TRUE(clean.Played.Ended);
    const size_t opening = OpeningCalls(*file);
    ASSERT_GT(clean.AllCalls, opening);

    for (Fault fault : {Fault::Fail, Fault::Short}) {
        for (size_t k = 0; k < clean.AllCalls; ++k) {
            SCOPED_TRACE((fault == Fault::Fail ? "failed call " : "short call ") +
                         std::to_string(k) + " of " + std::to_string(clean.AllCalls));
            const Counted faulted = PlayWithFault(*file, fault, k);
            EXPECT_EQ(faulted.ReaderRefsAfter, 1u);
            const Playback& played = faulted.Played;
            if (k >= opening) {
                ASSERT_EQ(played.Connected, S_OK);
                ASSERT_EQ(played.Names, clean.Played.Names);
            } else if (played.Connected != S_OK) {
                // A refused source is a refused type to the connection; a parse that fails
                // passes the source's own error up.
                EXPECT_TRUE(played.Connected == VFW_E_NO_ACCEPTABLE_TYPES ||
                            played.Connected == kReadFault)
                    << std::hex << played.Connected;
                continue;
            }
            EXPECT_TRUE(played.Ended);
            for (size_t pin = 0; pin < played.Names.size(); ++pin) {
                const auto same = std::find(clean.Played.Names.begin(), clean.Played.Names.end(),
                                            played.Names[pin]);
                ASSERT_NE(same, clean.Played.Names.end()) << "a pin the clean run did not have";
                const auto& cleanEvents = clean.Played.Events[same - clean.Played.Names.begin()];
                EXPECT_TRUE(IsCleanWithOneGap(Samples(played.Events[pin]), Samples(cleanEvents),
                                              GetParam().OneDataChunk))
                    << "pin " << pin << ": " << Samples(played.Events[pin]).size() << " of "
                    << Samples(cleanEvents).size() << " samples";
                ExpectOneEndOfStreamLast(played.Events[pin]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFaults,
    ::testing::Values(
        FileCase{"WriterSample",
                 [] { return std::optional(rmtest::BuildSampleFile({.DurationMs = 1500}).File); },
                 true},
        FileCase{"WriterSampleWithoutIndex",
                 [] {
                     return std::optional(rmtest::BuildSampleFile({.DurationMs = 1500,
                                                                   .CodedWidth = 352,
                                                                   .CodedHeight = 288,
                                                                   .WithIndex = false})
                                              .File);
                 },
                 true},
        FileCase{"WriterThreeDataChunks", [] { return std::optional(ThreeDataChunks()); }, false},
        // A RealAudio file's frames are one run: a read error ends it.
        FileCase{"RealAudioCookFile",
                 [] {
                     return std::optional(
                         rmtest::BuildRealAudioFile(
                             rmtest::RealAudioPreset(rmtest::RealAudioCodec::Cook, 5, 3))
                             .File);
                 },
                 true},
        FileCase{"FfmpegRv20Ac3",
                 [] {
                     return rmrobust::MakeFfmpegFile(
                         "-f lavfi -i testsrc=size=176x144:rate=10 -f lavfi -i sine -t 1.5 "
                         "-c:v rv20 -g 5 -c:a ac3");
                 },
                 true},
        FileCase{"FfmpegRv10Real144",
                 [] {
                     return rmrobust::MakeFfmpegFile(
                         "-f lavfi -i testsrc=size=128x96:rate=10 -f lavfi -i "
                         "sine=sample_rate=8000 -t 1.5 -c:v rv10 -g 5 -c:a real_144 -ar 8000 "
                         "-ac 1");
                 },
                 true}),
    CaseName());

}  // namespace
