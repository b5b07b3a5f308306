#include "realmedia/container/RAFile.h"

#include "platform/ReferenceTime.h"
#include "realmedia/codec/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using rmbytes::Fits;
using rmbytes::U16BE;
using rmbytes::U32BE;

namespace {

// Offsets from the start of the file.
constexpr size_t kVersionOffset = 4;
constexpr size_t kV3HeaderSizeOffset = 6;  // 16 bits, not counting the first 8 bytes
constexpr size_t kV3DataSizeOffset = 18;
constexpr size_t kV3ContentOffset = 22;
constexpr size_t kDataSizeOffset = 12;    // versions 4 and 5
constexpr size_t kHeaderSizeOffset = 18;  // 32 bits, not counting the first 16 bytes
// Enough for every version's header and data sizes.
constexpr size_t kFixedSize = 22;
// After the codec id, before the content fields.
constexpr size_t kContentGap = 3;

constexpr LONGLONG kTimeUnitsPerMinute = 600000000;
// AC-3 frames, which DNET stores, hold 1536 samples each.
constexpr uint64_t kAc3FrameSamples = 1536;
// The 14.4 codec sends a 20-byte frame every 20 ms.
constexpr DWORD k144BytesPerMinute = 60000;

}  // namespace

CRAFile::CRAFile(IAsyncReader* reader, HRESULT& hr) : CBaseSplitterFile(reader, hr) {
    if (SUCCEEDED(hr)) {
        hr = ParseHeader();
    }
}

CRAFile::~CRAFile() = default;

HRESULT CRAFile::ParseHeader() {
    try {
        const HRESULT hr = ReadHeaderBytes();
        if (FAILED(hr)) {
            return hr;
        }
        return ReadLayout() && SetDataLayout() ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CRAFile::ReadHeaderBytes() {
    BYTE fixed[kFixedSize] = {};
    Seek(0);
    HRESULT hr = ReadBytes(fixed, std::min<LONGLONG>(TotalLength(), kFixedSize));
    if (FAILED(hr)) {
        return hr;
    }
    if (TotalLength() < static_cast<LONGLONG>(kFixedSize) || hr != S_OK ||
        std::memcmp(fixed, kRealAudioFileSignature, 4) != 0) {
        return E_FAIL;
    }
    const bool v3 = U16BE(fixed + kVersionOffset) == 3;
    const LONGLONG end = v3 ? 8 + LONGLONG{U16BE(fixed + kV3HeaderSizeOffset)}
                            : 16 + LONGLONG{U32BE(fixed + kHeaderSizeOffset)};
    // The header holds at least the data size; one over the limit is not one of these files.
    if (end < static_cast<LONGLONG>(kFixedSize) || end > kMaxHeaderSize) {
        return E_FAIL;
    }
    Data.Start = end;
    Data.StoredSize = U32BE(fixed + (v3 ? kV3DataSizeOffset : kDataSizeOffset));
    // A header cut by the end of the file is used as far as it goes.
    std::vector<BYTE>& bytes = Stream.TypeSpecificData;
    bytes.resize(static_cast<size_t>(std::min(end, TotalLength())));
    Seek(0);
    hr = ReadBytes(bytes.data(), static_cast<LONGLONG>(bytes.size()));
    return FAILED(hr) ? hr : hr == S_OK ? S_OK : E_FAIL;
}

bool CRAFile::ReadLayout() {
    const std::vector<BYTE>& bytes = Stream.TypeSpecificData;
    RealAudioCodec codec;
    if (!ParseRealAudioHeader(bytes.data(), bytes.size(), Audio) || Audio.Start != 0 ||
        !FindRealAudioCodec(UpperCaseCodecId(Audio.CodecId), codec)) {
        return false;
    }
    // Whatever the codec, the content fields follow the codec id: a RealAudio file stores no
    // codec data between them.
    ReadContent(Audio.Version == 3 ? kV3ContentOffset : Audio.CodecIdEnd + kContentGap);
    Stream.StreamNumber = 0;
    Stream.MimeType = kRealAudioMimeType;
    return true;
}

// Title, author, copyright and comment, each a 1-byte length and that many bytes. A field that
// runs past the header ends them; the fields before it stay.
void CRAFile::ReadContent(size_t at) {
    const std::vector<BYTE>& bytes = Stream.TypeSpecificData;
    for (std::string* field :
         {&Content.Title, &Content.Author, &Content.Rights, &Content.Comment}) {
        if (!Fits(bytes.size(), at, 1) || !Fits(bytes.size(), at + 1, bytes[at])) {
            return;
        }
        const size_t length = bytes[at];
        field->assign(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
        at += 1 + length;
    }
}

bool CRAFile::SetDataLayout() {
    Data.FrameSize = Audio.FrameSize;
    const bool interleaved = IsInterleavedRealAudio(Audio.Interleaver);
    Data.BlockFrames = interleaved && Audio.SubPacketHeight ? Audio.SubPacketHeight : 1;
    Data.BytesPerMinute = Audio.BytesPerMinute;
    // Where the header stores no rate, the codecs whose frames fix it give it.
    const std::array<BYTE, 4> codec = UpperCaseCodecId(Audio.CodecId);
    if (Data.BytesPerMinute == 0 && std::equal(codec.begin(), codec.end(), "14_4")) {
        Data.BytesPerMinute = k144BytesPerMinute;
    }
    if (Data.BytesPerMinute == 0 && std::equal(codec.begin(), codec.end(), "DNET")) {
        const uint64_t perMinute =
            uint64_t{Audio.FrameSize} * Audio.SampleRate * 60 / kAc3FrameSamples;
        Data.BytesPerMinute =
            static_cast<DWORD>(std::min<uint64_t>(perMinute, std::numeric_limits<DWORD>::max()));
    }
    if (Data.FrameSize == 0 || Data.BytesPerMinute == 0) {
        return false;
    }
    // A size of 0 is what a writer leaves when it did not know it: the data runs to the end. The
    // time arithmetic keeps to 32-bit sizes, as the header does.
    const LONGLONG present = std::max<LONGLONG>(0, TotalLength() - Data.Start);
    LONGLONG length = std::min<LONGLONG>(present, std::numeric_limits<DWORD>::max());
    if (Data.StoredSize != 0) {
        length = std::min<LONGLONG>(length, Data.StoredSize);
    }
    // A cut last frame would only make a decoder fail: it is not sent.
    Data.Length = length - length % Data.FrameSize;
    Stream.AvgBitRate = Stream.MaxBitRate =
        static_cast<DWORD>(uint64_t{Data.BytesPerMinute} * 8 / 60);
    Stream.MaxPacketSize = Stream.AvgPacketSize = Data.FrameSize;
    Stream.DurationMs = static_cast<DWORD>(Duration() / kReferenceTimePerMs);
    return true;
}

REFERENCE_TIME CRAFile::TimeAt(LONGLONG offset) const {
    if (Data.BytesPerMinute == 0) {
        return 0;
    }
    // offset < 2^32 and the factor < 2^30: the product fits.
    return offset * kTimeUnitsPerMinute / Data.BytesPerMinute;
}

LONGLONG CRAFile::BlockOffsetAt(REFERENCE_TIME rt) const {
    if (rt <= 0) {
        return 0;
    }
    if (rt >= Duration()) {
        return Data.Length;
    }
    // The last byte whose time (TimeAt, truncated) is not after rt. rt < Duration keeps
    // rt × rate below Length × 6e8: no overflow.
    const LONGLONG offset = ((rt + 1) * Data.BytesPerMinute - 1) / kTimeUnitsPerMinute;
    const LONGLONG block = LONGLONG{Data.BlockFrames} * Data.FrameSize;
    return offset - offset % block;
}
