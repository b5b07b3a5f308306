// The input of the pin harnesses: which media type an output pin is connected with, that type's
// format block, then a run of steps (packets with their times and flags, flushes, new segments)
// played into the pin. Decoding takes any byte string: whatever is missing at the end reads as
// zeros or ends the run. The seed generator encodes scripts with the same layout.
//
// Layout: type choice (1 byte), format length n (2 bytes, little-endian), n format bytes, then
// steps, each an op byte (op % 4: 0 and 1 a packet, 2 a flush, 3 a new segment):
//   packet:      time code (1), flags (1: bit 0 sync point, bit 1 discontinuity),
//                payload length (2, little-endian), payload bytes; time code % 4: 0 the last
//                packet's start, 1 the last start + 40 ms, 2 a 4-byte millisecond time follows,
//                3 no time
//   flush:       nothing more
//   new segment: a 4-byte millisecond start
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmfuzz {

using Bytes = std::vector<BYTE>;

enum class StepKind : BYTE { Packet = 0, Flush = 2, NewSegment = 3 };
enum class TimeCode : BYTE { Same = 0, Next = 1, Given = 2, None = 3 };

inline constexpr BYTE kStepSyncPoint = 1;
inline constexpr BYTE kStepDiscontinuity = 2;

struct PinStep {
    StepKind Kind = StepKind::Packet;
    TimeCode Time = TimeCode::Same;
    DWORD Ms = 0;  // a packet with TimeCode::Given, or a new segment's start
    BYTE Flags = 0;
    Bytes Payload;
};

struct PinScript {
    BYTE TypeChoice = 0;
    Bytes Format;
    std::vector<PinStep> Steps;

    Bytes Encode() const;
    static PinScript Decode(const uint8_t* data, size_t size);
};

}  // namespace rmfuzz
