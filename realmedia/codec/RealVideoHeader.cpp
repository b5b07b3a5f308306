/*
 * Decodes the fixed-position fields of a RealVideo header, testing each one against the size by
 * itself. A short header therefore still yields its leading fields, and a bit in Present separates
 * a stored zero from an absent field.
 */
#include "realmedia/codec/RealVideoHeader.h"

#include "realmedia/codec/ByteOrder.h"

using rmbytes::Fits;
using rmbytes::U16BE;
using rmbytes::U32BE;
using rmbytes::U32LE;

namespace {

// Field offsets in the header; integers are big-endian.
constexpr size_t kHeaderSizeOffset = 0;
constexpr size_t kTagOffset = 4;
constexpr size_t kFourCCOffset = 8;
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 14;
constexpr size_t kBitCountOffset = 16;
constexpr size_t kFrameRateOffset = 22;

}  // namespace

// Null data gives a header with no Present bits. With 24 bytes, everything up to the bit count is
// reported but the frame rate, bytes 22 to 25, is not.
RealVideoHeader ParseRealVideoHeader(const BYTE* data, size_t size) {
    RealVideoHeader header;
    if (!data) {
        return header;
    }
    if (Fits(size, kHeaderSizeOffset, 4)) {
        header.HeaderSize = U32BE(data + kHeaderSizeOffset);
        header.Present |= RealVideoHeaderSize;
    }
    if (Fits(size, kTagOffset, 4)) {
        header.Tag = U32BE(data + kTagOffset);
        header.Present |= RealVideoTag;
    }
    if (Fits(size, kFourCCOffset, 4)) {
        // Read little-endian, unlike the other fields, so that the value compares directly with
        // RealVideoFourCC: "RV40" becomes 0x30345652.
        header.FourCC = U32LE(data + kFourCCOffset);
        header.Present |= RealVideoFourCCField;
    }
    if (Fits(size, kWidthOffset, 2)) {
        header.Width = U16BE(data + kWidthOffset);
        header.Present |= RealVideoWidth;
    }
    if (Fits(size, kHeightOffset, 2)) {
        header.Height = U16BE(data + kHeightOffset);
        header.Present |= RealVideoHeight;
    }
    if (Fits(size, kBitCountOffset, 2)) {
        header.BitCount = U16BE(data + kBitCountOffset);
        header.Present |= RealVideoBitCount;
    }
    if (Fits(size, kFrameRateOffset, 4)) {
        header.FrameRate = U32BE(data + kFrameRateOffset);
        header.Present |= RealVideoFrameRate;
    }
    return header;
}
