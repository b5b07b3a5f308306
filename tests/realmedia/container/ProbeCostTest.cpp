// Found while fuzzing the container parse: the picture-size probe ran after every data chunk and
// read from there to the end of the file once per RealVideo stream, so opening 13 KB of tiny
// data chunks and eight RV40 streams took seconds, and the cost grew with the square of the size.
// The probe now runs once, after the last data chunk, and reads the packets once for all streams;
// what it finds is what the run after the last chunk always found.
#include "realmedia/container/RMFile.h"
#include "tests/support/TestStreams.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using rmtest::Bytes;
using rmtest::PictureSizeCode;

Bytes KeyFramePayload(DWORD width, DWORD height) {
    return rmtest::VideoPayload(
        {{.Kind = rmtest::VideoSubPacketKind::Whole,
          .Data = rmtest::RV40FrameStart(PictureSizeCode::For(width, height))}});
}

rmtest::PacketParams Key(WORD stream, const Bytes& payload) {
    return {.StreamNumber = stream, .Flags = rmtest::kKeyFrame, .Payload = payload};
}

struct Opened {
    HRESULT Outcome = E_FAIL;
    std::unique_ptr<CRMFile> File;
    LONGLONG BytesRequested = 0;
};

Opened Open(const Bytes& file) {
    Opened opened;
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    opened.File = std::make_unique<CRMFile>(reader.Get(), opened.Outcome);
    for (const auto& call : reader->Calls()) {
        opened.BytesRequested += call.Length;
    }
    return opened;
}

TEST(PictureSizeProbeCost, ManyDataChunksAndStreamsAreReadOnce) {
    rmtest::RMWriter w;
    w.FileHeader({});
    for (WORD n = 0; n < 8; ++n) {
        w.MediaProperties(rmsplittest::VideoStream(n));
    }
    // 600 data chunks of one packet each: no key frame anywhere.
    for (int i = 0; i < 600; ++i) {
        w.Data({.Packets = {{.StreamNumber = 0, .Payload = Bytes(8, 0xFF)}}});
    }
    const Bytes file = w.Build();
    const Opened opened = Open(file);
    ASSERT_EQ(opened.Outcome, S_OK);
    EXPECT_EQ(opened.File->DataChunks.size(), 600u);
    // The walk reads the file once and the probe its last chunk: nothing near 600 x 8 walks.
    EXPECT_LE(opened.BytesRequested, 2 * static_cast<LONGLONG>(file.size()) + 2048);
}

TEST(PictureSizeProbeCost, EachStreamStillTakesItsOwnFirstKeyFrame) {
    const Bytes cif = KeyFramePayload(352, 288);
    const Bytes vga = KeyFramePayload(640, 480);
    const auto rv41 = [](DWORD width, DWORD height) {
        return rmtest::VideoPayload(
            {{.Kind = rmtest::VideoSubPacketKind::Whole,
              .Data = rmtest::RV41FrameStart(PictureSizeCode::For(width, height), true, false)}});
    };
    const Bytes tooShort =
        rmtest::VideoPayload({{.Kind = rmtest::VideoSubPacketKind::Whole, .Data = {0x12, 0x34}}});
    rmtest::RMWriter w;
    w.FileHeader({})
        .MediaProperties(rmsplittest::VideoStream(0))
        .MediaProperties(rmsplittest::VideoStream(1, {.FourCC = "RV41"}))
        .MediaProperties(rmsplittest::VideoStream(2, {.FourCC = "RV30"}))  // not probed
        .Data({.Packets = {Key(1, rv41(640, 480)), Key(0, tooShort), Key(2, cif), Key(0, cif),
                           Key(3, cif), Key(1, rv41(352, 288)), Key(0, vga)}})
        // Declared after the last data chunk: never probed, whatever the data holds.
        .MediaProperties(rmsplittest::VideoStream(3));
    const Opened opened = Open(w.Build());
    ASSERT_EQ(opened.Outcome, S_OK);
    const auto& streams = opened.File->Streams;
    ASSERT_EQ(streams.size(), 4u);
    const auto size = [&](size_t i) {
        return std::pair{streams[i]->PictureWidth, streams[i]->PictureHeight};
    };
    EXPECT_EQ(size(0), (std::pair{352u, 288u}));
    EXPECT_EQ(size(1), (std::pair{640u, 480u}));
    EXPECT_EQ(size(2), (std::pair{0u, 0u}));
    EXPECT_EQ(size(3), (std::pair{0u, 0u}));
}

}  // namespace
