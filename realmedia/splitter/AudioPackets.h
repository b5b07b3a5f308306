// The two audio payload changes the splitter makes: AC-3 stored with its 16-bit words
// byte-swapped is put back in order, and AAC data packets are cut into their access units.
// Pure functions over bytes.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <vector>

// Exchanges the two bytes of every 16-bit word in place; an odd last byte stays.
void SwapBytePairs(BYTE* data, size_t size);

struct AacUnit {
    size_t Offset = 0;  // from the start of the payload
    size_t Size = 0;
};

// The access units of an AAC data packet payload: a 16-bit header field (not read), one 16-bit
// big-endian size per unit, read until the sizes account for the rest of the payload, then the
// units back to back. A unit that would run past the payload is dropped, and so is every unit
// after it. No units for a payload of 2 bytes or less.
std::vector<AacUnit> SplitAacUnits(const BYTE* payload, size_t size);

// 1024 samples in 100-ns units at the given rate (truncated), doubled when the decoder
// configuration is longer than 2 bytes (SBR halves the core rate). 0 for a rate of 0, which
// gives no duration to divide by.
REFERENCE_TIME AacUnitDuration(DWORD sampleRate, size_t configSize);
