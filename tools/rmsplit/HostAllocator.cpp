// rmsplit's global operator new and delete: malloc and free, except that a block freed on a
// thread other than the one that allocated it goes back to that thread, which frees it at its
// next allocation.
//
// Why: the splitter allocates every packet on its streaming thread and destroys it on a delivery
// thread, tens of thousands of times a second. glibc's free of a block from another thread's
// arena takes that arena's lock, so the streaming thread's allocations and the delivery threads'
// frees keep meeting on one lock and sleeping in the kernel. Handing the block back through a
// lock-free list leaves every arena to its own thread. The filter is not changed by this: it is
// how this host process manages its heap.
//
// Each block carries a 16-byte header naming its owner (so the alignment of malloc is kept). A
// thread that ends closes its list: blocks freed to it afterwards are freed at once. Sanitizer
// builds keep the standard operators, whose checks this layer would blur.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define RMSPLIT_STANDARD_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RMSPLIT_STANDARD_HEAP 1
#endif

#ifndef RMSPLIT_STANDARD_HEAP

namespace {

struct BlockHeader;

// One per thread that allocated; never freed (a few bytes per thread), so that a block may name
// its owner for as long as the process lives.
struct ThreadHeap {
    // Blocks other threads freed, newest first; kClosed once the thread has ended.
    std::atomic<BlockHeader*> Returned{nullptr};
};

struct alignas(16) BlockHeader {
    ThreadHeap* Owner;
    BlockHeader* Next;  // in the owner's Returned list
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps malloc's 16-byte alignment");

BlockHeader* const kClosed = reinterpret_cast<BlockHeader*>(std::uintptr_t{1});

// Trivially destructible, so it stays readable while other thread-local objects are destroyed.
thread_local ThreadHeap* CurrentHeap = nullptr;

void FreeList(BlockHeader* block) {
    while (block && block != kClosed) {
        BlockHeader* next = block->Next;
        std::free(block);
        block = next;
    }
}

// Closes the thread's list when the thread ends.
struct HeapCloser {
    ~HeapCloser() {
        if (CurrentHeap) {
            FreeList(CurrentHeap->Returned.exchange(kClosed, std::memory_order_acquire));
        }
    }
};
thread_local HeapCloser CloseAtExit;

ThreadHeap* OwnHeap() {
    if (!CurrentHeap) {
        void* memory = std::malloc(sizeof(ThreadHeap));
        if (!memory) {
            return nullptr;
        }
        CurrentHeap = new (memory) ThreadHeap;
        (void)&CloseAtExit;  // constructs the closer for this thread
    }
    return CurrentHeap;
}

void* Allocate(std::size_t size) {
    ThreadHeap* heap = OwnHeap();
    if (heap) {
        BlockHeader* returned = heap->Returned.load(std::memory_order_relaxed);
        if (returned && returned != kClosed) {
            FreeList(heap->Returned.exchange(nullptr, std::memory_order_acquire));
        }
    }
    if (size > SIZE_MAX - sizeof(BlockHeader)) {
        return nullptr;
    }
    auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!block) {
        return nullptr;
    }
    block->Owner = heap;  // null when the thread's heap record could not be had
    block->Next = nullptr;
    return block + 1;
}

void Release(void* pointer) {
    if (!pointer) {
        return;
    }
    BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
    ThreadHeap* owner = block->Owner;
    if (!owner || owner == CurrentHeap) {
        std::free(block);
        return;
    }
    BlockHeader* head = owner->Returned.load(std::memory_order_relaxed);
    do {
        if (head == kClosed) {
            std::free(block);
            return;
        }
        block->Next = head;
    } while (!owner->Returned.compare_exchange_weak(head, block, std::memory_order_release,
                                                    std::memory_order_relaxed));
}

void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* pointer = Allocate(size)) {
            return pointer;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return AllocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return AllocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer) noexcept {
    Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    Release(pointer);
}

#endif  // RMSPLIT_STANDARD_HEAP
