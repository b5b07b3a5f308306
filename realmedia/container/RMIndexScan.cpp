/*
 * Walks the packet headers with a single cursor and hands each packet to the observer, with an
 * index entry where one is due. The observer can end the walk from either callback, and the
 * largest time seen by then is still returned.
 */
#include "realmedia/container/RMIndexScan.h"

#include <new>

DWORD ScanRMIndex(CBaseSplitterFile& file, const RMPacketLayout& layout, int32_t indexStream,
                  RMIndexScanObserver& observer) {
    DWORD largest = 0;
    // Not 0, so that a first key frame at 0 ms still gets an entry.
    DWORD last = 0xFFFFFFFF;
    DWORD number = 0;
    RMMediaPacket packet;
    try {
        RMPacketCursor cursor(file, layout, [&observer] { return observer.MayRead(); });
        for (;;) {
            const RMPacketCursor::Step step = cursor.Next(packet, RMPacketRead::HeaderOnly);
            if (step == RMPacketCursor::Step::Failed) {
                continue;  // that chunk is left; the next one is read
            }
            if (step != RMPacketCursor::Step::Packet) {
                break;
            }
            largest = packet.TimestampMs > largest ? packet.TimestampMs : largest;
            // Packets of other streams count too: an entry for the third packet carries number 2.
            RMIndexEntry entry{packet.TimestampMs, cursor.PacketPlace().Pos, number};
            const bool indexed = static_cast<int32_t>(packet.StreamNumber) == indexStream &&
                                 packet.IsKeyFrame() && packet.TimestampMs != last;
            if (indexed) {
                last = packet.TimestampMs;
            }
            if (!observer.OnPacket(packet, indexed ? &entry : nullptr)) {
                break;
            }
            ++number;
        }
    } catch (const std::bad_alloc&) {
        // The index holds what was found so far: seeks past it start at its last entry.
    }
    return largest;
}
