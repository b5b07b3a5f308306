// MD5 digests, for the in-process graph's sinks, which keep only the size and the digest of each
// sample, and for rmsplit and the Wine test programs, which print them. Not for security: only to
// compare bytes compactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Md5 {
public:
    Md5();
    void Update(const void* data, size_t size);
    // The 16-byte digest of everything given so far; the object is spent afterwards.
    std::array<uint8_t, 16> Finish();
    // The same as 32 lower-case hexadecimal digits.
    std::string FinishHex();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 4> State;
    std::array<uint8_t, 64> Pending{};
    size_t PendingSize = 0;
    uint64_t TotalSize = 0;
};

// The lower-case hexadecimal MD5 of `size` bytes at `data`.
std::string Md5Hex(const void* data, size_t size);
