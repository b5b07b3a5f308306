// A toy splitter in the in-process graph: a memory source on its input and recording sinks on
// its output pins. Open builds the output pins (so a test can adjust them), Connect adds the
// sinks.
#pragma once

#include "tests/splitter/FrameworkFixture.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Waits, by short polls, until `done` holds; false when `limit` expires first.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = kGraphWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a sink records for toy record `i` of `size` bytes at `timeMs`, in a segment starting
// at `segmentStartMs`.
inline SinkEvent ToySample(int i, size_t size, LONGLONG timeMs, bool discontinuity,
                           LONGLONG segmentStartMs = 0, double rate = 1.0) {
    const auto start =
        static_cast<REFERENCE_TIME>(static_cast<double>((timeMs - segmentStartMs) * 10000) / rate);
    const auto stop = static_cast<REFERENCE_TIME>(
        static_cast<double>((timeMs - segmentStartMs) * 10000 + 1) / rate);
    return SinkEvent::TimedSample(start, stop, ToyFileBuilder::Payload(i, size),
                                  SyncPoint | (discontinuity ? unsigned{Discontinuity} : 0u));
}

class GraphTest : public ::testing::Test {
protected:
    // `filter`: a splitter derived from the toy, or null for a plain one.
    void Open(std::vector<BYTE> bytes, ComRef<ToySplitter> filter = {}) {
        Filter = filter ? filter : ToySplitter::Create();
        ASSERT_TRUE(Filter);
        ASSERT_EQ(G.AddFilter(Filter.Get()), S_OK);
        Reader = MemoryAsyncReader::Create(std::move(bytes));
        ASSERT_EQ(G.ConnectSource(Reader.Get()), S_OK);
    }
    void Connect(const OutputPlan& plan = {}) { ASSERT_EQ(G.ConnectOutputs(plan), S_OK); }
    void Build(std::vector<BYTE> bytes, const OutputPlan& plan = {}) {
        ASSERT_NO_FATAL_FAILURE(Open(std::move(bytes)));
        ASSERT_NO_FATAL_FAILURE(Connect(plan));
    }
    // The connection type of output pin `pin`.
    SinkEvent ConnectedEvent(int pin) {
        CMediaType mt;
        EXPECT_EQ(Filter->GetPin(pin)->GetMediaType(0, &mt), S_OK);
        return SinkEvent::Connected(mt);
    }

    ComRef<ToySplitter> Filter;
    ComRef<MemoryAsyncReader> Reader;
    Graph G;  // torn down first: it stops the filter and lets go of everything
};
