// Damaged files through the whole filter: a writer-made file built from the input (RV20 frames
// whole, in two parts or several to a packet, cook audio between, one to three data chunks,
// an index or none), damaged the way the input says (any kind of DamageKind, anywhere, any
// noise), then played to its end. Every pin must receive exactly the samples of the packets after
// the damage, preceded by those of the packets before it (less the untrusted last one, or with
// what a cut left of the packet across it where that reads as whole, less the packets after the
// cut whose headers it then holds; plus at most one frame collected before the gap), and no
// damaged byte; where the damage touches no packet, exactly what the healthy file gives. Damage
// inside one packet that leaves its length and stream whole is invisible and not judged, and so
// is a cut whose remains read as whole packets.
#include "fuzz/support/FuzzCheck.h"
#include "host/ComRef.h"
#include "host/graph/Graph.h"
#include "realmedia/splitter/RMSplitter.h"
#include "tests/support/Damage.h"
#include "tests/support/MemoryAsyncReader.h"
#include "tests/support/TestStreams.h"
#include "tests/support/GraphWait.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using rmtest::Bytes;
using Samples = std::vector<std::vector<SinkEvent>>;

constexpr size_t kMostFrames = 120;

// Two input bytes a frame: its size and how it travels.
void AddFrame(std::vector<rmtest::PacketParams>& packets, DWORD i, BYTE size, BYTE how) {
    const DWORD ms = i * 40;
    rmsplittest::AddVideoFrame(packets, 0, ms, rmtest::Filler(40 + size * 3u, i + 1),
                               (how & 0x80) != 0, rmsplittest::PackingInTurn(how));
    if (how & 0x40) {
        packets.push_back(
            rmsplittest::AudioPacket(1, ms + 20, rmtest::Filler(100 + size, i + 5000)));
    }
}

Bytes Build(const uint8_t* data, size_t size) {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = 5000});
    w.MediaProperties(rmsplittest::VideoStream(0, {.FourCC = "RV20"}));
    w.MediaProperties(rmsplittest::AudioStream(1, {.CodecId = "cook"}));
    std::vector<rmtest::PacketParams> packets;
    for (size_t i = 8; i + 2 <= size && packets.size() < 2 * kMostFrames; i += 2) {
        AddFrame(packets, static_cast<DWORD>((i - 8) / 2), data[i], data[i + 1]);
    }
    rmsplittest::AddDataChunks(w, packets, 1 + data[0] % 3);
    if (data[0] & 0x80) {
        w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
    }
    return w.Build();
}

Samples Play(const Bytes& file) {
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    Samples samples;
    {
        HRESULT hr = E_FAIL;
        auto* created = static_cast<CRMSplitter*>(CRMSplitter::CreateInstance(nullptr, &hr));
        FUZZ_CHECK(created != nullptr && SUCCEEDED(hr));
        ComRef<CRMSplitter> filter = ComRef<CRMSplitter>::Share(created);
        Graph graph;
        FUZZ_CHECK(graph.AddFilter(filter.Get()) == S_OK);
        FUZZ_CHECK(graph.ConnectSource(reader.Get()) == S_OK);
        FUZZ_CHECK(graph.ConnectOutputs() == S_OK);
        FUZZ_CHECK(graph.Run() == S_OK);
        FUZZ_CHECK(graph.WaitForEndOfStream(kGraphWait));
        FUZZ_CHECK(graph.Stop() == S_OK);
        for (SinkFilter* sink : graph.Sinks()) {
            samples.push_back(OfKind(sink->Events(), SinkEventKind::Sample));
        }
        graph.Teardown();
    }
    FUZZ_CHECK(reader->RefCount() == 1);
    return samples;
}

bool Report(const std::string& wrong) {
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
    }
    return wrong.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) {
        return 0;
    }
    const Bytes healthy = Build(data, size);
    const rmtest::FileMap map = rmtest::MapHealthyFile(healthy);
    const auto kind = static_cast<rmtest::DamageKind>(
        data[1] % (static_cast<int>(rmtest::DamageKind::NoiseToTheEnd) + 1));
    const double at = data[2] / 255.0;
    const uint32_t seed = (uint32_t{data[3]} << 8) | data[4];
    const std::optional<rmtest::DamagedFile> damaged = rmtest::Damage(healthy, map, kind, at, seed);
    if (!damaged) {
        return 0;
    }
    if (rmtest::HidesInOnePacket(map, *damaged) || rmtest::CutsSeamlessly(map, *damaged)) {
        return 0;
    }
    const Samples got = Play(damaged->File);
    for (const auto& pin : got) {
        FUZZ_CHECK(Report(rmtest::CheckNoNoise(pin, damaged->Noise)));
    }
    if (!damaged->TouchesPackets()) {
        FUZZ_CHECK(got == Play(healthy));
        return 0;
    }
    std::vector<rmtest::PacketSpan> before = rmtest::PacketsBefore(map, damaged->From);
    const Samples after =
        Play(rmtest::WithPackets(healthy, map, rmtest::PacketsAfter(map, damaged->To)));
    const Samples whole = Play(rmtest::WithPackets(healthy, map, before));
    // What a cut leaves of the packet across it may read as whole: then it is, for every reader.
    const std::optional<rmtest::PacketSpan> straddler = rmtest::Straddling(map, damaged->From);
    const Samples straddled =
        straddler && damaged->Removed
            ? Play(rmtest::WithPackets(healthy, map, before,
                                       rmtest::StraddlerBytes(*damaged, *straddler)))
            : whole;
    // Its bytes then run on over those after the cut: the packets whose headers they hold are
    // hidden from every reader that takes it for whole.
    const Samples afterStraddler =
        straddler && damaged->Removed
            ? Play(rmtest::WithPackets(
                  healthy, map,
                  rmtest::PacketsAfter(map, straddler->End() + (damaged->To - damaged->From))))
            : after;
    if (!before.empty()) {
        before.pop_back();
    }
    const Samples lessOne = Play(rmtest::WithPackets(healthy, map, before));
    // Where the size field no longer finds the chunk after a cut, the bytes after the cut may be
    // a chunk of another kind (the index) whose fields read as packets: the samples they make
    // before the packets after the cut are not judged.
    const size_t mostMore = damaged->Removed ? SIZE_MAX : 1;
    FUZZ_CHECK(got.size() == after.size());
    for (size_t pin = 0; pin < got.size(); ++pin) {
        const std::string wrong = rmtest::CheckDamagedRun(
            got[pin], {whole[pin], lessOne[pin], straddled[pin]}, after[pin], mostMore);
        const bool hidden = !wrong.empty() && rmtest::CheckDamagedRun(got[pin], {straddled[pin]},
                                                                      afterStraddler[pin], mostMore)
                                                  .empty();
        FUZZ_CHECK(Report(hidden ? std::string() : wrong));
    }
    return 0;
}
