#include "realmedia/splitter/AudioPackets.h"

#include "realmedia/codec/ByteOrder.h"

#include <cstdint>
#include <utility>

void SwapBytePairs(BYTE* data, size_t size) {
    if (!data) {
        return;
    }
    for (size_t i = 0; i + 1 < size; i += 2) {
        std::swap(data[i], data[i + 1]);
    }
}

std::vector<AacUnit> SplitAacUnits(const BYTE* payload, size_t size) {
    std::vector<AacUnit> units;
    if (!payload || size <= 2) {
        return units;
    }
    size_t pos = 2;
    size_t left = size - 2;  // bytes after the sizes read so far
    uint64_t total = 0;
    std::vector<WORD> sizes;
    // Sizes are read while they account for less than what follows them; a last odd byte cannot
    // hold one.
    while (left >= 2) {
        const WORD unit = rmbytes::U16BE(payload + pos);
        sizes.push_back(unit);
        total += unit;
        pos += 2;
        left -= 2;
        if (total >= left) {
            break;
        }
    }
    units.reserve(sizes.size());
    for (WORD unit : sizes) {
        if (unit > size - pos) {
            break;
        }
        units.push_back({pos, unit});
        pos += unit;
    }
    return units;
}

REFERENCE_TIME AacUnitDuration(DWORD sampleRate, size_t configSize) {
    if (sampleRate == 0) {
        return 0;
    }
    const REFERENCE_TIME duration = 10240000000LL / sampleRate;
    return configSize > 2 ? 2 * duration : duration;
}
