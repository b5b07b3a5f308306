// The byte array that holds a packet's payload, from the file read to the delivery.
#pragma once

#include "platform/platform.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose resize leaves the new elements default-initialised, which for bytes is not
// at all: a payload is sized and then written whole (read from the file, copied), and zeroing it
// first would write every byte twice.
template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The storage of a payload. resize(n) leaves the added bytes unset; resize(n, 0) zeroes them.
using ByteArray = std::vector<BYTE, DefaultInitAllocator<BYTE>>;
