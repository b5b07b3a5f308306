// A minimal owning COM pointer for the host, rmsplit and the tests: holds one reference, releases
// it on reset or destruction. Not thread safe itself; the object it points to may be.
#pragma once

#include "platform/platform.h"

#include <utility>

template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Adopts a reference the caller already holds (no AddRef).
    static ComRef Adopt(T* p) {
        ComRef ref;
        ref.Ptr = p;
        return ref;
    }
    // Takes a reference of its own.
    static ComRef Share(T* p) {
        if (p) {
            p->AddRef();
        }
        return Adopt(p);
    }
    ComRef(const ComRef& other) : Ptr(other.Ptr) {
        if (Ptr) {
            Ptr->AddRef();
        }
    }
    ComRef(ComRef&& other) noexcept : Ptr(std::exchange(other.Ptr, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(Ptr, other.Ptr);
        return *this;
    }
    ~ComRef() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(Ptr, nullptr)) {
            p->Release();
        }
    }
    T* Get() const { return Ptr; }
    T* operator->() const { return Ptr; }
    explicit operator bool() const { return Ptr != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** Out() {
        Reset();
        return &Ptr;
    }

private:
    T* Ptr = nullptr;
};
