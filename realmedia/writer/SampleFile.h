// A complete, plausible RealMedia file built with RMWriter: for rmsplit's sample command, demos,
// end-to-end tests and fuzz seeds.
#pragma once

#include "realmedia/writer/RAWriter.h"
#include "realmedia/writer/RMWriter.h"

namespace rmtest {

// An RV40 stream (number 0), a COOK stream (1), an AAC (RAAC) stream (2) and one subtitle track,
// packets interleaved by time, key frames split over two packets (kinds 0 and 2), the others one
// whole-frame sub-packet each, and one INDX chunk per stream. Every frame starts with valid
// picture-size codes for CodedWidth × CodedHeight.
struct SampleFileParams {
    DWORD DurationMs = 4000;
    WORD Width = 320;  // the size the stream header announces
    WORD Height = 240;
    DWORD CodedWidth = 320;  // the size the frames code; set it apart from Width to test the probe
    DWORD CodedHeight = 240;
    DWORD FramesPerSecond = 10;
    DWORD KeyFrameIntervalMs = 1000;
    bool Video = true;
    bool Cook = true;
    bool Aac = true;
    bool Subtitle = true;
    bool WithIndex = true;
    std::string Title = "Sample";
};

// What BuildSampleFile wrote, for tests that check a reader against it.
struct SampleFile {
    Bytes File;
    std::vector<WrittenPacket> Packets;  // every data packet, in file order
};

SampleFile BuildSampleFile(const SampleFileParams& params = {});

// A small RealAudio file: version 4, cook interleaved with "genr", 44.1 kHz stereo, 10 blocks of
// 24 frames (about 5.6 s), with a title, author, copyright and comment.
RealAudioFile BuildSampleRealAudioFile();

}  // namespace rmtest
