// "Toy", a made-up container for testing the splitter framework without RealMedia. Big-endian:
//   header:  "TOY1", u32 duration (ms), u32 stream count, then per stream
//            u32 track, u8 kind (ToyKind), u32 sample size;
//   records: u32 track, u32 time (ms, ToyNoTime for none), u8 flags (1 = sync point),
//            u32 length, then `length` payload bytes; up to the end of the file.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

enum class ToyKind : BYTE { Video = 0, Audio = 1, Text = 2, Script = 3 };

inline constexpr DWORD ToyNoTime = 0xFFFFFFFF;
inline constexpr BYTE ToySyncFlag = 1;

// Writes toy files for the tests.
class ToyFileBuilder {
public:
    explicit ToyFileBuilder(DWORD durationMs = 10000) : DurationMs(durationMs) {}

    ToyFileBuilder& Stream(DWORD track, ToyKind kind, DWORD sampleSize = 0);
    ToyFileBuilder& Record(DWORD track, DWORD timeMs, std::vector<BYTE> payload, bool sync = true);
    // `count` records of one track, 100 ms apart from `firstMs`, each `size` bytes whose first
    // byte is the record's number within the call.
    ToyFileBuilder& Records(DWORD track, int count, size_t size, DWORD firstMs = 0);
    // `count` rounds of one record per track, in time order: round i of the track at position
    // k starts at i * 100 + k * 10 ms. Payload as in Records.
    ToyFileBuilder& Interleaved(const std::vector<DWORD>& tracks, int count, size_t size);
    std::vector<BYTE> Bytes() const;

    // The payload Records and Interleaved give record number `i` of `size` bytes.
    static std::vector<BYTE> Payload(int i, size_t size);

private:
    struct StreamEntry {
        DWORD Track;
        ToyKind Kind;
        DWORD SampleSize;
    };
    struct RecordEntry {
        DWORD Track;
        DWORD TimeMs;
        BYTE Flags;
        std::vector<BYTE> Payload;
    };
    DWORD DurationMs;
    std::vector<StreamEntry> Streams;
    std::vector<RecordEntry> RecordList;
};
