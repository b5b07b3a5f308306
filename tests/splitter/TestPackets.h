// Packets for the framework tests.
#pragma once

#include "splitter/Packet.h"

#include <memory>

// A packet that reports a payload size it does not hold, so queue bounds in the hundreds of
// megabytes can be tested without the memory. Never let it reach a delivery that copies bytes.
class SizedPacket : public Packet {
public:
    explicit SizedPacket(size_t reported) : Reported(reported) {}
    size_t ByteCount() const override { return Reported; }

private:
    size_t Reported;
};

// Counts its own destruction, to show who discarded it.
class TrackedPacket : public Packet {
public:
    explicit TrackedPacket(int* destroyed) : Destroyed(destroyed) {}
    ~TrackedPacket() override { ++*Destroyed; }

private:
    int* Destroyed;
};

inline std::unique_ptr<Packet> MakeTracked(int* destroyed, DWORD track, size_t size,
                                           REFERENCE_TIME start) {
    auto packet = std::make_unique<TrackedPacket>(destroyed);
    packet->assign(size, 0x3C);
    packet->Track = track;
    packet->SyncPoint = TRUE;
    packet->StartTime = start;
    packet->StopTime = start == InvalidTime ? InvalidTime : start + 1;
    return packet;
}

inline std::unique_ptr<Packet> MakePacket(DWORD track, size_t size, REFERENCE_TIME start,
                                          BYTE fill = 0x5A) {
    auto packet = std::make_unique<Packet>();
    packet->assign(size, fill);
    packet->Track = track;
    packet->SyncPoint = TRUE;
    packet->StartTime = start;
    packet->StopTime = start == InvalidTime ? InvalidTime : start + 1;
    return packet;
}

inline std::unique_ptr<Packet> MakeSized(size_t reported) {
    auto packet = std::make_unique<SizedPacket>(reported);
    packet->StartTime = InvalidTime;
    return packet;
}
