// A RealAudio (.ra) file writer, for rmsplit's sample files, the tests' fixtures and the fuzzers'
// seeds. It writes the header of version 3 (14.4), 4 or 5 and the audio after it, exactly as told,
// broken files included: the announced data size, the header size, the version and every length
// byte can be set apart from the real ones, and the result can be cut anywhere.
//
//   rmtest::RealAudioFile f = rmtest::BuildRealAudioFile(
//       rmtest::RealAudioPreset(rmtest::RealAudioCodec::Cook, 5, 10));  // 10 interleaving blocks
//   f.File;        // the bytes
//   f.DataOffset;  // where the audio begins
//   rmtest::Bytes cut = f.CutAt(f.DataOffset + 100);
//
// Version 3: ".ra" 0xFD, version, header size (from offset 8), 8 zero bytes, bytes per minute
// (16 bits), data size (32 bits), the four content strings with 1-byte lengths, then a 0 byte,
// the codec id's length and the codec id ("lpcJ").
// Versions 4 and 5: ".ra" 0xFD, version, revision 0, ".ra4"/".ra5", data size, version again,
// header size (the audio starts 16 bytes after the value), flavor, coded frame size, 0, bytes per
// minute, 0, sub-packet height, frame size, sub-packet size, 0; then version 4: sample rate, 0,
// sample size, channels, interleaver and codec id with 1-byte lengths; version 5: 6 zero bytes,
// sample rate, 0, sample size, channels, interleaver and codec id in 4 bytes each; then 3 zero
// bytes and the four content strings with 1-byte lengths.
// A version other than 3 and 5 is written with the version 4 layout.
//
// All integers are big-endian. Values only: nothing here refers to anything outside itself.
#pragma once

#include "realmedia/writer/RMWriter.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace rmtest {

// The four content strings in the order the header stores them.
struct RealAudioContent {
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
};

struct RealAudioFileParams {
    WORD Version = 4;
    std::optional<WORD> InnerVersion;  // the second version field (versions 4, 5); default Version
    std::string Signature = ".ra\xFD";
    std::string CodecId = "dnet";        // any length; version 5 pads or cuts it to 4 bytes
    std::string InterleaverId = "Int0";  // versions 4 and 5 (version 5: padded or cut to 4)
    WORD Flavor = 0;
    DWORD CodedFrameSize = 0;
    WORD SubPacketH = 1;
    WORD FrameSize = 0;
    WORD SubPacketSize = 0;
    WORD SampleRate = 8000;
    WORD SampleSize = 16;
    WORD Channels = 1;
    DWORD BytesPerMinute = 0;  // version 3 stores the low 16 bits
    RealAudioContent Content;
    Bytes Data;  // the audio, written as given

    // Faults: stored instead of the real values.
    std::optional<DWORD> DataSize;          // e.g. larger than Data, as a cut download leaves it
    std::optional<DWORD> HeaderSize;        // version 3 keeps the low 16 bits
    std::optional<BYTE> InterleaverLength;  // version 4
    std::optional<BYTE> CodecIdLength;      // versions 3 and 4
    std::array<std::optional<BYTE>, 4> ContentLengths;  // title, author, copyright, comment
};

// What BuildRealAudioFile wrote.
struct RealAudioFile {
    Bytes File;
    size_t DataOffset = 0;  // where the audio begins: the real end of the header
    // The file cut after `size` bytes (whole when it is shorter).
    Bytes CutAt(size_t size) const;
};

RealAudioFile BuildRealAudioFile(const RealAudioFileParams& params);

enum class RealAudioCodec { Lpcj, Dnet, Cook, Sipr, Ra288, Atrc };

// A plausible header for a codec, with `units` units of generated audio (Filler bytes): 20-byte
// frames for 14.4 (always version 3), frames for dnet, and for the interleaved codecs blocks of
// SubPacketH × FrameSize bytes. The sizes agree with one another, and the bytes per minute with
// the codec's frame duration. `version` is 4 or 5 for the other codecs (cook: "Int4" in version
// 4, "genr" in version 5; change InterleaverId afterwards for another).
RealAudioFileParams RealAudioPreset(RealAudioCodec codec, WORD version, size_t units,
                                    uint32_t seed = 1);

// The number of bytes one unit covers: an interleaving block (SubPacketH × FrameSize bytes) for
// "Int4", "genr" and "sipr", otherwise a frame (FrameSize bytes).
size_t RealAudioUnitSize(const RealAudioFileParams& params);

// The whole interleaving blocks of `stored` ("Int4" or "genr" as `params` describe them) in the
// order a decoder takes them: block by block, frame by frame. A cut last block is left out.
// Int4: each row of FrameSize bytes holds SubPacketH / 2 coded frames of CodedFrameSize bytes;
// coded frame x of row y goes to offset x × 2 × FrameSize + y × CodedFrameSize of its block.
// genr: each row holds FrameSize / SubPacketSize frames; frame x of row y goes to frame slot
// SubPacketH × x + ((SubPacketH + 1) / 2) × (y & 1) + y / 2 of its block.
Bytes RealAudioDeinterleave(const RealAudioFileParams& params, const Bytes& stored);

// `bytes` with each pair of bytes swapped (a last odd byte stays): dnet's order against AC-3's.
Bytes SwapBytePairs(Bytes bytes);

}  // namespace rmtest
