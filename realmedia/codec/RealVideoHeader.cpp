#include "realmedia/codec/RealVideoHeader.h"

namespace {

// Field offsets in the header; integers are big-endian.
constexpr size_t kHeaderSizeOffset = 0;
constexpr size_t kTagOffset = 4;
constexpr size_t kFourCCOffset = 8;
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 14;
constexpr size_t kBitCountOffset = 16;
constexpr size_t kFrameRateOffset = 22;

bool Fits(size_t size, size_t offset, size_t count) {
    return offset <= size && count <= size - offset;
}

DWORD U32At(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}

WORD U16At(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

}  // namespace

RealVideoHeader ParseRealVideoHeader(const BYTE* data, size_t size) {
    RealVideoHeader header;
    if (!data) {
        return header;
    }
    if (Fits(size, kHeaderSizeOffset, 4)) {
        header.HeaderSize = U32At(data + kHeaderSizeOffset);
        header.Present |= RealVideoHeaderSize;
    }
    if (Fits(size, kTagOffset, 4)) {
        header.Tag = U32At(data + kTagOffset);
        header.Present |= RealVideoTag;
    }
    if (Fits(size, kFourCCOffset, 4)) {
        const BYTE* p = data + kFourCCOffset;
        header.FourCC = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                        (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
        header.Present |= RealVideoFourCCField;
    }
    if (Fits(size, kWidthOffset, 2)) {
        header.Width = U16At(data + kWidthOffset);
        header.Present |= RealVideoWidth;
    }
    if (Fits(size, kHeightOffset, 2)) {
        header.Height = U16At(data + kHeightOffset);
        header.Present |= RealVideoHeight;
    }
    if (Fits(size, kBitCountOffset, 2)) {
        header.BitCount = U16At(data + kBitCountOffset);
        header.Present |= RealVideoBitCount;
    }
    if (Fits(size, kFrameRateOffset, 4)) {
        header.FrameRate = U32At(data + kFrameRateOffset);
        header.Present |= RealVideoFrameRate;
    }
    return header;
}
