/*
 * Finds the frame bytes inside a RealVideo packet payload and decodes the picture size coded near
 * the start of an RV40 or RV41 frame. The size decoder reads bits straight through, because
 * BitReader remembers a read past the end and one check before the results are stored is enough.
 */
#include "realmedia/codec/RealVideoPictureSize.h"

#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/codec/RealVideoNumber.h"

#include <cstdint>

namespace {

constexpr DWORD kRV40 = RealVideoFourCC("RV40");
constexpr DWORD kRV41 = RealVideoFourCC("RV41");

// Most significant bit first, never past `size` bytes; a read that would run past sets Failed.
class BitReader {
public:
    // Counted in 64 bits so that size * 8 cannot overflow where size_t has 32.
    BitReader(const BYTE* data, size_t size) : Data(data), BitsLeft(uint64_t{size} * 8) {}

    DWORD Read(int count) {
        DWORD value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | NextBit();
        }
        return value;
    }
    void Skip(int count) { Read(count); }
    bool Failed() const { return Fail; }

private:
    // Past the end it supplies zero bits and leaves Fail set for good, so callers may test it
    // late.
    DWORD NextBit() {
        if (BitsLeft == 0) {
            Fail = true;
            return 0;
        }
        --BitsLeft;
        DWORD bit = (Data[BitPos >> 3] >> (7 - (BitPos & 7))) & 1;
        ++BitPos;
        return bit;
    }

    const BYTE* Data;
    uint64_t BitPos = 0;
    uint64_t BitsLeft;
    bool Fail = false;
};

// Sizes that do not fit the code tables: 4 times the sum of bytes up to the first that is not 255.
DWORD ReadByteSum(BitReader& bits) {
    DWORD total = 0;
    for (;;) {
        DWORD v = bits.Read(8);
        if (bits.Failed()) {
            return 0;
        }
        total += 4 * v;
        if (v != 255) {
            return total;
        }
    }
}

DWORD ReadWidth(BitReader& bits) {
    static constexpr DWORD kWidths[7] = {160, 176, 240, 320, 352, 640, 704};
    DWORD code = bits.Read(3);
    return code < 7 ? kWidths[code] : ReadByteSum(bits);
}

DWORD ReadHeight(BitReader& bits) {
    static constexpr DWORD kHeights[6] = {120, 132, 144, 240, 288, 480};
    DWORD code = bits.Read(3);
    if (code < 6) {
        return kHeights[code];
    }
    // Only codes 6 and 7 are followed by this extra bit; reading it for the others would shift
    // whatever comes next.
    DWORD extra = bits.Read(1);
    if (code == 6) {
        return extra ? 360 : 180;
    }
    return extra ? ReadByteSum(bits) : 576;
}

}  // namespace

bool LocateFrameData(const BYTE* payload, size_t size, size_t& offset, size_t& count) {
    if (!payload || size == 0) {
        return false;
    }
    const BYTE b = payload[0];
    const BYTE kind = b & 0xC0;
    if (kind == 0x40) {
        if (size <= 2) {
            return false;
        }
        offset = 2;
        count = size - 2;
        return true;
    }
    // Kind 0xC0 has one byte before its numbers, kinds 0x00 and 0x80 have two.
    size_t pos = (b & 0x40) ? 1 : 2;
    DWORD total = 0;
    DWORD second = 0;
    if (pos > size || !ReadRealVideoNumber(payload, size, pos, total) ||
        !ReadRealVideoNumber(payload, size, pos, second) || pos >= size) {
        return false;
    }
    ++pos;  // sequence byte
    // `before` is the part of the frame that precedes this payload's data. With total 1000 and
    // second 300, kind 0x00 wants 700 bytes, kind 0x80 wants 300 and kind 0xC0 wants all 1000.
    const DWORD before = kind == 0xC0 ? 0 : kind == 0x80 ? total - second : second;
    const DWORD available = static_cast<DWORD>(size - pos);
    const DWORD wanted = total - before;
    const DWORD n = available < wanted ? available : wanted;
    // Nothing left after the sequence byte, or nothing wanted, counts as failure, and the outputs
    // stay untouched.
    if (static_cast<int32_t>(n) <= 0) {
        return false;
    }
    offset = pos;
    count = n;
    return true;
}

bool ReadCodedPictureSize(DWORD fourCC, const BYTE* frame, size_t size, DWORD& width,
                          DWORD& height) {
    if (!frame || (fourCC != kRV40 && fourCC != kRV41)) {
        return false;
    }
    BitReader bits(frame, size);
    if (fourCC == kRV40) {
        bits.Skip(26);
    } else {
        // The optional fields make the size codes start at bit 26, 31 or 33; in RV40 they always
        // start at bit 26.
        bits.Skip(9);
        if (bits.Read(1)) {
            bits.Skip(4);
            if (bits.Read(1)) {
                bits.Skip(2);
            }
        }
        bits.Skip(16);
    }
    DWORD w = ReadWidth(bits);
    DWORD h = ReadHeight(bits);
    // Checked before the outputs are written, so a truncated frame leaves width and height as they
    // were.
    if (bits.Failed()) {
        return false;
    }
    width = w;
    height = h;
    return true;
}
