// The RealVideo stream header at the start of a RealVideo stream's type-specific data. Encoders
// write it at different lengths (34 bytes is common for RealVideo 2.0), so every field is read
// when its bytes are there and reported missing otherwise.
#pragma once

#include "platform/platform.h"

#include <cstddef>

// A four-character code as a 32-bit value with the first character in the lowest byte: the
// layout of a FOURCC media subtype's first member and of biCompression.
constexpr DWORD RealVideoFourCC(const char (&text)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(text[0])) |
           (static_cast<DWORD>(static_cast<BYTE>(text[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(text[2])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(text[3])) << 24);
}

// Bits of RealVideoHeader::Present, one per field.
enum RealVideoField : unsigned {
    RealVideoHeaderSize = 1u << 0,
    RealVideoTag = 1u << 1,
    RealVideoFourCCField = 1u << 2,
    RealVideoWidth = 1u << 3,
    RealVideoHeight = 1u << 4,
    RealVideoBitCount = 1u << 5,
    RealVideoFrameRate = 1u << 6,
};

struct RealVideoHeader {
    DWORD HeaderSize = 0;  // as stored, not interpreted
    DWORD Tag = 0;         // big-endian; "VIDO" in valid files, not examined
    DWORD FourCC = 0;      // first character in the lowest byte (see RealVideoFourCC)
    WORD Width = 0;
    WORD Height = 0;
    WORD BitCount = 0;
    DWORD FrameRate = 0;   // 16.16 fixed point frames per second
    unsigned Present = 0;  // RealVideoField bits of the fields whose bytes were there

    bool Has(unsigned fields) const { return (Present & fields) == fields; }
};

// The bytes of the header that are ever looked at; later bytes are codec data.
inline constexpr size_t kRealVideoHeaderBytes = 48;

// Decodes the fields whose bytes lie within `size` bytes of `data`; reads nothing beyond them.
RealVideoHeader ParseRealVideoHeader(const BYTE* data, size_t size);
