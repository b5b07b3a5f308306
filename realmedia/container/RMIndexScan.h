// Building a seek index from the data of a file that has none: every packet header of every data
// chunk is read through the packet cursor (the payloads are skipped), and each key frame of the
// index stream whose time differs from the last entry's becomes an entry. The one routine behind
// every such scan, so that the entries, their packet numbers and the duration are the same
// wherever it runs.
#pragma once

#include "realmedia/container/RMPacketCursor.h"
#include "realmedia/container/RMRecords.h"
#include "splitter/BaseSplitterFile.h"

#include <cstddef>
#include <vector>

// What a scan reports as it goes, on the thread that scans.
class RMIndexScanObserver {
public:
    virtual ~RMIndexScanObserver() = default;
    // Before every packet read and every block of bytes read to find the next packet: false stops
    // the scan there. A scan that shares its source with playback waits here for its turn.
    virtual bool MayRead() { return true; }
    // After every packet read: the packet (its payload skipped) and the index entry it makes, or
    // null. False stops the scan there. An entry that cannot be kept (std::bad_alloc) ends the
    // scan with the entries kept so far.
    virtual bool OnPacket(const RMMediaPacket& packet, const RMIndexEntry* entry) = 0;
};

// Reads the packets of `layout`'s chunks through `file`, from the first chunk's first packet,
// as the packet cursor finds them (a read that fails leaves that chunk and the scan goes on with
// the next). Entries are made for stream `indexStream` (CRMFile::FindIndexStream; none for -1),
// numbered by the packets found across all chunks. Returns the largest packet time in ms (0
// without packets).
DWORD ScanRMIndex(CBaseSplitterFile& file, const RMPacketLayout& layout, int32_t indexStream,
                  RMIndexScanObserver& observer);
