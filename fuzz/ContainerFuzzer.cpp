// The container parse with the picture-size probe, and the media types and text built from what
// it found: any byte string opens with a clean result, and the model holds no more than the file
// did. A byte string that starts as a RealAudio file goes to the RealAudio parser as well.
#include "fuzz/support/FuzzCheck.h"
#include "realmedia/container/RAFile.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/splitter/FileText.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "tests/support/MemoryAsyncReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// The file's text as players get it: no more units than bytes (the subtitle payload's name
// field is sized by that), and no half of a surrogate pair.
void CheckText(const std::string& bytes) {
    const std::u16string text = FileTextToUtf16(bytes);
    FUZZ_CHECK(text.size() <= bytes.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] < 0xDC00;
        const bool low = text[i] >= 0xDC00 && text[i] < 0xE000;
        FUZZ_CHECK(!low);
        if (high) {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000);
            ++i;
        }
    }
}

void CheckContentText(const RMContentDescription& content) {
    for (const std::string* field :
         {&content.Title, &content.Author, &content.Rights, &content.Comment}) {
        CheckText(*field);
    }
}

void CheckTypes(const RMStreamHeader& stream) {
    const std::vector<CMediaType> types = BuildStreamMediaTypes(stream);
    for (const CMediaType& mt : types) {
        // The largest block embeds the type-specific data after a fixed-size header.
        FUZZ_CHECK(mt.FormatLength() <= stream.TypeSpecificData.size() + 256);
        FUZZ_CHECK(mt.FormatLength() == 0 || mt.Format() != nullptr);
    }
    OutputPinName(stream.StreamNumber, stream.StreamName);
    CheckText(stream.StreamName);
}

void CheckModel(const CRMFile& file, size_t size) {
    FUZZ_CHECK(file.Tell() >= 0 && file.Tell() <= file.TotalLength());
    FUZZ_CHECK(ModelBytes(file) <= size);
    FUZZ_CHECK(file.IndexEntries.size() <= size / 14);
    FUZZ_CHECK(file.Streams.size() <= size / 10);
    LONGLONG previousEnd = 0;
    for (const RMDataChunkInfo& chunk : file.DataChunks) {
        FUZZ_CHECK(chunk.FirstPacketPos >= 18 && chunk.FirstPacketPos <= file.TotalLength());
        // Each chunk's packets end inside the file, before the next chunk begins.
        FUZZ_CHECK(chunk.End >= chunk.FirstPacketPos && chunk.End <= file.TotalLength());
        FUZZ_CHECK(chunk.FirstPacketPos - 18 >= previousEnd);
        previousEnd = chunk.End;
    }
    for (const auto& stream : file.Streams) {
        if (stream->MimeType != kRealVideoMimeType) {
            FUZZ_CHECK(stream->PictureWidth == 0 && stream->PictureHeight == 0);
        }
        CheckTypes(*stream);
    }
    CheckContentText(file.Content);
    for (const RMSubtitleTrack& track : file.SubtitleTracks) {
        CheckText(track.Name);
    }
}

// The data lies inside the file in whole frames, and every time maps back to a block start.
void CheckRealAudioModel(const CRAFile& file, size_t size) {
    const RADataInfo& data = file.Data;
    FUZZ_CHECK(file.Stream.TypeSpecificData.size() <= size);
    FUZZ_CHECK(file.Content.Title.size() + file.Content.Author.size() + file.Content.Rights.size() +
                   file.Content.Comment.size() <=
               file.Stream.TypeSpecificData.size());
    FUZZ_CHECK(data.FrameSize > 0 && data.BytesPerMinute > 0 && data.BlockFrames > 0);
    FUZZ_CHECK(data.Length >= 0 && data.Length % data.FrameSize == 0);
    FUZZ_CHECK(data.Length == 0 || data.Start + data.Length <= file.TotalLength());
    const LONGLONG block = LONGLONG{data.BlockFrames} * data.FrameSize;
    for (REFERENCE_TIME t :
         {REFERENCE_TIME{-1}, REFERENCE_TIME{1}, file.Duration() / 2, file.Duration(), INT64_MAX}) {
        const LONGLONG offset = file.BlockOffsetAt(t);
        FUZZ_CHECK(offset >= 0 && offset <= data.Length);
        FUZZ_CHECK(offset == data.Length || offset % block == 0);
        FUZZ_CHECK(t <= 0 || file.TimeAt(offset) <= t);
    }
    CheckTypes(file.Stream);
    CheckContentText(file.Content);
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
    {
        HRESULT hr = E_UNEXPECTED;
        CRAFile file(reader.Get(), hr);
        FUZZ_CHECK(hr == S_OK || hr == E_FAIL || hr == E_OUTOFMEMORY);
        if (SUCCEEDED(hr)) {
            CheckRealAudioModel(file, size);
        }
    }
    // The parsers let go of the source with the object.
    FUZZ_CHECK(reader->RefCount() == 1);
    return 0;
}
