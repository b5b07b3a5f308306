// RealMedia files beyond 4 GiB as sparse layouts (SparseFile), made with the test writer: served
// by SparseAsyncReader to the native tests, written to disk with holes for rmsplit and the Wine
// graph tests. Video stream 0 (RV20, a whole frame every 100 ms, every fifth one a key frame) and
// audio stream 1 (cook, 50 ms after each frame) lie in two stretches of packets: one where the
// data begins, the other beyond the 4 GiB mark, and between them what a reader skips.
#pragma once

#include "platform/platform.h"
#include "tests/support/SparseFile.h"

#include <vector>

namespace rmtest {

inline constexpr LONGLONG k4GiB = LONGLONG{1} << 32;

enum class LargeLayout {
    // Two data chunks, one per stretch; between them chunks of another name (Id "VOID") whose
    // bodies are holes, which the header walk skips by their sizes.
    SkippedChunks,
    // One data chunk of more than 4 GiB whose size field holds the low 32 bits of its size, as
    // ffmpeg writes it. Between the stretches, packets of a stream the file does not describe
    // (65000 bytes each, headers with zeros between) and half way one video key frame, timed
    // between the stretches.
    WrappedChunk,
};

struct LargeRMParams {
    LargeLayout Layout = LargeLayout::SkippedChunks;
    DWORD Rounds = 40;  // frames, and audio packets, per stretch
    // Where the second stretch begins at the earliest.
    LONGLONG SecondStretchAt = k4GiB + 100000;
    // An index chunk after the data for the video stream's key frames, with the low 32 bits of
    // their positions, as a writer that counts past 2^32 stores them.
    bool Index = false;
    // WrappedChunk: the size field holds the chunk's size plus this, modulo 2^32 (ffmpeg stores
    // 10 more than its chunk holds).
    DWORD SizeExcess = 0;
};

struct LargeRMPacket {
    LONGLONG Offset = 0;  // of its header
    DWORD Number = 0;     // ordinal over all packets of the data, those between the stretches too
    WORD Stream = 0;
    DWORD TimestampMs = 0;
    bool Key = false;
};

struct LargeRMExtent {
    LONGLONG FirstPacket = 0;
    LONGLONG End = 0;  // just after its last packet
};

struct LargeRMFile {
    SparseFile File;
    std::vector<LargeRMPacket> Packets;  // of the two streams, in file order
    LONGLONG SecondStretch = 0;          // position of its first packet
    DWORD SecondStretchMs = 0;           // time of its first packet
    std::vector<LargeRMExtent> DataChunks;
    DWORD StoredDataSize = 0;  // WrappedChunk: the size field of its data chunk
    LONGLONG IndexAt = 0;      // position of the index chunk; 0 without one
    DWORD LastMs = 0;          // the last packet's time, the duration the properties announce
};

LargeRMFile BuildLargeRMFile(const LargeRMParams& params);

// The video key frame at or before `ms`, the latest such; the first packet when there is none.
const LargeRMPacket& KeyFrameAtOrBefore(const LargeRMFile& file, DWORD ms);

}  // namespace rmtest
