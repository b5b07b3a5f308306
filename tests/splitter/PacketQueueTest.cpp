/*
 * Checks how a packet holds its bytes and how the queue keeps order and counts. A queue entry is a
 * packet or a null end-of-stream marker: both raise Count, while ByteTotal grows and shrinks by
 * the size a packet reports. Push hands the packet over, Pop hands it back, and Clear destroys
 * what is left and returns both counters to zero.
 */
#include "splitter/PacketQueue.h"
#include "tests/splitter/TestPackets.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketTest, NewPacketIsEmptyAndContinuous) {
    Packet packet;
    EXPECT_EQ(packet.ByteCount(), 0u);
    EXPECT_FALSE(packet.Discontinuity);
    EXPECT_EQ(packet.StartTime, InvalidTime);
}

TEST(PacketTest, InvalidTimeIsTheSmallestSignedValue) {
    EXPECT_EQ(static_cast<ULONGLONG>(InvalidTime), 0x8000000000000000ull);
}

TEST(PacketTest, AssignBytesCopiesExactlyTheGivenBytes) {
    const BYTE source[] = {1, 2, 3, 4, 5};
    Packet packet;
    // The old content is longer than the new, so bytes left over from it would show up in the
    // comparison.
    packet.assign(100, 0xEE);
    packet.AssignBytes(3, source);
    EXPECT_EQ(packet.ByteCount(), 3u);
    EXPECT_EQ((std::vector<BYTE>(packet.begin(), packet.end())), (std::vector<BYTE>{1, 2, 3}));
}

TEST(PacketTest, AssignBytesWithNullSourceChangesNothing) {
    Packet packet;
    packet.assign(4, 0x11);
    // A null source wins over the length: even length 0, which empties the packet when the source
    // is valid, leaves the four bytes alone.
    packet.AssignBytes(2, nullptr);
    packet.AssignBytes(0, nullptr);
    EXPECT_EQ((std::vector<BYTE>(packet.begin(), packet.end())), (std::vector<BYTE>(4, 0x11)));
}

TEST(PacketTest, AssignBytesWithLengthZeroEmptiesAndReleases) {
    const BYTE source[] = {9};
    Packet packet;
    packet.assign(4096, 0x11);
    packet.AssignBytes(0, source);
    EXPECT_EQ(packet.ByteCount(), 0u);
    // Emptying a vector normally keeps its storage; a capacity of 0 shows that the 4096 bytes were
    // given back too.
    EXPECT_EQ(packet.capacity(), 0u);
}

TEST(PacketQueueTest, PopsInPushOrderAndKeepsTheCounters) {
    PacketQueue queue;
    queue.Push(MakePacket(1, 10, 0, 0x01));
    queue.Push(MakePacket(2, 0, 0, 0x02));  // an empty payload is queued like any other
    queue.Push(nullptr);                    // an end-of-stream marker
    queue.Push(MakePacket(3, 7, 0, 0x03));
    EXPECT_EQ(queue.Count(), 4);
    EXPECT_EQ(queue.ByteTotal(), 17);

    std::unique_ptr<Packet> first = queue.Pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Track, 1u);
    // 17 bytes were queued and the first packet took 10 with it.
    EXPECT_EQ(queue.ByteTotal(), 7);
    std::unique_ptr<Packet> second = queue.Pop();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Track, 2u);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.ByteTotal(), 7);
    EXPECT_FALSE(queue.Pop()) << "the marker comes out as an entry without a packet";
    EXPECT_EQ(queue.ByteTotal(), 7);
    std::unique_ptr<Packet> last = queue.Pop();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Track, 3u);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteTotal(), 0);
}

TEST(PacketQueueTest, MarkerCountsAsAnEntryButAddsNoBytes) {
    PacketQueue queue;
    queue.Push(MakePacket(1, 5, 0));
    queue.Push(nullptr);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.ByteTotal(), 5);
}

TEST(PacketQueueTest, CountersFollowTheReportedByteCount) {
    PacketQueue queue;
    queue.Push(MakeSized(524288000));
    queue.Push(MakeSized(1));
    EXPECT_EQ(queue.ByteTotal(), 524288001);
    // The returned packet is dropped at once; its 524288000 bytes leave the total, and 1 remains.
    queue.Pop();
    EXPECT_EQ(queue.ByteTotal(), 1);
}

TEST(PacketQueueTest, ClearDestroysEveryEntry) {
    PacketQueue queue;
    int destroyed = 0;
    queue.Push(MakeTracked(&destroyed, 1, 10, 0));
    queue.Push(nullptr);
    queue.Push(MakeTracked(&destroyed, 1, 10, 0));
    queue.Clear();
    // Two packets and one marker were queued; the marker has no object to destroy.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.ByteTotal(), 0);
    queue.Push(MakePacket(4, 3, 0));
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.ByteTotal(), 3);
}

TEST(PacketQueueTest, LockIsReentrantAcrossCountAndPop) {
    PacketQueue queue;
    queue.Push(MakePacket(1, 5, 0));
    // Holding the lock over both calls keeps the entry that Count saw in place for Pop. Both run
    // on the thread that already owns the lock, so a lock that could not be entered twice would
    // hang here.
    CAutoLock lock(&queue.Lock());
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_TRUE(queue.Pop());
}

TEST(PacketQueueDeathTest, PopOnAnEmptyQueueIsAMisuse) {
    PacketQueue queue;
    // With debug checks the pop must end the process with this message. In a build with NDEBUG the
    // block simply runs, and the pop must then return an empty pointer.
    EXPECT_DEBUG_DEATH(
        {
            std::unique_ptr<Packet> entry = queue.Pop();
            EXPECT_FALSE(entry);
        },
        "empty PacketQueue");
}

}  // namespace
