#include "realmedia/container/RMIndexScan.h"

#include "realmedia/container/RMFile.h"

#include <algorithm>
#include <limits>
#include <new>

LONGLONG DataChunkEnd(const std::vector<RMDataChunkInfo>& chunks, size_t c) {
    const LONGLONG next = c + 1 < chunks.size()
                              ? chunks[c + 1].FirstPacketPos - kRMDataChunkHeaderSize
                              : std::numeric_limits<LONGLONG>::max();
    return std::min(chunks[c].End, next);
}

std::optional<size_t> DataChunkHolding(const std::vector<RMDataChunkInfo>& chunks,
                                       LONGLONG position) {
    // The chunks lie in file order: the last one that begins at or before the position is the
    // only one that can hold it.
    const auto after = std::upper_bound(
        chunks.begin(), chunks.end(), position,
        [](LONGLONG at, const RMDataChunkInfo& chunk) { return at < chunk.FirstPacketPos; });
    if (after == chunks.begin()) {
        return std::nullopt;
    }
    const size_t c = static_cast<size_t>(after - chunks.begin()) - 1;
    if (position >= DataChunkEnd(chunks, c)) {
        return std::nullopt;
    }
    return c;
}

DWORD ScanRMIndex(CBaseSplitterFile& file, const std::vector<RMDataChunkInfo>& chunks,
                  int32_t indexStream, RMIndexScanObserver& observer) {
    DWORD largest = 0;
    DWORD last = 0xFFFFFFFF;
    DWORD number = 0;
    RMMediaPacket packet;
    try {
        for (size_t c = 0; c < chunks.size(); ++c) {
            const LONGLONG end = DataChunkEnd(chunks, c);
            file.Seek(chunks[c].FirstPacketPos);
            for (DWORD i = 0; i < chunks[c].PacketCount; ++i) {
                const LONGLONG position = file.Tell();
                if (position >= end) {
                    break;
                }
                if (!observer.MayRead()) {
                    return largest;
                }
                if (ReadRMPacket(file, packet, false) != S_OK) {
                    break;
                }
                if (packet.TimestampMs > largest) {
                    largest = packet.TimestampMs;
                }
                RMIndexEntry entry{packet.TimestampMs, position, number};
                const bool indexed = static_cast<int32_t>(packet.StreamNumber) == indexStream &&
                                     packet.IsKeyFrame() && packet.TimestampMs != last;
                if (indexed) {
                    last = packet.TimestampMs;
                }
                if (!observer.OnPacket(packet, indexed ? &entry : nullptr)) {
                    return largest;
                }
                ++number;
            }
        }
    } catch (const std::bad_alloc&) {
        // The index holds what was found so far: seeks past it start at its last entry.
    }
    return largest;
}
