// Building a seek index from the data of a file that has none: every packet header of every data
// chunk is read (the payloads are skipped), and each key frame of the index stream whose time
// differs from the last entry's becomes an entry. The one routine behind every such scan, so
// that the entries, their packet numbers and the duration are the same wherever it runs.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "splitter/BaseSplitterFile.h"

#include <cstddef>
#include <optional>
#include <vector>

// Where the packets of data chunk `c` end at the latest: its End, and at most the header of the
// next data chunk. A packet count larger than a chunk holds would otherwise read on through every
// chunk after it, once for each chunk before them.
LONGLONG DataChunkEnd(const std::vector<RMDataChunkInfo>& chunks, size_t c);

// The data chunk whose packets hold the file position `position`, from its first packet to
// DataChunkEnd; none when it lies outside every chunk's data. `chunks` in file order, as the
// header walk records them.
std::optional<size_t> DataChunkHolding(const std::vector<RMDataChunkInfo>& chunks,
                                       LONGLONG position);

// What a scan reports as it goes, on the thread that scans.
class RMIndexScanObserver {
public:
    virtual ~RMIndexScanObserver() = default;
    // Before every packet read: false stops the scan there. A scan that shares its source with
    // playback waits here for its turn.
    virtual bool MayRead() { return true; }
    // After every packet read: the packet (its payload skipped) and the index entry it makes, or
    // null. False stops the scan there. An entry that cannot be kept (std::bad_alloc) ends the
    // scan with the entries kept so far.
    virtual bool OnPacket(const RMMediaPacket& packet, const RMIndexEntry* entry) = 0;
};

// Reads the packets of `chunks` through `file` from each chunk's first packet; a read that does
// not return S_OK leaves that chunk and the scan goes on with the next. Entries are made for
// stream `indexStream` (CRMFile::FindIndexStream; none for -1), numbered by the packets read
// successfully across all chunks. Returns the largest packet time in ms (0 without packets).
DWORD ScanRMIndex(CBaseSplitterFile& file, const std::vector<RMDataChunkInfo>& chunks,
                  int32_t indexStream, RMIndexScanObserver& observer);
