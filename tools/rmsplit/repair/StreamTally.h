// What the packets of one stream (or of all streams together) add up to, as rmsplit check
// compares it with the headers and rmsplit repair writes it into them: the packets, their
// payload bytes, the largest payload, the times and the bit rates.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>

namespace rmsplit {

// The most payload bits that packets whose times fall in one whole second (from 0) carry. Packets
// of interleaved streams come a little out of time order: a few seconds are kept open.
class BitRatePeak {
public:
    void Add(DWORD ms, uint64_t bytes);
    uint64_t BitsPerSecond() const;

private:
    static constexpr size_t kOpenSeconds = 4;
    std::array<uint64_t, kOpenSeconds> Open{};  // bytes of the seconds Newest - 3 .. Newest
    uint64_t Newest = 0;
    uint64_t ClosedPeak = 0;  // bytes
};

class StreamTally {
public:
    void Add(DWORD ms, DWORD payload, bool key);

    uint64_t Packets() const { return Count; }
    uint64_t PayloadBytes() const { return Bytes; }
    uint64_t KeyPackets() const { return Keys; }
    DWORD LargestPayload() const { return Largest; }
    DWORD FirstMs() const { return First; }
    DWORD LatestMs() const { return Latest; }
    // Where the packets end: the latest time and the step between the last two distinct times,
    // which the last packet lasts as the one before it did. 0 without packets.
    DWORD EndMs() const;
    DWORD AveragePayload() const { return Count ? static_cast<DWORD>(Bytes / Count) : 0; }
    // Bits per second from the first packet to EndMs, and the most in one second (at least the
    // average).
    DWORD AverageBitRate() const;
    DWORD MaxBitRate() const;
    // The largest of the last few steps between distinct times: how far apart the stream's
    // packets lie where none were lost. 0 until two times are known.
    DWORD UsualStepMs() const;

private:
    static constexpr size_t kSteps = 8;
    uint64_t Count = 0;
    uint64_t Bytes = 0;
    uint64_t Keys = 0;
    DWORD Largest = 0;
    DWORD First = 0;
    DWORD Latest = 0;
    DWORD Last = 0;  // the last time, in file order
    DWORD LastStep = 0;
    std::array<DWORD, kSteps> Steps{};
    size_t StepCount = 0;
    BitRatePeak Peak;
};

// The field value for a count that a 32-bit field must hold.
inline DWORD Clamp32(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

}  // namespace rmsplit
