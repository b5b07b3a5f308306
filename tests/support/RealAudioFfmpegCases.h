// The RealAudio files that the writer's and the filter's ffmpeg tests both read, with what ffmpeg
// (5.1, a black box) makes of each. tests/realmedia/writer/RAWriterFfmpegTest.cpp holds ffmpeg to
// this; the filter's tests compare their samples against ffmpeg's packets with it:
// - 14.4 (version 3): the data as stored, in pieces of 1000 bytes (50 frames; the last piece is
//   what is left, a cut frame included), timed from the byte position and the bytes per minute.
// - dnet: the bytes swapped back into AC-3 order and cut into AC-3 frames by its parser, each
//   timed by the frames before it (32 ms for 384 bytes at 96 kbit/s).
// - cook, atrc and 28_8 ("genr" and "Int4") de-interleaved block by block into frames of
//   SubPacketSize bytes; sipr too, and then its nibble groups reordered within each block, so
//   that only each block's bytes as a whole are the same.
// - Times of the de-interleaved codecs: the frames' durations summed (28_8 20 ms, sipr 10 ms,
//   atrc 1024 samples), which is the byte-rate time of each frame's place in decoding order.
//   cook has none (every packet at 0 with no duration): without codec data ffmpeg does not know
//   its frame duration.
// - Version 3 data starts where the header size says; version 4 and 5 data right after the
//   content strings, whatever the header size says. The announced data size is not used: a file
//   shorter than announced gives what is there, and a cut last block is left out.
#pragma once

#include "tests/support/FfmpegReader.h"
#include "realmedia/writer/RAWriter.h"

#include <ostream>
#include <vector>

namespace rmtest {

// How ffmpeg's packets, one after the other, hold the stored audio.
enum class FfmpegOrder { AsStored, PairsSwapped, Deinterleaved, SameBytesPerBlock };

struct RealAudioFfmpegCase {
    const char* Name;
    RealAudioCodec Codec;
    WORD Version;
    const char* Interleaver;  // instead of the preset's when set
    const char* FfmpegCodec;
    size_t PacketSize;  // of every packet but a shorter last one
    FfmpegOrder Order;
    bool FfmpegTimes;  // false: every packet at 0, with no duration
    friend void PrintTo(const RealAudioFfmpegCase& c, std::ostream* os) { *os << c.Name; }
};

// 14.4, dnet, cook (version 4 with Int4 and genr, version 5 with genr), sipr, 28_8, atrc.
const std::vector<RealAudioFfmpegCase>& RealAudioFfmpegCases();

// The file of a case: four units of the codec's preset, 2500 bytes for 14.4 (two pieces and a
// shorter one), and for dnet `ac3` (real AC-3, FfmpegAc3) with its bytes swapped as dnet stores
// them.
RealAudioFileParams RealAudioFfmpegFile(const RealAudioFfmpegCase& c, const Bytes& ac3);

// The bytes of units one after the other (ffmpeg's packets, the filter's samples).
template <typename Unit>
Bytes Concatenated(const std::vector<Unit>& units) {
    Bytes all;
    for (const Unit& unit : units) {
        all.insert(all.end(), unit.Data.begin(), unit.Data.end());
    }
    return all;
}

// Each whole block's bytes in order of value: what survives a reordering within the block.
std::vector<Bytes> SortedBlocks(const Bytes& bytes, size_t block);

}  // namespace rmtest
