/*
 * Holds the table of RealAudio files that the ffmpeg tests run over and builds the file of a case.
 * Codec and version choose a preset, and RealAudioFfmpegFile replaces in it what the case needs
 * changed. SortedBlocks makes audio comparable when just the order within a block differs.
 */
#include "tests/support/RealAudioFfmpegCases.h"

#include <algorithm>

namespace rmtest {

const std::vector<RealAudioFfmpegCase>& RealAudioFfmpegCases() {
    using Codec = RealAudioCodec;
    using Order = FfmpegOrder;
    static const std::vector<RealAudioFfmpegCase> cases = {
        {"lpcJ_v3", Codec::Lpcj, 3, nullptr, "ra_144", 1000, Order::AsStored, true},
        {"dnet_v4", Codec::Dnet, 4, nullptr, "ac3", 384, Order::PairsSwapped, true},
        {"cook_v4_Int4", Codec::Cook, 4, nullptr, "cook", 186, Order::Deinterleaved, false},
        {"cook_v4_genr", Codec::Cook, 4, "genr", "cook", 186, Order::Deinterleaved, false},
        {"cook_v5_genr", Codec::Cook, 5, nullptr, "cook", 186, Order::Deinterleaved, false},
        {"sipr_v4", Codec::Sipr, 4, nullptr, "sipr", 20, Order::SameBytesPerBlock, true},
        {"28_8_v4", Codec::Ra288, 4, nullptr, "ra_288", 38, Order::Deinterleaved, true},
        {"atrc_v5", Codec::Atrc, 5, nullptr, "atrac3", 384, Order::Deinterleaved, true},
    };
    return cases;
}

RealAudioFileParams RealAudioFfmpegFile(const RealAudioFfmpegCase& c, const Bytes& ac3) {
    RealAudioFileParams p = RealAudioPreset(c.Codec, c.Version, 4);
    // Null keeps the preset's interleaver, so the two cook version 4 files differ in this field
    // alone.
    if (c.Interleaver) {
        p.InterleaverId = c.Interleaver;
    }
    if (c.Codec == RealAudioCodec::Lpcj) {
        p.Data = Filler(2500);
    }
    if (c.Codec == RealAudioCodec::Dnet) {
        p.Data = SwapBytePairs(ac3);
    }
    return p;
}

std::vector<Bytes> SortedBlocks(const Bytes& bytes, size_t block) {
    std::vector<Bytes> blocks;
    // `at` never passes the end, so the subtraction cannot wrap, and a block size of 0 gives no
    // blocks. Ten bytes in blocks of 4 give two blocks; the last 2 bytes are left out.
    for (size_t at = 0; block && block <= bytes.size() - at; at += block) {
        Bytes b(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + block));
        std::sort(b.begin(), b.end());
        blocks.push_back(std::move(b));
    }
    return blocks;
}

}  // namespace rmtest
