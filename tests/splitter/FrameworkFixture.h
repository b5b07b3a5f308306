// A toy splitter whose input is connected straight to a fake upstream pin over a toy file, for
// tests that need output pins but no downstream graph.
#pragma once

#include "tests/splitter/FakeUpstreamPin.h"
#include "tests/splitter/ToyFormat.h"
#include "tests/splitter/ToySplitter.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"

#include <gtest/gtest.h>

#include <functional>

constexpr LONGLONG Seconds(double s) {
    return static_cast<LONGLONG>(s * 10000000.0);
}

// Connects the filter's input pin to a fresh fake upstream pin over `bytes`. The reader and the
// pin are kept in the given references so the test can look at them.
inline HRESULT ConnectInput(ToySplitter* filter, std::vector<BYTE> bytes,
                            ComRef<MemoryAsyncReader>& reader, ComRef<FakeUpstreamPin>& upstream,
                            const GUID& subtype = GUID_NULL) {
    reader = MemoryAsyncReader::Create(std::move(bytes));
    upstream = FakeUpstreamPin::Create(PINDIR_OUTPUT, reader.Get());
    AM_MEDIA_TYPE mt = StreamType(subtype);
    return filter->GetPin(filter->GetPinCount() - 1)->ReceiveConnection(upstream.Get(), &mt);
}

// Three streams: video track 1, audio track 2, text track 3; `records` records each.
inline std::vector<BYTE> ThreeStreamFile(int records = 5, size_t size = 100) {
    return ToyFileBuilder(10000)
        .Stream(1, ToyKind::Video, 4096)
        .Stream(2, ToyKind::Audio, 0)
        .Stream(3, ToyKind::Text, 0)
        .Interleaved({1, 2, 3}, records, size)
        .Bytes();
}

class ConnectedSplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Filter = ToySplitter::Create();
        ASSERT_TRUE(Filter);
        ASSERT_EQ(ConnectInput(Filter.Get(), ThreeStreamFile(), Reader, Upstream), S_OK);
        ASSERT_EQ(Filter->OutputPinCount(), 3u);
    }
    void TearDown() override {
        if (Filter) {
            Filter->Stop();
        }
    }

    ComRef<MemoryAsyncReader> Reader;
    ComRef<FakeUpstreamPin> Upstream;
    ComRef<ToySplitter> Filter;  // released first: it holds references to both above
};
