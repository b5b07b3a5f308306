// The numbers of a RealVideo packet's sub-packet headers (a frame's length, a part's position):
// 14 bits in one big-endian word when bit 14 is set, else 30 bits in two. Read by the frame
// reassembly and by the picture-size probe.
#pragma once

#include "realmedia/codec/ByteOrder.h"

#include <cstddef>

// The number at `pos` of `data`, moving `pos` past it; false, nothing moved, when it does not fit
// in `size` bytes.
[[nodiscard]] inline bool ReadRealVideoNumber(const BYTE* data, size_t size, size_t& pos,
                                              DWORD& value) {
    if (!rmbytes::Fits(size, pos, 2)) {
        return false;
    }
    const DWORD word = rmbytes::U16BE(data + pos);
    if (word & 0x4000) {
        value = word & 0x3FFF;
        pos += 2;
        return true;
    }
    if (!rmbytes::Fits(size, pos, 4)) {
        return false;
    }
    value = ((word << 16) | rmbytes::U16BE(data + pos + 2)) & 0x3FFFFFFF;
    pos += 4;
    return true;
}
