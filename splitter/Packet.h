// The unit that travels from the demultiplexer to an output pin: one block of payload bytes of
// one stream with its times and flags. A Packet has one owner at a time (a std::unique_ptr); it
// moves from its creator to the filter, to a pin's queue and to the pin's delivery, where it is
// destroyed.
#pragma once

#include "platform/platform.h"

#include "splitter/ByteArray.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// A time field that holds this value is not set. Shared by the framework and every format.
inline constexpr REFERENCE_TIME InvalidTime = std::numeric_limits<REFERENCE_TIME>::min();

// The payload is the byte array the packet is; its element count is the payload length.
class Packet : public ByteArray {
public:
    Packet() = default;
    virtual ~Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    virtual size_t ByteCount() const { return size(); }
    // Writes the ByteCount() payload bytes to `destination`, which has room for them. A packet
    // whose bytes are put together only where they go overrides both.
    virtual void CopyPayload(BYTE* destination) const;

    // Copies `length` bytes from `source` into the payload, which then holds exactly those bytes.
    // A null source changes nothing; a length of 0 empties the payload and releases its storage.
    void AssignBytes(size_t length, const BYTE* source);

    // Every creator sets SyncPoint and both times, and the Track of every packet it routes; the
    // presets only keep a field that is not set from being read uninitialised.
    DWORD Track = 0;
    BOOL Discontinuity = FALSE;
    BOOL SyncPoint = FALSE;
    REFERENCE_TIME StartTime = InvalidTime;
    REFERENCE_TIME StopTime = InvalidTime;  // looked at only when StartTime is set
};
