/*
 * Locates a ".ra" mark in a block of bytes and reads a few header fields at fixed offsets from it,
 * in a layout chosen by the version number found there. Numbers are big-endian. Each read is
 * checked against the bytes left, so a header cut short yields unset fields instead of an error.
 */
#include "tools/rmsplit/RealAudioSummary.h"

#include "realmedia/codec/ByteOrder.h"

#include <cstring>

namespace rmsplit {

namespace {

std::optional<WORD> U16At(const std::vector<BYTE>& data, size_t offset) {
    if (!rmbytes::Fits(data.size(), offset, 2)) {
        return std::nullopt;
    }
    return rmbytes::U16BE(data.data() + offset);
}

std::string TextAt(const std::vector<BYTE>& data, size_t offset, size_t count) {
    // The offset is tested first so that the subtraction cannot wrap.
    if (offset > data.size() || data.size() - offset < count) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(data.data() + offset), count);
}

}  // namespace

RealAudioSummary SummarizeRealAudio(const std::vector<BYTE>& data) {
    RealAudioSummary summary;
    size_t base = 0;
    bool found = data.size() >= 3 && std::memcmp(data.data(), ".ra", 3) == 0;
    // The size test keeps `data.size() - 4` from wrapping on tiny input.
    for (size_t p = 1; !found && data.size() > 4 && p < data.size() - 4; ++p) {
        if (std::memcmp(data.data() + p, ".ra", 3) == 0) {
            base = p;
            found = true;
        }
    }
    if (!found) {
        return summary;
    }
    summary.Found = true;
    // Copied from the mark onward, so the offsets below count from it.
    const std::vector<BYTE> header(data.begin() + static_cast<std::ptrdiff_t>(base), data.end());
    // Version 3 stores its version once, at offset 4, and none of the fields below.
    if (U16At(header, 4) == 3) {
        summary.Version = 3;
        return summary;
    }
    summary.Version = U16At(header, 16).value_or(0);
    summary.FrameSize = U16At(header, 42);
    if (summary.Version == 4) {
        summary.SampleRate = U16At(header, 48);
        summary.SampleSize = U16At(header, 52);
        summary.Channels = U16At(header, 54);
        if (header.size() > 56) {
            // Byte 56 is the length of a field to step over: with 4 there, the next length byte is
            // at 61 and the codec id at 62 to 65.
            const size_t codecLengthAt = 57 + header[56];
            if (codecLengthAt < header.size() && header[codecLengthAt] == 4) {
                summary.CodecId = TextAt(header, codecLengthAt + 1, 4);
            }
        }
    } else if (summary.Version == 5) {
        summary.SampleRate = U16At(header, 54);
        summary.SampleSize = U16At(header, 58);
        summary.Channels = U16At(header, 60);
        summary.CodecId = TextAt(header, 66, 4);
    }
    return summary;
}

}  // namespace rmsplit
