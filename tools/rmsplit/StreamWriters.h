// The files `rmsplit extract` writes, one per output pin, chosen by the pin's connection type:
// AC-3 as raw .ac3, AAC as ADTS .aac, subtitle tracks as their data, everything else (RealVideo,
// the other RealAudio codecs, AAC whose configuration ADTS cannot carry) in the RMSF framing
// described in tools/rmsplit/README.md.
//
// A writer is fed from one delivery thread at a time and finished on the main thread after the
// graph has stopped. Owns its file.
#pragma once

#include "platform/platform.h"
#include "host/graph/SinkEvent.h"

#include <cstdio>
#include <memory>
#include <string>

namespace rmsplit {

// Record flags of the RMSF framing.
inline constexpr uint32_t kFramedSyncPoint = 1;
inline constexpr uint32_t kFramedDiscontinuity = 2;
inline constexpr uint32_t kFramedPreroll = 4;
inline constexpr uint32_t kFramedHasStart = 8;
inline constexpr uint32_t kFramedHasStop = 16;
inline constexpr char kFramedMagic[4] = {'R', 'M', 'S', 'F'};
inline constexpr uint32_t kFramedVersion = 1;
inline constexpr size_t kFramedRecordHeaderSize = 24;

class StreamWriter {
public:
    virtual ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Writes one sample. After the first failure, further samples are ignored.
    void Write(const SinkEvent& sample, const BYTE* data, LONG length);
    // Completes and closes the file. False when anything failed; `Error` says what.
    bool Finish();

    const std::string& Path() const { return FilePath; }
    const std::string& Kind() const { return KindText; }  // "raw AC-3", "ADTS AAC", ...
    const std::string& Error() const { return ErrorText; }
    uint64_t Samples() const { return SampleCount; }

    // Creates the file at `path` and writes what comes before the first sample.
    bool Open(const std::string& path);

protected:
    explicit StreamWriter(std::string kind);
    virtual bool WriteHeader() { return true; }
    virtual bool WriteSample(const SinkEvent& sample, const BYTE* data, size_t length) = 0;
    // Before the file is closed (a writer that holds its data back writes it here).
    virtual bool Complete() { return true; }
    bool Put(const void* bytes, size_t count);
    bool Fail(const std::string& error);  // false, for `return Fail(...)`

private:
    std::string FilePath;
    std::string KindText;
    std::string ErrorText;
    std::FILE* File = nullptr;
    uint64_t SampleCount = 0;
    bool Failed = false;
};

// The writer for a pin connected with `mt`, writing into `dir` under a name made from the pin
// number; null with `error` set when the file cannot be created.
std::unique_ptr<StreamWriter> MakeStreamWriter(const AM_MEDIA_TYPE& mt, const std::string& dir,
                                               int pin, std::string& error);

// The track data of a subtitle sample: the block tagged 4 in its "GAB2" layout. False when the
// layout is broken.
bool SubtitleTrackData(const BYTE* data, size_t size, const BYTE*& trackData, size_t& trackSize);

}  // namespace rmsplit
