/*
 * Collects index entries while packets are copied, then writes them out as INDX chunks. Add
 * filters packets by their stream's rule and appends the accepted ones, streams mixed, to one
 * list, which Spill moves to a temporary file when it is full. Write goes stream by stream and has
 * WriteEntries pick that stream's entries out of the file and the list. Chunk sizes and links come
 * from the entry counts, so every Add must be done before Bytes or Write is used.
 */
#include "tools/rmsplit/repair/IndexBuilder.h"

#include "realmedia/codec/ByteOrder.h"
#include "tools/rmsplit/repair/FileSurvey.h"

#include <algorithm>

namespace rmsplit {

using rmbytes::PutU16BE;
using rmbytes::PutU32BE;

namespace {

constexpr size_t kReadBack = 4096;  // entries read back from the file at a time

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

IndexRule IndexRuleFor(const RMStreamHeader& header) {
    if (StartsWith(header.MimeType, "video/")) {
        return IndexRule::KeyFrames;
    }
    return StartsWith(header.MimeType, "audio/") ? IndexRule::Spaced : IndexRule::None;
}

// At least one entry is kept in memory: with a bound of 0 the equality test in Add would match the
// empty list once and never again, so nothing would spill.
IndexBuilder::IndexBuilder(std::vector<Stream> streams, size_t memoryEntries)
    : MemoryEntries(std::max<size_t>(memoryEntries, 1)) {
    for (const Stream& stream : streams) {
        Slots.push_back({stream, 0, false, 0});
    }
}

IndexBuilder::~IndexBuilder() {
    if (Spilled) {
        std::fclose(Spilled);
    }
}

bool IndexBuilder::Add(WORD stream, DWORD ms, bool key, DWORD pos, DWORD number) {
    if (!key) {
        return true;
    }
    for (DWORD s = 0; s < Slots.size(); ++s) {
        Slot& slot = Slots[s];
        if (slot.Of.Number != stream || slot.Of.Rule == IndexRule::None) {
            continue;
        }
        // A stream's first key packet gets an entry whatever its time, as LastMs means nothing
        // until Any is set. The spaced rule adds in 64 bits so that a time near the 32-bit limit
        // does not wrap: after an entry at 1000 ms, 2999 is passed over and 3000 is taken.
        const bool entry = !slot.Any || (slot.Of.Rule == IndexRule::KeyFrames
                                             ? ms != slot.LastMs
                                             : ms >= slot.LastMs + uint64_t{kAudioIndexSpacingMs});
        if (!entry) {
            continue;
        }
        if (Kept.size() == MemoryEntries && !Spill()) {
            return false;
        }
        Kept.push_back({ms, pos, number, s});
        slot.Any = true;
        slot.LastMs = ms;
        ++slot.Entries;
    }
    return true;
}

bool IndexBuilder::Spill() {
    if (!Spilled && !(Spilled = std::tmpfile())) {
        Message = "the index cannot be kept: no temporary file";
        return false;
    }
    if (std::fwrite(Kept.data(), sizeof(Entry), Kept.size(), Spilled) != Kept.size()) {
        Message = "the index cannot be kept: its temporary file cannot be written";
        return false;
    }
    SpilledEntries += Kept.size();
    Kept.clear();
    return true;
}

LONGLONG IndexBuilder::Bytes() const {
    LONGLONG bytes = 0;
    for (const Slot& slot : Slots) {
        if (slot.Entries) {
            bytes += kRMIndexHeaderSize + kRMIndexEntrySize * static_cast<LONGLONG>(slot.Entries);
        }
    }
    return bytes;
}

std::vector<std::pair<WORD, uint64_t>> IndexBuilder::Counts() const {
    std::vector<std::pair<WORD, uint64_t>> counts;
    for (const Slot& slot : Slots) {
        if (slot.Entries) {
            counts.emplace_back(slot.Of.Number, slot.Entries);
        }
    }
    return counts;
}

// Reads the whole temporary file on each call, so the cost grows with the number of streams that
// have entries.
bool IndexBuilder::WriteEntries(RepairOutput& out, DWORD slot) {
    const auto put = [&out, slot](const Entry& entry) {
        if (entry.Slot != slot) {
            return true;
        }
        BYTE bytes[kRMIndexEntrySize] = {};
        PutU32BE(bytes + 2, entry.Ms);
        PutU32BE(bytes + 6, entry.Pos);
        PutU32BE(bytes + 10, entry.Number);
        return out.Write(bytes, sizeof bytes);
    };
    if (Spilled) {
        // The file goes before Kept because it holds the older entries, which keeps a chunk in the
        // order of the Add calls. The rewind is also the repositioning stdio needs between writing
        // and reading.
        std::rewind(Spilled);
        std::vector<Entry> block(kReadBack);
        for (uint64_t left = SpilledEntries; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kReadBack));
            if (std::fread(block.data(), sizeof(Entry), n, Spilled) != n) {
                Message = "the index cannot be read back from its temporary file";
                return false;
            }
            for (size_t i = 0; i < n; ++i) {
                if (!put(block[i])) {
                    return false;
                }
            }
            left -= n;
        }
    }
    return std::all_of(Kept.begin(), Kept.end(), put);
}

bool IndexBuilder::Write(RepairOutput& out) {
    LONGLONG at = out.Position();
    for (DWORD s = 0; s < Slots.size(); ++s) {
        const Slot& slot = Slots[s];
        if (!slot.Entries) {
            continue;
        }
        // With a 20-byte header and 14-byte entries, 3 entries take 62 bytes: a chunk at 1000 then
        // names 1062 as the next one's place if a later stream has entries.
        const LONGLONG size =
            kRMIndexHeaderSize + kRMIndexEntrySize * static_cast<LONGLONG>(slot.Entries);
        // The next chunk's place: the next stream with entries, or none after the last.
        LONGLONG next = 0;
        for (DWORD t = s + 1; t < Slots.size() && !next; ++t) {
            next = Slots[t].Entries ? at + size : 0;
        }
        BYTE header[kRMIndexHeaderSize] = {'I', 'N', 'D', 'X'};
        PutU32BE(header + 4, static_cast<DWORD>(size));
        PutU16BE(header + 8, 0);
        PutU32BE(header + 10, static_cast<DWORD>(slot.Entries));
        PutU16BE(header + 14, slot.Of.Number);
        PutU32BE(header + 16, static_cast<DWORD>(next));
        if (!out.Write(header, sizeof header) || !WriteEntries(out, s)) {
            // An empty Message means that the output failed, not the temporary file.
            if (Message.empty()) {
                Message = out.Error();
            }
            return false;
        }
        at += size;
    }
    return true;
}

}  // namespace rmsplit
