// Byte-order helpers, the one home of the tree's byte-by-byte numbers: RealMedia and RealAudio
// files store big-endian numbers (the container, the writers, rmsplit's check and repair read and
// write them here), the format blocks and frames handed downstream are little-endian. Each is
// written byte by byte, so the result is the same whatever the host's own order.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmbytes {

// True when `count` bytes starting at `offset` lie within `size`; cannot overflow.
inline bool Fits(size_t size, size_t offset, size_t count) {
    return offset <= size && count <= size - offset;
}

inline WORD U16BE(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

inline DWORD U32BE(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}

inline WORD U16LE(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

inline DWORD U32LE(const BYTE* p) {
    return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

inline void PutU16BE(BYTE* p, uint32_t value) {
    p[0] = static_cast<BYTE>(value >> 8);
    p[1] = static_cast<BYTE>(value);
}

inline void PutU32BE(BYTE* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<BYTE>(value >> (24 - 8 * i));
    }
}

inline void PutU16LE(BYTE* p, uint32_t value) {
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
}

inline void PutU32LE(BYTE* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

inline void PutU64LE(BYTE* p, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

}  // namespace rmbytes
