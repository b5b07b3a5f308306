// The RealAudio file parser: a file that starts with ".ra" 0xFD holds one audio stream, its header
// (versions 3, 4 and 5: the RealAudio stream header that RealMedia streams carry, followed by the
// content fields) and then the audio, constant bit rate, in frames of the header's frame size.
// Reads through the CBaseSplitterFile it is; the header is parsed once, in the constructor, and
// afterwards the data is read by whichever single thread owns the object at the time.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "realmedia/container/RealFileSignature.h"
#include "realmedia/codec/RealAudioHeader.h"
#include "splitter/BaseSplitterFile.h"

#include <string>

// Where the audio lies and how a byte position becomes a time.
struct RADataInfo {
    LONGLONG Start = 0;    // file position of the first frame
    DWORD StoredSize = 0;  // the data size the header announces
    // The bytes sent: the announced size (all the file holds when it announces 0) or the bytes
    // present when fewer, cut to whole frames.
    LONGLONG Length = 0;
    DWORD BytesPerMinute = 0;  // never 0 once parsed
    DWORD FrameSize = 0;       // one sample's worth, never 0 once parsed
    DWORD BlockFrames = 1;     // frames of an interleaving block; 1 without interleaving
};

class CRAFile : public CBaseSplitterFile {
public:
    // Opens the reader (CBaseSplitterFile) and, when that did not fail, parses the header; `hr`
    // receives the outcome. Below 0 the owner destroys the object.
    CRAFile(IAsyncReader* reader, HRESULT& hr);
    ~CRAFile() override;

    // E_FAIL for a file that is not RealAudio or whose header cannot be used (another version, a
    // codec the splitter does not know, fields beyond the header, a header larger than
    // kMaxHeaderSize, no frame size or bit rate); an upstream failure unchanged. A header that
    // runs past the end of the file is used as far as it goes, with no data.
    [[nodiscard]] HRESULT ParseHeader();

    // The time of a byte offset into the data, in 100 ns.
    REFERENCE_TIME TimeAt(LONGLONG offset) const;
    // The offset of the interleaving block (or frame) that holds the time `rt`: the latest whose
    // time is at or before it; 0 for times at or before 0, the end of the data after it.
    LONGLONG BlockOffsetAt(REFERENCE_TIME rt) const;
    // The time just after the last whole frame.
    REFERENCE_TIME Duration() const { return TimeAt(Data.Length); }

    // Bigger headers are refused rather than read: real ones hold about a hundred bytes of fields,
    // the codec data and four strings of at most 255 bytes.
    static constexpr LONGLONG kMaxHeaderSize = 65536;

    RealAudioHeader Audio;
    // Stream 0, "audio/x-pn-realaudio", the header bytes as its type-specific data: what a
    // RealMedia stream of the same codec carries, so it gets the same media types.
    RMStreamHeader Stream;
    RMContentDescription Content;
    RADataInfo Data;

private:
    HRESULT ReadHeaderBytes();
    bool ReadLayout();
    void ReadContent(size_t at);
    bool SetDataLayout();
};
