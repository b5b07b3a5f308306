// A push filter with two output pins in a Graph over a memory source: the shape most graph
// tests start from.
#pragma once

#include "platform/ComBase.h"
#include "tests/host/PushFilter.h"
#include "tests/support/CaseName.h"
#include "host/FileAsyncReader.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"

#include <gtest/gtest.h>

#include <vector>

inline constexpr GUID kTestSubtype = {
    0x5b1e0a11, 0x7a43, 0x4c3e, {0x9e, 0x0b, 0x51, 0xa4, 0xc0, 0xde, 0x01, 0x00}};

inline CMediaType MakeType(const GUID& major, uint32_t fourcc, std::vector<BYTE> format = {}) {
    CMediaType type;
    GUID subtype = {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    type.SetType(&major);
    type.SetSubtype(&subtype);
    if (!format.empty()) {
        type.SetFormatType(&FORMAT_WaveFormatEx);
        type.SetFormat(format.data(), static_cast<ULONG>(format.size()));
    }
    return type;
}

inline std::vector<BYTE> Bytes(size_t count, BYTE first = 1) {
    std::vector<BYTE> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<BYTE>(first + i);
    }
    return bytes;
}

class GraphFixture : public ::testing::Test {
protected:
    // Pin 0: video with two offered types; pin 1: audio with a format block.
    const CMediaType VideoA = MakeType(MEDIATYPE_Video, 0x30345652);  // "RV40"
    const CMediaType VideoB = MakeType(MEDIATYPE_Video, 0x30335652);  // "RV30"
    const CMediaType Audio = MakeType(MEDIATYPE_Audio, 0x6b6f6f63, {1, 2, 3, 4, 5});

    void SetUp() override {
        ObjectsBefore = CUnknown::ObjectsActive();
        Filter = PushFilter::Create({{{VideoA, VideoB}}, {{Audio}}});
        Reader = MemoryAsyncReader::Create(Bytes(64));
    }

    void TearDown() override {
        TheGraph.Teardown();
        Filter.Reset();
        // Everything the graph made is gone: filters, pins' allocators, samples.
        EXPECT_EQ(CUnknown::ObjectsActive(), ObjectsBefore);
        EXPECT_EQ(Reader->RefCount(), 1u);
    }

    // Source and both outputs connected; the sinks as the plan says.
    void Connect(const OutputPlan& plan = {}) {
        ASSERT_EQ(TheGraph.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(TheGraph.ConnectSource(Reader.Get(), kTestSubtype), S_OK);
        ASSERT_EQ(TheGraph.ConnectOutputs(plan), S_OK);
    }

    LONG ObjectsBefore = 0;
    ComRef<PushFilter> Filter;
    ComRef<MemoryAsyncReader> Reader;
    Graph TheGraph;
};
