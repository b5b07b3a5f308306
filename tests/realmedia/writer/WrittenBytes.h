// Reading back what the test writers wrote: big-endian fields and text at byte offsets. Out of
// range reads throw (std::vector::at), so a wrong offset fails its test instead of reading on.
#pragma once

#include "realmedia/writer/RMWriter.h"

#include <cstddef>
#include <string>

namespace rmtest {

inline WORD U16At(const Bytes& b, size_t at) {
    return static_cast<WORD>((b.at(at) << 8) | b.at(at + 1));
}

inline DWORD U32At(const Bytes& b, size_t at) {
    return (static_cast<DWORD>(U16At(b, at)) << 16) | U16At(b, at + 2);
}

inline std::string TextAt(const Bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace rmtest
