// The index chunks rmsplit repair writes after the data: one per stream that gets entries, in
// the order of the stream headers, each entry naming a packet of the copy by its time, its
// position and its number (counted over the copy's packets from 0).
//
// Which packets: for a video stream every key frame (a key packet whose time differs from the
// entry before: the packets of one frame share its time), as the filter's own scan indexes a
// file; for an audio stream a key packet at least 2 s after the entry before, so that a seek
// lands at most a little over 2 s early and the index stays small (audio is mostly all key
// packets, one every few tens of ms); no entries for other streams.
//
// Entries beyond a bound go to a temporary file of their own (deleted when it closes), so that
// memory does not grow with the file.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "tools/rmsplit/repair/RepairOutput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace rmsplit {

enum class IndexRule { None, KeyFrames, Spaced };

// The rule for a stream, by its MIME type.
IndexRule IndexRuleFor(const RMStreamHeader& header);

inline constexpr DWORD kAudioIndexSpacingMs = 2000;

class IndexBuilder {
public:
    struct Stream {
        WORD Number = 0;
        IndexRule Rule = IndexRule::None;
    };

    // `memoryEntries`: how many entries are kept in memory before they go to the file.
    explicit IndexBuilder(std::vector<Stream> streams, size_t memoryEntries = 1 << 20);
    ~IndexBuilder();
    IndexBuilder(const IndexBuilder&) = delete;
    IndexBuilder& operator=(const IndexBuilder&) = delete;

    // The copy's packet `number` at `pos`. False when an entry cannot be kept (Error()).
    bool Add(WORD stream, DWORD ms, bool key, DWORD pos, DWORD number);

    // The bytes of all the chunks Write writes.
    LONGLONG Bytes() const;
    // The entries of each stream, in the order of the streams given.
    std::vector<std::pair<WORD, uint64_t>> Counts() const;
    // Writes the chunks at the output's position.
    bool Write(RepairOutput& out);

    const std::string& Error() const { return Message; }

private:
    struct Entry {
        DWORD Ms = 0;
        DWORD Pos = 0;
        DWORD Number = 0;
        DWORD Slot = 0;
    };
    struct Slot {
        Stream Of;
        uint64_t Entries = 0;
        bool Any = false;
        DWORD LastMs = 0;
    };

    bool Spill();
    bool WriteEntries(RepairOutput& out, DWORD slot);

    std::vector<Slot> Slots;
    const size_t MemoryEntries;
    std::vector<Entry> Kept;
    std::FILE* Spilled = nullptr;  // owned
    uint64_t SpilledEntries = 0;
    std::string Message;
};

}  // namespace rmsplit
