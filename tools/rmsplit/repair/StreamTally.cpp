/*
 * Adds up a stream one packet at a time. StreamTally::Add keeps the totals, the range of times and
 * a ring of recent forward steps, and passes each payload on to BitRatePeak, which gathers bytes
 * by whole second. The rates are worked out from that state only when asked for, so they can be
 * read between packets.
 */
#include "tools/rmsplit/repair/StreamTally.h"

#include <algorithm>

namespace rmsplit {

void BitRatePeak::Add(DWORD ms, uint64_t bytes) {
    const uint64_t second = ms / 1000;
    if (second > Newest) {
        // The seconds that leave the open ones are whole.
        const uint64_t shift = std::min<uint64_t>(second - Newest, kOpenSeconds);
        for (uint64_t i = 0; i < shift; ++i) {
            ClosedPeak = std::max(ClosedPeak, Open[i]);
        }
        // From Newest 5 to second 7, shift is 2: seconds 2 and 3 have closed, 4 and 5 move to the
        // front, and 6 and 7 start at zero.
        std::rotate(Open.begin(), Open.begin() + static_cast<ptrdiff_t>(shift), Open.end());
        std::fill(Open.end() - static_cast<ptrdiff_t>(shift), Open.end(), 0);
        Newest = second;
    }
    // A packet older than the open seconds counts in the oldest of them, since its own has closed.
    const uint64_t age = std::min<uint64_t>(Newest - second, kOpenSeconds - 1);
    Open[kOpenSeconds - 1 - age] += bytes;
}

uint64_t BitRatePeak::BitsPerSecond() const {
    const uint64_t open = *std::max_element(Open.begin(), Open.end());
    return std::max(ClosedPeak, open) * 8;
}

void StreamTally::Add(DWORD ms, DWORD payload, bool key) {
    if (Count == 0) {
        First = ms;
        Latest = ms;
    } else if (ms != Last) {
        if (ms > Last) {
            LastStep = ms - Last;
            Steps[StepCount++ % kSteps] = LastStep;
        }
        Latest = std::max(Latest, ms);
        First = std::min(First, ms);
    }
    Last = ms;
    ++Count;
    Bytes += payload;
    Keys += key ? 1 : 0;
    Largest = std::max(Largest, payload);
    Peak.Add(ms, payload);
}

DWORD StreamTally::EndMs() const {
    if (Count == 0) {
        return 0;
    }
    return Clamp32(uint64_t{Latest} + LastStep);
}

DWORD StreamTally::AverageBitRate() const {
    const DWORD span = EndMs() - First;
    // Bytes times 8 bits times 1000 ms: 50000 bytes over 2000 ms give 200000. The span is 0 for a
    // single packet.
    return span ? Clamp32(Bytes * 8000 / span) : 0;
}

DWORD StreamTally::MaxBitRate() const {
    // A stream shorter than a second can average more than its peak: 1000 bytes in 500 ms average
    // 16000, while their second holds 8000 bits.
    return std::max(AverageBitRate(), Clamp32(Peak.BitsPerSecond()));
}

DWORD StreamTally::UsualStepMs() const {
    const size_t known = std::min(StepCount, kSteps);
    return known ? *std::max_element(Steps.begin(), Steps.begin() + static_cast<ptrdiff_t>(known))
                 : 0;
}

}  // namespace rmsplit
