// RealVideo frame reassembly fed arbitrary payloads, packet times, flags, flushes and new
// segments, through a RealVideo pin's own delivery thread. Every sample must be a well-formed
// assembled frame: a count byte, that many + 1 slice entries of (1, offset) with every offset
// inside the frame data, then the data; and the stream must end when told to.
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/PinFixture.h"
#include "fuzz/support/PinTypes.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

DWORD U32LE(const BYTE* p) {
    return DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
}

void CheckAssembledFrame(const SinkEvent&, const BYTE* data, LONG length) {
    FUZZ_CHECK(data != nullptr && length >= 9);
    const size_t size = static_cast<size_t>(length);
    const size_t entries = size_t{data[0]} + 1;
    FUZZ_CHECK(1 + 8 * entries <= size);
    const size_t frameBytes = size - 1 - 8 * entries;
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* entry = data + 1 + 8 * i;
        FUZZ_CHECK(U32LE(entry) == 1);
        FUZZ_CHECK(U32LE(entry + 4) <= frameBytes);
    }
}

CMediaType VideoType(const rmfuzz::PinScript& script) {
    constexpr size_t kChoices = std::size(rmfuzz::kVideoFourCCs);
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    const GUID subtype =
        FourCCSubtype(RealVideoFourCC(rmfuzz::kVideoFourCCs[script.TypeChoice % kChoices]));
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // The buffer size the sink's allocator starts with; a frame that does not fit grows it.
    mt.SetSampleSize(1 + (script.TypeChoice >> 4) * 512u);
    if (!script.Format.empty()) {
        std::memcpy(mt.AllocFormatBuffer(static_cast<ULONG>(script.Format.size())),
                    script.Format.data(), script.Format.size());
    }
    return mt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const rmfuzz::PinScript script = rmfuzz::PinScript::Decode(data, size);
    rmfuzz::PinFixture fixture(VideoType(script), CheckAssembledFrame);
    FUZZ_CHECK(fixture.Ready());
    if (rmfuzz::PlaySteps(fixture, script.Steps) && fixture.QueueEndOfStream() == S_OK) {
        FUZZ_CHECK(fixture.WaitForEndOfStream());
    }
    return 0;
}
