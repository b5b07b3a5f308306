// rmsplit's global operator new and delete, built into this test program as into rmsplit: a block
// freed on another thread waits for its own thread's next allocation, a block whose thread has
// ended is freed at once, and the operators keep the standard's promises.
#include "tools/rmsplit/HostAllocator.cpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <condition_variable>
#include <cstdint>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlocks = 512;
constexpr size_t kBlockSize = 64 * 1024;  // heap blocks, below the mmap threshold
constexpr size_t kTotal = kBlocks * kBlockSize;

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

std::vector<char*> AllocateBlocks() {
    std::vector<char*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(new char[kBlockSize]);
        blocks.back()[0] = static_cast<char>(i);
    }
    return blocks;
}

#ifdef RMSPLIT_STANDARD_HEAP
#define SKIP_WITH_STANDARD_HEAP() GTEST_SKIP() << "sanitizer build: the standard operators are used"
#else
#define SKIP_WITH_STANDARD_HEAP() (void)0
#endif

TEST(HostAllocator, ABlockFreedElsewhereWaitsForItsThreadsNextAllocation) {
    SKIP_WITH_STANDARD_HEAP();
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    std::vector<char*> blocks;
    size_t beforeNext = 0;
    size_t afterNext = 0;
    std::thread owner([&] {
        blocks = AllocateBlocks();
        std::unique_lock<std::mutex> lock(mutex);
        step = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        beforeNext = HeapInUse();
        delete new int(1);  // the next allocation frees what came back
        afterNext = HeapInUse();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step == 1; });
    }
    const size_t held = HeapInUse();
    for (char* block : blocks) {
        delete[] block;
    }
    EXPECT_GE(HeapInUse() + kTotal / 2, held) << "nothing was freed on this thread";
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = 2;
    }
    changed.notify_all();
    owner.join();
    EXPECT_GE(beforeNext + kTotal / 2, held);
    EXPECT_LT(afterNext + kTotal / 2, beforeNext) << "the owner freed them at its next allocation";
}

TEST(HostAllocator, ABlockWhoseThreadEndedIsFreedAtOnce) {
    SKIP_WITH_STANDARD_HEAP();
    std::vector<char*> blocks;
    std::thread([&] { blocks = AllocateBlocks(); }).join();
    const size_t held = HeapInUse();
    for (char* block : blocks) {
        delete[] block;
    }
    EXPECT_LT(HeapInUse() + kTotal / 2, held);
}

TEST(HostAllocator, KeepsTheStandardPromises) {
    // Sixteen-byte alignment for every size, null from nothrow new and bad_alloc from new when
    // nothing can be had, and null deleted harmlessly.
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{100}, kBlockSize}) {
        char* block = new char[size];
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
        delete[] block;
    }
#ifndef RMSPLIT_STANDARD_HEAP
    // (A sanitizer's allocator reports such a request instead of failing it.)
    volatile size_t hugeSize = SIZE_MAX - 8;
    const size_t huge = hugeSize;
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
#endif
    ::operator delete(nullptr);
    ::operator delete[](nullptr);

    // Many threads freeing each other's blocks at once lose none and free none twice (a
    // corrupted heap would abort here or at exit).
    constexpr int kThreads = 4;
    std::vector<std::vector<int*>> made(kThreads);
    std::vector<std::thread> threads;
    std::latch allMade(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                made[t].push_back(new int(t * 10000 + i));
            }
            allMade.arrive_and_wait();
            for (int* p : made[(t + 1) % kThreads]) {
                EXPECT_EQ(*p / 10000, (t + 1) % kThreads);
                delete p;
            }
            for (int i = 0; i < 100; ++i) {
                delete new int(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace
