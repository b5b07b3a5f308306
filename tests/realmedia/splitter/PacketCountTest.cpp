// Found while fuzzing the whole filter: a data chunk whose packet count is larger than it holds
// was read on through every data chunk after it, so with many small chunks every packet went out
// once for each chunk before it, and 12 KB took half a minute to play. A chunk's packets now end
// at the next data chunk's header at the latest, both in playback and in the index scan.
#include "tests/support/TestStreams.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

namespace {

constexpr int kChunks = 300;

TEST(DataChunkPacketCount, ACountTooLargeDoesNotReadIntoTheNextChunk) {
    rmtest::RMWriter w;
    w.FileHeader({}).Properties({}).MediaProperties(rmsplittest::AudioStream(0));
    for (DWORD i = 0; i < kChunks; ++i) {
        w.Data({.Packets = {rmsplittest::AudioPacket(0, i * 10, rmtest::Filler(20, i))},
                .PacketCount = 0xFFFFFFFF});
    }
    const rmtest::Bytes file = w.Build();
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(graph.ConnectOutputs(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    ASSERT_EQ(graph.Stop(), S_OK);

    // Every packet once, in file order; the index scan found each key packet once.
    const std::vector<SinkEvent> samples = OfKind(graph.Sink(0)->Events(), SinkEventKind::Sample);
    ASSERT_EQ(samples.size(), static_cast<size_t>(kChunks));
    for (int i = 0; i < kChunks; ++i) {
        EXPECT_EQ(samples[i].Start, REFERENCE_TIME{i} * 10 * 10000) << i;
    }
    ASSERT_TRUE(filter->WaitForIndexScan(10000));
    EXPECT_EQ(filter->Container()->IndexEntries.size(), static_cast<size_t>(kChunks));
    LONGLONG requested = 0;
    for (const auto& call : reader->Calls()) {
        requested += call.Length;
    }
    EXPECT_LE(requested, 4 * static_cast<LONGLONG>(file.size()));
}

}  // namespace
