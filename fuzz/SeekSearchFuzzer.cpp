// The search of the data for the start of a run, on files built from the input: a video stream
// and audio streams, one to four data chunks, packets of chosen streams, sizes, time steps and
// key flags, and sometimes a cut, bytes that are no packets, a count that lies or times that go
// back. On every file each search reads at most its bound and a place it finds lies in the data;
// on a file whose times rise (cut, damaged or with lying counts, or not), a place it finds is
// where the whole index puts the run, and the run reads the same packets of its first chunk.
//
// The files are made so that only real packet headers look like headers (stream numbers from 1,
// reserved byte 0x55, flag bit 6 set, no zero byte in a payload, times below 65536 ms): a search
// that synchronises on anything else is a finding, not bad luck.
#include "fuzz/support/FuzzCheck.h"
#include "realmedia/container/RMSeekSearch.h"
#include "tests/support/TestStreams.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RMWriter.h"
#include "tests/support/WholeIndexRun.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using rmtest::Bytes;

enum class Damage { None, Garbage, CountTooSmall, TimesGoBack };

struct Recipe {
    bool Video = true;
    int AudioStreams = 1;
    size_t Chunks = 1;
    Damage Harm = Damage::None;
    bool Cut = false;
    double CutShare = 1.0;
    std::vector<rmtest::PacketParams> Packets;
};

// A file holds packets (their headers included) up to this many bytes: twice the search's
// budget, so that a search may still spend it all, while what an input costs (the build, the
// whole scan, the runs) stays bounded whatever its length.
constexpr size_t kMostPacketBytes = static_cast<size_t>(2 * kRMSeekMaxBytes);
constexpr size_t kPacketHeaderBytes = 12;
constexpr size_t kLongestPayload = 2999;

// Payloads are slices of one block of noise without a zero byte, made once.
constexpr size_t kNoiseStarts = 4096;

const Bytes& Noise() {
    static const Bytes noise = [] {
        Bytes bytes = rmtest::Filler(kNoiseStarts + kLongestPayload, 1);
        for (BYTE& b : bytes) {
            b = b == 0 ? 1 : b;
        }
        return bytes;
    }();
    return noise;
}

Bytes Payload(size_t size, uint32_t seed) {
    const auto from = Noise().begin() + static_cast<ptrdiff_t>(seed % kNoiseStarts);
    return Bytes(from, from + static_cast<ptrdiff_t>(size));
}

Recipe ReadRecipe(const uint8_t* data, size_t size) {
    Recipe r;
    r.Video = (data[0] & 1) != 0;
    r.AudioStreams = r.Video ? (data[0] >> 1) % 3 : 1 + (data[0] >> 1) % 2;
    r.Chunks = 1 + data[1] % 4;
    r.Cut = (data[1] & 0x80) != 0;
    r.CutShare = 0.3 + (data[2] % 64) / 100.0;
    r.Harm = static_cast<Damage>((data[2] >> 6) % 4);
    const int streams = (r.Video ? 1 : 0) + r.AudioStreams;
    DWORD ms = 0;
    size_t bytes = 0;
    for (size_t i = 3; i + 3 <= size && r.Packets.size() < 3000; i += 3) {
        ms = std::min<DWORD>(ms + data[i + 2] % 32, 65000);
        const WORD stream = static_cast<WORD>(1 + data[i] % streams);
        const size_t payload = (data[i + 1] * 37u + data[i]) % (kLongestPayload + 1);
        bytes += kPacketHeaderBytes + payload;
        if (bytes > kMostPacketBytes) {
            break;
        }
        r.Packets.push_back({.StreamNumber = stream,
                             .TimestampMs = ms,
                             .Reserved = 0x55,
                             .Flags = static_cast<BYTE>(0x40 | ((data[i] & 0x80) ? 2 : 0)),
                             .Payload = Payload(payload, static_cast<uint32_t>(i))});
    }
    return r;
}

void Harm(Recipe& r) {
    if (r.Packets.size() < 8) {
        r.Harm = Damage::None;
        return;
    }
    const size_t at = r.Packets.size() / 2;
    switch (r.Harm) {
        case Damage::None:
        case Damage::CountTooSmall:
            break;
        case Damage::Garbage:
            r.Packets[at].Version = 0xFFFF;
            r.Packets[at].StreamNumber = 0xFFFF;
            break;
        case Damage::TimesGoBack:
            for (size_t i = at; i < at + 4; ++i) {
                r.Packets[i].TimestampMs /= 2;
            }
            break;
    }
}

// Takes the packets out of `r`.
Bytes Build(Recipe& r) {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = 65000});
    WORD number = 1;
    if (r.Video) {
        w.MediaProperties(rmsplittest::VideoStream(number++, {.FourCC = "RV20"}));
    }
    for (int a = 0; a < r.AudioStreams; ++a) {
        w.MediaProperties(rmsplittest::AudioStream(number++, {.CodecId = "cook"}));
    }
    const size_t per = std::max<size_t>(1, (r.Packets.size() + r.Chunks - 1) / r.Chunks);
    for (size_t first = 0; first < r.Packets.size(); first += per) {
        const size_t last = std::min(r.Packets.size(), first + per);
        rmtest::DataChunkParams chunk{
            .Packets = {std::make_move_iterator(r.Packets.begin() + static_cast<ptrdiff_t>(first)),
                        std::make_move_iterator(r.Packets.begin() + static_cast<ptrdiff_t>(last))}};
        if (r.Harm == Damage::CountTooSmall && first == 0) {
            chunk.PacketCount = static_cast<DWORD>((last - first) / 2);
        }
        w.Data(chunk);
    }
    Bytes file = std::move(w).Build();
    if (r.Cut) {
        file.resize(static_cast<size_t>(static_cast<double>(file.size()) * r.CutShare));
    }
    return file;
}

// Every reader reads over garbage and lying counts alike through the packet cursor: only files
// whose times go back are not held to the whole index.
bool HeldToTheWholeIndex(const Recipe& r) {
    return r.Harm != Damage::TimesGoBack;
}

void CheckPlace(CRMFile& file, const RMSeekResult& result) {
    const RMSeekPoint& p = result.Point;
    FUZZ_CHECK(p.Chunk < file.DataChunks.size());
    const RMDataChunkInfo& chunk = file.DataChunks[p.Chunk];
    FUZZ_CHECK(p.Position >= chunk.FirstPacketPos && p.Position <= file.TotalLength());
    // Inside the chunk's packets, or at its start (that of an empty chunk).
    FUZZ_CHECK(p.Position < DataChunkEnd(file.DataChunks, p.Chunk) ||
               p.Position == chunk.FirstPacketPos);
}

void CheckAgainstTheWholeIndex(CRMFile& file, const rmtest::WholeScan& whole,
                               const RMSeekResult& result, DWORD target) {
    const DemuxStart want = whole.StartAt(REFERENCE_TIME{target} * 10000);
    const DemuxStart got = DemuxStartAt(result.Point);
    FUZZ_CHECK(got.Chunk == want.Chunk);
    FUZZ_CHECK(got.ResumePos == want.ResumePos);
    FUZZ_CHECK(rmtest::FirstChunkRun(file, got) == rmtest::FirstChunkRun(file, want));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    Recipe recipe = ReadRecipe(data, size);
    Harm(recipe);
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(Build(recipe));
    HRESULT hr = E_UNEXPECTED;
    CRMFile file(reader.Get(), hr);
    const std::optional<RMSeekLayout> layout = SUCCEEDED(hr) ? RMSeekLayoutOf(file) : std::nullopt;
    if (!layout) {
        return 0;
    }
    const rmtest::WholeScan whole = rmtest::ScanWholeFile(file);
    const DWORD end = static_cast<DWORD>(whole.Duration / 10000);
    for (DWORD k = 1; k <= 5; ++k) {
        const DWORD target = 1 + (end + 200) * k / 5 + data[size - k] % 50;
        const LONGLONG before = file.BytesFetched();
        const RMSeekResult result = SearchRMSeekPoint(file, *layout, target);
        FUZZ_CHECK(file.BytesFetched() - before <= kRMSeekMaxBytes);
        FUZZ_CHECK(result.Outcome != RMSeekOutcome::Interrupted);
        if (result.Outcome != RMSeekOutcome::Found) {
            continue;
        }
        CheckPlace(file, result);
        if (HeldToTheWholeIndex(recipe)) {
            CheckAgainstTheWholeIndex(file, whole, result, target);
        }
    }
    return 0;
}
