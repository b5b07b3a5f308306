/*
 * Keeps the list and its running byte total in step under one lock, so reading the total needs no
 * walk through the entries.
 */
#include "splitter/PacketQueue.h"

#include <cassert>

namespace {
LONG PayloadBytes(const std::unique_ptr<Packet>& packet) {
    return packet ? static_cast<LONG>(packet->ByteCount()) : 0;
}
}  // namespace

void PacketQueue::Push(std::unique_ptr<Packet> packet) {
    CAutoLock lock(&QueueLock);
    Bytes += PayloadBytes(packet);
    Entries.push_back(std::move(packet));
}

std::unique_ptr<Packet> PacketQueue::Pop() {
    CAutoLock lock(&QueueLock);
    assert(!Entries.empty() && "Pop on an empty PacketQueue");
    if (Entries.empty()) {
        return nullptr;
    }
    std::unique_ptr<Packet> head = std::move(Entries.front());
    Entries.pop_front();
    // Subtracts what Push added, so a packet's ByteCount must not change while it is queued.
    // Entries of 100 bytes, a marker and 50 bytes total 150, then 50 after one Pop.
    Bytes -= PayloadBytes(head);
    return head;
}

void PacketQueue::Clear() {
    CAutoLock lock(&QueueLock);
    Bytes = 0;
    Entries.clear();
}

LONG PacketQueue::Count() {
    CAutoLock lock(&QueueLock);
    return static_cast<LONG>(Entries.size());
}

LONG PacketQueue::ByteTotal() {
    CAutoLock lock(&QueueLock);
    return Bytes;
}
