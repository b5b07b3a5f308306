// The container parse with the picture-size probe, and the media types built from what it found:
// any byte string opens with a clean result, and the model holds no more than the file did.
#include "fuzz/support/FuzzCheck.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "tests/support/MemoryAsyncReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool IsParseResult(HRESULT hr) {
    // The memory reader never fails a read, so only the parser's own outcomes can come back.
    return hr == S_OK || hr == S_FALSE || hr == E_FAIL || hr == E_OUTOFMEMORY || hr == E_POINTER;
}

// Every byte of the model was read from a distinct place in the file.
size_t ModelBytes(const CRMFile& file) {
    size_t total = file.Content.Title.size() + file.Content.Author.size() +
                   file.Content.Rights.size() + file.Content.Comment.size();
    for (const auto& stream : file.Streams) {
        total +=
            stream->StreamName.size() + stream->MimeType.size() + stream->TypeSpecificData.size();
    }
    for (const RMSubtitleTrack& track : file.SubtitleTracks) {
        total += track.Name.size() + track.Data.size();
    }
    return total;
}

void CheckModel(const CRMFile& file, size_t size) {
    FUZZ_CHECK(file.Tell() >= 0 && file.Tell() <= file.TotalLength());
    FUZZ_CHECK(ModelBytes(file) <= size);
    FUZZ_CHECK(file.IndexEntries.size() <= size / 14);
    FUZZ_CHECK(file.Streams.size() <= size / 10);
    for (const RMDataChunkInfo& chunk : file.DataChunks) {
        FUZZ_CHECK(chunk.FirstPacketPos >= 18 && chunk.FirstPacketPos <= file.TotalLength());
    }
    for (const auto& stream : file.Streams) {
        if (stream->MimeType != kRealVideoMimeType) {
            FUZZ_CHECK(stream->PictureWidth == 0 && stream->PictureHeight == 0);
        }
        const std::vector<CMediaType> types = BuildStreamMediaTypes(*stream);
        for (const CMediaType& mt : types) {
            // The largest block embeds the type-specific data after a fixed-size header.
            FUZZ_CHECK(mt.FormatLength() <= stream->TypeSpecificData.size() + 256);
            FUZZ_CHECK(mt.FormatLength() == 0 || mt.Format() != nullptr);
        }
        OutputPinName(stream->StreamNumber, stream->StreamName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComRef<MemoryAsyncReader> reader =
        MemoryAsyncReader::Create(std::vector<BYTE>(data, data + size));
    {
        HRESULT hr = E_UNEXPECTED;
        CRMFile file(reader.Get(), hr);
        FUZZ_CHECK(IsParseResult(hr));
        if (SUCCEEDED(hr)) {
            CheckModel(file, size);
        }
    }
    // The parser lets go of the source with the object.
    FUZZ_CHECK(reader->RefCount() == 1);
    return 0;
}
