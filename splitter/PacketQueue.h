// The first-in, first-out list of Packets between the filter's streaming thread (the producer)
// and one output pin's delivery thread (the consumer). Each entry owns one Packet, or nothing for
// an end-of-stream marker. Nothing in the queue reorders, merges or drops entries. Owned by its
// output pin; lives as long as the pin.
#pragma once

#include "platform/Sync.h"
#include "splitter/Packet.h"

#include <deque>
#include <memory>

class PacketQueue {
public:
    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Each operation takes the queue's lock for its own duration.
    // Appends an entry (a null packet is an end-of-stream marker); the queue owns it.
    void Push(std::unique_ptr<Packet> packet);
    // Removes and returns the head entry; the caller owns it. Must not be called on an empty
    // queue (asserted; a null entry comes back). A consumer that tells a marker from a packet
    // reads Count and pops under one hold of Lock().
    std::unique_ptr<Packet> Pop();
    // Destroys every entry with its packet.
    void Clear();
    // Entries, markers included.
    LONG Count();
    // Sum of ByteCount over the packets held (markers add nothing).
    LONG ByteTotal();

    // Re-entrant, innermost: never held while another lock is taken or while waiting.
    CCritSec& Lock() { return QueueLock; }

private:
    CCritSec QueueLock;
    std::deque<std::unique_ptr<Packet>> Entries;
    LONG Bytes = 0;
};
